// Identity-card numbers of a list against the sheet and against the other units' data of the year.
#include "test_check_fixture.h"

#include "entry/UntCheckPersons.h"
#include "entry/UntCheckRules.h"

namespace {

using namespace varnolt::test;

// The expected reports are compared as whole strings, so the line ends and the blank lines between
// blocks count as much as the words.
const QString Crlf = QStringLiteral("\r\n");
const QString Id15 = QStringLiteral("110101800101001");

// The sheet of these tests has a name column and an identity-number column, with two data rows at
// sheet rows 3 and 4. Rows put in with setRow are what the user sees; rows put in with storeRow
// are already in the year database.
class Persons : public SheetFixture
{
protected:
    void SetUp() override
    {
        SheetFixture::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this test the
        // code below would go on with a half-built fixture.
        if (HasFatalFailure())
            return;
        // Derived from Id15, so the two are the short and long form of one number, which the pair
        // tests rely on.
        id18 = Id15To18(Id15);
        ASSERT_EQ(CheckIdCard(id18), 0);
        other = addUnit(QStringLiteral("002001"), QStringLiteral("第二单位"));
        makeSheet(QStringLiteral("Persons"), 1,
                  {{QStringLiteral("Name"), 2, QStringLiteral("姓名")},
                   {QStringLiteral("IdNo"), 2, QStringLiteral("身份证号"), 30, true}},
                  2);
    }
    // Each call builds a new TSheetCheck, so no state of an earlier run carries over. The report
    // is written under the name given here, which report() reads back.
    bool check(bool saving = false)
    {
        TSheetCheck run(cell, s, unit, QStringLiteral("人员"));
        run.Saving = saving;
        return run.CheckListReport(false);
    }
    QString report() { return readGbk(checkPath(QStringLiteral("人员"))); }

    QString id18;
    int other = 0;
};

// The stored names differ, 张三丰 and 张三, and the finding still comes: for an exact duplicate the
// number alone decides. The expected line carries 张三, not the name stored in the other unit.
TEST_F(Persons, TheSameNumberInAnotherUnitIsAFindingButTheUnitsOwnRowsAreNot)
{
    storeRow({QStringLiteral("Name"), QStringLiteral("IdNo")}, {QStringLiteral("张三丰"), id18}, other, QStringLiteral("002001"));
    storeRow({QStringLiteral("Name"), QStringLiteral("IdNo")}, {QStringLiteral("张三"), id18}, unitId, QStringLiteral("001001"));
    // A number that starts with x passes without a length or validity finding, so row 4 is the
    // only one reported.
    setRow(3, {QStringLiteral("李四"), QStringLiteral("x0001")});
    setRow(4, {QStringLiteral("张三"), id18});
    EXPECT_FALSE(check());
    EXPECT_EQ(report(), CheckHeading(2, false) + Crlf
                            + QStringLiteral("第4行[身份证号]与单位[002001 第二单位]中[姓名]为 \"张三\" 的重复！") + Crlf);
    // The check leaves the cursor on the cell of the finding, row 4 and the identity column.
    EXPECT_EQ(cell.GetCurrentRow(0), 4);
    EXPECT_EQ(cell.GetCurrentColumn(0), 2);
    // The temporary table of the duplicate test must not stay behind in the year database.
    EXPECT_FALSE(year().tableExists(QStringLiteral("tmpCheckId")));
}

TEST_F(Persons, A15And18DigitPairInAnotherUnitIsANoteThatASaveAsksAbout)
{
    // Same name, one number in 18 digits here and in 15 on the sheet: a possible match only, so
    // the check outside a save passes yet still writes a report.
    storeRow({QStringLiteral("Name"), QStringLiteral("IdNo")}, {QStringLiteral("张三"), id18}, other, QStringLiteral("002001"));
    setRow(3, {QStringLiteral("张三"), Id15});
    setRow(4, {QStringLiteral("李四"), QStringLiteral("X99")});
    EXPECT_TRUE(check());
    const QString notes = Crlf + QStringLiteral("★以下是相同姓名15位和18位身份证可能为同一人,但不是保存的必需条件,可以忽略！") + Crlf + Crlf
                          + QStringLiteral("第3行[身份证号]与单位[002001 第二单位]中[姓名]为 \"张三\" 可能为同一人！") + Crlf;
    EXPECT_EQ(report(), notes + Crlf);
    EXPECT_EQ(opened.size(), 1);

    // During a save with a session open the user decides.
    s.EditMode = 1;
    s.EditFirstRow = 3;
    s.EditLastRow = 4;
    // The answer has to be set before the check, because the question comes up inside that call.
    dialogs.answerNo();
    EXPECT_FALSE(check(true));
    ASSERT_FALSE(dialogs.boxes().empty());
    EXPECT_EQ(dialogs.boxes().back().text, QStringLiteral("当前单位可能存在重复的人！是否继续保存？"));
    EXPECT_EQ(dialogs.boxes().back().caption, QStringLiteral("提示"));
    dialogs.answerYes();
    EXPECT_TRUE(check(true));
}

TEST_F(Persons, PairsAndDuplicatesWithinTheSheet)
{
    // This second sheet has five data rows, 3 to 7, in place of the two from SetUp.
    makeSheet(QStringLiteral("PersonsB"), 1,
              {{QStringLiteral("Name"), 2, QStringLiteral("姓名")}, {QStringLiteral("IdNo"), 2, QStringLiteral("身份证号"), 30, true}},
              5);
    setRow(3, {QStringLiteral("张三"), Id15});
    setRow(4, {QStringLiteral("张三"), id18.toUpper()});
    // Two equal x numbers are no duplicate: the report below says nothing of rows 5 and 6.
    setRow(5, {QStringLiteral("王五"), QStringLiteral("x1")});
    setRow(6, {QStringLiteral("赵六"), QStringLiteral("x1")});
    // Ordinary spaces in front and a full-width one behind must not hide the duplicate of row 4.
    // The name differs from row 3, so this row forms no pair with the 15-digit number.
    setRow(7, {QStringLiteral("钱七"), QStringLiteral("  ") + id18 + QStringLiteral("　")});
    EXPECT_FALSE(check());
    // Duplicates are given by sheet row, 4 and 7, but possible pairs by position in the list:
    // sheet rows 3 and 4 appear there as 1 and 2. Both kinds are listed once from each side.
    EXPECT_EQ(report(), CheckHeading(2, false) + Crlf + QStringLiteral("第4行[身份证号]与第7行重复！") + Crlf
                            + QStringLiteral("第7行[身份证号]与第4行重复！") + Crlf
                            + Crlf + QStringLiteral("★以下是相同姓名15位和18位身份证可能为同一人,但不是保存的必需条件,可以忽略！") + Crlf + Crlf
                            + QStringLiteral("第1行[身份证号]与第2行可能为同一人！") + Crlf
                            + QStringLiteral("第2行[身份证号]与第1行可能为同一人！") + Crlf + Crlf);
    // The number is cleaned in the sheet.
    EXPECT_EQ(cell.GetCellString(2, 7, 0), id18);
}

TEST_F(Persons, InvalidAndEmptyNumbersAreFindingsOfTheirRows)
{
    setRow(3, {QStringLiteral("张三"), QString()});
    setRow(4, {QStringLiteral("李四"), QStringLiteral("1234")});
    EXPECT_FALSE(check());
    EXPECT_EQ(report(), CheckHeading(2, false) + Crlf + QStringLiteral("第3行：身份证号不能为空！") + Crlf
                            + QStringLiteral("第4行：身份证号位数必须为15或者18位！") + Crlf);
}

TEST_F(Persons, EmptyNewRowsThatASaveDropsAreNotChecked)
{
    setRow(3, {QStringLiteral("张三"), id18});
    TSheetCheck run(cell, s, unit, QStringLiteral("人员"));
    // The set holds sheet rows to pass over. Row 4 was never filled, and the plain check below
    // reports that same row as empty.
    EXPECT_TRUE(run.CheckListReport(false, {4}));
    EXPECT_FALSE(QFile::exists(checkPath(QStringLiteral("人员"))));
    EXPECT_FALSE(check());
    EXPECT_EQ(report(), CheckHeading(2, false) + Crlf + QStringLiteral("第4行：身份证号不能为空！") + Crlf);
}

TEST_F(Persons, ADuplicateTestThatCannotRunIsNoPass)
{
    // Another applied list with an identity column whose table is gone.
    const int broken = addReport(QStringLiteral("Gone"), 1, 0, 3, 4, 6, 2);
    const int col = addCol(broken, {QStringLiteral("IdNo"), 2, 1});
    // IsCheckOnce marks the column as an identity column, which brings this list into the
    // duplicate test. Setting IsApply without applyTable leaves it without a table, so the
    // statement fails.
    exec(1, QStringLiteral("UPDATE ReportCol SET IsCheckOnce = 1 WHERE Id = ?"), {col});
    exec(1, QStringLiteral("UPDATE ReportM SET IsApply = 1 WHERE Id = ?"), {broken});
    setRow(3, {QStringLiteral("张三"), id18});
    setRow(4, {QStringLiteral("李四"), QStringLiteral("x2")});
    // Both rows are in order, so false can only come from the failed statement.
    EXPECT_FALSE(check());
    EXPECT_TRUE(dialogs.lastText().contains(QStringLiteral("sql执行失败！"))) << dialogs.lastText().toStdString();
    EXPECT_FALSE(year().tableExists(QStringLiteral("tmpCheckId")));
}

// The list from SetUp has no sequence column and WithSeq has one, so the statement must join both
// kinds. Only WithSeq holds a stored row, hence the single result.
TEST_F(Persons, ThePersonStatementSpansReportsWithAndWithoutASequenceColumn)
{
    bool ok = false;
    const int seqList = addReport(QStringLiteral("WithSeq"), 1, 0, 3, 4, 6, 3);
    addCol(seqList, {QStringLiteral("Seq"), 5, 1});
    addCol(seqList, {QStringLiteral("PName"), 2, 2});
    const int c = addCol(seqList, {QStringLiteral("Card"), 2, 3});
    exec(1, QStringLiteral("UPDATE ReportCol SET IsCheckOnce = 1 WHERE Id = ?"), {c});
    applyTable(seqList);
    exec(1, QStringLiteral("INSERT INTO WithSeq (UnitId, UnitCode, Seq, PName, Card) VALUES (?, '002001', 7, '张三', ?)"), {other, id18});
    const QString sql = GetPersonIdSql(1, 1, &ok);
    ASSERT_TRUE(ok);
    varnolt::db::ResultSet r;
    // The ORDER BY is appended here, so the returned text must end where one can follow and must
    // expose the alias b.
    ASSERT_TRUE(year().query(sql + QStringLiteral(" ORDER BY b.AuotIdField"), r)) << year().lastError().toStdString();
    ASSERT_EQ(r.rowCount(), 1);
    EXPECT_EQ(r.value(0, QStringLiteral("name")).toString(), QStringLiteral("第二单位"));
    EXPECT_EQ(r.value(0, QStringLiteral("IsCheckOnceField")).toString(), id18);
    EXPECT_EQ(r.value(0, QStringLiteral("PersonName")).toString(), QStringLiteral("张三"));
    // 7 is the value stored in Seq.
    EXPECT_EQ(r.value(0, QStringLiteral("AuotIdField")).toInt(), 7);
    EXPECT_EQ(ShortenId18(id18), Id15);
}

} // namespace
