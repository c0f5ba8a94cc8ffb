// Loading a unit's fixed form and list into the report control.
#include "EntryFixture.h"

#include "entry/UntEntryLoad.h"
#include "platform/cell/TCell5.h"

namespace {

using varnolt::test::EntryFixture;
using varnolt::test::TemplateCol;

// Fixture with one unit and its entry record. Each test defines a report, lets sheetFor copy the
// report's settings into a TEntrySheet, and passes both to LoadReport, which fills the control and
// sets the row bounds of the sheet. Later calls such as InsertDataRows and RedrawTailBorders work
// from those bounds, so they need a loaded sheet.
class Load : public EntryFixture
{
protected:
    void SetUp() override
    {
        EntryFixture::SetUp();
        if (HasFatalFailure())
            return;
        // A global setting, matched to the tests: they write their report definitions and rows
        // through connection 1.
        EntryConnIndex = 1;
        unitId = addUnit(QStringLiteral("001001"), QStringLiteral("第一单位"));
        unit = {QString::number(unitId), QStringLiteral("001001"), QStringLiteral("第一单位"), QStringLiteral("01"),
                QStringLiteral("True")};
    }

    // Copies only what ReportM defines. The start, data and tail rows are left alone, since they
    // depend on the unit's rows and are settled by LoadReport.
    TEntrySheet sheetFor(int reportId)
    {
        TEntrySheet s;
        s.Sheet = 0;
        s.ReportId = reportId;
        s.RepType = value(1, QStringLiteral("SELECT RepType FROM ReportM WHERE Id = ?"), {reportId}).toInt();
        s.TableName = value(1, QStringLiteral("SELECT TableName FROM ReportM WHERE Id = ?"), {reportId}).toString();
        s.TotalType = value(1, QStringLiteral("SELECT TotalType FROM ReportM WHERE Id = ?"), {reportId}).toInt();
        s.TotalShowCol = value(1, QStringLiteral("SELECT TotalShowCol FROM ReportM WHERE Id = ?"), {reportId}).toInt();
        return s;
    }

    int unitId = 0;
    TEntryUnit unit;
};

// The first call creates all three rows. After two are deleted the unit still has one, so the
// second call adds nothing and the count stays 1: partly missing rows are not filled up.
TEST_F(Load, MissingFixedRowsAreAddedOnlyForAUnitWithoutAny)
{
    const int fixed = makeFixed();
    ASSERT_TRUE(AddMissingFixedRows(unit.Id, unit.Code));
    EXPECT_EQ(value(1, QStringLiteral("SELECT COUNT(*) FROM FixA WHERE UnitId = ?"), {unitId}).toInt(), 3);
    // In SQLite a null in the || chain would make the whole item null and drop it from the list,
    // so 0.0 proves that real zeros were stored.
    EXPECT_EQ(value(1, QStringLiteral("SELECT GROUP_CONCAT(Item || ':' || RowNum || ':' || Amt, ',') FROM FixA ORDER BY Id")).toString(),
              QStringLiteral("工资:4:0.0,补贴:5:0.0,合计:6:0.0"));
    exec(1, QStringLiteral("DELETE FROM FixA WHERE RowNum > 4"));
    ASSERT_TRUE(AddMissingFixedRows(unit.Id, unit.Code));
    EXPECT_EQ(value(1, QStringLiteral("SELECT COUNT(*) FROM FixA WHERE UnitId = ?"), {unitId}).toInt(), 1);
    Q_UNUSED(fixed)
}

TEST_F(Load, AFixedFormShowsTheUnitsFiguresAndTexts)
{
    const int fixed = makeFixed();
    ASSERT_TRUE(AddMissingFixedRows(unit.Id, unit.Code));
    exec(1, QStringLiteral("UPDATE FixA SET Amt = 100.125, Num = 3 WHERE RowNum = 4"));
    exec(1, QStringLiteral("UPDATE FixA SET Amt = 50 WHERE RowNum = 5"));
    // Deliberately not the sum of the other rows, to tell a stored total from a calculated one.
    exec(1, QStringLiteral("UPDATE FixA SET Amt = 999 WHERE RowNum = 6"));

    TCell5 cell;
    TEntrySheet s = sheetFor(fixed);
    TAdoQuery unitRow;
    ASSERT_TRUE(LoadReport(cell, s, unit, unitRow)) << dialogs.texts().join(QLatin1Char('|')).toStdString();
    // The rows of a fixed form lie where the form puts them: data in 4 to 6, hence a count of 3,
    // and the tail straight after in 7.
    EXPECT_EQ(s.StartRow, 4);
    EXPECT_EQ(s.TailRow, 7);
    EXPECT_EQ(s.FirstDataRow, 4);
    EXPECT_EQ(s.LastDataRow, 6);
    EXPECT_EQ(s.RowCount, 3);
    EXPECT_EQ(cell.GetCellString(1, 1, 0), QStringLiteral("FixA表"));
    EXPECT_EQ(cell.GetCellString(1, 2, 0), QStringLiteral("单位名称："));
    EXPECT_EQ(cell.GetCellString(2, 2, 0), QStringLiteral("第一单位"));
    EXPECT_EQ(cell.GetCellString(2, 7, 0), QStringLiteral("张三"));
    EXPECT_EQ(cell.GetCellString(1, 4, 0), QStringLiteral("工资"));
    // 100.125 is exact in binary, so this is a true tie: it is rounded away from zero to 100.13,
    // where rounding to even would give 100.12.
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(2, 4, 0), 100.13);
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(3, 4, 0), 3);
    // The allowance does not apply in Beijing: its fixed text, centred, and 0 in the total's formula.
    EXPECT_EQ(cell.GetCellString(2, 5, 0), QStringLiteral("不适用"));
    EXPECT_EQ(cell.GetCellAlign(2, 5, 0), 36);
    EXPECT_EQ(GetStrItem(cell.GetCellNote(2, 5, 0), QStringLiteral("|"), 7), QStringLiteral("False"));
    EXPECT_EQ(cell.GetCellFormula(2, 6, 0), QStringLiteral("B4+0"));
    // Loading shows the figure from the table although the cell's formula B4+0 would give about
    // 100.13; attaching the formula must not overwrite it.
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(2, 6, 0), 999);
    const QString firstId = value(1, QStringLiteral("SELECT MIN(Id) FROM FixA")).toString();
    // Column 0 links the sheet to the table: the note of a data row holds the Id of its record,
    // and the text names the zone. Row 4 was added first, so it has the smallest Id.
    EXPECT_EQ(cell.GetCellNote(0, 4, 0), firstId);
    EXPECT_EQ(cell.GetCellString(0, 4, 0), QStringLiteral("数据区"));
    EXPECT_TRUE(cell.WorkbookReadonly());
    EXPECT_EQ(cell.GetCellInputType(2, 4, 0), 5);
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(Load, AListShowsItsRowsInDutyOrderWithTheTotalRow)
{
    const int list = makeList();
    // Inserted in an order that differs from the expected one, and with RowNum 0 throughout, so
    // neither can explain the result. The duties decide: 正部, then 副部, then the row without a duty.
    for (auto [name, duty, amt] : {std::tuple{"甲", "", 10.0}, std::tuple{"乙", "正部", 20.5}, std::tuple{"丙", "副部", 1.005}})
        exec(1, QStringLiteral("INSERT INTO ListA (UnitId, UnitCode, OutFlag, RecieveFlag, RowNum, Name, Duty, Amt) "
                               "VALUES (?, '001001', 0, 0, 0, ?, ?, ?)"),
             {unitId, QString::fromUtf8(name), QString::fromUtf8(duty), amt});
    TCell5 cell;
    TEntrySheet s = sheetFor(list);
    TAdoQuery unitRow;
    ASSERT_TRUE(LoadReport(cell, s, unit, unitRow)) << dialogs.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(s.RowCount, 3);
    EXPECT_EQ(s.FirstDataRow, 4);
    EXPECT_EQ(s.LastDataRow, 6);
    // Data takes rows 4 to 6 and the total row 7, which pushes the tail to row 8.
    EXPECT_EQ(s.TailRow, 8);
    EXPECT_EQ(cell.GetCellString(1, 4, 0), QStringLiteral("乙"));
    EXPECT_EQ(cell.GetCellString(1, 5, 0), QStringLiteral("丙"));
    EXPECT_EQ(cell.GetCellString(1, 6, 0), QStringLiteral("甲"));
    // 1.005 is stored in binary as slightly less, so plain rounding of the double would give 1.00;
    // the decimal value is what has to be rounded.
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(3, 5, 0), 1.01);
    EXPECT_EQ(cell.GetCellString(1, 7, 0), QStringLiteral("合计"));
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(3, 7, 0), 31.51);
    EXPECT_EQ(cell.GetCellString(0, 4, 0), QStringLiteral("数据区"));
    EXPECT_EQ(cell.GetCellString(0, 8, 0), QStringLiteral("表尾区"));
    EXPECT_EQ(cell.GetCellString(2, 2, 0), QStringLiteral("第一单位"));
    EXPECT_EQ(cell.GetCellString(2, 8, 0), QStringLiteral("张三"));
    EXPECT_FALSE(cell.GetCellNote(0, 6, 0).isEmpty());
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(Load, AListWithoutRowsShowsNoDataRow)
{
    const int list = makeList();
    exec(1, QStringLiteral("UPDATE ReportM SET TotalType = 0 WHERE Id = ?"), {list});
    TCell5 cell;
    TEntrySheet s = sheetFor(list);
    TAdoQuery unitRow;
    ASSERT_TRUE(LoadReport(cell, s, unit, unitRow));
    EXPECT_EQ(s.RowCount, 0);
    // An empty list still reports 4 for both the first and the last data row, just like a list
    // with a single row. Only RowCount tells the two apart; row 4 in fact belongs to the tail
    // here, as the contact's name shows.
    EXPECT_EQ(s.FirstDataRow, 4);
    EXPECT_EQ(s.LastDataRow, 4);
    EXPECT_EQ(cell.GetRowCount(0), 6);
    EXPECT_EQ(cell.GetCellString(2, 4, 0), QStringLiteral("张三"));
}

} // namespace

namespace {

TEST_F(Load, ASaveShowsTheRecalculatedCrossReportCellsAndTheirDependents)
{
    const int fixed = makeFixed();
    // Row 4's amount comes from another report.
    exec(1, QStringLiteral("UPDATE ReportForm SET EditType = 4, IsCanculate = 1, CanculateType = 2 "
                           "WHERE ReportId = ? AND RowId = (SELECT RowId FROM ReportFiexedRow WHERE ReportId = ? AND RowNum = 4) "
                           "AND ColId = (SELECT Id FROM ReportCol WHERE ReportId = ? AND FName = 'Amt')"),
         {fixed, fixed, fixed});
    ASSERT_TRUE(AddMissingFixedRows(unit.Id, unit.Code));
    TCell5 cell;
    TEntrySheet s = sheetFor(fixed);
    TAdoQuery unitRow;
    ASSERT_TRUE(LoadReport(cell, s, unit, unitRow));
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(2, 4, 0), 0);
    // Changes the table behind the loaded sheet, as a recalculation during a save does. The
    // refresh must fetch 80.004 and show it as 80.00, and the total must then be worked out from
    // its formula, since the record of row 6 still holds 0.
    exec(1, QStringLiteral("UPDATE FixA SET Amt = 80.004 WHERE RowNum = 4"));
    ASSERT_TRUE(RefreshSheetCrossCells(cell, s, unit.Id));
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(2, 4, 0), 80);
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(2, 6, 0), 80) << "the total B4+0 follows";
}

} // namespace

namespace {

TEST_F(Load, TheTailBordersFollowTheTailAfterRowsWereDeleted)
{
    const int list = makeList();
    // Gives the tail cells lines on all four sides, 0 to 3, with size 3, so that the loop below
    // can expect the same value for each side.
    exec(1, QStringLiteral("UPDATE ReportHeadTail SET LineType = '0|1|2|3', LineSize = 3 WHERE ReportId = ? AND HeadOrTail = 0"), {list});
    TCell5 cell;
    TEntrySheet s = sheetFor(list);
    TAdoQuery unitRow;
    ASSERT_TRUE(LoadReport(cell, s, unit, unitRow));
    // As if two rows had been inserted and deleted again above the tail.
    s.TailRow = 5;
    // Wipes the lines at the new position first, so what is found afterwards can only come from
    // the redraw, which takes its row from s.TailRow.
    cell.ClearRangeBorders(1, 5, 3, 6, 0, 0);
    ASSERT_TRUE(RedrawTailBorders(cell, s));
    for (int side = 0; side < 4; ++side)
        EXPECT_EQ(cell.GetCellBorder(2, 5, 0, side), 3) << side;
    // This cell was cleared as well and must stay bare: the redraw may not simply draw across the
    // whole row.
    EXPECT_EQ(cell.GetCellBorder(1, 5, 0, 0), 0);
}

} // namespace

namespace {

TEST_F(Load, AppendingToAnEmptyListCreatesTheFirstRowFullyFormatted)
{
    const int list = makeList();
    exec(1, QStringLiteral("UPDATE ReportM SET TotalType = 0 WHERE Id = ?"), {list});
    TCell5 cell;
    TEntrySheet s = sheetFor(list);
    TAdoQuery unitRow;
    ASSERT_TRUE(LoadReport(cell, s, unit, unitRow));
    const int tail = s.TailRow;
    // There is no row above to copy from, so input types, decimals, borders and the duty list have
    // to come from the column definitions. The new row takes the tail's place at row 4 and moves
    // the tail down by one.
    InsertDataRows(cell, s, s.StartRow, 1, false);
    EXPECT_EQ(s.EditMode, 2);
    EXPECT_EQ(s.EditFirstRow, 4);
    EXPECT_EQ(s.EditLastRow, 4);
    EXPECT_EQ(s.FirstDataRow, 4);
    EXPECT_EQ(s.LastDataRow, 4);
    EXPECT_EQ(s.TailRow, tail + 1);
    EXPECT_EQ(cell.GetCellInputType(1, 4, 0), 1);
    EXPECT_EQ(cell.GetCellValueType(1, 4, 0), 7);
    EXPECT_EQ(cell.GetCellInputType(3, 4, 0), 2);
    EXPECT_EQ(cell.GetCellDecimals(3, 4, 0), 2);
    EXPECT_EQ(cell.GetCellBorder(3, 4, 0, 3), 2);
    EXPECT_TRUE(cell.GetDropDownList(2, 4, 0).startsWith(QStringLiteral("正部\r\n副部\r\n")));
    EXPECT_EQ(cell.GetCellString(0, 4, 0), QStringLiteral("数据区"));
    // A second row below it inherits: numbers 0, the same inputs.
    s.RowCount = 1;
    InsertDataRows(cell, s, 5, 1, false);
    // The running session grows to rows 4 to 5 instead of starting afresh at the new row.
    EXPECT_EQ(s.EditFirstRow, 4);
    EXPECT_EQ(s.EditLastRow, 5);
    EXPECT_EQ(cell.GetCellInputType(3, 5, 0), 2);
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(3, 5, 0), 0);
    // ... and looks like the row above: borders, the amount's decimals, the duty list.
    EXPECT_EQ(cell.GetCellDisplayText(3, 5, 0), QStringLiteral("0.00"));
    for (int side = 0; side < 4; ++side)
        EXPECT_EQ(cell.GetCellBorder(1, 5, 0, side), 2) << side;
    EXPECT_EQ(cell.GetDropDownList(2, 5, 0), cell.GetDropDownList(2, 4, 0));
    EXPECT_EQ(cell.GetCellValueType(1, 5, 0), 7);
}

} // namespace

namespace {

// Four cells in column 2 are each bound to one field of the unit. The unit and the department show
// their code before the name, the location flag is turned into a word, and the contact person
// appears as stored.
TEST_F(Load, ACoverShowsCodesBeforeNamesAndTheLocationWord)
{
    const int cover = addReport(QStringLiteral("Cover"), 2, 0, -1, -1, 5, 3);
    headTail(cover, true, 2, 1, QString(), QStringLiteral("Name"));
    headTail(cover, true, 2, 2, QString(), QStringLiteral("IsAtBJ"));
    headTail(cover, true, 2, 3, QString(), QStringLiteral("Dept_Name"));
    headTail(cover, true, 2, 4, QString(), QStringLiteral("LinkPerson"));
    TCell5 cell;
    TEntrySheet s = sheetFor(cover);
    TAdoQuery unitRow;
    ASSERT_TRUE(LoadReport(cell, s, unit, unitRow)) << dialogs.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(cell.GetCellString(2, 1, 0), QStringLiteral("001001 第一单位"));
    EXPECT_EQ(cell.GetCellString(2, 2, 0), QStringLiteral("在京"));
    EXPECT_EQ(cell.GetCellString(2, 3, 0), QStringLiteral("001 某部"));
    EXPECT_EQ(cell.GetCellString(2, 4, 0), QStringLiteral("张三"));
}

} // namespace
