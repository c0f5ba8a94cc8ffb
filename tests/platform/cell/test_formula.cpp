/*
 * Checks cell references and formulas of the sheet control, from the text of one reference to
 * recalculation across a sheet. Parsing and shifting go straight to CellFormula; the other cases
 * fill a small TCell5 and read results back. Columns come before rows, so (27, 2, 0) is AA2 on
 * sheet 0. In automatic mode a read after a write must already show the new result, while manual
 * mode needs RecalculateAll, a value stored by the caller, or the switch back.
 */
#include "platform/cell/CellFormula.h"
#include "platform/cell/TCell5.h"

#include "CellTestPrint.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

TEST(CellReference, TextAndParseAgreeAcrossColumnZ)
{
    struct Case { int col, row; const char *text; };
    // Column letters count in base 26 without a zero digit: 26 is Z, 27 is AA because 1 * 26 + 1 =
    // 27, and 702 = 26 * 26 + 26 is the last two-letter column. Row 0 is a real row, so C0 has to
    // pass in both directions.
    const Case cases[] = {{1, 1, "A1"}, {26, 7, "Z7"}, {27, 12, "AA12"}, {28, 3, "AB3"},
                          {52, 1, "AZ1"}, {53, 1, "BA1"}, {702, 9, "ZZ9"}, {703, 10, "AAA10"},
                          {3, 0, "C0"}};
    for (const Case &c : cases) {
        EXPECT_EQ(CellFormula::referenceText(c.col, c.row), QString::fromLatin1(c.text));
        int col = -1, row = -1;
        ASSERT_TRUE(CellFormula::parseReference(QString::fromLatin1(c.text), col, row)) << c.text;
        EXPECT_EQ(col, c.col);
        EXPECT_EQ(row, c.row);
        ASSERT_TRUE(CellFormula::parseReference(QString::fromLatin1(c.text).toLower(), col, row));
        EXPECT_EQ(col, c.col);
    }
    EXPECT_EQ(CellFormula::referenceText(0, 5), QString());
    // A reference must be the whole text: letters, then digits, nothing before or after. The last
    // entry starts with a letter outside A to Z, which is why these are read as UTF-8.
    for (const char *bad : {"", "A", "12", "A1B", "1A", "A-1", "sum(A1)", "A1:B2", "中1"}) {
        int col = 0, row = 0;
        EXPECT_FALSE(CellFormula::parseReference(QString::fromUtf8(bad), col, row)) << bad;
    }
}

class FormulaSheet : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cell.SetColumnCount(40, 0);
        cell.SetRowCount(30, 0);
    }
    TCell5 cell;
};

TEST_F(FormulaSheet, SumPlusMinusAndReferencesPastZ)
{
    cell.SetCellNumber(27, 2, 0, 10);  // AA2
    cell.SetCellNumber(27, 3, 0, 2.5); // AA3
    cell.SetCellNumber(28, 2, 0, 4);   // AB2
    cell.SetCellString(28, 3, 0, QStringLiteral("1.5"));  // a number written as text counts
    cell.SetCellString(29, 2, 0, QStringLiteral("abc"));  // a text counts as 0
    struct Case { const char *formula; double value; };
    // AA2-AB2-AA3 groups from the left: 10 - 4 - 2.5 = 3.5, where grouping from the right would
    // give 8.5. The sum over AA2:AB3 is 10 + 2.5 + 4 + 1.5 = 18 and stays 18 with the corners
    // swapped or the letters in lower case.
    const Case cases[] = {
        {"AA2+AB2", 14}, {"AA2-AB2-AA3", 3.5}, {"sum(AA2:AB3)", 18}, {"SUM(aa2:ab3)", 18},
        {"Sum(AB3:AA2)", 18}, {"sum(AA2:AA3)+AB2", 16.5}, {"-AA2+3", -7}, {"(AA2-AB2)-(1-2)", 7},
        {"AC2+AA2", 10}, {"AD9", 0}, {"=AA2", 10}, {" AA2 + 1 ", 11}, {"sum(AA2,AB2,1)", 15},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(cell.EvaluateFormula(QString::fromLatin1(c.formula), 0), c.value) << c.formula;
    // Errors read as 0; they never throw or hang.
    for (const char *bad : {"AA2+", "foo(A1)", "sum(A1:)", "(A1", "A1 A2", "AAA99999"})
        EXPECT_DOUBLE_EQ(cell.EvaluateFormula(QString::fromLatin1(bad), 0), 0) << bad;
}

TEST_F(FormulaSheet, AutomaticRecalculationFollowsDependencies)
{
    cell.SetCellNumber(3, 7, 0, 1);
    cell.SetCellNumber(3, 8, 0, 2);
    cell.SetCellNumber(3, 9, 0, 4);
    cell.SetCellFormula(4, 7, 0, QStringLiteral("C7+C8"));  // D7
    cell.SetCellFormula(5, 7, 0, QStringLiteral("D7-C9"));  // E7 reads D7
    cell.SetCellFormula(6, 7, 0, QStringLiteral("sum(C7:E7)"));  // F7 reads both
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(4, 7, 0), 3);
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(5, 7, 0), -1);
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(6, 7, 0), 3);
    // One edit has to run down the chain in order: D7 = 5 + 2 = 7, E7 = 7 - 4 = 3, F7 = 5 + 7 + 3
    // = 15. With a stale E7 of -1 the total would be 11.
    cell.SetCellNumber(3, 7, 0, 5);
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(4, 7, 0), 7);
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(5, 7, 0), 3);
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(6, 7, 0), 15);
    EXPECT_EQ(cell.GetCellString(4, 7, 0), QStringLiteral("7"));
}

TEST_F(FormulaSheet, CycleEndsInErrorValueNotAHang)
{
    cell.SetCellFormula(1, 1, 0, QStringLiteral("B1+1"));
    cell.SetCellFormula(2, 1, 0, QStringLiteral("C1+1"));
    cell.SetCellFormula(3, 1, 0, QStringLiteral("A1+1"));
    cell.SetCellFormula(4, 1, 0, QStringLiteral("A1+5"));    // reads the cycle
    cell.SetCellFormula(5, 1, 0, QStringLiteral("sum(E1:E1)+F2"));  // self through a range
    cell.SetCellNumber(6, 2, 0, 3);
    cell.SetCellFormula(7, 1, 0, QStringLiteral("F2+1"));    // outside every cycle
    for (int col : {1, 2, 3, 4, 5}) {
        EXPECT_DOUBLE_EQ(cell.GetCellNumber(col, 1, 0), 0) << col;
        EXPECT_EQ(cell.GetCellDisplayText(col, 1, 0), QStringLiteral("#ERROR")) << col;
    }
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(7, 1, 0), 4);
    cell.setHideFormulaErrorInfo(true);
    EXPECT_EQ(cell.GetCellDisplayText(1, 1, 0), QString());
    // Breaking the cycle heals every cell.
    cell.SetCellFormula(3, 1, 0, QStringLiteral("10"));
    // C1 is now 10, so B1 = 11, A1 = 12 and D1 = 12 + 5 = 17, although just C1 was rewritten.
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(1, 1, 0), 12);
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(4, 1, 0), 17);
}

TEST_F(FormulaSheet, LongChainIsCalculatedWithoutDeepRecursion)
{
    cell.SetRowCount(20001, 0);
    cell.SetCellNumber(1, 1, 0, 1);
    // Each formula adds 1 to the cell above it, so one nested call per reference would go about
    // 20000 levels deep.
    for (int r = 2; r <= 20000; ++r)
        cell.SetCellFormula(1, r, 0, QStringLiteral("A%1+1").arg(r - 1));
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(1, 20000, 0), 20000);
}

TEST_F(FormulaSheet, ManualCalculationChangesNothingUntilAsked)
{
    cell.setCalcManaually(true);
    cell.SetCellNumber(1, 1, 0, 2);
    cell.SetCellNumber(1, 2, 0, 3);
    cell.SetCellFormula(1, 3, 0, QStringLiteral("sum(A1:A2)"));
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(1, 3, 0), 0);
    // The program evaluates a formula and stores the result as the cell's number; the formula stays.
    cell.SetCellNumber(1, 3, 0, cell.EvaluateFormula(cell.GetCellFormula(1, 3, 0), 0));
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(1, 3, 0), 5);
    EXPECT_EQ(cell.GetCellFormula(1, 3, 0), QStringLiteral("sum(A1:A2)"));
    cell.SetCellNumber(1, 1, 0, 10);
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(1, 3, 0), 5);
    cell.RecalculateAll(0);
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(1, 3, 0), 13);
    cell.SetCellNumber(1, 2, 0, 0);
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(1, 3, 0), 13);
    // Switching manual calculation off brings every formula up to date.
    cell.setCalcManaually(false);
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(1, 3, 0), 10);
}

TEST_F(FormulaSheet, RowInsertAndDeleteMoveReferencesLikeTheTotalRowNeeds)
{
    // A total row E9 over E6:E8; rows inserted inside the range widen it, at its start move it.
    for (int r = 6; r <= 8; ++r)
        cell.SetCellNumber(5, r, 0, r);
    cell.SetCellFormula(5, 9, 0, QStringLiteral("sum(E6:E8)"));
    cell.InsertRows(7, 2, 0);
    EXPECT_EQ(cell.GetCellFormula(5, 11, 0), QStringLiteral("sum(E6:E10)"));
    cell.InsertRows(6, 1, 0);
    EXPECT_EQ(cell.GetCellFormula(5, 12, 0), QStringLiteral("sum(E7:E11)"));
    // Row 7 holds the 6 and row 8 is a blank inserted row, so both go. The range shrinks to E7:E9,
    // the total moves from row 12 to 10, and 7 + 8 = 15 is left.
    cell.DeleteRows(7, 2, 0);
    EXPECT_EQ(cell.GetCellFormula(5, 10, 0), QStringLiteral("sum(E7:E9)"));
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(5, 10, 0), 6 + 7 + 8 - 6);  // row with 6 went away

    // The arguments after the text pick rows (true) or columns (false), the first line touched,
    // and how many lines are added or, when negative, removed. A reference into a removed line
    // becomes #REF.
    EXPECT_EQ(CellFormula::shiftReferences(QStringLiteral("B12+C12-D12"), true, 12, -1),
              QStringLiteral("#REF+#REF-#REF"));
    EXPECT_EQ(CellFormula::shiftReferences(QStringLiteral("sum(Z3:AB3)+A1"), false, 2, 1),
              QStringLiteral("sum(AA3:AC3)+A1"));
    // A range that loses its last line turns into one #REF, not #REF:#REF.
    EXPECT_EQ(CellFormula::shiftReferences(QStringLiteral("sum(C5:C5)"), true, 5, -1),
              QStringLiteral("sum(#REF)"));
}

} // namespace

namespace {

TEST(FormulaIncremental, EditsAfterACalculationReachOnlyWhatDependsOnThem)
{
    TCell5 cell;
    cell.SetColumnCount(5, 0);
    cell.SetRowCount(50, 0);
    for (int r = 1; r < 50; ++r) {
        cell.SetCellNumber(1, r, 0, r);
        cell.SetCellFormula(2, r, 0, QStringLiteral("A%1+1").arg(r));
    }
    // Sums 1 to 49 plus one for each of the 49 rows: 1225 + 49 = 1274.
    cell.SetCellFormula(3, 1, 0, QStringLiteral("sum(B1:B49)"));
    cell.SetCellFormula(4, 1, 0, QStringLiteral("C1-B49"));
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(3, 1, 0), 49 * 50 / 2 + 49);
    cell.SetCellNumber(1, 49, 0, 100);            // reaches B49, C1 through its range, D1 twice
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(2, 49, 0), 101);
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(3, 1, 0), 49 * 50 / 2 + 49 + 51);
    // D1 depends on B49 directly and through C1, so it must wait for both: 1325 - 101 = 1224.
    // Taken before C1 was renewed it would be 1274 - 101 = 1173.
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(4, 1, 0), 49 * 50 / 2 + 49 + 51 - 101);
    cell.ClearRange(1, 1, 1, 10, 0, CellCode::ClearValues);
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(2, 5, 0), 1);
    // A cell written by the program into a formula cell is calculated again in automatic mode.
    cell.SetCellNumber(2, 20, 0, 999);
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(2, 20, 0), 21);
}

} // namespace
