// Saving and clearing a unit's rows of the shown report.
#include "test_check_fixture.h"

#include "entry/UntSaveReport.h"

namespace {

using namespace varnolt::test;

// Joins the lines expected in the check file. readGbk's result is compared character by character,
// so the heading and the message must both end in CR LF; a bare line feed would fail the
// comparison.
const QString Crlf = QStringLiteral("\r\n");

// A list Staff (序号, 姓名, 职务 from Duty, 在职, 金额) in 3 grid rows from row 3, and a fixed form
// Total in yuan whose one cell is the sum of Staff's amounts.
class Save : public SheetFixture
{
protected:
    // The order matters: makeSheet comes first because Total's one term needs the id of Staff and
    // of its Amount column. The grid then gets an open insert session over rows 3 to 5, which the
    // edit test and the fixed-form test change for their own needs.
    void SetUp() override
    {
        SheetFixture::SetUp();
        // A failed ASSERT in the base SetUp leaves just that function, so without this test the
        // lines below would run on a fixture that is half built.
        if (HasFatalFailure())
            return;
        makeSheet(QStringLiteral("Staff"), 1,
                  {{QStringLiteral("Seq"), 5, QStringLiteral("序号"), 0, false, QString(), false, 0},
                   {QStringLiteral("Name"), 2, QStringLiteral("姓名")},
                   {QStringLiteral("Duty"), 2, QStringLiteral("职务"), 20, false, QStringLiteral("Duty")},
                   {QStringLiteral("Flag"), 6, QStringLiteral("在职")},
                   {QStringLiteral("Amount"), 4, QStringLiteral("金额")}},
                  3);
        // The last duty ends in CR LF too. A save appends a new duty in the same form, so a
        // missing end here would run two names together in the expected list.
        s.Columns[2].DutyList = QStringLiteral("处长\r\n科长\r\n");
        // makeSheet creates the column, so its id has to be looked up by name before addTerm can
        // point at it.
        staffAmount = value(1, QStringLiteral("SELECT Id FROM ReportCol WHERE ReportId = ? AND FName = 'Amount'"), {reportId}).toInt();

        // Total's Val takes the sum of Staff.Amount: stored amounts of 10.5 and 2 make it 12.5.
        // Its row is grid row 3, the RowNum used by the INSERT below.
        total = addReport(QStringLiteral("Total"), 0, 0, 3, 4, 6, 2);
        const int item = addCol(total, {QStringLiteral("Item"), 2, 1, true, 0});
        const int val = addCol(total, {QStringLiteral("Val"), 4, 2});
        const int row = addFixedRow(total, item, QStringLiteral("合计"), 3);
        const int f = addForm(total, val, row, 4, 2);
        addTerm(f, total, 1, reportId, staffAmount, -1, QString(), QStringLiteral("sum"));
        applyTable(total);
        // Val starts at 7, which is no sum that a test here produces (12.5, 4 or 0). A cell still
        // at 7 was therefore not recalculated, or its recalculation was rolled back.
        exec(1, QStringLiteral("INSERT INTO Total (UnitId, UnitCode, OutFlag, RecieveFlag, RowNum, Item, Val) "
                               "VALUES (?, '001001', 0, 0, 3, '合计', 7)"),
             {unitId});

        // An insert session over the three rows, as appending leaves it.
        s.RowCount = 0;
        // RowCount is 0 while the session spans three grid rows, since nothing is stored yet. A
        // successful save closes the session by setting EditMode to 0.
        s.EditMode = 2;
        s.EditFirstRow = 3;
        s.EditLastRow = 5;
        // Rows 3 to 5 get the numbers 1 to 3, both as cell text and as the cell's note. The "否" in
        // column 4 means an untouched row is not blank, yet a save must still treat it as empty.
        for (int r = 3; r <= 5; ++r) {
            setText(1, r, QString::number(r - 2));
            cell.SetCellNote(1, r, 0, QString::number(r - 2));
            setText(4, r, QStringLiteral("否"));
        }
    }
    // Counts the rows of the test unit alone; tests that store a row for unit 99 check that row
    // separately.
    int staffRows() { return value(1, QStringLiteral("SELECT COUNT(*) FROM Staff WHERE UnitId = ?"), {unitId}).toInt(); }
    double totalVal() { return value(1, QStringLiteral("SELECT Val FROM Total WHERE UnitId = ?"), {unitId}).toDouble(); }
    // Duties are read through connection 0 but Staff and Total through 1, so a failed save has to
    // undo its work on both.
    int dutyCount(const QString &name)
    {
        return value(0, QStringLiteral("SELECT COUNT(*) FROM Duty WHERE D_Name = ?"), {name}).toInt();
    }
    // The check works on the fixture's own cell and s, so a test can read afterwards what the save
    // did to the grid and the session.
    bool save()
    {
        TSheetCheck check(cell, s, unit, QStringLiteral("人员"));
        return SaveListReport(check);
    }

    int total = 0, staffAmount = 0;
};

// Two of three rows are filled and both name a duty missing from the list, so the duty has to be
// added once, not twice. The empty row between them shows that numbering happens after empty rows
// are dropped.
TEST_F(Save, AnInsertSessionWritesTheFilledRowsOnceWithANewDutyAndTheQuotingCell)
{
    setRow(3, {QStringLiteral("1"), QStringLiteral("张三"), QStringLiteral("巡视员"), QStringLiteral("是"), QStringLiteral("10.5")});
    // Row 4: only the yes/no cell at "否": empty, not saved.
    setRow(5, {QStringLiteral("3"), QStringLiteral("李四"), QStringLiteral("巡视员"), QStringLiteral("否"), QStringLiteral("2")});
    ASSERT_TRUE(save()) << dialogs.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("保存成功！"));

    varnolt::db::ResultSet r;
    ASSERT_TRUE(year().query(QStringLiteral("SELECT Id, UnitCode, Seq, Name, Duty, Flag, Amount FROM Staff ORDER BY Id"), r));
    ASSERT_EQ(r.rowCount(), 2);
    EXPECT_EQ(r.value(0, 1).toString(), QStringLiteral("001001"));
    EXPECT_EQ(r.value(0, 2).toInt(), 1);
    // This row was typed as number 3 in grid row 5. With row 4 dropped it moves up to grid row 4
    // and is stored as 2.
    EXPECT_EQ(r.value(1, 2).toInt(), 2);
    EXPECT_EQ(r.value(1, 3).toString(), QStringLiteral("李四"));
    EXPECT_TRUE(r.value(0, 5).toBool());
    EXPECT_FALSE(r.value(1, 5).toBool());
    EXPECT_DOUBLE_EQ(r.value(1, 6).toDouble(), 2);
    // 10.5 + 2 replaces the starting 7: the save of the list also recalculates the form that draws
    // on it.
    EXPECT_DOUBLE_EQ(totalVal(), 12.5);
    EXPECT_EQ(dutyCount(QStringLiteral("巡视员")), 1);

    // The sheet: the empty row gone, numbers consecutive, ids in the notes, the duty offered.
    EXPECT_EQ(s.LastDataRow, 4);
    EXPECT_EQ(s.RowCount, 2);
    EXPECT_EQ(s.EditMode, 0);
    EXPECT_EQ(cell.GetCellString(2, 4, 0), QStringLiteral("李四"));
    EXPECT_EQ(cell.GetCellNumber(1, 4, 0), 2);
    // Column 0's note ties a grid row to its stored row. A later edit session finds the row to
    // update by this id, so it must match the database after rows have moved up.
    EXPECT_EQ(cell.GetCellNote(0, 3, 0), r.value(0, 0).toString());
    EXPECT_EQ(cell.GetCellNote(0, 4, 0), r.value(1, 0).toString());
    EXPECT_EQ(s.Columns[2].DutyList, QStringLiteral("处长\r\n科长\r\n巡视员\r\n"));
    EXPECT_EQ(cell.GetDropDownList(3, 3, 0), s.Columns[2].DutyList);
    EXPECT_EQ(cell.GetCellInputType(2, 3, 0), 5);
}

// The failure is placed at the update of Total, which depends on rows already written. What came
// before it, the Staff rows and the new duty, must vanish with it.
TEST_F(Save, AFailureInTheLastStatementLeavesRowsDutiesAndRecalculatedCellsAsTheyWere)
{
    // RAISE(ABORT) in SQLite undoes the refused statement and keeps the transaction open. The
    // earlier inserts therefore disappear only if the save itself rolls back.
    exec(1, QStringLiteral("CREATE TRIGGER TotalRefuses BEFORE UPDATE ON Total BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    setRow(3, {QStringLiteral("1"), QStringLiteral("张三"), QStringLiteral("巡视员"), QStringLiteral("是"), QStringLiteral("10.5")});
    EXPECT_FALSE(save());
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("\r保存失败！"));
    EXPECT_EQ(staffRows(), 0);
    EXPECT_EQ(dutyCount(QStringLiteral("巡视员")), 0);
    EXPECT_DOUBLE_EQ(totalVal(), 7);
    // The session stays open; the duty that was rolled back is not offered.
    EXPECT_EQ(s.EditMode, 2);
    EXPECT_EQ(s.Columns[2].DutyList, QStringLiteral("处长\r\n科长\r\n"));
    // An id left in the note would point at a row that was rolled back, and a later save could
    // take the row for a stored one.
    EXPECT_TRUE(cell.GetCellNote(0, 3, 0).isEmpty());
}

// Rows 4 and 5 are empty and would be dropped by a successful save. As the check refuses row 3,
// the grid must keep its three rows so the user can go on typing where they were.
TEST_F(Save, AFailedCheckLeavesTheSheetWithItsEmptyRows)
{
    setRow(3, {QStringLiteral("1"), QStringLiteral("张三"), QString(), QStringLiteral("是")});
    // Three decimals in a column limited to two is the one error planted here; it is the one
    // message expected in the check file.
    cell.SetCellString(5, 3, 0, QStringLiteral("1.234"));
    EXPECT_FALSE(save());
    EXPECT_EQ(staffRows(), 0);
    EXPECT_EQ(s.LastDataRow, 5);
    EXPECT_EQ(s.EditLastRow, 5);
    EXPECT_EQ(cell.GetCellNumber(1, 5, 0), 3);
    // The message names the row by its sequence number 1, not by grid row 3.
    EXPECT_EQ(readGbk(checkPath(QStringLiteral("人员"))),
              CheckHeading(2, true) + Crlf + QStringLiteral("序号第1行：[金额]数据小数位不能超过2位！") + Crlf);
}

// Both stored rows have Seq 1 and differ in id and unit. An update that matched by sequence number
// would also change the other unit's row.
TEST_F(Save, AnEditSessionUpdatesTheUnitsStoredRowsByTheirIds)
{
    const qint64 mine = storeRow({QStringLiteral("Seq"), QStringLiteral("Name"), QStringLiteral("Amount")},
                                 {1, QStringLiteral("旧"), 1.0}, unitId, QStringLiteral("001001"));
    const qint64 theirs = storeRow({QStringLiteral("Seq"), QStringLiteral("Name"), QStringLiteral("Amount")},
                                   {1, QStringLiteral("别人"), 5.0}, 99, QStringLiteral("009"));
    // SetUp left an insert session over three rows; these fields turn it into an edit session over
    // the one stored row in grid row 3.
    s.RowCount = 1;
    s.LastDataRow = 3;
    s.EditMode = 1;
    s.EditLastRow = 3;
    cell.SetCellNote(0, 3, 0, QString::number(mine));
    setRow(3, {QStringLiteral("1"), QStringLiteral("新"), QString(), QStringLiteral("是"), QStringLiteral("4")});
    ASSERT_TRUE(save());
    EXPECT_EQ(value(1, QStringLiteral("SELECT Name FROM Staff WHERE Id = ?"), {mine}).toString(), QStringLiteral("新"));
    EXPECT_EQ(value(1, QStringLiteral("SELECT Name FROM Staff WHERE Id = ?"), {theirs}).toString(), QStringLiteral("别人"));
    // The edited 4 replaces the stored 1.0. The other unit's 5.0 stays out, otherwise the sum
    // would be 9.
    EXPECT_DOUBLE_EQ(totalVal(), 4);
}

// The form is saved twice with the same contents. Two rows after the second pass, with higher ids,
// show that the old rows are replaced and neither updated nor doubled.
TEST_F(Save, AFixedFormIsWrittenAgainInGridOrderWithNewIds)
{
    makeSheet(QStringLiteral("Fix"), 0, {{QStringLiteral("Item"), 2, QStringLiteral("项目")}, {QStringLiteral("Val"), 4, QStringLiteral("数值")}}, 2);
    setRow(3, {QStringLiteral("甲"), QStringLiteral("1.5")});
    setRow(4, {QStringLiteral("乙"), QStringLiteral("2")});
    // A cell neither editable nor computed is stored as 0.
    cell.SetCellNote(2, 4, 0, QStringLiteral("1|False|0|0|||False|"));
    // Carries the ids of the first pass into the second. It is empty during pass 0, which is why
    // the comparison with last() is limited to pass 1.
    QList<qint64> before;
    for (int pass = 0; pass < 2; ++pass) {
        TSheetCheck check(cell, s, unit, QStringLiteral("固定"));
        ASSERT_TRUE(SaveFixedReport(check));
        varnolt::db::ResultSet r;
        ASSERT_TRUE(year().query(QStringLiteral("SELECT Id, RowNum, Item, Val FROM Fix WHERE UnitId = ? ORDER BY Id"), r, {unitId}));
        ASSERT_EQ(r.rowCount(), 2);
        // RowNum is the grid row, 3 and 4, not a count from 1.
        EXPECT_EQ(r.value(0, 1).toInt(), 3);
        EXPECT_EQ(r.value(1, 1).toInt(), 4);
        EXPECT_EQ(r.value(0, 2).toString(), QStringLiteral("甲"));
        EXPECT_DOUBLE_EQ(r.value(0, 3).toDouble(), 1.5);
        EXPECT_DOUBLE_EQ(r.value(1, 3).toDouble(), 0);
        if (pass == 1)
            EXPECT_GT(r.value(0, 0).toLongLong(), before.last());
        before = {r.value(0, 0).toLongLong(), r.value(1, 0).toLongLong()};
    }
}

// Each ClearReport call asks one question, hence two prepared answers. Clearing Staff must leave
// the row of unit 99 and bring Total from 7 to 0.
TEST_F(Save, ClearingAListRemovesTheUnitsRowsAndAFixedFormKeepsItsTexts)
{
    storeRow({QStringLiteral("Name"), QStringLiteral("Amount")}, {QStringLiteral("甲"), 3.0}, unitId, QStringLiteral("001001"));
    storeRow({QStringLiteral("Name"), QStringLiteral("Amount")}, {QStringLiteral("乙"), 3.0}, 99, QStringLiteral("009"));
    dialogs.answerYes(2);
    ASSERT_TRUE(ClearReport(QStringLiteral("Staff"), 1, reportId, unitId, 0, 1));
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("是否当前表的数据？清空的数据将不可恢复！"));
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("清空数据成功！"));
    EXPECT_EQ(staffRows(), 0);
    EXPECT_EQ(value(1, QStringLiteral("SELECT COUNT(*) FROM Staff")).toInt(), 1);
    EXPECT_DOUBLE_EQ(totalVal(), 0);

    // A fixed form keeps its row: the text in Item stays and the amount becomes 0, whereas a list
    // loses the unit's rows.
    ASSERT_TRUE(ClearReport(QStringLiteral("Total"), 0, total, unitId, 0, 1));
    EXPECT_EQ(value(1, QStringLiteral("SELECT Item FROM Total WHERE UnitId = ?"), {unitId}).toString(), QStringLiteral("合计"));
    EXPECT_DOUBLE_EQ(totalVal(), 0);
}

// The check depends on BudgetKind and on which tables are applied for the current year. Tables are
// applied step by step, so the message changes with what is still missing; a table without
// prerequisites, such as Staff, passes at once.
TEST_F(Save, FinalAccountsNeedTheAttachmentsAnAttachmentOneDrawsFrom)
{
    QString message;
    EXPECT_TRUE(CheckAttachPrereq(QStringLiteral("wwwfujianonetwo2026"), message));  // budget: never asked
    // The skip comes after the budget expectation, so that part is tested even where this
    // connection is not open.
    if (!AppSvr->Conn(2).isOpen())
        GTEST_SKIP() << "no final-accounts database";
    BudgetKind = 1;
    auto addApplied = [&](const QString &table) {
        exec(2, QStringLiteral("INSERT INTO ReportM (YearId, Caption, TableName, IsApply, RepType, BudgetType) VALUES (?, ?, ?, 1, 0, 2)"),
             {CurYearId, table, table});
    };
    addApplied(QStringLiteral("fujianfour2026"));
    EXPECT_FALSE(CheckAttachPrereq(QStringLiteral("wwwfujianonetwo2026"), message));
    EXPECT_EQ(message, QStringLiteral("请将附件2-2应设置为应用状态!需从中获取数据"));
    addApplied(QStringLiteral("wwwfujiantwotwo2026"));
    addApplied(QStringLiteral("wwwfujianthreetwo2026"));
    EXPECT_TRUE(CheckAttachPrereq(QStringLiteral("wwwfujianonetwo2026"), message));
    EXPECT_FALSE(CheckAttachPrereq(QStringLiteral("nnnfujianoneone2026"), message));
    EXPECT_EQ(message, QStringLiteral("请将附件2-1应设置为应用状态!需从中获取数据"));
    EXPECT_TRUE(CheckAttachPrereq(QStringLiteral("Staff"), message));
}

} // namespace
