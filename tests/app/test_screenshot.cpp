// Pictures of the main window for a person to look at: run under Xvfb with VARNOLT_SHOT_DIR set,
//   xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb VARNOLT_SHOT_DIR=/tmp/shots \
//       build/tests/app/test_app --gtest_filter='Screenshot*'
// Skipped otherwise.
#include "support/Screenshots.h"
#include "app/UntFunctionForms.h"
#include "app/UntMain.h"
#include "app/UntPayItem.h"
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "support/ProgramFolder.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using varnolt::test::settle;

// One pass per role photographs the main window with two of its menus open in turn, and a last
// part photographs a form hosted inside it.
TEST(Screenshot, MainWindowForEachRole)
{
    const QString dir = qEnvironmentVariable("VARNOLT_SHOT_DIR");
    // grabWindow(0) below captures a whole screen, so a real display is needed; skipping returns
    // before any folder or window is made.
    if (dir.isEmpty() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "VARNOLT_SHOT_DIR not set or no display";
    QDir().mkpath(dir);
    varnolt::test::ProgramFolder home;
    varnolt::test::ScriptedDialogs script;
    RegisterKnownFunctionForms();
    for (const char *role : {"ADMIN", "USER"}) {
        // The globals are set before the form is built, so whatever it reads of them while being
        // created or shown is already in place.
        CurUserName = QLatin1String(role);
        CurYear = 2009;
        TFrmMain main;
        main.show();
        main.SetStatusText(2, QStringLiteral("系统业务年度:[2009]"));
        settle(500);
        QMenu *menu = main.MeuReportDefine;
        // This opens the menu as a popup without blocking, so the test can go on to the grab.
        main.MeuMain->setActiveAction(menu->menuAction());
        settle(500);
        QScreen *screen = main.screen();
        // Window id 0 means the whole screen; the popup is a window of its own and would be
        // missing from a picture of the form alone.
        ASSERT_TRUE(screen->grabWindow(0).save(dir + QStringLiteral("/main_%1.png").arg(QLatin1String(role))));
        menu->hide();
        main.MeuMain->setActiveAction(main.MeuTransfer->menuAction());
        settle(500);
        ASSERT_TRUE(
            screen->grabWindow(0).save(dir + QStringLiteral("/main_%1_transfer.png").arg(QLatin1String(role))));
        main.MeuTransfer->hide();
        main.hide();
    }

    // A hosted form fills the client panel in place of the tool bar.
    AppSvr = new TAppSvr;
    ASSERT_TRUE(AppSvr->ConnectDB(home.file(QStringLiteral("System_Dazodad.mdb")), QStringLiteral("admin"), QString(), 0));
    {
        // The inner block destroys the form before AppSvr is deleted, so it never outlives the
        // data module.
        TFrmMain main;
        main.show();
        main.MeuPayItemClick();
        // The cast gives null for no form or one of another type; the query is then left out, but
        // the picture is still taken.
        if (auto *viewer = qobject_cast<TfrmPayItem *>(CurFunctionForm.data())) {
            viewer->Edit1->setCurrentText(QStringLiteral("Users"));
            viewer->Button1Click();
        }
        settle(500);
        ASSERT_TRUE(main.screen()->grabWindow(0).save(dir + QStringLiteral("/hosted.png")));
        main.CloseFunctionForm();
        main.hide();
    }
    delete AppSvr;
    AppSvr = nullptr;
}

} // namespace
