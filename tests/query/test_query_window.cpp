// The result table, and the query window driven through its handlers over the fixture's rows.
#include "QueryFixture.h"

#include "platform/cell/TCell5.h"
#include "query/UntQueryM.h"
#include "support/Screenshots.h"

#include "core/UntSession.h"

#include <QLineEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace varnolt::test {
namespace {

// The handlers are called directly and work synchronously, so no event loop is needed between a
// click and its check. The chosen report and columns live in the global query model, not in the
// guide definition: tests that store a query clear the model before opening the window, which then
// has to load everything from the stored query.
class QueryWindow : public QueryFixture
{
protected:
    // The guide's list run of ListQ grouped by 是否在京 with 姓名 and 工资, descending by 工资.
    varnolt::db::ResultSet listResult(int top)
    {
        // The report comes first because the column numbers that follow are those of this report:
        // 1 is 姓名 and 3 is 工资 in ListQ.
        chooseReport(listId);
        chooseColumn(QStringLiteral("1"), QString(), QStringLiteral("姓名"));
        chooseColumn(QStringLiteral("3"), QString(), QStringLiteral("工资"));
        TGuideDefinition def;
        def.ChooseColumns = true;
        def.GroupText = CondAtBJ;
        // A top of 0 leaves the limit unticked. The groupTop that comes back is dropped here, so a
        // test that wants the cut passes the same limit to FillResultGrid itself.
        def.TopTicked = top > 0;
        def.TopValue = top;
        def.SortText = QStringLiteral("工资");
        def.Descending = true;
        TSqlText s;
        int groupTop = 0;
        QString groupField;
        // EXPECT and not ASSERT: a fatal gtest assertion returns without a value and cannot stand
        // in a function that returns a result.
        EXPECT_TRUE(GuideResultSql(def, s, groupTop, groupField));
        varnolt::db::ResultSet r;
        EXPECT_TRUE(year().query(s.sql, r, s.params)) << s.sql.toStdString();
        return r;
    }
    // Reads one row as the user sees it. Column 0 is left out although GetColumnCount counts it,
    // so a table of three columns has a count of 4 and gives three strings, from c = 1 to 3.
    QStringList sheetRow(TCell5 &cell, int row, int sheet = 0)
    {
        QStringList out;
        for (int c = 1; c < cell.GetColumnCount(sheet); ++c)
            out << cell.GetCellDisplayText(c, row, sheet);
        return out;
    }
    QTreeWidgetItem *node(QTreeWidget *tree, const QString &text)
    {
        // The iterator visits parents before their children over the whole tree. Only the exact
        // text of the first column matches, code and name together as in "001 一局"; a text that is
        // not in the tree gives nullptr.
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0) == text)
                return *it;
        return nullptr;
    }
};

TEST_F(QueryWindow, TheResultTableCutsEachGroupAndTotalsItsNumbers)
{
    const auto r = listResult(3);
    TCell5 cell;
    PrepareResultGrid(cell, 0, r);
    // The return value counts the people shown, without the heading and the total: 3 of 京内 and 3
    // of 京外 make 6. They fill rows 2 to 7.
    const int shown = FillResultGrid(cell, 0, r, 3);
    // 京内 has four people, only three are shown; 京外 has three, all shown.
    EXPECT_EQ(shown, 6);
    EXPECT_EQ(sheetRow(cell, 1), (QStringList{"是否在京", "姓名", "工资"}));
    EXPECT_EQ(sheetRow(cell, 2), (QStringList{"京内", "张三", "90.00"}));
    EXPECT_EQ(sheetRow(cell, 4), (QStringList{"京内", "张一", "50.00"}));
    EXPECT_EQ(sheetRow(cell, 5), (QStringList{"京外", "赵六", "80.00"}));
    // This name holds quotes and reads like a piece of SQL; it must come back as plain text,
    // unchanged.
    EXPECT_EQ(sheetRow(cell, 7), (QStringList{"京外", "x' OR '1'='1", "10.00"}));
    EXPECT_EQ(sheetRow(cell, 8), (QStringList{"合计", "", "360.00"}));
    // The count includes row 0: the heading is row 1, the six people are rows 2 to 7 and the total
    // is row 8, so the count is 9.
    EXPECT_EQ(cell.GetRowCount(0), 9);
    EXPECT_EQ(cell.GetCellBorder(3, 8, 0, 3), CellCode::Thin);
}

TEST_F(QueryWindow, AResultWithoutRowsOrNumbersHasNoTotalRow)
{
    chooseReport(listId);
    chooseColumn(QStringLiteral("1"), QString(), QStringLiteral("姓名"));
    // No guide SQL is built in this test, so it puts the group column in front itself. Both lists
    // need the entry at the same position, because a column and its description belong together by
    // index.
    QueryColumns.prepend({QStringLiteral("0 是否在京"), QStringLiteral("-1"), CondAtBJ});
    QueryColumnDescs.prepend({"0", "IsAtBJ", "2", "是否在京", "0", "False"});
    // A result row carries the group twice, first its key and then the text to show, and after
    // these the chosen columns. So three fields fill only two columns of the sheet.
    const varnolt::db::ResultSet texts({"IsAtBJ", "IsBJ", "PName"}, {{true, "京内", "张一"}});
    TCell5 cell;
    PrepareResultGrid(cell, 0, texts);
    EXPECT_EQ(FillResultGrid(cell, 0, texts, 0), 1);
    // Row 0, the heading and one person make 3. With a total row it would be 4, but no column here
    // holds a number to add.
    EXPECT_EQ(cell.GetRowCount(0), 3);

    const varnolt::db::ResultSet none({"IsAtBJ", "IsBJ", "PName"}, {});
    TCell5 empty;
    PrepareResultGrid(empty, 0, none);
    EXPECT_EQ(FillResultGrid(empty, 0, none, 0), 0);
    // Without rows only the heading remains, in row 1, and the count is 2.
    EXPECT_EQ(empty.GetRowCount(0), 2);
    EXPECT_EQ(sheetRow(empty, 1), (QStringList{"是否在京", "姓名"}));
}

TEST_F(QueryWindow, DecimalsAreRoundedHalfUpToTheReportsDigits)
{
    QueryDecimals = 2;
    QueryColumns = {{"0 g", "-1", "g"}, {"1 v", "", "值"}};
    QueryColumnDescs = {{"0", "UnitCode", "2", "g", "0", "False"}, {"1", "V", "4", "v", "0", "False"}};
    // Neither value has an exact binary form: both are stored slightly below the written decimal,
    // so rounding the raw double would give 2.67 and 1.00. They are chosen to show that the
    // rounding goes by the decimal value.
    const varnolt::db::ResultSet r({"k", "name", "v"}, {{"1", "甲", 2.675}, {"2", "乙", 1.005}});
    TCell5 cell;
    PrepareResultGrid(cell, 0, r);
    FillResultGrid(cell, 0, r, 0);
    EXPECT_EQ(cell.GetCellDisplayText(2, 2, 0), QStringLiteral("2.68"));
    EXPECT_EQ(cell.GetCellDisplayText(2, 3, 0), QStringLiteral("1.01"));
    // The total adds the rounded figures, so that it agrees with the rows above it: 2.68 + 1.01 =
    // 3.69, while the unrounded values add up to 3.68.
    EXPECT_EQ(cell.GetCellDisplayText(2, 4, 0), QStringLiteral("3.69"));
}

TEST_F(QueryWindow, TheSimplePageShowsAUnitsFixedFormAndItsList)
{
    TFrmQueryM form;
    form.setGeometry(0, 0, 1000, 560);
    form.show();
    EXPECT_EQ(form.cbReport->count(), 2);
    EXPECT_TRUE(form.tBtnQuery->isEnabled());
    EXPECT_FALSE(form.tBtnGuide->isEnabled());
    EXPECT_TRUE(form.cbProvince->isVisibleTo(&form));

    // FixQ first: 乙所 outside Beijing gets no allowance cell, only its text.
    form.cbReport->setCurrentIndex(0);
    // Selecting the report in the box loads it into the global model at once. This is an ASSERT
    // because the cell positions below hold only for this form.
    ASSERT_EQ(QueryTableName, QStringLiteral("FixQ"));
    form.ChooseUnit(QStringLiteral("001002"), QStringLiteral("乙所"));
    ASSERT_NE(form.tvQryUnit->currentItem(), nullptr);
    EXPECT_EQ(form.tvQryUnit->currentItem()->text(0), QStringLiteral("001002 乙所"));
    form.tBtnQueryClick();
    // An empty list means that no message box came up. If one did, its text is printed with the
    // failure and mostly tells the reason.
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
    TCell5 &cell = *form.CellQueryM;
    EXPECT_EQ(cell.GetCellString(2, 2, 0), QStringLiteral("001002 乙所"));
    EXPECT_EQ(cell.GetCellDisplayText(2, 4, 0), QStringLiteral("200.25"));
    EXPECT_EQ(cell.GetCellDisplayText(3, 4, 0), QStringLiteral("4"));
    EXPECT_EQ(cell.GetCellString(2, 5, 0), QStringLiteral("不适用"));

    // The sums of a unit with subordinates: 一局 = 甲所 + 乙所, the allowance of 甲所 only counts
    // where the condition holds for the summed unit (a superior unit: every editable cell).
    form.ChooseUnit(QStringLiteral("001"), QStringLiteral("一局"));
    // Making the node current and calling its click handler stands for the user's click in the
    // tree.
    form.tvQryUnit->setCurrentItem(node(form.tvQryUnit, QStringLiteral("001 一局")));
    form.tvQryUnitClick();
    form.tBtnQueryClick();
    // 甲所 has 100.50 and 乙所 200.25, together 300.75. The head count adds up the same way: 3 + 4 =
    // 7.
    EXPECT_EQ(cell.GetCellDisplayText(2, 4, 0), QStringLiteral("300.75"));
    EXPECT_EQ(cell.GetCellDisplayText(3, 4, 0), QStringLiteral("7"));

    // The list of 甲所, twice: the second run replaces the rows of the first.
    form.cbReport->setCurrentIndex(1);
    ASSERT_EQ(QueryTableName, QStringLiteral("ListQ"));
    form.ChooseUnit(QStringLiteral("001001"), QStringLiteral("甲所"));
    form.tBtnQueryClick();
    // The list starts at row 4, below the title and headings. The four people of 甲所 take rows 4 to
    // 7, which puts the total in row 8.
    EXPECT_EQ(cell.GetCellString(1, 4, 0), QStringLiteral("张一"));
    EXPECT_EQ(cell.GetCellString(1, 7, 0), QStringLiteral("王四"));
    EXPECT_EQ(cell.GetCellString(4, 4, 0), QStringLiteral("是"));
    EXPECT_EQ(cell.GetCellString(1, 8, 0), QStringLiteral("合计"));
    EXPECT_EQ(cell.GetCellDisplayText(3, 8, 0), QStringLiteral("240.00"));
    const int rows = cell.GetRowCount(0);
    form.tBtnQueryClick();
    EXPECT_EQ(cell.GetRowCount(0), rows);
    // If the second run added to the first, the total would be 480.00 and the sheet would have
    // grown.
    EXPECT_EQ(cell.GetCellDisplayText(3, 8, 0), QStringLiteral("240.00"));
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
}

TEST_F(QueryWindow, TheAdvancedPageRunsAStoredQueryIntoAResultTable)
{
    chooseReport(fixId);
    chooseColumn(QStringLiteral("2"), QStringLiteral("1 工资"), QStringLiteral("工资额"));
    chooseColumn(QStringLiteral("3"), QStringLiteral("1 工资"), QStringLiteral("人数"));
    TGuideDefinition def;
    def.Name = QStringLiteral("按性质");
    def.ChooseColumns = true;
    def.GroupText = CondUnitType;
    // Row 4 of the fixed form supplies the figures, the same row that the simple page shows as 工资,
    // for instance 200.25 for 乙所.
    def.GuideStartRow = 4;
    def.SortText = QStringLiteral("工资额");
    def.Descending = true;
    int id = 0;
    // The definition does not hold the two chosen columns; saving takes them from the global
    // model. So the model may be cleared only after this call.
    ASSERT_TRUE(SaveStoredQuery(def, {}, id));
    // Boxes raised while saving are dropped, so that the checks below see only those of the
    // window.
    dialogs.clear();
    ClearQueryModel();

    TFrmQueryM form;
    form.setGeometry(0, 0, 1000, 560);
    form.show();
    form.pgSetQuery->setCurrentWidget(form.tsUnSimple);
    ASSERT_EQ(form.cbSelCon->count(), 1);
    // The box offers one stored query but none is selected yet, so the click must ask for a choice
    // instead of running the only entry.
    form.tBtnQueryClick();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("请选择查询条件或使用查询向导！")});
    dialogs.clear();
    form.cbSelCon->setCurrentIndex(0);
    EXPECT_EQ(form.edtReport->text(), QStringLiteral("FixQ FixQ表"));
    // A result table covers all units at once, so there is no unit to pick and the tree stays
    // hidden.
    EXPECT_TRUE(form.tvQryUnit->isHidden());
    form.tBtnQueryClick();
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
    TCell5 &cell = *form.CellQueryM;
    EXPECT_EQ(sheetRow(cell, 1), (QStringList{"单位性质", "工资额", "人数"}));
    // The groups add up units of the same kind: 甲所 and 丙所 give 100.50 + 400.00 = 500.50 and 3 + 5
    // = 8 people. 乙所 stands alone in the next row.
    EXPECT_EQ(sheetRow(cell, 2), (QStringList{"行政单位", "500.50", "8"}));
    EXPECT_EQ(sheetRow(cell, 3), (QStringList{"事业单位", "200.25", "4"}));
    EXPECT_EQ(sheetRow(cell, 4), (QStringList{"合计", "700.75", "12"}));

    // The pictures are optional: without a directory the test ends here, and none of the checks
    // above depend on them.
    if (const QString dir = screenshotDir(); !dir.isEmpty()) {
        settle(300);
        EXPECT_TRUE(saveScreen(form, dir, QStringLiteral("query_result_table")));
        form.pgSetQuery->setCurrentWidget(form.tsSimple);
        form.cbReport->setCurrentIndex(1);
        form.ChooseUnit(QStringLiteral("001001"), QStringLiteral("甲所"));
        form.tBtnQueryClick();
        settle(300);
        EXPECT_TRUE(saveScreen(form, dir, QStringLiteral("query_simple_list")));
    }
}

} // namespace
} // namespace varnolt::test

namespace varnolt::test {
namespace {

TEST_F(QueryWindow, AStoredQueryWithoutColumnsListsTheMatchingUnitsAndShowsTheirSums)
{
    chooseReport(fixId);
    TGuideDefinition def;
    def.Name = QStringLiteral("四人以上");
    def.GuideStartRow = 4;
    // The condition reads column 人数 in row 工资 of the form and asks for at least 4. 甲所 has 3 and
    // drops out; 乙所 with exactly 4 stays, as does 丙所 with 5.
    def.Conditions = {{QStringLiteral("3 人数"), QStringLiteral("1 工资"), QStringLiteral("不小于"), QStringLiteral("4"), {}}};
    int id = 0;
    ASSERT_TRUE(SaveStoredQuery(def, {}, id));
    dialogs.clear();
    ClearQueryModel();

    TFrmQueryM form;
    form.show();
    form.pgSetQuery->setCurrentWidget(form.tsUnSimple);
    form.cbSelCon->setCurrentIndex(0);
    EXPECT_FALSE(form.tvQryUnit->isHidden());
    QStringList nodes;
    for (QTreeWidgetItemIterator it(form.tvQryUnit); *it; ++it)
        nodes << (*it)->text(0);
    // A superior unit stays in the tree when a unit below it matches. So 一局 is listed for 乙所
    // alone, and 甲所 is absent.
    EXPECT_EQ(nodes, (QStringList{"预算单位", "001 一局", "001002 乙所", "002 二局", "002001 丙所"}));

    // 一局 sums only 乙所, the unit of it that meets the condition.
    form.tvQryUnit->setCurrentItem(node(form.tvQryUnit, QStringLiteral("001 一局")));
    form.tBtnQueryClick();
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(form.CellQueryM->GetCellDisplayText(2, 4, 0), QStringLiteral("200.25"));
    form.tvQryUnit->setCurrentItem(node(form.tvQryUnit, QStringLiteral("002 二局")));
    form.tBtnQueryClick();
    EXPECT_EQ(form.CellQueryM->GetCellDisplayText(2, 4, 0), QStringLiteral("400.00"));
    form.tvQryUnit->setCurrentItem(node(form.tvQryUnit, QStringLiteral("预算单位")));
    // On this page the root is no valid choice: the click raises a message. On the simple page
    // with ticked provinces the root does run, as the next test shows.
    form.tBtnQueryClick();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("不能选择根节点！")});
}

TEST_F(QueryWindow, TheRootWithTickedProvincesSumsAllUnitsAndExports)
{
    EnsureProvinceTable();
    exec(0, QStringLiteral("UPDATE Unit SET ProCode = '110000'"));
    // The box is ticked by name, so the name is read from the table instead of being written here.
    const QString beijing = value(0, "select ProName from Province where ProCode='110000'").toString();
    TFrmQueryM form;
    form.show();
    EXPECT_TRUE(form.tvQryUnit->isHidden());
    form.cbReport->setCurrentIndex(0);
    form.cbProvince->setChecked(beijing, true);
    // Ticking alone changes nothing in the window; the handler for closing the list applies the
    // choice and brings up the tree.
    form.cbProvincePropertiesCloseUp();
    EXPECT_FALSE(form.tvQryUnit->isHidden());
    form.tvQryUnit->setCurrentItem(node(form.tvQryUnit, QStringLiteral("预算单位")));
    form.tBtnQueryClick();
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
    TCell5 &cell = *form.CellQueryM;
    // With the root chosen the unit cell names the top units, joined by a comma.
    EXPECT_EQ(cell.GetCellString(2, 2, 0), QStringLiteral("001 一局,002 二局"));
    // All three units count: 100.50 + 200.25 + 400.00 = 700.75.
    EXPECT_EQ(cell.GetCellDisplayText(2, 4, 0), QStringLiteral("700.75"));
    // Sums over every unit: each condition counts as met, so the allowance shows.
    EXPECT_EQ(cell.GetCellDisplayText(2, 5, 0), QStringLiteral("70.00"));

    // Exporting asks for a unit other than the root first.
    form.tBtnExpExlClick();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("请选择要导出的单位！")});
    dialogs.clear();
    form.tvQryUnit->setCurrentItem(node(form.tvQryUnit, QStringLiteral("001 一局")));
    form.tvQryUnitClick();
    // The export writes what the sheet shows, so the query must run again for 一局 before it.
    // Otherwise the file would hold the sums of all units.
    form.tBtnQueryClick();
    const QString file = folder.file(QStringLiteral("一局.xlsx"));
    // The answer for the save dialog has to be in place before the click, since the handler asks
    // for the file name while it runs.
    dialogs.answerFile(file);
    form.tBtnExpExlClick();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Excel导出成功！")});
    // The file is read back by a different library than the one that wrote it, so the check does
    // not depend on the exporter's own reader.
    QProcess py;
    // The system interpreter: it has python3-openpyxl from the Debian packages.
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"), QStringLiteral("import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1]).active; "
                                                   "print([[c.value for c in r] for r in ws.iter_rows(min_row=1,max_row=8)])"),
              file});
    ASSERT_TRUE(py.waitForFinished(20000));
    const QString out = QString::fromUtf8(py.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("工资"))) << out.toStdString() << QString::fromUtf8(py.readAllStandardError()).toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("300.75"))) << out.toStdString();
}

TEST_F(QueryWindow, AFinalAccountsLoginHidesTheProvinces)
{
    // The login kind is set before the window is built, as the window takes its reports and the
    // visible controls from it.
    BudgetKind = 1;
    ASSERT_TRUE(AppSvr->Conn(2).isOpen());
    TFrmQueryM form;
    form.show();
    EXPECT_FALSE(form.cbProvince->isVisibleTo(&form));
    EXPECT_FALSE(form.tvQryUnit->isHidden());
    // The final-accounts year of this fixture holds no report, so the box is empty and there is
    // nothing to query.
    EXPECT_EQ(form.cbReport->count(), 0);
    EXPECT_FALSE(form.tBtnQuery->isEnabled());
}

TEST_F(QueryWindow, OutputAttachmentsSumBothVariantsPerUnit)
{
    // The two table names come from the attachment name fujiantwo2026: a prefix goes in front and
    // "one" or "two" before the year, giving nnnfujiantwoone2026 and wwwfujiantwotwo2026.
    for (const char *t : {"nnnfujiantwoone2026", "wwwfujiantwotwo2026"})
        exec(2, QStringLiteral("CREATE TABLE %1 (Id INTEGER PRIMARY KEY AUTOINCREMENT, UnitId INTEGER, UnitCode VARCHAR(200), "
                               "OutFlag INTEGER, RecieveFlag INTEGER, RowNum INTEGER, Amt DOUBLE, Note VARCHAR(20))")
                    .arg(QLatin1String(t)));
    exec(2, QStringLiteral("INSERT INTO nnnfujiantwoone2026 (UnitCode, Amt, Note) VALUES ('001001', 5, 'x'), ('001001', 1.5, 'y')"));
    exec(2, QStringLiteral("INSERT INTO wwwfujiantwotwo2026 (UnitCode, Amt) VALUES ('001002', 7), ('002001', 9), ('001002', NULL)"));
    // The same unit kept from an earlier year must not count twice.
    exec(0, QStringLiteral("INSERT INTO Unit (CurYear, UnitCode, Name) VALUES (2025, '001001', '甲所')"));
    TSqlText s;
    // The flag beside each column tells whether it is summed. Unit code 001 takes in the codes
    // that begin with it, so 002001 and its 9 stay out.
    ASSERT_TRUE(OutputAttachRowsSql(QStringLiteral("fujiantwo2026"), QStringLiteral("001"),
                                    {{QStringLiteral("Amt"), true}, {QStringLiteral("Note"), false}}, s));
    varnolt::db::ResultSet r;
    ASSERT_TRUE(AppSvr->Conn(2).query(s.sql, r, s.params)) << AppSvr->Conn(2).lastError().toStdString();
    QStringList rows;
    for (int i = 0; i < r.rowCount(); ++i)
        rows << QStringList{r.value(i, "UnitCode").toString(), r.value(i, "Name").toString(),
                            varnolt::db::textOf(r.value(i, "Amt")), varnolt::db::textOf(r.value(i, "Note"))}
                    .join('|');
    // Sorted here, so that the test does not depend on the order of the rows in the result.
    rows.sort();
    // 甲所 has both rows in one table, 5 + 1.5 = 6.5. For 乙所 the empty amount adds nothing to 7.
    // Note is not summed and comes back as 0, whatever its text was.
    EXPECT_EQ(rows, (QStringList{"001001|甲所|6.5|0", "001002|乙所|7|0"}));
    // ListQ is a report table without the two variants, so no SQL can be built for it.
    EXPECT_FALSE(OutputAttachRowsSql(QStringLiteral("ListQ"), QStringLiteral("001"), {}, s));
}

} // namespace
} // namespace varnolt::test

namespace varnolt::test {
namespace {

TEST_F(QueryWindow, AnUnsavedGuideDefinitionRunsInTheWindow)
{
    TFrmQueryM form;
    form.show();
    form.pgSetQuery->setCurrentWidget(form.tsUnSimple);

    // With chosen columns: a result table at once, nothing stored.
    chooseReport(listId);
    chooseColumn(QStringLiteral("3"), QString(), QStringLiteral("工资"));
    TGuideDefinition def;
    def.ChooseColumns = true;
    def.GroupText = QStringLiteral("预算单位-基层");
    // The condition picks people before the groups are summed: only the 90 in 甲所 and the 80 in 丙所
    // exceed 75. Had the group sums been tested instead, 甲所 would show its full 240.00.
    def.Conditions = {{QStringLiteral("3 工资"), {}, "大于", "75", {}}};
    ASSERT_TRUE(form.RunGuideQuery(def));
    EXPECT_TRUE(form.tvQryUnit->isHidden());
    EXPECT_EQ(sheetRow(*form.CellQueryM, 1), (QStringList{"预算单位-基层", "工资"}));
    EXPECT_EQ(sheetRow(*form.CellQueryM, 2), (QStringList{"甲所", "90.00"}));
    EXPECT_EQ(sheetRow(*form.CellQueryM, 3), (QStringList{"丙所", "80.00"}));
    EXPECT_EQ(sheetRow(*form.CellQueryM, 4), (QStringList{"合计", "170.00"}));
    EXPECT_EQ(value(0, "select count(*) from SelCondition").toInt(), 0);

    // Without: the report is drawn and the tree holds the units that meet the conditions.
    ClearQueryModel();
    // The model still holds the ListQ columns of the first part; without the clearing before it
    // they would mix with the new report.
    chooseReport(fixId);
    TGuideDefinition plain;
    plain.GuideStartRow = 4;
    plain.Conditions = {{CondAtBJ, {}, "等于", "京内", {}}};
    ASSERT_TRUE(form.RunGuideQuery(plain));
    form.FRunNow = 0;
    QStringList nodes;
    for (QTreeWidgetItemIterator it(form.tvQryUnit); *it; ++it)
        nodes << (*it)->text(0);
    // 甲所 is the only unit in Beijing, so the tree holds it, its superior unit and the root.
    EXPECT_EQ(nodes, (QStringList{"预算单位", "001 一局", "001001 甲所"}));
    form.tvQryUnit->setCurrentItem(node(form.tvQryUnit, QStringLiteral("001001 甲所")));
    form.tBtnQueryClick();
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(form.CellQueryM->GetCellDisplayText(2, 4, 0), QStringLiteral("100.50"));

    // Back on the simple page the box's report is drawn again.
    form.pgSetQuery->setCurrentWidget(form.tsSimple);
    // The guide run had put its own report into the global model, so coming back must load the one
    // selected in the box again.
    EXPECT_EQ(QueryTableName, form.FReports.at(form.cbReport->currentIndex()).TableName);
}

} // namespace
} // namespace varnolt::test

namespace varnolt::test {
namespace {

// Faults of the results, each by the case that showed it.
TEST_F(QueryWindow, AUnitKeptInTwoYearsCountsOnceInAGroupedResult)
{
    // 乙所 was copied from 2025, where it had another name: the 2025 row must not name a group.
    const int old = addUnit(QStringLiteral("001002"), QStringLiteral("乙所旧"), QStringLiteral("02"), false);
    // The row is moved by its Id, because the current 乙所 has the same UnitCode and would move to
    // 2025 too.
    exec(0, QStringLiteral("UPDATE Unit SET CurYear = 2025 WHERE Id = ?"), {old});
    chooseReport(fixId);
    chooseColumn(QStringLiteral("2"), QStringLiteral("1 工资"), QStringLiteral("工资额"));
    TGuideDefinition def;
    def.ChooseColumns = true;
    def.GroupText = QStringLiteral("预算单位-基层");
    def.GuideStartRow = 4;
    TSqlText s;
    int groupTop = 0;
    QString groupField;
    ASSERT_TRUE(GuideResultSql(def, s, groupTop, groupField));
    QStringList got = rowsOf(s);
    got.sort();
    // If both rows of 乙所 were joined to its data, its 200.25 would be counted twice or appear
    // under 乙所旧 as well.
    EXPECT_EQ(got, (QStringList{"001001|甲所|100.5", "001002|乙所|200.25", "002001|丙所|400"}));
}

TEST_F(QueryWindow, AUnitMissingAFixedRowKeepsItsOtherRowsInPlace)
{
    // Rows 4 and 6 of 甲所 remain. Filled one after the other, the figure of row 6 would move up
    // into row 5; each row must go to the place given by its RowNum.
    exec(1, QStringLiteral("DELETE FROM FixQ WHERE UnitCode = '001001' AND RowNum = 5"));
    TFrmQueryM form;
    form.show();
    form.cbReport->setCurrentIndex(0);
    TCell5 &cell = *form.CellQueryM;
    // 乙所 first, so the rows of 甲所 replace figures already shown.
    form.ChooseUnit(QStringLiteral("001002"), QStringLiteral("乙所"));
    form.tBtnQueryClick();
    EXPECT_EQ(cell.GetCellDisplayText(2, 6, 0), QStringLiteral("220.25"));
    form.ChooseUnit(QStringLiteral("001001"), QStringLiteral("甲所"));
    form.tBtnQueryClick();
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(cell.GetCellDisplayText(2, 4, 0), QStringLiteral("100.50"));
    // Empty, and not the text that 乙所 left in this cell.
    EXPECT_EQ(cell.GetCellDisplayText(2, 5, 0), QString());
    EXPECT_EQ(cell.GetCellDisplayText(2, 6, 0), QStringLiteral("110.50"));
}

TEST_F(QueryWindow, AClearedSheetIsNotExportedAndAFailedExportSaysSo)
{
    TFrmQueryM form;
    form.show();
    form.cbReport->setCurrentIndex(0);
    form.ChooseUnit(QStringLiteral("001001"), QStringLiteral("甲所"));
    form.tBtnQueryClick();
    // The advanced page clears the sheet; back on the simple page the report is drawn again,
    // without figures.
    form.pgSetQuery->setCurrentWidget(form.tsUnSimple);
    // The form is drawn again here, but a drawn form without a query run does not count as data,
    // so the export must refuse.
    form.pgSetQuery->setCurrentWidget(form.tsSimple);
    form.tBtnExpExlClick();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("无导出的数据！")});
    dialogs.clear();
    form.tBtnQueryClick();
    // The folder does not exist, so the file cannot be written and the export has to report this.
    dialogs.answerFile(folder.file(QStringLiteral("no/such/folder/甲所.xlsx")));
    form.tBtnExpExlClick();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("\rExcel导出失败！")});
}

TEST_F(QueryWindow, DeletingAShownWindowRunsNoSlotOfIt)
{
    // On the heap, so that the test itself decides when the window goes. The counter and the
    // watcher outlive it and still notice a signal sent during its destruction.
    auto *form = new TFrmQueryM;
    form->show();
    int closeUps = 0;
    QObject watcher;
    QObject::connect(form->cbProvince, &TCheckCombo::closedUp, &watcher, [&] { ++closeUps; });
    // The list was never opened, so hiding it must not report a closing.
    form->cbProvince->hidePopup();
    EXPECT_EQ(closeUps, 0);
    // Destroying the box also hides its list; a closing reported at that moment would call a
    // handler of a window that is already being taken apart.
    delete form;
    EXPECT_EQ(closeUps, 0);
}

} // namespace
} // namespace varnolt::test
