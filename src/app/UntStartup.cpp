#include "app/UntStartup.h"

#include "app/UntAutomation.h"
#include "app/UntFunctionForms.h"
#include "app/UntMain.h"
#include "app/UntSplash.h"
#include "app/UntStartupSteps.h"
#include "core/UntPublic.h"
#include "platform/ui/Translations.h"

#include <QApplication>
#include <memory>

int RunVarnolt(QApplication &app)
{
    // A second start ends at once and silently; the first instance is not disturbed.
    if (!AcquireSingleInstance())
        return 0;

    // The program formats every date itself as yyyy-mm-dd, whatever the desktop's settings.
    QApplication::setApplicationName(QStringLiteral("Varnolt"));
    QApplication::setQuitOnLastWindowClosed(false);
    varnolt::ui::InstallQtTranslations();
    StartAutomation();

    SetArchiveAttribute(GetAppPath() + QStringLiteral("Varnolt.mdb"));
    SetArchiveAttribute(GetAppPath() + QStringLiteral("Varnolt.ini"));

    auto splash = std::make_unique<TFrmSplash>();
    splash->WaitForTimer();

    StartCancelled = 0;
    CreateDataModule();

    splash->hide();
    splash.reset();

    int code = 0;
    if (StartCancelled == 0) {
        RegisterKnownFunctionForms();
        auto main = std::make_unique<TFrmMain>();
        main->FormCreate();
        if (!main->Terminated()) {
            main->show();
            code = app.exec();
        }
    }
    DestroyDataModule();
    return code;
}
