/*
 * Wraps the steps that start-up and shutdown take from the lower libraries.
 */
#include "app/UntStartupSteps.h"

#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "platform/os/SingleInstance.h"

bool AcquireSingleInstance()
{
    // Held until the process ends.
    static varnolt::os::SingleInstance instance(QStringLiteral("Orlavane"));
    return instance.acquire();
}

void SetArchiveAttribute(const QString &file) { SetFileAttr(file, 2); }

void CreateDataModule()
{
    AppSvr = new TAppSvr;
    // On failure AppSvr stays allocated, so DestroyDataModule is still needed to release it and
    // reset the pointer.
    if (!AppSvr->DataModuleCreate())
        StartCancelled = 1;
}

void DestroyDataModule()
{
    delete AppSvr;
    AppSvr = nullptr;
}
