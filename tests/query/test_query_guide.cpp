// The query guide: its checks in order (a table of cases), and queries made in the guide, saved,
// run in the query window, run without saving and deleted.
#include "QueryFixture.h"

#include "platform/cell/TCell5.h"
#include "platform/grid/Datatbl.h"
#include "query/UntQueryGuide.h"
#include "query/UntQueryM.h"
#include "support/Screenshots.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace varnolt::test {
namespace {

using Row = TConditionGridRow;

// Exercises the guide at three depths: its check functions on their own, its steps with direct
// calls, and the full trip through the query window. The helpers change a widget and then call the
// matching handler, as a user's edit would. The chosen columns and the report's column
// descriptions live in globals shared by the guide, the checks and the store, so a report is
// chosen before checks run and the model is cleared before a reload. When the window opens the
// guide modally, the work is done in a callback queued with answerModal beforehand.
class QueryGuide : public QueryFixture
{
protected:
    void TearDown() override
    {
        // InstallQueryGuide registers a global runner. Clearing it keeps one test's guide out of
        // the next.
        SetQueryGuideRunner({});
        QueryFixture::TearDown();
    }
    // Reads one row of the first sheet as displayed text. Column 0 is skipped, so the list starts
    // with the first data column.
    QStringList sheetRow(TCell5 &cell, int row)
    {
        QStringList out;
        for (int c = 1; c < cell.GetColumnCount(0); ++c)
            out << cell.GetCellDisplayText(c, row, 0);
        return out;
    }
    // Lists the texts of all nodes at every depth, parents before their children.
    QStringList treeTexts(QTreeWidget *tree)
    {
        QStringList out;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            out << (*it)->text(0);
        return out;
    }
    // Step 1 of the guide filled in: name, report, 筛选.
    void stepOne(TFrmQueryGuide &g, const QString &name, const QString &report, bool choose)
    {
        g.cbQryName->setEditText(name);
        const int r = g.cbQReport->findText(report);
        ASSERT_GE(r, 0) << report.toStdString();
        g.cbQReport->setCurrentIndex(r);
        g.cbCol->setChecked(choose);
        // setChecked does not emit clicked, so the handler has to be called by hand.
        g.cbColClick();
        g.bbNextClick();
    }
    // Fills one condition row, adding rows to the grid as needed. Cells go in from left to right,
    // column first and connective last, and the handler runs after each one. A connective in the
    // last row makes the grid grow by another row.
    void setCondition(TFrmQueryGuide &g, int row, const Row &r)
    {
        if (g.dtQryCon->RowCount() <= row)
            g.dtQryCon->SetRowCount(row + 1);
        const QString cells[] = {r.Column, r.Row, r.Relation, r.Value, r.Connective};
        for (int c = 0; c < 5; ++c) {
            g.dtQryCon->SetCellText(row, c, cells[c]);
            g.dtQryConChange(row, c);
        }
    }
    // The table name is pasted into the statement because an identifier cannot be bound as a
    // parameter. The callers pass literals.
    int count(const char *table) { return value(0, QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).toInt(); }
};

// ---------------------------------------------------------------- the checks

TEST_F(QueryGuide, ConditionChecksRunInOrderWithTheirMessages)
{
    // An untouched grid row. On its own it means that there are no conditions.
    const Row empty;
    const Row amtOk{QStringLiteral("2 金额"), QStringLiteral("1 工资"), QStringLiteral("大于"), QStringLiteral("100"), QString()};
    // list selects the list report, which has no fixed rows, instead of the fixed-row one. An
    // empty message means the conditions are accepted.
    struct Case {
        const char *what;
        bool list;
        QList<Row> rows;
        QString message;
    };
    // The checks make three passes over all rows: emptiness, then relations, then values. In the
    // last case row 1 has the bad value x and row 2 a bad relation, and row 2 is reported because
    // relations come first. An empty first row ends just the first pass: a second row without a
    // value is then accepted, but 类似于 on a decimal column in that row is still refused.
    const Case cases[] = {
        // emptiness, row by row
        {"no conditions", false, {empty}, ""},
        {"an empty first row ends the emptiness checks", false,
         {empty, {QStringLiteral("单位编码"), "", QStringLiteral("等于"), "", ""}}, ""},
        {"an empty row after a filled one", false, {amtOk, empty}, "第2行查询条件不允许为空！"},
        {"no condition column", false, {{"", QStringLiteral("1 工资"), QStringLiteral("等于"), "1", ""}},
         "第1行查询条件的[条件列]不允许为空！"},
        {"a report column without its row", false, {{QStringLiteral("2 金额"), "", QStringLiteral("等于"), "1", ""}},
         "第1行查询条件的[对应行]不允许为空！"},
        {"no relation", false, {{QStringLiteral("单位性质"), "", "", QStringLiteral("行政单位"), ""}},
         "第1行查询条件的[关系]不允许为空！"},
        {"no value", false, {amtOk, {QStringLiteral("是否在京"), "", QStringLiteral("等于"), "", ""}},
         "第2行查询条件的[值]不允许为空！"},
        // relations
        {"unit code greater than", false, {{QStringLiteral("单位编码"), "", QStringLiteral("大于"), "001", ""}},
         "第1行查询条件的[关系]只能选'等于','不等于','类似于'！"},
        {"unit code like", false, {{QStringLiteral("单位编码"), "", QStringLiteral("类似于"), "001", ""}}, ""},
        {"unit type like", false, {{QStringLiteral("单位性质"), "", QStringLiteral("类似于"), QStringLiteral("行政单位"), ""}},
         "第1行查询条件的[关系]只能选'等于','不等于'！"},
        {"like on a decimal column", false,
         {{QStringLiteral("2 金额"), QStringLiteral("1 工资"), QStringLiteral("类似于"), "1", ""}},
         "第1行查询条件的[关系]不能选'类似于'！"},
        {"relations are checked after an empty first row", false,
         {empty, {QStringLiteral("2 金额"), QStringLiteral("1 工资"), QStringLiteral("类似于"), "1", ""}},
         "第2行查询条件的[关系]不能选'类似于'！"},
        {"greater than on a text column", true, {{QStringLiteral("1 姓名"), "", QStringLiteral("大于"), "张", ""}},
         "第1行查询条件的[关系]只能选'等于','不等于','类似于'！"},
        {"greater than on a yes/no column", true, {{QStringLiteral("4 已婚"), "", QStringLiteral("大于"), "是", ""}},
         "第1行查询条件的[关系]只能选'等于','不等于'！"},
        // values
        {"1,5 on a decimal column", false, {{QStringLiteral("2 金额"), QStringLiteral("1 工资"), QStringLiteral("等于"), "1,5", ""}},
         "第1行查询条件的[值]只能填浮点数！"},
        {"-3.5 on a decimal column", false,
         {{QStringLiteral("2 金额"), QStringLiteral("1 工资"), QStringLiteral("等于"), "-3.5", ""}}, ""},
        {"1e5 on a decimal column", false, {{QStringLiteral("2 金额"), QStringLiteral("1 工资"), QStringLiteral("等于"), "1e5", ""}},
         "第1行查询条件的[值]只能填浮点数！"},
        {"2.5 on an integer column", false,
         {amtOk, {QStringLiteral("3 人数"), QStringLiteral("2 补贴"), QStringLiteral("等于"), "2.5", ""}},
         "第2行查询条件的[值]只能填整数！"},
        {"the relation of a later row before the value of an earlier one", false,
         {{QStringLiteral("2 金额"), QStringLiteral("1 工资"), QStringLiteral("等于"), "x", QStringLiteral("并且")},
          {QStringLiteral("单位编码"), "", QStringLiteral("大于"), "1", ""}},
         "第2行查询条件的[关系]只能选'等于','不等于','类似于'！"},
    };
    for (const Case &c : cases) {
        // Must come before the check, since it loads the column descriptions from which the type
        // of a condition column is known.
        chooseReport(c.list ? listId : fixId);
        EXPECT_EQ(CheckConditionRows(c.rows, !c.list, true, ReportColumnDescs), c.message) << c.what;
    }
}

TEST_F(QueryGuide, TitlesAndTheTopCountAreChecked)
{
    // Builds columns that differ in their title only, so the title alone decides the result.
    const auto cols = [](QStringList titles) {
        QList<TQueryColumn> out;
        for (const QString &t : titles)
            out.append({QStringLiteral("2 金额"), QString(), t});
        return out;
    };
    EXPECT_EQ(CheckTitles(cols({"甲", "乙"})), QString());
    EXPECT_EQ(CheckTitles(cols({"甲", "甲"})), QStringLiteral("第1行的标题名和第2行的标题名重复！"));
    // Titles are compared across all rows, not just neighbours, and the message names both rows.
    EXPECT_EQ(CheckTitles(cols({"甲", "乙", "甲"})), QStringLiteral("第1行的标题名和第3行的标题名重复！"));
    // A title made of blanks counts as empty.
    EXPECT_EQ(CheckTitles(cols({"甲", " "})), QStringLiteral("第2行的标题名不允许为空！"));
    EXPECT_EQ(CheckTopCount(""), QStringLiteral("筛选的数据数不能为空！"));
    EXPECT_EQ(CheckTopCount("-1"), QStringLiteral("筛选的数据数不能小于0！"));
    EXPECT_EQ(CheckTopCount("20"), QString());
}

// ---------------------------------------------------------------- the steps

TEST_F(QueryGuide, StepsRefuseWhatIsMissing)
{
    TFrmQueryM form;
    TFrmQueryGuide g(&form, &form);
    g.show();
    EXPECT_EQ(g.windowTitle(), QStringLiteral("高级查询 - 步骤一"));
    // There is no stored query under the current name yet, so there is nothing to delete.
    EXPECT_FALSE(g.bbDelete->isEnabled());
    g.mmDesc->setPlainText(QString(201, QChar(u'述')));
    // The description is cut to 200 characters as it is entered, not refused later.
    EXPECT_EQ(g.mmDesc->toPlainText().size(), 200);
    g.bbNextClick();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("查询条件名称和报表不允许为空！")});
    // Clearing after each refusal lets the next comparison hold exactly one message.
    dialogs.clear();

    stepOne(g, QStringLiteral("列查询"), QStringLiteral("FixQ FixQ表"), true);
    ASSERT_EQ(g.Step(), 2);
    EXPECT_EQ(g.windowTitle(), QStringLiteral("高级查询 - 步骤二"));
    // One column per offered report column: the fixed column and the two numbers.
    ASSERT_EQ(g.dtSelCol->ColumnCount(), 3);
    EXPECT_EQ(g.dtSelCol->ColumnCaption(1), QStringLiteral("2 金额"));
    EXPECT_EQ(g.dtSelCol->CellText(1, 0), QStringLiteral("2 补贴"));
    g.bbNextClick();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("请设置查询的列！")});
    dialogs.clear();
    g.pcSelCon->setCurrentIndex(1);
    // The title page opens only once a column is chosen. Until then the tab jumps back to the
    // first page.
    EXPECT_EQ(g.pcSelCon->currentIndex(), 0);
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("请选择要设置的表格或者列！")});
    dialogs.clear();

    // Two cells of one column: titles column-row; two equal titles are refused.
    g.dtSelCol->SetCellChecked(0, 1, true);
    g.dtSelColChange(0, 1);
    g.dtSelCol->SetCellChecked(1, 1, true);
    g.dtSelColChange(1, 1);
    ASSERT_EQ(QueryColumns.size(), 2);
    // The default title joins column and row, which keeps two cells of the same column apart.
    EXPECT_EQ(QueryColumns.at(1).Title, QStringLiteral("2 金额-2 补贴"));
    g.pcSelCon->setCurrentIndex(1);
    EXPECT_EQ(g.dtSelConName->CellText(1, 1), QStringLiteral("2 补贴"));
    g.dtSelConName->SetCellText(1, 2, QStringLiteral("2 金额-1 工资"));
    g.dtSelConNameChange(1, 2);
    g.bbNextClick();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("第1行的标题名和第2行的标题名重复！")});
    dialogs.clear();
    g.dtSelConName->SetCellText(1, 2, QStringLiteral("补贴额"));
    g.dtSelConNameChange(1, 2);
    g.bbNextClick();
    ASSERT_EQ(g.Step(), 3);
    EXPECT_EQ(g.windowTitle(), QStringLiteral("高级查询 - 步骤三"));
    // The last step offers saving, finishing and clearing in place of the button for the next
    // step.
    EXPECT_TRUE(g.bbSave->isVisible() && g.bbFinish->isVisible() && g.bbClear->isVisible() && !g.bbNext->isVisible());
    // Groups of a fixed-row report under the rule "33": the two attributes and three levels.
    QStringList groups;
    for (int i = 0; i < g.cbGruop->count(); ++i)
        groups << g.cbGruop->itemText(i);
    EXPECT_EQ(groups, (QStringList{"单位性质", "是否在京", "预算单位-基层", "预算单位-一级", "预算单位-二级"}));
    // The unit attributes come first, followed by the numeric columns. The fixed text column is
    // not offered.
    EXPECT_EQ(g.dtQryCon->ColumnList(0), (QStringList{"单位编码", "单位性质", "是否在京", "2 金额", "3 人数"}));

    // The spin editor comes before the conditions; a connective in the last row adds a row.
    g.cbTop->setChecked(true);
    // Empties the text of the editor, which is a different case from the value 0.
    g.sedtTop->clear();
    // Three faults exist at once: the empty count, 类似于 on a decimal column, and the empty second
    // row that 并且 brings in. They are reported in the order count, empty row, relation, so the
    // last one is not reached here.
    setCondition(g, 0, {QStringLiteral("2 金额"), QStringLiteral("1 工资"), QStringLiteral("类似于"), "1", QStringLiteral("并且")});
    EXPECT_EQ(g.dtQryCon->RowCount(), 2);
    g.bbSaveClick();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("筛选的数据数不能为空！")});
    dialogs.clear();
    g.sedtTop->setValue(5);
    g.bbSaveClick();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("第2行查询条件不允许为空！")});
    // The refused saves must not have stored anything.
    EXPECT_EQ(count("SelCondition"), 0);
}

TEST_F(QueryGuide, AQueryMadeInTheGuideIsSavedRunAndDeleted)
{
    InstallQueryGuide();
    TFrmQueryM form;
    form.setGeometry(0, 0, 1000, 560);
    form.show();
    // The guide belongs to the advanced page, so that page is brought to the front first.
    form.pgSetQuery->setCurrentWidget(form.tsUnSimple);
    // Queued before the click that opens the guide. The callback runs while the guide is open, and
    // the result it returns ends the modal call.
    dialogs.answerModal([&](QDialog *d) {
        auto &g = *static_cast<TFrmQueryGuide *>(d);
        stepOne(g, QStringLiteral("工资查询"), QStringLiteral("FixQ FixQ表"), true);
        // Both ticks are in row 1 工资, under 2 金额 and 3 人数. Only the first gets a title of its own,
        // so the second shows its default title in the result.
        g.dtSelCol->SetCellChecked(0, 1, true);
        g.dtSelColChange(0, 1);
        g.dtSelCol->SetCellChecked(0, 2, true);
        g.dtSelColChange(0, 2);
        g.dtSelConName->SetCellText(0, 2, QStringLiteral("工资额"));
        g.dtSelConNameChange(0, 2);
        g.bbNextClick();
        EXPECT_EQ(g.Step(), 3);
        g.cbGruop->setCurrentIndex(g.cbGruop->findText(QStringLiteral("单位性质")));
        g.cbSortField->setChecked(QStringLiteral("工资额"), true);
        g.rbDesc->setChecked(true);
        setCondition(g, 0, {QStringLiteral("2 金额"), QStringLiteral("1 工资"), QStringLiteral("大于"), "150", ""});
        if (const QString dir = screenshotDir(); !dir.isEmpty()) {
            settle(300);
            EXPECT_TRUE(saveScreen(g, dir, QStringLiteral("query_guide_step3")));
        }
        // Saving first means that finishing finds nothing unsaved and asks no question, which the
        // single message checked after the guide closes confirms.
        g.bbSaveClick();
        EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("保存成功！")});
        g.bbFinishClick();
        return g.result();
    });
    form.tBtnGuideClick();
    EXPECT_TRUE(dialogs.allAnswersUsed());
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("保存成功！")});
    dialogs.clear();
    EXPECT_EQ(count("SelCondition"), 1);
    EXPECT_EQ(count("SelCon_rel"), 3);
    // The three fields run together: relation >, value 150 and row 4, the stored number of 1 工资.
    EXPECT_EQ(value(0, "select Relation || ConditionValue || RowNum from SelCon_Con").toString(), QStringLiteral(">1504"));
    // No limit was ticked, and that is stored as 0.
    EXPECT_EQ(value(0, "select TopNum from SelCondition").toInt(), 0);
    // The window took the saved query over and ran it: units with a wage above 150.
    ASSERT_EQ(form.cbSelCon->currentText(), QStringLiteral("工资查询"));
    TCell5 &cell = *form.CellQueryM;
    EXPECT_EQ(sheetRow(cell, 1), (QStringList{"单位性质", "工资额", "3 人数-1 工资"}));
    // Descending by 工资额: 400.00 comes before 200.25. The totals follow in the last line, 600.25
    // and 9.
    EXPECT_EQ(sheetRow(cell, 2), (QStringList{"行政单位", "400.00", "5"}));
    EXPECT_EQ(sheetRow(cell, 3), (QStringList{"事业单位", "200.25", "4"}));
    EXPECT_EQ(sheetRow(cell, 4), (QStringList{"合计", "600.25", "9"}));

    // Opened again, the guide shows the stored query; a name differing in case is the same query.
    dialogs.answerModal([&](QDialog *d) {
        auto &g = *static_cast<TFrmQueryGuide *>(d);
        // The guide opens with the query that is selected in the window.
        EXPECT_EQ(g.cbQryName->currentText(), QStringLiteral("工资查询"));
        EXPECT_TRUE(g.bbDelete->isEnabled());
        EXPECT_TRUE(g.cbCol->isChecked());
        g.bbNextClick();
        EXPECT_EQ(QueryColumns.size(), 2);
        EXPECT_TRUE(g.dtSelCol->CellChecked(0, 2));
        g.bbNextClick();
        EXPECT_EQ(g.dtQryCon->CellText(0, 3), QStringLiteral("150"));
        EXPECT_TRUE(g.rbDesc->isChecked());
        EXPECT_EQ(g.cbSortField->checkedItems(), QStringList{QStringLiteral("工资额")});
        g.bbPrevClick();
        g.bbPrevClick();
        EXPECT_EQ(g.Step(), 1);
        // The answer to the delete question has to be queued before the button is pressed.
        dialogs.answerYes();
        g.bbDeleteClick();
        EXPECT_EQ(dialogs.lastText(), QStringLiteral("删除成功！"));
        EXPECT_FALSE(g.bbDelete->isEnabled());
        g.bbCancelClick();
        return g.result();
    });
    form.tBtnGuideClick();
    EXPECT_TRUE(dialogs.allAnswersUsed());
    EXPECT_EQ(dialogs.texts(), (QStringList{QStringLiteral("确定要删除此查询条件吗？"), QStringLiteral("删除成功！")}));
    // Counts cannot be negative, so a sum of 0 means that all three tables are empty.
    EXPECT_EQ(count("SelCondition") + count("SelCon_rel") + count("SelCon_Con"), 0);
    // The window has reloaded its list although the guide was left by cancelling.
    EXPECT_EQ(form.cbSelCon->count(), 0);
}

TEST_F(QueryGuide, AnsweringNoAtFinishRunsTheQueryWithoutStoringIt)
{
    InstallQueryGuide();
    TFrmQueryM form;
    form.show();
    form.pgSetQuery->setCurrentWidget(form.tsUnSimple);
    dialogs.answerModal([&](QDialog *d) {
        auto &g = *static_cast<TFrmQueryGuide *>(d);
        stepOne(g, QStringLiteral("京外名单"), QStringLiteral("ListQ ListQ表"), false);
        // No columns are chosen, so the guide goes from step 1 to step 3. Grouping and sorting are
        // hidden for such a query.
        EXPECT_EQ(g.Step(), 3);
        EXPECT_FALSE(g.pnGroupSort->isVisible());
        // A list without chosen columns conditions only on the unit code and the location.
        EXPECT_EQ(g.dtQryCon->ColumnList(0), (QStringList{"单位编码", "是否在京"}));
        setCondition(g, 0, {QStringLiteral("是否在京"), "", QStringLiteral("等于"), QStringLiteral("京外"), ""});
        // Refuses the offer to store the query. Finishing goes on with the definition held in
        // memory.
        dialogs.answerNo();
        g.bbFinishClick();
        return g.result();
    });
    form.tBtnGuideClick();
    EXPECT_TRUE(dialogs.allAnswersUsed());
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("查询条件可能未保存,是否保存该查询条件？")});
    EXPECT_EQ(count("SelCondition"), 0);
    // The request to run has been used up, and no stored query is selected because none exists.
    EXPECT_EQ(form.FRunNow, 0);
    EXPECT_EQ(form.cbSelCon->currentIndex(), -1);
    const QStringList tree = treeTexts(form.tvQryUnit);
    // The units outside Beijing are listed and 甲所 is not, so the unsaved condition was really
    // applied.
    EXPECT_TRUE(tree.contains(QStringLiteral("001002 乙所"))) << tree.join('|').toStdString();
    EXPECT_TRUE(tree.contains(QStringLiteral("002001 丙所")));
    EXPECT_FALSE(tree.contains(QStringLiteral("001001 甲所")));
}

TEST_F(QueryGuide, CancellingUnsavedChangesAsksAndATickChangeClearsTheConditions)
{
    TGuideDefinition def;
    // The Latin letters matter: the lookup further down is tried in another case, which Chinese
    // characters do not have.
    def.Name = QStringLiteral("Pay查询");
    chooseReport(listId);
    // The columns are not part of def. They go into the global model, from which SaveStoredQuery
    // takes them.
    chooseColumn(QStringLiteral("1"), QString(), QStringLiteral("姓名"));
    chooseColumn(QStringLiteral("3"), QString(), QStringLiteral("工资"));
    def.ChooseColumns = true;
    def.GroupText = CondAtBJ;
    def.TopTicked = true;
    def.TopValue = 3;
    def.Conditions = {{QStringLiteral("3 工资"), "", QStringLiteral("大于"), "40", ""}};
    int id = 0;
    ASSERT_TRUE(SaveStoredQuery(def, {}, id));
    dialogs.clear();
    // Empties the model, so that what the guide shows later must have been read from the database.
    ClearQueryModel();

    TFrmQueryM form;
    form.LoadStoredQueryList();
    TFrmQueryGuide g(&form, &form);
    // The guide is opened without the window's own command, so its list of stored queries and the
    // matching entry are supplied by hand. This has to happen before the name is typed.
    g.FItems = form.FSelCons;
    g.cbQryName->addItem(QStringLiteral("Pay查询"), 0);
    g.show();
    g.cbQryName->setEditText(QStringLiteral("pay查询"));
    EXPECT_TRUE(g.bbDelete->isEnabled());
    EXPECT_TRUE(g.cbCol->isChecked());
    EXPECT_EQ(g.cbQReport->currentText(), QStringLiteral("ListQ ListQ表"));
    // Two steps forward, past the column choice, to the stored limit and condition.
    g.bbNextClick();
    g.bbNextClick();
    EXPECT_TRUE(g.cbTop->isChecked());
    EXPECT_EQ(g.sedtTop->value(), 3);
    EXPECT_EQ(g.dtQryCon->CellText(0, 0), QStringLiteral("3 工资"));
    g.bbPrevClick();
    ASSERT_EQ(g.Step(), 2);
    // Changing the chosen columns makes the old conditions doubtful, so the next step starts with
    // no limit and a single empty row.
    g.dtSelCol->SetCellChecked(0, 3, true);
    g.dtSelColChange(0, 3);
    g.bbNextClick();
    EXPECT_FALSE(g.cbTop->isChecked());
    EXPECT_EQ(g.dtQryCon->RowCount(), 1);
    EXPECT_EQ(g.dtQryCon->CellText(0, 0), QString());

    // The name was loaded, so only FModified is set: cancelling closes without a question; a new
    // name makes the definition unsaved and the close asks.
    g.bbPrevClick();
    g.bbPrevClick();
    g.cbQryName->setEditText(QStringLiteral("新查询"));
    g.bbNextClick();
    dialogs.answerNo();
    g.bbCancelClick();
    // No keeps the guide open with its changes, while Yes closes it.
    EXPECT_TRUE(g.isVisible());
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("查询条件可能未保存,确定取消查询向导吗？")});
    dialogs.answerYes();
    g.bbCancelClick();
    EXPECT_FALSE(g.isVisible());
    // The stored query is unaffected, and the new name was not saved.
    EXPECT_EQ(count("SelCondition"), 1);
}

} // namespace
} // namespace varnolt::test
