#include "app/UntStartupSteps.h"

bool AcquireSingleInstance() { return true; }

void SetArchiveAttribute(const QString &) {}

void CreateDataModule() {}

void DestroyDataModule() {}
