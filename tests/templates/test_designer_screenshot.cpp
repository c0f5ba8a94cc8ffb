// Pictures of the designer for a person to look at: a fixed form in the edit state with its
// legend, a list template, and the cell-definition dialog over a column. Run under Xvfb with
// VARNOLT_SHOT_DIR:
//   xvfb-run -a -s "-screen 0 1400x900x24" env QT_QPA_PLATFORM=xcb VARNOLT_SHOT_DIR=/tmp/shots \
//       build/tests/templates/test_templates --gtest_filter='DesignerScreenshot*'
// Skipped otherwise.
#include "support/Screenshots.h"
#include "TemplateFixture.h"

#include "templates/UntDataSel.h"
#include "templates/UntDataSel_Sub.h"
#include "templates/UntNoteCodec.h"
#include "templates/UntReportTemplate.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

using namespace tpl;

namespace {

using varnolt::test::settle;

class DesignerScreenshot : public TemplateTest
{
protected:
    // Without a display the base fixture is never built: GTEST_SKIP returns from SetUp at once,
    // ahead of TemplateTest::SetUp. TearDown has to test the same two conditions for that reason.
    void SetUp() override
    {
        dir = qEnvironmentVariable("VARNOLT_SHOT_DIR");
        if (dir.isEmpty() || QGuiApplication::platformName() == QLatin1String("offscreen"))
            GTEST_SKIP() << "VARNOLT_SHOT_DIR not set or no display";
        TemplateTest::SetUp();
        QDir().mkpath(dir);
        // Answers false at once in place of the property dialog, so that no window waits for a
        // person during the run. TearDown takes the hook out again.
        SetReportPropertyDialog([](int, int, int) { return false; });
    }
    void TearDown() override
    {
        SetReportPropertyDialog({});
        // googletest calls TearDown after a skip too, so the base part is undone only where SetUp
        // got as far as setting it up. A change to the condition there has to be made here as
        // well.
        if (!dir.isEmpty() && QGuiApplication::platformName() != QLatin1String("offscreen"))
            TemplateTest::TearDown();
    }
    QString dir;
};

}  // namespace

TEST_F(DesignerScreenshot, TheDesignerWithAFixedFormAndAList)
{
    const Form form = makeForm();
    const int list = makeStaffList();
    TfrmReportTemplate f;
    f.resize(1300, 760);
    f.show();
    settle(300);
    ASSERT_TRUE(f.SelectTemplate(form.id));
    f.TbtnEditClick();
    f.Cell1->MoveToCell(4, 7, 0);
    // The selection handler is called by hand for the cell just moved to, so the picture does not
    // depend on the move raising it. In this form (4, 7) is the total cell that holds a formula.
    f.Cell1SelChanged(4, 7);
    settle(400);
    EXPECT_TRUE(f.grab().save(dir + QStringLiteral("/designer_form.png")));

    ASSERT_TRUE(f.SelectTemplate(list));
    f.Cell1->MoveToCell(5, 5, 0);
    f.Cell1SelChanged(5, 5);
    settle(400);
    EXPECT_TRUE(f.grab().save(dir + QStringLiteral("/designer_list.png")));

    TFrmDataSel dlg;
    dlg.Setup(1, 1, QStringLiteral("5"), 0, QString(), f.FieldList, f.Cell1->GetCellNote(5, 5, 0), QStringLiteral("5"));
    // show() instead of exec(): a modal loop would hold the test here, while this way it goes on
    // to grab the picture.
    dlg.show();
    settle(300);
    EXPECT_TRUE(dlg.grab().save(dir + QStringLiteral("/dataSel_column.png")));
    dlg.hide();

    TFrmDataSel cell;
    cell.Setup(0, 4, QStringLiteral("4"), 1, QStringLiteral("4|7"), f.FieldList,
               QStringLiteral("DF|1|jsj|4|0|决算数|False|False|1|False|False|False|4||||0|9|4|||True|1|(jsj/决算数:4)+(jsj/决算数:5)"),
               QStringLiteral("7"));
    cell.show();
    settle(300);
    EXPECT_TRUE(cell.grab().save(dir + QStringLiteral("/dataSel_cell.png")));
    cell.hide();

    TFrmDataSel_sub ed;
    // The formula ends in its "+", as it stands halfway through typing, so the picture shows the
    // editor between two terms.
    ed.Setup(1, QStringLiteral("DF|1|jsj|4|0|决算数|False|False|1|False|False|False|4||||0|9|4|||True|1|(jsj/决算数:4)+"),
             f.FieldList, QStringLiteral("4|7"));
    ed.resize(640, 360);
    ed.show();
    settle(300);
    EXPECT_TRUE(ed.grab().save(dir + QStringLiteral("/dataSelSub_formula.png")));
}
