// The check of a shown sheet and the check-report files.
#include "test_check_fixture.h"

#include <QDir>
#include <QFileInfo>

namespace {

using namespace varnolt::test;

// The expected reports spell out both characters of the line break, because readGbk reads the file
// in binary mode and leaves them as they are.
const QString Crlf = QStringLiteral("\r\n");

// Compares each producer's name with its exact text, then tests separately that no separator or
// double dot is left. In the last case each ".." and each slash or backslash becomes one dash, so
// "..\..\a" turns into "----a" and "0/1" into "0-1". The slashes of the date 2026/12/18 become
// dashes too.
TEST(CheckFileNames, EveryProducerNamesItsFileAndNoneLeavesTheErrorFolder)
{
    struct Case {
        QString got, expected;
    } cases[] = {
        {SheetCheckFileName(QStringLiteral("第一单位"), QStringLiteral("001001"), QStringLiteral("附件1")),
         QStringLiteral("第一单位[001001]附件1错误数据.txt")},
        {EmployeeImportCheckFileName(QStringLiteral("第一单位"), QStringLiteral("001001")), QStringLiteral("第一单位[001001]错误数据.txt")},
        {PastYearImportCheckFileName(QStringLiteral("第一单位"), QStringLiteral("001001")),
         QStringLiteral("第一单位[001001]导入错误数据.txt")},
        {PackSendCheckFileName(QStringLiteral("001"), QStringLiteral("2026/12/18")), QStringLiteral("[0012026-12-18]错误的上报数据.txt")},
        {PackReceiptCheckFileName(QStringLiteral("001"), QStringLiteral("总部")), QStringLiteral("[001总部]错误的接收数据.txt")},
        // Names from units and captions cannot climb out of Error/.
        {SheetCheckFileName(QStringLiteral("..\\..\\a"), QStringLiteral("0/1"), QStringLiteral("../表")),
         QStringLiteral("----a[0-1]--表错误数据.txt")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.got, c.expected);
        EXPECT_FALSE(c.got.contains(QLatin1Char('/')) || c.got.contains(QLatin1Char('\\')) || c.got.contains(QLatin1String("..")));
    }
}

TEST(CheckFileNames, HeadingsBeginAndEndWithALineBreak)
{
    // The flag chooses between the two headings numbered 2. The list tests below get the second of
    // them by calling CheckListReport(true).
    EXPECT_EQ(CheckHeading(1, false), Crlf + QStringLiteral("★以下数据是错误的数据，请在报表中修改数据后保存，否则不保存错误数据:") + Crlf);
    EXPECT_EQ(CheckHeading(2, false), Crlf + QStringLiteral("★以下数据是错误的数据:") + Crlf);
    EXPECT_EQ(CheckHeading(2, true), Crlf + QStringLiteral("★以下数据是错误的数据，如需临时保存数据，请导出Excel:") + Crlf);
}

// Supplies a list of four columns with data in grid rows 3 to 5. Row 3 passes, row 4 has a
// negative count and an amount with three decimals, and row 5 has a flag that is neither yes nor
// no. Tests overwrite the rows they need without findings, so a change to these values affects
// most of the expected reports.
class ListCheck : public SheetFixture
{
protected:
    void SetUp() override
    {
        SheetFixture::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so without this test the
        // code below would go on with a half-built fixture.
        if (HasFatalFailure())
            return;
        makeSheet(QStringLiteral("ListCheck"), 1,
                  {{QStringLiteral("Name"), 2, QStringLiteral("姓名"), 6},
                   {QStringLiteral("Num"), 1, QStringLiteral("数量")},
                   {QStringLiteral("Amount"), 4, QStringLiteral("金额")},
                   {QStringLiteral("Flag"), 6, QStringLiteral("标志")}},
                  3);
        setRow(3, {QStringLiteral("张三"), QString(), QStringLiteral("1.5"), QStringLiteral("是")});
        setRow(4, {QStringLiteral("李四"), QStringLiteral("-1"), QString(), QStringLiteral("否")});
        // Written straight as text: setText would store a number shown with two decimals, and the
        // third decimal this row needs would no longer show.
        cell.SetCellString(3, 4, 0, QStringLiteral("1.234"));
        setRow(5, {QStringLiteral("王五"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("也许")});
    }
};

TEST_F(ListCheck, FindingsAreHeadedOnceTheCursorGoesToTheFirstAndTheFileIsOpened)
{
    TSheetCheck check(cell, s, unit, QStringLiteral("名单"));
    EXPECT_FALSE(check.CheckListReport(false));
    const QString path = checkPath(QStringLiteral("名单"));
    // The heading ends with its own line break and one more follows, so a blank line separates it
    // from the findings.
    EXPECT_EQ(readGbk(path), Crlf + QStringLiteral("★以下数据是错误的数据:") + Crlf + Crlf
                                 + QStringLiteral("第4行：[数量]数据不能为负数！") + Crlf
                                 + QStringLiteral("第4行：[金额]数据小数位不能超过2位！") + Crlf
                                 + QStringLiteral("第5行：[标志]不是'是/否'类型！") + Crlf);
    // The cursor stands on the first finding listed, the count in column 2 of row 4.
    EXPECT_EQ(cell.GetCurrentColumn(0), 2);
    EXPECT_EQ(cell.GetCurrentRow(0), 4);
    ASSERT_EQ(opened.size(), 1);
    // Canonical paths are compared, so that two spellings of the same file count as equal.
    EXPECT_EQ(QFileInfo(opened[0]).canonicalFilePath(), QFileInfo(path).canonicalFilePath());
    // The check normalises what it read: an empty number is 0.
    EXPECT_EQ(cell.GetCellNumber(2, 3, 0), 0);
}

// An amount held as a number is judged by the text it shows, whether or not the check makes that
// text: its decimals, sign and size.
TEST_F(ListCheck, NumberCellsAreJudgedByTheTextTheyShow)
{
    // Rows 4 and 5 are made free of findings, so any finding comes from the cell under test in row
    // 3.
    setRow(4, {QStringLiteral("李四"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("否")});
    setRow(5, {QStringLiteral("王五"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("是")});
    // The number of decimals decides the text. 12.5 with 0 decimals shows 13 and passes, with 3 it
    // shows 12.500 and fails. With -1, 12.5 passes but 12.125 has three decimals and fails. The
    // limits are tried from both sides: 14 digits pass and 15 fail, 32767 passes and 32768 fails.
    // A count shown as 5.00 is refused for its characters.
    const struct {
        int col;
        double value;
        int decimals;
        const char *finding;  // nullptr: passes
        // Zero means that the value is unchanged, so a case cannot expect a cell to end up as 0.
        double after = 0;     // the number the cell holds afterwards, when not its value
    } cases[] = {
        {3, 12.5, 2, nullptr},
        {3, 12.5, 0, nullptr, 13},  // takes the number it shows
        {3, 12.5, 3, "第3行：[金额]数据小数位不能超过2位！"},
        {3, 12.5, -1, nullptr},
        {3, 12.125, -1, "第3行：[金额]数据小数位不能超过2位！"},
        {3, -1.5, 2, "第3行：[金额]数据不能为负数！"},
        {3, 123456789012345.0, 2, "第3行：[金额]数据整数位不能超过14位！"},
        {3, 99999999999999.0, 2, nullptr},
        {2, 5, 0, nullptr},
        {2, 32767, 0, nullptr},
        {2, 32768, 0, "第3行：[数量]数据不能大于 32767！"},
        {2, -3, 0, "第3行：[数量]数据不能为负数！"},
        {2, 5, 2, "第3行：[数量]数据字符非法！"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("column %1, %2 with %3 decimals").arg(c.col).arg(c.value).arg(c.decimals).toStdString());
        // Resetting the row comes first: setText turns both cells into number cells and sets its
        // own decimals, which the next two lines then replace.
        setRow(3, {QStringLiteral("张三"), QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("是")});
        cell.SetCellDecimals(c.col, 3, 0, c.decimals);
        cell.SetCellNumber(c.col, 3, 0, c.value);
        TSheetCheck check(cell, s, unit, QStringLiteral("名单"));
        EXPECT_EQ(check.CheckListReport(false), c.finding == nullptr);
        if (c.finding)
            EXPECT_EQ(readGbk(checkPath(QStringLiteral("名单"))), CheckHeading(2, false) + Crlf + QString::fromUtf8(c.finding) + Crlf);
        // A refused number stays in the cell, for example -1.5, so the user can correct it.
        EXPECT_EQ(cell.GetCellNumber(c.col, 3, 0), c.after != 0 ? c.after : c.value);
    }
}

// Findings are listed column by column and the cursor goes to the first of them, whether the
// cells are read row by row or (with a formula among them) column by column.
TEST_F(ListCheck, FindingsAreListedColumnByColumnWhateverTheReadingOrder)
{
    // The count in row 5 is wrong in column 2 and the amount in row 4 in column 3. Reading by rows
    // meets the amount first, yet the count must be listed first.
    setRow(4, {QStringLiteral("李四"), QStringLiteral("1"), QString(), QStringLiteral("否")});
    cell.SetCellString(3, 4, 0, QStringLiteral("1.234"));
    setRow(5, {QStringLiteral("王五"), QStringLiteral("-2"), QStringLiteral("3"), QStringLiteral("是")});
    // The plain round has to come first, because the formula stays in the cell once set.
    for (const bool formula : {false, true}) {
        SCOPED_TRACE(formula ? "with a formula" : "plain cells");
        if (formula)
            cell.SetCellFormula(3, 5, 0, cell.CellReferenceText(2, 4) + QStringLiteral("+2"));
        TSheetCheck check(cell, s, unit, QStringLiteral("名单"));
        EXPECT_FALSE(check.CheckListReport(false));
        EXPECT_EQ(readGbk(checkPath(QStringLiteral("名单"))), CheckHeading(2, false) + Crlf
                                                                  + QStringLiteral("第5行：[数量]数据不能为负数！") + Crlf
                                                                  + QStringLiteral("第4行：[金额]数据小数位不能超过2位！") + Crlf);
        EXPECT_EQ(cell.GetCurrentColumn(0), 2);
        EXPECT_EQ(cell.GetCurrentRow(0), 5);
        EXPECT_EQ(cell.GetCellNumber(3, 5, 0), 3);
        // Moves the cursor away, so that the second round cannot pass on the position left by the
        // first.
        cell.MoveToCell(1, 1, 0);
    }
}

TEST_F(ListCheck, ACleanRunDeletesTheOldFileAndOpensNothing)
{
    setRow(4, {QStringLiteral("李四"), QStringLiteral("1"), QStringLiteral("1.23"), QStringLiteral("否")});
    setRow(5, {QStringLiteral("王五"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("是")});
    const QString path = checkPath(QStringLiteral("名单"));
    // Opening a file for writing does not create its folder, so the folder is made first.
    QDir().mkpath(CheckReportFolder());
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    TSheetCheck check(cell, s, unit, QStringLiteral("名单"));
    EXPECT_TRUE(check.CheckListReport(false));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ListCheck, OnlyTheSessionRowsAreCheckedAndTheHeadingSaysHowToKeepTheData)
{
    // Row 4 keeps its two faults from SetUp but lies outside the session's rows 5 to 5, so only
    // the flag of row 5 is reported.
    s.EditMode = 1;
    s.EditFirstRow = 5;
    s.EditLastRow = 5;
    TSheetCheck check(cell, s, unit, QStringLiteral("名单"));
    EXPECT_FALSE(check.CheckListReport(true));
    EXPECT_EQ(readGbk(checkPath(QStringLiteral("名单"))),
              CheckHeading(2, true) + Crlf + QStringLiteral("第5行：[标志]不是'是/否'类型！") + Crlf);
}

TEST_F(ListCheck, FinalAccountsTakeANegativeCountButRefuseANegativeAmount)
{
    // The count of -1 in row 4 stays and must pass, while the amount becomes negative. The flag in
    // row 5 is mended so that the amount is the only finding.
    setText(3, 4, QStringLiteral("-1.23"));
    setText(4, 5, QStringLiteral("是"));
    TSheetCheck check(cell, s, unit, QStringLiteral("名单"));
    check.Budget = false;
    EXPECT_FALSE(check.CheckListReport(false));
    EXPECT_EQ(readGbk(checkPath(QStringLiteral("名单"))),
              CheckHeading(2, false) + Crlf + QStringLiteral("第4行：[金额]数据不能为负数！") + Crlf);
}

TEST_F(ListCheck, WithASequenceColumnLinesGiveItsCaptionAndTheDataRowNumber)
{
    // Replaces the sheet from SetUp. With a limit of 4, 张三 passes but the four characters of 欧阳小明
    // do not, so the limit does not count characters; two units for each Chinese character, as in
    // GBK, would give 4 and 8. Grid row 4 is reported as data row 2.
    makeSheet(QStringLiteral("ListSeq"), 1,
              {{QStringLiteral("Seq"), 5, QStringLiteral("序号")}, {QStringLiteral("Name"), 2, QStringLiteral("姓名"), 4}}, 2);
    setRow(3, {QStringLiteral("1"), QStringLiteral("张三")});
    setRow(4, {QStringLiteral("2"), QStringLiteral("欧阳小明")});
    TSheetCheck check(cell, s, unit, QStringLiteral("名单"));
    EXPECT_FALSE(check.CheckListReport(false));
    EXPECT_EQ(readGbk(checkPath(QStringLiteral("名单"))),
              CheckHeading(2, false) + Crlf + QStringLiteral("序号第2行：[姓名]不能超过4位！") + Crlf);
}

// Standard duties are tested before 2009 for every unit, from 2009 on only for units of type 02;
// an empty one is a finding only in Beijing.
struct DutyCase {
    int year;
    const char *type;
    bool atBJ;
    const char *value;
    // Whether the check must report the value; the test derives both the return value and the
    // expected text from it.
    bool finding;
};

// WithParamInterface is added instead of TestWithParam, because the fixture already descends from
// the googletest base class and must not get it twice.
class StandardDutyRule : public SheetFixture, public ::testing::WithParamInterface<DutyCase>
{
};

TEST_P(StandardDutyRule, ByYearAndUnitType)
{
    const DutyCase p = GetParam();
    makeSheet(QStringLiteral("ListDuty"), 1, {{QStringLiteral("Duty"), 2, QStringLiteral("职务"), 20, false, QStringLiteral("StandardDuty")}}, 1);
    // makeSheet leaves this list empty, so it is set by hand, one duty to a line. The expected
    // message names more duties than these three, so it is not built from this list.
    s.Columns[0].StandardDutyList = QStringLiteral("正部\r\n副部\r\n正处\r\n");
    setRow(3, {QString::fromUtf8(p.value)});
    unit.UnitTypeCode = QString::fromLatin1(p.type);
    unit.IsAtBJ = p.atBJ;
    TSheetCheck check(cell, s, unit, QStringLiteral("名单"));
    check.Year = p.year;
    EXPECT_EQ(check.CheckListReport(false), !p.finding);
    // readGbk gives an empty string when there is no file, which is what a run without findings
    // leaves.
    const QString text = readGbk(checkPath(QStringLiteral("名单")));
    if (!p.finding)
        EXPECT_TRUE(text.isEmpty());
    else if (QString::fromUtf8(p.value).isEmpty())
        EXPECT_TRUE(text.endsWith(QStringLiteral("第3行：[职务]不能为空！") + Crlf)) << text.toStdString();
    else
        EXPECT_TRUE(text.endsWith(QStringLiteral("第3行：[职务]不在标准职务表[正部、副部、正司、副司、正处、副处、科级、科以下、高级、副高、中级和初级及以下]中，请修改数据！")
                                  + Crlf))
            << text.toStdString();
}

// The value " 正处 " passes, so spaces around a duty do not count. An empty duty is a finding for
// type 02 in Beijing in 2010, but not for type 01, whose duties are not tested that year.
INSTANTIATE_TEST_SUITE_P(Cases, StandardDutyRule,
                         ::testing::Values(DutyCase{2008, "01", true, "处长", true}, DutyCase{2010, "01", true, "处长", false},
                                           DutyCase{2010, "02", true, "处长", true}, DutyCase{2010, "02", true, " 正处 ", false},
                                           DutyCase{2010, "02", true, "", true}, DutyCase{2010, "02", false, "", false},
                                           DutyCase{2008, "03", false, "", false}, DutyCase{2010, "01", true, "", false}));

// Supplies a fixed form of twelve amount columns with data in grid rows 3 to 7. The attachment
// rule's finding puts the cursor in column 12, so the form must be that wide.
class FixedCheck : public SheetFixture
{
protected:
    void SetUp() override
    {
        SheetFixture::SetUp();
        if (HasFatalFailure())
            return;
        QList<SheetCol> cols;
        for (int i = 1; i <= 12; ++i)
            cols << SheetCol{QStringLiteral("C") + QString(QChar('a' + i)), 4, QStringLiteral("栏%1").arg(i)};
        makeSheet(QStringLiteral("FixCheck"), 0, cols, 5);
    }
    // The parts 10, 20, 30 and 40 add up to the 100 in column 2, so the ninth column alone sets
    // the difference.
    void fillRow6(const QString &ninth)
    {
        setText(2, 6, QStringLiteral("100"));
        setText(4, 6, QStringLiteral("10"));
        setText(6, 6, QStringLiteral("20"));
        setText(8, 6, QStringLiteral("30"));
        setText(9, 6, ninth);
    }
};

TEST_F(FixedCheck, TheAttachmentOneRuleAllowsTheTolerance)
{
    // A difference of 0.001 passes and 0.002 fails. Both amounts show as 40.00 with two decimals,
    // so this rule works on the stored numbers and not on their text.
    fillRow6(QStringLiteral("40.001"));
    TSheetCheck pass(cell, s, unit, QStringLiteral("附件1 收支"));
    EXPECT_TRUE(pass.CheckFixedReport());
    EXPECT_FALSE(QFile::exists(checkPath(QStringLiteral("附件1 收支"))));

    fillRow6(QStringLiteral("40.002"));
    TSheetCheck fail(cell, s, unit, QStringLiteral("附件1 收支"));
    EXPECT_FALSE(fail.CheckFixedReport());
    EXPECT_EQ(readGbk(checkPath(QStringLiteral("附件1 收支"))),
              CheckHeading(2, false) + Crlf + QStringLiteral("第6行 不符合校验规则；详见表尾区注释！") + Crlf);
    EXPECT_EQ(cell.GetCurrentColumn(0), 12);
    EXPECT_EQ(cell.GetCurrentRow(0), 6);
    // Other tabs and final accounts know no such rule.
    TSheetCheck other(cell, s, unit, QStringLiteral("附件2"));
    // The row still holds the numbers that failed above; only the tab's name differs.
    EXPECT_TRUE(other.CheckFixedReport());
}

TEST_F(FixedCheck, EditableCellsFollowTheNumberRulesWithGridRows)
{
    // Only the two cells given a note here are expected in the report. 12.345 is written as text
    // to keep its third decimal, and "abc" becomes text in setText because it is not a number.
    cell.SetCellNote(3, 4, 0, QStringLiteral("1|False|0|0|||True|"));
    cell.SetCellString(3, 4, 0, QStringLiteral("12.345"));
    cell.SetCellNote(5, 4, 0, QStringLiteral("1|False|0|0|||True|"));
    setText(5, 4, QStringLiteral("abc"));
    TSheetCheck check(cell, s, unit, QStringLiteral("收支"));
    EXPECT_FALSE(check.CheckFixedReport());
    // Both lines give grid row 4, although it is the second data row, and name the column by its
    // caption.
    EXPECT_EQ(readGbk(checkPath(QStringLiteral("收支"))), CheckHeading(2, false) + Crlf
                                                              + QStringLiteral("第4行：[栏3]数据小数位不能超过2位！") + Crlf
                                                              + QStringLiteral("第4行：[栏5]数字非法！") + Crlf);
    EXPECT_EQ(cell.GetCurrentColumn(0), 3);
}

} // namespace
