#pragma once
// The services that start-up takes from the lower libraries.
#include <QString>

// The named mutex of the program; false when another instance holds it.
bool AcquireSingleInstance();
// Read-only, hidden and system cleared (the archive attribute), when the file exists.
void SetArchiveAttribute(const QString &file);
// Creates AppSvr; a missing system database shows its message and sets StartCancelled.
void CreateDataModule();
void DestroyDataModule();
