// System initialisation: what each option clears in the system database and both year databases,
// and all or nothing when a statement fails.
#include "base/UntInitial.h"
#include "support/Screenshots.h"
#include "test_unit_fixture.h"

#include <QAction>
#include <QCheckBox>

using namespace unittest;

namespace {

// Exercises system initialisation through TFrmInitial, whose three options clear the year's units,
// its report templates or its figures. SetUp puts units of two years in the system database and
// fills both year databases with templates, their dependent rows and figures. Tests tick options,
// confirm through Run and count what is left, including the data of other years that must survive.
// A failing statement has to leave all three databases as they were.
class Initial : public UnitFixture
{
protected:
    QString budget, final1, finalFixed;

    void SetUp() override
    {
        UnitFixture::SetUp();
        AddUnit("101", "国务院办公厅", false);
        AddUnit("101001", "甲");
        // A unit of 2009, to show that clearing 2010 leaves other years alone.
        AddUnit("101", "国务院办公厅", true, "01", false, "120000", 2009);
        budget = ApplyTemplate(1, "MingXi", 1, "0", {{"XingMing", 2}});
        final1 = ApplyTemplate(2, "JueSuan", 1, "0", {{"XingMing", 2}});
        finalFixed = ApplyTemplate(2, "GuDing", 0, "0", {{"JinE", 3}});
        // A template that was not applied: it counts among the three templates of database 2 but
        // holds no figures.
        ApplyTemplate(2, "WeiYingYong", 1, "0", {{"XingMing", 2}}, false);
        AddRow(1, budget, "101001", "XingMing='张三'");
        AddRow(2, final1, "101001", "XingMing='李四'");
        AddRow(2, finalFixed, "101001", "JinE=3");
        for (int index : {1, 2}) {
            db::Transaction batch(year(index));
            const db::ResultSet ids = year(index).queryOrThrow("select Id from ReportM");
            // Gives each template a row in the dependent tables, so that a table forgotten by the
            // clearing shows up in Parts(). The loop runs before the other year's template is
            // added, which therefore has no such rows.
            for (int i = 0; i < ids.rowCount(); ++i) {
                const QVariant id = ids.value(i, 0);
                for (const char *t : {"ReportRowCol", "ReportHiddenField", "ReportHeadTail", "ReportQuate",
                                      "ReportFiexedRow", "ReportForm", "ColCanculate"})
                    year(index).execOrThrow(QStringLiteral("insert into %1 (ReportId) values (?)").arg(t), {id});
                // Kept apart because this table names its report column CurReportId.
                year(index).execOrThrow("insert into FormCanculate (CurReportId) values (?)", {id});
            }
            // A template of another year stays whatever is cleared.
            year(index).execOrThrow("insert into ReportM (YearId, Caption, TableName, IsApply) values (?, 'QiTa', 'QiTa2009', 0)",
                                    {CurYearId + 100});
            batch.commit();
        }
    }
    qint64 Templates(int index) { return Count(index, "select count(*) from ReportM where YearId=?", {CurYearId}); }
    // Sums the dependent rows without looking at the year. That works because only templates of
    // the current year have them, so a full clearing must give 0.
    qint64 Parts(int index)
    {
        qint64 n = 0;
        for (const char *t : {"ReportRowCol", "ReportHiddenField", "ReportHeadTail", "ReportCol", "ReportQuate",
                              "ReportFiexedRow", "ReportForm", "ColCanculate"})
            n += Count(index, QStringLiteral("select count(*) from %1").arg(t));
        return n + Count(index, "select count(*) from FormCanculate");
    }
    qint64 Units(int y) { return Count(0, "select count(*) from Unit where CurYear=?", {y}); }
    bool Table(int index, const QString &t) { return year(index).tableExists(t); }
    qint64 AllRows(int index, const QString &t) { return Count(index, "select count(*) from " + t); }
    // The answer has to be queued first, as the question comes up inside the click.
    void Run(TFrmInitial &w)
    {
        boxes.answerYes();
        w.ToolButton1Click();
    }
};

// Units and formats cannot be cleared without the figures. Ticking either one ticks cbData, and
// clearing cbData clears both of them.
TEST_F(Initial, TheOptionsIncludeTheFigures)
{
    TFrmInitial w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("系统初始化"));
    EXPECT_TRUE(w.cbData->isChecked());
    EXPECT_FALSE(w.cbBase->isChecked());
    w.cbStyle->setChecked(true);
    w.cbData->setChecked(false);
    EXPECT_FALSE(w.cbStyle->isChecked());
    w.cbStyle->setChecked(true);
    EXPECT_TRUE(w.cbData->isChecked());
    w.cbBase->setChecked(true);
    w.cbData->setChecked(false);
    EXPECT_FALSE(w.cbBase->isChecked());
    EXPECT_FALSE(w.cbStyle->isChecked());
    w.cbBase->setChecked(true);
    EXPECT_TRUE(w.cbData->isChecked());
}

// The four combinations of the two extra options; the figures are named in each, as cbData stays
// ticked.
TEST_F(Initial, TheQuestionNamesWhatGoes)
{
    struct Case {
        bool base, style;
        const char *what;
    } cases[] = {
        {true, true, "年度的【基础数据】，【报表格式】和【报表数据】。"},
        {false, true, "年度的【报表格式】和【报表数据】。"},
        {true, false, "年度的【基础数据】和【报表数据】。"},
        {false, false, "年度的【报表数据】。"},
    };
    for (const Case &c : cases) {
        boxes.clear();
        TFrmInitial w;
        w.cbBase->setChecked(c.base);
        w.cbStyle->setChecked(c.style);
        boxes.answerNo();
        w.ToolButton1Click();
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes().front().caption, QStringLiteral("提示信息"));
        EXPECT_EQ(boxes.lastText(), QStringLiteral("即将清除2010") + QString::fromUtf8(c.what) +
                                        QStringLiteral("\r执行操作之前最好备份数据库，否则数据无法恢复！"));
    }
    // Declining changed nothing.
    EXPECT_EQ(Units(2010), 2);
    EXPECT_EQ(Templates(2), 3);
    EXPECT_EQ(AllRows(1, budget), 1);
}

TEST_F(Initial, NoOptionIsRefused)
{
    TFrmInitial w;
    // The figures are ticked when the form opens, so this leaves no option at all. No answer is
    // queued, because the refusal comes instead of the question.
    w.cbData->setChecked(false);
    w.ToolButton1Click();
    EXPECT_EQ(boxes.texts().join("|"), QStringLiteral("请选择初始化选项！"));
}

// The templates stay, including the unapplied one, and so do the units.
TEST_F(Initial, FiguresOnlyEmptyEveryAppliedTableOfBothDatabases)
{
    TFrmInitial w;
    Run(w);
    EXPECT_EQ(boxes.texts().last(), QStringLiteral("初始化成功！"));
    EXPECT_EQ(AllRows(1, budget), 0);
    EXPECT_EQ(AllRows(2, final1), 0);
    EXPECT_EQ(AllRows(2, finalFixed), 0);
    EXPECT_EQ(Templates(1), 1);
    EXPECT_EQ(Templates(2), 3);
    EXPECT_EQ(Units(2010), 2);
}

TEST_F(Initial, FormatsTakeTheYearsTemplatesAndDropTheirTables)
{
    TFrmInitial w;
    w.cbStyle->setChecked(true);
    Run(w);
    EXPECT_EQ(boxes.texts().last(), QStringLiteral("初始化成功！"));
    for (int index : {1, 2}) {
        EXPECT_EQ(Templates(index), 0);
        EXPECT_EQ(Parts(index), 0);
        // The remaining one is the template of the other year that SetUp added.
        EXPECT_EQ(Count(index, "select count(*) from ReportM"), 1);
    }
    EXPECT_FALSE(Table(1, budget));
    EXPECT_FALSE(Table(2, final1));
    EXPECT_FALSE(Table(2, finalFixed));
    EXPECT_EQ(Units(2010), 2);
}

// The figures go along with the units, since ticking cbBase also ticks cbData. The formats remain,
// with their tables emptied but not dropped.
TEST_F(Initial, BaseDataTakesTheYearsUnitsAndTheFigures)
{
    TFrmInitial w;
    w.cbBase->setChecked(true);
    Run(w);
    EXPECT_EQ(boxes.texts().last(), QStringLiteral("初始化成功！"));
    EXPECT_EQ(Units(2010), 0);
    EXPECT_EQ(Units(2009), 1);
    EXPECT_EQ(AllRows(1, budget), 0);
    EXPECT_EQ(AllRows(2, final1), 0);
    EXPECT_EQ(Templates(1), 1);
    EXPECT_EQ(Templates(2), 3);
}

// All three kinds in one run, so that no step may rely on something an earlier one has already
// removed.
TEST_F(Initial, EverythingAtOnce)
{
    TFrmInitial w;
    w.cbBase->setChecked(true);
    w.cbStyle->setChecked(true);
    Run(w);
    EXPECT_EQ(boxes.texts().last(), QStringLiteral("初始化成功！"));
    EXPECT_EQ(Units(2010), 0);
    EXPECT_EQ(Templates(1) + Templates(2), 0);
    EXPECT_FALSE(Table(2, final1));
}

TEST_F(Initial, AFailureInTheLastStatementChangesNothing)
{
    // The last statement deletes the final-accounts database's templates of the year.
    year(2).execOrThrow("create trigger break_reportm before delete on ReportM "
                        "begin select raise(abort, 'injected failure'); end");
    TFrmInitial w;
    w.cbBase->setChecked(true);
    w.cbStyle->setChecked(true);
    Run(w);
    // The question and the error; a success message would make it three.
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes().back().caption, QStringLiteral("错误信息"));
    EXPECT_TRUE(boxes.lastText().contains(QStringLiteral("初始化失败！请稍后再试。\r"))) << boxes.lastText().toStdString();
    EXPECT_EQ(Units(2010), 2);
    EXPECT_EQ(Templates(1), 1);
    EXPECT_EQ(Templates(2), 3);
    // The tables were dropped before the failure and must be back with their rows. This relies on
    // SQLite undoing a drop table together with the rest of a transaction.
    EXPECT_TRUE(Table(1, budget));
    EXPECT_TRUE(Table(2, finalFixed));
    EXPECT_EQ(AllRows(1, budget), 1);
    EXPECT_EQ(AllRows(2, final1), 1);
    EXPECT_GT(Parts(1), 0);
    EXPECT_FALSE(c0().inTransaction());
}

// The template is still marked as applied although its table is gone, so the clearing has to cope
// with a name that leads to no table.
TEST_F(Initial, AnAppliedTemplateWithoutItsTableIsNoFailure)
{
    year(2).execOrThrow("drop table " + final1);
    TFrmInitial w;
    w.cbStyle->setChecked(true);
    Run(w);
    EXPECT_EQ(boxes.texts().last(), QStringLiteral("初始化成功！"));
    EXPECT_EQ(Templates(2), 0);
}

TEST_F(Initial, In2007OnlyTheFinalAccountsDatabaseIsCleared)
{
    MakeYear(2007);
    // Must come before the template is made, as it goes into the databases of the year that is
    // open.
    OpenTestYear(2007);
    const QString t = ApplyTemplate(2, "JueSuan", 1, "0", {{"XingMing", 2}});
    AddRow(2, t, "101001", "XingMing='李四'");
    TFrmInitial w;
    w.cbStyle->setChecked(true);
    Run(w);
    EXPECT_EQ(boxes.texts().last(), QStringLiteral("初始化成功！"));
    EXPECT_FALSE(Table(2, t));
    EXPECT_EQ(Templates(2), 0);
}

TEST_F(Initial, Screenshot)
{
    const QString dir = test::screenshotDir();
    if (dir.isEmpty())
        GTEST_SKIP() << "VARNOLT_SHOT_DIR not set or no display";
    TFrmInitial w;
    w.cbStyle->setChecked(true);
    w.show();
    test::settle(400);
    ASSERT_TRUE(test::saveScreen(w, dir, QStringLiteral("initial")));
}

} // namespace
