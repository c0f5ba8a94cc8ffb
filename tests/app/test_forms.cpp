/*
 * Checks the splash form's start-up wait and what closing a function form or the about box does to
 * the main window. The fixture shows a real main window and resets the globals ListMenuStyle and
 * CurFunction around each of its tests, since closing a form clears the function code and the menu
 * style decides whether the tool bars come back. Where a test is about that, it first puts the
 * bars in the opposite state, so that only the close can produce the expected one.
 */
#include "app/UntAbout.h"
#include "app/UntMain.h"
#include "app/UntSplash.h"
#include "core/UntParentshow.h"
#include "core/UntPublic.h"
#include "support/ProgramFolder.h"
#include "support/ScriptedDialogs.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace varnolt;

namespace {

TEST(Splash, NeverShownAndStartUpWaitsForItsOneShotTimer)
{
    TFrmSplash splash;
    EXPECT_FALSE(splash.isVisible());
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(splash.tmMainTimer->interval(), 1000);
    EXPECT_TRUE(splash.tmMainTimer->isActive());
    // Other work posted meanwhile still runs during the wait.
    bool ran = false;
    // The 10 ms shot falls well inside the 1000 ms interval. It can set `ran` only if the wait
    // keeps an event loop running; a blocking sleep would leave it false.
    QTimer::singleShot(10, [&] { ran = true; });
    splash.WaitForTimer();
    EXPECT_FALSE(splash.tmMainTimer->isActive());
    EXPECT_TRUE(ran);
    EXPECT_FALSE(splash.isVisible());
}

class ParentshowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ListMenuStyle = 0;
        CurFunction = 0;
        main.show();
    }
    void TearDown() override
    {
        ListMenuStyle = 0;
        CurFunction = 0;
        main.hide();
    }
    // Members are built in this order and destroyed in reverse, so the program folder and the
    // scripted dialogs exist for the whole life of the window.
    test::ProgramFolder home;
    test::ScriptedDialogs script;
    TFrmMain main;
};

TEST_F(ParentshowTest, HasItsCloseButtonFirstOnItsToolBar)
{
    TFrmParentshow form;
    ASSERT_GE(form.ToolBar1->actions().size(), 2);
    EXPECT_EQ(form.ToolBar1->actions()[0], form.tBtnClose);
    EXPECT_EQ(form.tBtnClose->text(), QStringLiteral("关闭"));
    EXPECT_TRUE(form.ToolBar1->actions()[1]->isSeparator());
    EXPECT_FALSE(form.image_mac->isVisible());
}

TEST_F(ParentshowTest, CloseButtonFollowsTheMenuStyle)
{
    for (int style : {0, 1}) {
        ListMenuStyle = style;
        main.SetToolBarsVisible(style == 1);  // the opposite, so the close must change it
        main.SetStatusText(3, QStringLiteral("当前功能:职务(职称)"));
        CurFunction = 3;
        TFrmParentshow form(&main);
        form.show();
        form.tBtnClose->trigger();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(CurFunction, 0);
        EXPECT_EQ(main.CoolBar1->isVisible(), style == 0) << style;
        EXPECT_EQ(main.ToolBar1->isVisibleTo(main.CoolBar1), style == 0) << style;
        EXPECT_EQ(main.StatusText(3), QStringLiteral("当前功能:"));
    }
}

TEST_F(ParentshowTest, ClosingTheFormResetsTheFunction)
{
    main.SetCoolBarVisible(false);
    CurFunction = 2;
    TFrmParentshow form(&main);
    form.show();
    form.close();
    EXPECT_EQ(CurFunction, 0);
    EXPECT_TRUE(main.CoolBar1->isVisible());

    // The same form object is shown a second time, so a close must hide it and not delete it. With
    // style 1 the bar stays hidden after the close.
    ListMenuStyle = 1;
    main.SetCoolBarVisible(false);
    form.show();
    form.close();
    EXPECT_FALSE(main.CoolBar1->isVisible());
}

TEST_F(ParentshowTest, AboutBoxRestoresTheToolBarsOnClose)
{
    for (int style : {0, 1}) {
        ListMenuStyle = style;
        main.SetToolBarsVisible(style == 1);
        TFrmAbout about(&main);
        about.show();
        about.SpeedButton1->click();
        EXPECT_FALSE(about.isVisible());
        EXPECT_EQ(main.CoolBar1->isVisible(), style == 0) << style;
    }
}

} // namespace
