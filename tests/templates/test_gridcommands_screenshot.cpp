// A picture of the designer after some grid commands, for a person to look at: a fixed form with
// two rows inserted into its data region, a bold and wrapped tail, dotted borders and a slash, a
// merged head cell, at 125 %. Run under Xvfb with VARNOLT_SHOT_DIR:
//   xvfb-run -a -s "-screen 0 1400x900x24" env QT_QPA_PLATFORM=xcb VARNOLT_SHOT_DIR=/tmp/shots \
//       build/tests/templates/test_templates --gtest_filter='GridCommandsScreenshot*'
// Skipped otherwise.
#include "support/Screenshots.h"
#include "TemplateFixture.h"

#include "templates/UntGridCommands.h"
#include "templates/UntReportTemplate.h"

#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QToolBar>

using namespace tpl;

namespace {

using varnolt::test::settle;

class GridCommandsScreenshot : public TemplateTest
{
protected:
    void SetUp() override
    {
        dir = qEnvironmentVariable("VARNOLT_SHOT_DIR");
        if (dir.isEmpty() || QGuiApplication::platformName() == QLatin1String("offscreen"))
            GTEST_SKIP() << "VARNOLT_SHOT_DIR not set or no display";
        TemplateTest::SetUp();
        QDir().mkpath(dir);
        SetReportPropertyDialog([](int, int, int) { return false; });
    }
    void TearDown() override
    {
        SetReportPropertyDialog({});
        if (!dir.isEmpty() && QGuiApplication::platformName() != QLatin1String("offscreen"))
            TemplateTest::TearDown();
    }
    QString dir;
};

}  // namespace

TEST_F(GridCommandsScreenshot, TheDesignerAfterGridCommands)
{
    const Form form = makeForm();
    TfrmReportTemplate f;
    f.resize(1300, 760);
    f.show();
    settle(300);
    ASSERT_TRUE(f.SelectTemplate(form.id));
    f.TbtnEditClick();
    TGridCommands &g = *f.GridCmds;
    TCell5 &cell = *f.Cell1;
    auto select = [&](int c1, int r1, int c2, int r2) {
        cell.MoveToCell(c1, r1, 0);
        cell.SelectRange(c1, r1, c2, r2, 0);
    };
    select(2, 5, 2, 6);
    g.TB_FormatRowInsertRowClick();   // data rows 5 and 6: yellow but for the fixed column
    ASSERT_EQ(f.FTailRow, 10);
    select(1, 10, 4, 11);
    g.TB_FormatUnMergeClick();
    g.TB_FontStyleBold->setChecked(true);
    g.TB_FontStyleClick();
    g.ComboBox3->setCurrentIndex(g.ComboBox3->findText(QStringLiteral("点线")));
    g.PMenu_DrawGridLineClick(0);
    select(3, 11, 4, 11);
    g.PMenu_DrawGridLineClick(6);
    select(1, 10, 4, 10);
    g.TB_FormatMergeClick();
    select(3, 2, 4, 2);
    g.TB_FontAlignHorizontalClick(1);
    g.Combo_ScreenScale->setEditText(QStringLiteral("125%"));
    g.Combo_ScreenScaleChange();
    select(2, 6, 2, 6);
    f.Cell1SelChanged(2, 6);
    settle(400);
    EXPECT_TRUE(f.grab().save(dir + QStringLiteral("/designer_gridcommands.png")));

    // The drawing menu opened from its button.
    QWidget *button = f.ToolBar4->widgetForAction(g.TB_DrawGridLine);
    ASSERT_NE(button, nullptr);
    g.PMenu_DrawGridLine->popup(button->mapToGlobal(QPoint(0, button->height())));
    settle(400);
    EXPECT_TRUE(varnolt::test::saveScreen(f, dir, QStringLiteral("designer_drawmenu")));
    g.PMenu_DrawGridLine->hide();
}
