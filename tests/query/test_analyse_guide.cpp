// The analysis wizard: axis choices, year ranges and value rows, every check of its three steps in
// order, and analyses made in it, saved, drawn by the analysis window and exported.
#include "AnalyseFixture.h"

#include "platform/grid/Datatbl.h"
#include "query/UntAnalyseGuide.h"
#include "query/UntAnalyseM.h"
#include "support/Screenshots.h"

#include <QBarCategoryAxis>
#include <QChart>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

namespace varnolt::test {
namespace {

using Cond = TAnalyseCondition;

// Drives the wizard through its widgets and handlers, without a user. The helpers fill in a step
// and leave the button that checks it to the test, so a test can look at the state on either side
// of the check.
class AnalyseGuide : public AnalyseFixture
{
protected:
    void TearDown() override
    {
        // InstallAnalyseGuide sets a runner that outlives the test. It is cleared here so that the
        // next test starts without one.
        SetAnalyseGuideRunner({});
        AnalyseFixture::TearDown();
    }
    static QStringList items(const QComboBox *box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
    // Chooses by text, since the position of an item moves when the other axis removes entries.
    // The assertion returns from this helper alone: the test is marked as failed, but the caller
    // goes on with the box unchanged.
    static void pick(QComboBox *box, const QString &text)
    {
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << text.toStdString() << " in " << items(box).join('|').toStdString();
        box->setCurrentIndex(i);
    }
    // Step 1 filled in: name, both axes and, where shown, their ranges.
    void stepOne(TFrmAnalyseGuide &g, const QString &name, const QString &x, const QString &series, int from = 0,
                 int to = 0)
    {
        g.cbAnalyseName->setEditText(name);
        g.edtDescribe->setText(name + QStringLiteral("说明"));
        pick(g.cbAxisX, x);
        pick(g.cbSeries, series);
        // The year editors belong to the axis that holds 年度, and each axis has its own pair. With
        // 年度 on neither axis, from and to are ignored.
        if (x == QStringLiteral("年度")) {
            g.seXStartYear->setValue(from);
            g.seXEndYear->setValue(to);
        }
        if (series == QStringLiteral("年度")) {
            g.seStartYear->setValue(from);
            g.seEndYear->setValue(to);
        }
    }
    // Picks an item of the value grid's list over a cell.
    void choose(TFrmAnalyseGuide &g, int row, int column, const QString &text)
    {
        // The grid has one list box that is laid over the clicked cell, so the click must come
        // first: it decides which cell the list belongs to.
        g.dtbSetYLfClick(row, column);
        ASSERT_TRUE(g.cbList->isVisibleTo(&g)) << row << "," << column;
        pick(g.cbList, text);
        // Choosing the item that is already current emits no change signal, so the handler is run
        // directly to carry the choice into the cell.
        g.cbListChange();
    }
    // Fills report, column and row, the cells 2 to 4. Cell 1, budget or final accounts, is left
    // alone; where neither axis settles it, the caller has to choose it first.
    void fillValueRow(TFrmAnalyseGuide &g, int row)
    {
        choose(g, row, 2, QStringLiteral("01 支出表"));
        choose(g, row, 3, QStringLiteral("2 金额"));
        choose(g, row, 4, QStringLiteral("1 工资"));
    }
    void setCondition(varnolt::grid::TDatatbl *grid, int row, const Cond &c)
    {
        // The grid is made longer when needed but not shorter, so rows left by an earlier call
        // stay in place.
        if (grid->RowCount() <= row)
            grid->SetRowCount(row + 1);
        const QString cells[] = {c.Column, c.Row, c.Relation, c.Value, c.Connective};
        // The five parts of a condition go into columns 1 to 5, with the connective last. The
        // cells are written directly; a test that needs the reaction to an edit calls
        // ConditionGridChange itself.
        for (int i = 0; i < 5; ++i)
            grid->SetCellText(row, i + 1, cells[i]);
    }
    std::unique_ptr<TFrmAnalyseGuide> guide()
    {
        auto g = std::make_unique<TFrmAnalyseGuide>();
        // The form is returned already shown, as the tests read its lists and the visibility of
        // its editors straight away.
        g->show();
        return g;
    }
};

TEST_F(AnalyseGuide, AxisChoicesFollowEachOther)
{
    auto g = guide();
    EXPECT_EQ(g->windowTitle(), QStringLiteral("数据分析 - 步骤一"));
    EXPECT_EQ(items(g->cbAxisX), (QStringList{"年度", "预算/决算", "单位性质", "是否在京", "预算单位-基层", "预算单位-一级",
                                              "预算单位-二级", "预算单位-三级"}));
    EXPECT_EQ(items(g->cbSeries), (QStringList{"年度", "预算/决算", "单位性质", "是否在京"}));
    pick(g->cbSeries, QStringLiteral("年度"));
    // Taking 年度 as the series removes it from the X axis, and the unit levels go with it, since
    // they are not offered together with years.
    EXPECT_EQ(items(g->cbAxisX), (QStringList{"预算/决算", "单位性质", "是否在京"}));
    EXPECT_TRUE(g->seStartYear->isVisibleTo(g.get()));
    EXPECT_FALSE(g->seXStartYear->isVisibleTo(g.get()));
    EXPECT_EQ(g->seStartYear->value(), 2008);
    // The range may reach one year beyond the newest one in Years. Whether such a year has data is
    // left to the check made on Next.
    EXPECT_EQ(g->seEndYear->maximum(), value(0, "select max(CurYear) + 1 from Years").toInt());
    pick(g->cbAxisX, QStringLiteral("预算/决算"));
    EXPECT_EQ(items(g->cbSeries), (QStringList{"年度", "单位性质", "是否在京"}));
    // The series list was filled again by the choice of the X axis. The selected entry has to
    // survive that, otherwise the user would lose the axis chosen first.
    EXPECT_EQ(g->cbSeries->currentText(), QStringLiteral("年度"));

    // The number of unit levels on the X axis follows the coding rule: seven digits lead to 七级 as
    // the last entry. A new form is made because the lists of the old one are already filled.
    UnitCodeRule = QStringLiteral("3333333");
    g = guide();
    EXPECT_EQ(items(g->cbAxisX).last(), QStringLiteral("预算单位-七级"));
    pick(g->cbAxisX, QStringLiteral("预算单位-一级"));
    // A unit level as X axis leaves the two unit attributes as series; years and 预算/决算 are gone.
    EXPECT_EQ(items(g->cbSeries), (QStringList{"单位性质", "是否在京"}));
}

TEST_F(AnalyseGuide, StepOneChecksRunInOrder)
{
    // Gives the last two cases a year with a budget but no final accounts. That is refused when
    // 预算/决算 is an axis and accepted when it is not.
    exec(0, QStringLiteral("DELETE FROM OperationDatabase WHERE CurYear = 2008 AND DataType = 2"));
    struct Case {
        const char *what;
        QString name, x, series;
        int from, to;
        QString message;
    };
    // One character more than the limit of 100.
    const QString longName(101, QChar(u'名'));
    // Each case repairs the fault of the one before and adds the next, so the expected message
    // also proves the order of the checks. The name of two spaces counts as empty. An empty
    // message stands for a step that is accepted.
    const Case cases[] = {
        {"no name", "  ", "", "", 0, 0, "数据分析名称不能为空，请调整！"},
        {"a long name", longName, "", "", 0, 0, "数据分析名称不能超过100个字，请调整！"},
        {"no X axis", "甲", "", "", 0, 0, "分类(X)轴不能为空，请调整！"},
        {"no series", "甲", "单位性质", "", 0, 0, "系列不能为空，请调整！"},
        {"a range backwards", "甲", "年度", "单位性质", 2009, 2008, "年度范围设置错误，请调整！"},
        {"a year without data", "甲", "年度", "单位性质", 2007, 2009, "当前系统2007年无数据，不能进行汇总分析，请调整！"},
        {"a year without final accounts", "甲", "年度", "预算/决算", 2008, 2009,
         "当前系统2008年决算无数据，不能进行汇总分析，请调整！"},
        {"a year without final accounts, not asked for", "甲", "年度", "单位性质", 2008, 2009, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto g = guide();
        g->cbAnalyseName->setEditText(c.name);
        if (!c.x.isEmpty())
            pick(g->cbAxisX, c.x);
        if (!c.series.isEmpty())
            pick(g->cbSeries, c.series);
        // A spin box clamps a value to its range, so without the lower minimum 2007 could not be
        // entered. The end editor keeps its own minimum; the cases with 0 stop before the range is
        // looked at.
        g->seXStartYear->setMinimum(0);
        g->seXStartYear->setValue(c.from);
        g->seXEndYear->setValue(c.to);
        dialogs.clear();
        g->btnNextClick();
        EXPECT_EQ(dialogs.texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        // A refused step has to leave the wizard on step 1, where the user can correct the entry.
        EXPECT_EQ(g->Step(), c.message.isEmpty() ? 2 : 1);
    }
    // An empty year editor.
    auto g = guide();
    stepOne(*g, QStringLiteral("甲"), QStringLiteral("年度"), QStringLiteral("单位性质"), 2008, 2009);
    // Clearing removes the text of the editor, a state that its number alone cannot express. It
    // gets a message of its own, apart from that for a range set backwards.
    g->seXEndYear->clear();
    dialogs.clear();
    g->btnNextClick();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("年度范围不能为空，请调整！")});
    // Letters typed into a year editor are dropped.
    g->seXStartYear->setFocus();
    // The event is sent straight to the editor and handled before sendEvent returns, so the value
    // can be compared at once.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_TRUE(QApplication::sendEvent(g->seXStartYear, &key));
    EXPECT_EQ(g->seXStartYear->value(), 2008);
}

TEST_F(AnalyseGuide, ValueRowsFollowTheAxesAndStepTwoIsChecked)
{
    auto g = guide();
    stepOne(*g, QStringLiteral("甲"), QStringLiteral("年度"), QStringLiteral("预算/决算"), 2008, 2009);
    g->btnNextClick();
    ASSERT_EQ(g->Step(), 2);
    EXPECT_EQ(g->windowTitle(), QStringLiteral("数据分析 - 步骤二"));
    ASSERT_EQ(g->dtbSetY->RowCount(), 4);
    QStringList shown;
    for (int r = 0; r < 4; ++r)
        shown << g->dtbSetY->CellText(r, 0) + g->dtbSetY->CellText(r, 1);
    // With years and 预算/决算 on the axes, year and kind of each row are given: two years times two
    // kinds make four rows, with the year as the outer order.
    EXPECT_EQ(shown, (QStringList{"2008预算", "2008决算", "2009预算", "2009决算"}));
    fillValueRow(*g, 0);
    EXPECT_EQ(g->Rows.at(0).ValueRowMinRow, 4);
    // The row keeps the id of the report chosen by its text, and it has to be the report of the
    // row's own year and kind, here the 2008 budget.
    EXPECT_EQ(g->Rows.at(0).Value.Key[2], QString::number(reportIds.value(key(2008, 1))));
    g->btnNextClick();
    // The first row is complete, so the check names the next one. Messages count rows from 1, the
    // grid from 0.
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("第2行设置不完整，请调整！")});
    EXPECT_EQ(g->Step(), 2);

    // One row of the login year with the kind to choose; without its database the row is refused.
    g->btnPriorClick();
    pick(g->cbAxisX, QStringLiteral("单位性质"));
    pick(g->cbSeries, QStringLiteral("是否在京"));
    g->btnNextClick();
    ASSERT_EQ(g->dtbSetY->RowCount(), 1);
    EXPECT_EQ(g->dtbSetY->CellText(0, 0), QStringLiteral("2009"));
    // Neither axis says whether budget or final accounts are meant, so the cell starts empty and
    // has to be chosen. The year is known: it is the login year.
    EXPECT_EQ(g->dtbSetY->CellText(0, 1), QString());
    exec(0, QStringLiteral("DELETE FROM OperationDatabase WHERE CurYear = 2009 AND DataType = 2"));
    choose(*g, 0, 1, QStringLiteral("决算"));
    dialogs.clear();
    g->btnNextClick();
    // Nothing but the kind has been chosen in the new row, and still the message is about missing
    // data. That check therefore comes before the one for incomplete rows.
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("第1行2009年决算无数据，请调整！")});
    choose(*g, 0, 1, QStringLiteral("预算"));
    fillValueRow(*g, 0);
    dialogs.clear();
    g->btnNextClick();
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(g->Step(), 3);
    EXPECT_EQ(g->pgSetQuery->tabText(0), QStringLiteral("2009-预算-01"));
    // The ranking options belong to the unit levels on the X axis and stay hidden for 单位性质.
    EXPECT_FALSE(g->gbTopn->isVisibleTo(g.get()));
    // The list starts with the unit attributes, followed by the report's value columns. The
    // numbering begins at 2 because the first column holds the row names, which are offered in the
    // next list.
    EXPECT_EQ(g->dtbQuery0->ColumnList(1), (QStringList{"单位编码", "单位性质", "是否在京", "2 金额", "3 人数"}));
    EXPECT_EQ(g->dtbQuery0->ColumnList(2), (QStringList{"1 工资", "2 补贴", "3 合计"}));
}

TEST_F(AnalyseGuide, ConditionPageChecksRunInOrder)
{
    const Cond amt{QStringLiteral("2 金额"), QStringLiteral("1 工资"), QStringLiteral("大于"), "100", ""};
    // A row with all five parts empty, as the condition grid shows it before anything is entered.
    const Cond empty;
    struct Case {
        const char *what;
        QList<Cond> rows;
        QString message;
    };
    // A single blank row means no conditions, but a blank row among others is refused. Each row
    // except the last needs a connective; this is checked first, so the two locations have to be
    // joined properly before the rule of one 是否在京 per page shows. The code of 21 digits is longer
    // than any 64-bit integer and still passes, so codes are judged as text.
    const Case cases[] = {
        {"one blank row", {empty}, ""},
        {"a blank row among others", {{amt.Column, amt.Row, amt.Relation, amt.Value, "并且"}, empty}, "[页]第2行为空行，请调整！"},
        {"a report column without its row", {{"2 金额", "", "大于", "1", ""}}, "[页]第1行查询条件存在空值，请调整！"},
        {"a row filled without a relation", {{"", "1 工资", "", "", ""}}, "[页]第1行查询条件存在空值，请调整！"},
        {"a unit attribute without a value", {{"单位性质", "", "等于", "", ""}}, "[页]第1行查询条件存在空值，请调整！"},
        {"two conditions without a connective", {amt, {"是否在京", "", "等于", "京内", ""}}, "[页]第1行查询条件存在空值，请调整！"},
        {"a report value that is no number", {{"2 金额", "1 工资", "大于", "1,5", ""}}, "[页]第1行[值]输入错误！"},
        {"like on a report column takes any text", {{"2 金额", "1 工资", "类似于", "1%", ""}}, ""},
        {"unit code like 001", {{"单位编码", "", "类似于", "001", ""}}, ""},
        {"unit code 00A", {{"单位编码", "", "类似于", "00A", ""}}, "[页]第1行[值]输入错误！"},
        {"a unit code of 21 digits", {{"单位编码", "", "等于", "123456789012345678901", ""}}, ""},
        {"unit code greater than", {{"单位编码", "", "大于", "001", ""}}, "[页]第1行不支持选择的[关系]符！"},
        {"unit type greater than", {{"单位性质", "", "大于", "行政单位", ""}}, "[页]第1行不支持选择的[关系]符！"},
        {"two locations", {{"是否在京", "", "等于", "京内", "或者"}, amt, {"是否在京", "", "不等于", "京外", ""}},
         "[页]第2行查询条件存在空值，请调整！"},
        {"two locations joined", {{"是否在京", "", "等于", "京内", "或者"}, {amt.Column, amt.Row, amt.Relation, amt.Value, "并且"},
                                  {"是否在京", "", "不等于", "京外", ""}},
         "[页]第3行与第1行查询条件设置错误！[是否在京]只允许设置一次！"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CheckConditionPage(QStringLiteral("页"), c.rows), c.message) << c.what;
    // The entries are separated by tabs, in the order in which the list shows them.
    EXPECT_EQ(GetRelationListText(1), QStringLiteral("等于\t不等于\t小于\t大于\t不小于\t不大于\t类似于"));
    EXPECT_EQ(GetRelationListText(2), QStringLiteral("并且\t或者"));
}

TEST_F(AnalyseGuide, AnAnalysisOverTwoYearsWithAConditionIsSavedDrawnAndExported)
{
    // Without this the analysis window has no wizard to run, so it has to come before the button
    // is clicked.
    InstallAnalyseGuide();
    TFrmAnalyseM form;
    form.resize(900, 600);
    form.show();
    settle(50);
    ASSERT_TRUE(form.tBtnAnalyse->isEnabled());
    // The callback is stored now and runs once tBtnAnalyseClick opens the wizard as a modal
    // dialog. Its return value becomes the result of that dialog. The cast holds only while the
    // wizard is the first modal dialog to appear.
    dialogs.answerModal([&](QDialog *d) {
        auto &g = *static_cast<TFrmAnalyseGuide *>(d);
        stepOne(g, QStringLiteral("两年"), QStringLiteral("年度"), QStringLiteral("预算/决算"), 2008, 2009);
        // A description that starts with an equals sign would be a formula in a spreadsheet cell.
        // It has to reach the chart title of the exported file as plain text.
        g.edtDescribe->setText(QStringLiteral("=1+1 收入"));
        g.btnNextClick();
        for (int r = 0; r < 4; ++r)
            fillValueRow(g, r);
        g.btnNextClick();
        EXPECT_EQ(g.Step(), 3);
        // One condition page for each value row, so four.
        EXPECT_EQ(g.pgSetQuery->count(), 4);
        EXPECT_EQ(g.pgSetQuery->tabText(3), QStringLiteral("2009-决算-01"));
        // The location of 2008's budget row: a connective in the last row adds a row, which the
        // check then refuses until it is removed.
        setCondition(g.dtbQuery0, 0, {QStringLiteral("是否在京"), "", QStringLiteral("等于"), QStringLiteral("京内"), ""});
        g.dtbQuery0->SetCellText(0, 5, QStringLiteral("并且"));
        // Writing the cell from code does not count as an edit, so the handler is called with the
        // cell's position. The connective in the last row makes it add the second row.
        g.ConditionGridChange(0, 5);
        EXPECT_EQ(g.dtbQuery0->RowCount(), 2);
        if (const QString dir = screenshotDir(); !dir.isEmpty()) {
            settle(300);
            EXPECT_TRUE(saveScreen(g, dir, QStringLiteral("analyse_guide_step3")));
        }
        g.btnSaveClick(g.btnSave);
        // The message names the page by its tab title, as the conditions of all pages are checked
        // together.
        EXPECT_EQ(dialogs.lastText(), QStringLiteral("[2008-预算-01]第2行为空行，请调整！"));
        // N1Click removes the row of the current cell, so the blank second row has to be made
        // current first. The answer to its question is queued before the call, because the
        // question appears inside it.
        g.dtbQuery0->SetCurCell(1, 1);
        dialogs.answerYes();
        g.N1Click();
        EXPECT_EQ(g.dtbQuery0->RowCount(), 1);
        // With the second row gone the first is the last again, and its connective has been
        // cleared as well. Left in place, it would join the condition to nothing.
        EXPECT_EQ(g.dtbQuery0->CellText(0, 5), QString());
        // Answers the question whether to save before drawing. The refused save above left the
        // definition unsaved.
        dialogs.answerYes();
        g.btnFinishClick();
        return g.result();
    });
    form.tBtnAnalyseClick();
    EXPECT_TRUE(dialogs.allAnswersUsed());
    // The full list in order also proves that no further message came up, neither in the wizard
    // nor while the chart was drawn.
    EXPECT_EQ(dialogs.texts(), (QStringList{QStringLiteral("[2008-预算-01]第2行为空行，请调整！"),
                                            QStringLiteral("确定要删除该行条件吗？"),
                                            QStringLiteral("数据分析设置未保存，是否保存后再进行图表分析？"),
                                            QStringLiteral("数据分析保存成功！")}));
    // The axes are stored under their field names. No ranking was offered for the years, and
    // TopNum is -1.
    EXPECT_EQ(rows(QStringLiteral("select GatherName, GatherCol, GatherMin, GatherMax, ReferCol, TopNum from TotalAnalyse")),
              QStringList{QStringLiteral("两年|CurYear|2008|2009|BudgetType|-1")});
    // Relation and value are stored as they are used in the query: 等于 becomes = and 京内 becomes
    // True. RowNum counts from 0.
    EXPECT_EQ(rows(QStringLiteral("select ColField, Relation, ConditionValue, RowNum from TotalAnalyse_Con")),
              QStringList{QStringLiteral("IsAtBJ|=|True|0")});
    EXPECT_EQ(form.cbAnalyse->currentText(), QStringLiteral("两年"));
    ASSERT_EQ(form.ChartData().SeriesList.size(), 2);
    // The condition reduces the 2008 budget to the two units in Beijing, 1 + 8 = 9. The rows
    // without conditions keep the sums over four units.
    EXPECT_EQ(form.ChartData().SeriesList.at(0).Values, (QList<double>{9, 4015}));
    EXPECT_EQ(form.ChartData().SeriesList.at(1).Values, (QList<double>{415, 4415}));
    if (const QString dir = screenshotDir(); !dir.isEmpty()) {
        settle(300);
        EXPECT_TRUE(saveScreen(form, dir, QStringLiteral("analyse_chart_from_guide")));
    }

    dialogs.clear();
    const QString file = GetAppPath() + QStringLiteral("两年.xlsx");
    // The file name is queued as the answer to the save dialog that tBtnExportClick opens.
    dialogs.answerFile(file);
    form.tBtnExportClick();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("图表导出结束！")});
    // The series become columns and the years rows. The years are read back as quoted texts, so
    // they serve as categories, while the figures are bare numbers. The chart refers to these
    // cells by range and holds no separate copy of the layout.
    EXPECT_EQ(readBack(file), QStringLiteral("|'预算'|'决算'\n"
                                             "'2008'|9|415\n"
                                             "'2009'|4015|4415\n"
                                             "BarChart col clustered\n"
                                             "title =1+1 收入\n"
                                             "series Sheet1!$B$1 Sheet1!$B$2:$B$3 Sheet1!$A$2:$A$3\n"
                                             "series Sheet1!$C$1 Sheet1!$C$2:$C$3 Sheet1!$A$2:$A$3"));
}

TEST_F(AnalyseGuide, AUnitRankingNotSavedIsDrawnOnceAndRemoved)
{
    InstallAnalyseGuide();
    TFrmAnalyseM form;
    form.resize(900, 600);
    form.show();
    dialogs.answerModal([&](QDialog *d) {
        auto &g = *static_cast<TFrmAnalyseGuide *>(d);
        stepOne(g, QStringLiteral("前二"), QStringLiteral("预算单位-基层"), QStringLiteral("是否在京"));
        g.btnNextClick();
        // Neither the unit level nor the location settles the kind, so it is chosen by hand before
        // the rest of the row.
        choose(g, 0, 1, QStringLiteral("预算"));
        fillValueRow(g, 0);
        g.btnNextClick();
        EXPECT_TRUE(g.gbTopn->isVisibleTo(&g));
        // The ranking can follow either category of the series axis.
        EXPECT_EQ(items(g.cbOrderValue), (QStringList{"京内", "京外"}));
        EXPECT_EQ(g.seDataCount->value(), 20);
        EXPECT_FALSE(g.seDataCount->isEnabled());
        g.chbIs->setChecked(true);
        // setChecked does not emit clicked, so the handler that enables the count is called by
        // hand.
        g.chbIsClick();
        EXPECT_TRUE(g.seDataCount->isEnabled());
        g.seDataCount->setValue(2);
        // Declines to save. The chart is still drawn, which needs a stored analysis for the time
        // of the drawing.
        dialogs.answerNo();
        g.btnFinishClick();
        return g.result();
    });
    form.tBtnAnalyseClick();
    EXPECT_TRUE(dialogs.allAnswersUsed());
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("数据分析设置未保存，是否保存后再进行图表分析？")});
    ASSERT_EQ(form.ChartData().SeriesList.size(), 2);
    // Ranked by 京内 for the login year 2009, the first two are 丁所 with 1000 + 8 and 甲所 with 1000 +
    // 1. The other two units lie outside Beijing.
    EXPECT_EQ(form.ChartData().SeriesList.at(0).Labels, (QStringList{"丁所", "甲所"}));
    EXPECT_EQ(form.ChartData().SeriesList.at(0).Values, (QList<double>{1008, 1001}));
    // The copy made to draw it is gone again.
    EXPECT_TRUE(rows(QStringLiteral("select Id from TotalAnalyse")).isEmpty());
    // The value rows are stored in a table of their own and have to go together with the analysis,
    // otherwise they would be left without an owner.
    EXPECT_TRUE(rows(QStringLiteral("select Id from TotalAnalyse_rel")).isEmpty());
}

TEST_F(AnalyseGuide, AStoredAnalysisComesBackAndIsDeleted)
{
    TAnalyseDefinition d = definition(QStringLiteral("存着"), QStringLiteral("年度"), QStringLiteral("预算/决算"));
    for (int y : {2008, 2009})
        for (int k : {1, 2})
            d.Rows << valueRow(y, k);
    // Rows[1] is the final accounts of 2008. Its condition has to come back on the second page,
    // which is looked at below as grid 1.
    d.Rows[1].Conditions = {{QStringLiteral("单位性质"), QString(), QStringLiteral("等于"), QStringLiteral("事业单位"), QString()}};
    saveNew(d);
    dialogs.clear();
    TFrmAnalyseGuide g;
    // Set before the form is shown, since the stored analysis at this position in the list is
    // loaded by then.
    g.Preselect = 0;
    g.show();
    EXPECT_EQ(g.cbAnalyseName->currentText(), QStringLiteral("存着"));
    // The mode is 2 while a stored analysis is loaded and goes back to 0 once it has been deleted.
    EXPECT_EQ(g.State.GuideMode, 2);
    EXPECT_TRUE(g.btnDelete->isEnabled());
    EXPECT_EQ(g.cbAxisX->currentText(), QStringLiteral("年度"));
    EXPECT_EQ(g.cbSeries->currentText(), QStringLiteral("预算/决算"));
    EXPECT_EQ(g.seXEndYear->value(), 2009);
    g.btnNextClick();
    ASSERT_EQ(g.Step(), 2);
    // The last row is looked at, the final accounts of 2009, so all four value rows must have been
    // restored in their order.
    EXPECT_EQ(g.dtbSetY->CellText(3, 3), QStringLiteral("2 金额"));
    EXPECT_EQ(g.dtbSetY->CellText(3, 4), QStringLiteral("1 工资"));
    g.btnNextClick();
    ASSERT_EQ(g.Step(), 3);
    // The grids are kept by the number of the value row, from 0. The pointer is checked before
    // use, as value(1) gives null if the page was not made.
    auto *grid1 = g.Grids.value(1);
    ASSERT_NE(grid1, nullptr);
    EXPECT_EQ(grid1->CellText(0, 4), QStringLiteral("事业单位"));
    // Cancelling with the definition pending asks.
    dialogs.answerNo();
    g.btnCancelClick();
    EXPECT_TRUE(g.isVisible());
    // Two steps back, since deleting is done from step 1. The loaded analysis is still the current
    // one there.
    g.btnPriorClick();
    g.btnPriorClick();
    ASSERT_EQ(g.Step(), 1);
    dialogs.clear();
    dialogs.answerYes();
    g.btnDeleteClick();
    EXPECT_EQ(dialogs.texts(), (QStringList{QStringLiteral("确实要删除所选择的数据分析吗？"), QStringLiteral("数据分析删除成功！")}));
    EXPECT_EQ(g.cbAnalyseName->count(), 0);
    // The condition was stored in a separate table and must have been deleted along with the
    // analysis.
    EXPECT_TRUE(rows(QStringLiteral("select ResultId from TotalAnalyse_Con")).isEmpty());
    EXPECT_EQ(g.State.GuideMode, 0);
    // No answer is queued this time: with the analysis deleted nothing is pending, and the wizard
    // closes without a question.
    g.btnCancelClick();
    EXPECT_FALSE(g.isVisible());
}

} // namespace
} // namespace varnolt::test
