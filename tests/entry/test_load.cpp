// Loading a unit's fixed form and list into the report control.
#include "EntryFixture.h"

#include "entry/UntEntryLoad.h"
#include "platform/cell/TCell5.h"

namespace {

using varnolt::test::EntryFixture;
using varnolt::test::TemplateCol;

class Load : public EntryFixture
{
protected:
    void SetUp() override
    {
        EntryFixture::SetUp();
        if (HasFatalFailure())
            return;
        EntryConnIndex = 1;
        unitId = addUnit(QStringLiteral("001001"), QStringLiteral("第一单位"));
        unit = {QString::number(unitId), QStringLiteral("001001"), QStringLiteral("第一单位"), QStringLiteral("01"),
                QStringLiteral("True")};
    }

    // A head cell: fixed text or bound to a Unit column.
    void headTail(int reportId, bool head, int col, int row, const QString &text, const QString &field = QString(),
                  bool title = false)
    {
        exec(1, QStringLiteral("INSERT INTO ReportHeadTail (ReportId, HeadOrTail, Col, Row, StartCol, StartRow, EndCol, EndRow, "
                               "IsTitle, ShowType, AssociateField, ShowStr, Font, FontStyle, FontSize, Align, LineType, "
                               "LineSize, CellTextStyle) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 9, 33, '', 0, 0)"),
             {reportId, head ? 1 : 0, col, row, col, row, col, row, title ? 1 : 0, field.isEmpty() ? 1 : 2, field,
              field.isEmpty() ? text : (head ? QStringLiteral("H") : QStringLiteral("T"))});
    }

    // Fixed form FixA: rows 4..6 (工资, 补贴, 合计), columns Item (fixed), Amt, Num; tail from row 7.
    int makeFixed()
    {
        const int r = addReport(QStringLiteral("FixA"), 0, 2, 4, 7, 9, 4);
        const int item = addCol(r, {QStringLiteral("Item"), 2, 1, true, 0});
        const int amt = addCol(r, {QStringLiteral("Amt"), 4, 2});
        const int num = addCol(r, {QStringLiteral("Num"), 1, 3});
        const int r4 = addFixedRow(r, item, QStringLiteral("工资"), 4);
        const int r5 = addFixedRow(r, item, QStringLiteral("补贴"), 5);
        const int r6 = addFixedRow(r, item, QStringLiteral("合计"), 6);
        addForm(r, amt, r4, 1, 0);
        // Only units outside Beijing fill in the allowance.
        addForm(r, amt, r5, 2, 0, QStringLiteral("(IsAtBJ=False)"), QStringLiteral("不适用"));
        const int total = addForm(r, amt, r6, 4, 1);
        addTerm(total, r, 1, 0, amt, r4, QStringLiteral("+"));
        addTerm(total, r, 2, 0, amt, r5, QString());
        for (int row : {r4, r5, r6})
            addForm(r, num, row, 1, 0);
        headTail(r, true, 1, 1, QString(), QString(), true);
        headTail(r, true, 1, 2, QStringLiteral("单位名称："));
        headTail(r, true, 2, 2, QString(), QStringLiteral("Name"));
        headTail(r, false, 1, 7, QStringLiteral("联系人："));
        headTail(r, false, 2, 7, QString(), QStringLiteral("LinkPerson"));
        applyTable(r);
        return r;
    }

    // List ListA: Name, Duty (standard duties), Amt (totalled); data row 4, tail row 5.
    int makeList()
    {
        const int r = addReport(QStringLiteral("ListA"), 1, 0, 4, 5, 7, 4, 1, 1);
        addCol(r, {QStringLiteral("Name"), 2, 1});
        const int duty = addCol(r, {QStringLiteral("Duty"), 2, 2});
        exec(1, QStringLiteral("UPDATE ReportCol SET IsQuate = 1 WHERE Id = ?"), {duty});
        exec(1, QStringLiteral("INSERT INTO ReportQuate (ColId, ReportId, TableName, FName) VALUES (?, ?, 'StandardDuty', 'SD_Name')"),
             {duty, r});
        TemplateCol amt{QStringLiteral("Amt"), 4, 3};
        amt.IsTotal = true;
        addCol(r, amt);
        headTail(r, true, 1, 1, QString(), QString(), true);
        headTail(r, true, 2, 2, QString(), QStringLiteral("Name"));
        headTail(r, false, 2, 5, QString(), QStringLiteral("LinkPerson"));
        applyTable(r);
        return r;
    }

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

TEST_F(Load, MissingFixedRowsAreAddedOnlyForAUnitWithoutAny)
{
    const int fixed = makeFixed();
    ASSERT_TRUE(AddMissingFixedRows(unit.Id, unit.Code));
    EXPECT_EQ(value(1, QStringLiteral("SELECT COUNT(*) FROM FixA WHERE UnitId = ?"), {unitId}).toInt(), 3);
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
    exec(1, QStringLiteral("UPDATE FixA SET Amt = 999 WHERE RowNum = 6"));

    TCell5 cell;
    TEntrySheet s = sheetFor(fixed);
    TAdoQuery unitRow;
    ASSERT_TRUE(LoadReport(cell, s, unit, unitRow)) << dialogs.texts().join(QLatin1Char('|')).toStdString();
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
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(2, 4, 0), 100.13);
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(3, 4, 0), 3);
    // The allowance does not apply in Beijing: its fixed text, centred, and 0 in the total's formula.
    EXPECT_EQ(cell.GetCellString(2, 5, 0), QStringLiteral("不适用"));
    EXPECT_EQ(cell.GetCellAlign(2, 5, 0), 36);
    EXPECT_EQ(GetStrItem(cell.GetCellNote(2, 5, 0), QStringLiteral("|"), 7), QStringLiteral("False"));
    EXPECT_EQ(cell.GetCellFormula(2, 6, 0), QStringLiteral("B4+0"));
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(2, 6, 0), 999);
    const QString firstId = value(1, QStringLiteral("SELECT MIN(Id) FROM FixA")).toString();
    EXPECT_EQ(cell.GetCellNote(0, 4, 0), firstId);
    EXPECT_EQ(cell.GetCellString(0, 4, 0), QStringLiteral("数据区"));
    EXPECT_TRUE(cell.WorkbookReadonly());
    EXPECT_EQ(cell.GetCellInputType(2, 4, 0), 5);
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(Load, AListShowsItsRowsInDutyOrderWithTheTotalRow)
{
    const int list = makeList();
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
    EXPECT_EQ(s.TailRow, 8);
    EXPECT_EQ(cell.GetCellString(1, 4, 0), QStringLiteral("乙"));
    EXPECT_EQ(cell.GetCellString(1, 5, 0), QStringLiteral("丙"));
    EXPECT_EQ(cell.GetCellString(1, 6, 0), QStringLiteral("甲"));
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
    EXPECT_EQ(s.FirstDataRow, 4);
    EXPECT_EQ(s.LastDataRow, 4);
    EXPECT_EQ(cell.GetRowCount(0), 6);
    EXPECT_EQ(cell.GetCellString(2, 4, 0), QStringLiteral("张三"));
}

} // namespace
