// In-sheet formulas: cell states of a fixed report, cell formulas, dependent cells, the total row.
#include "EntryFixture.h"

#include "entry/UntSheetFormulas.h"
#include "platform/cell/TCell5.h"

#include <QVariant>

namespace {

// A bare 12 x 80 sheet: data rows 5..75, fixed column 1.
class SheetFormulas : public ::testing::Test
{
protected:
    // s.Columns counts from 0 and the sheet from 1: Columns[0] is the fixed column 1 and
    // Columns[4] is column E. The loop appends the entries for columns 2 to 11, and TailRow
    // follows directly on the last data row.
    void SetUp() override
    {
        cell.setCalcManaually(true);  // fixed reports are shown with manual calculation
        cell.SetColumnCount(12, 0);
        cell.SetRowCount(80, 0);
        s.Sheet = 0;
        s.RepType = 0;
        s.StartRow = s.FirstDataRow = 5;
        s.LastDataRow = 75;
        s.TailRow = 76;
        TColData fixed;
        fixed.IsFiexedCol = true;
        fixed.FieldType = 2;
        s.Columns.append(fixed);
        for (int i = 2; i < 12; ++i) {
            TColData c;
            c.FieldType = 4;
            s.Columns.append(c);
        }
    }
    // The formula is stored twice, as item 8 of the note and as the cell's own formula. Tests of
    // dependent cells need both in step, so set computed cells through this helper.
    void computed(const QString &ref, const QString &formula)
    {
        int col = 0, row = 0;
        ASSERT_TRUE(cell.ParseCellReference(ref, col, row));
        cell.SetCellNote(col, row, 0, QStringLiteral("4|True|1|9|合计||False|") + formula);
        cell.SetCellFormula(col, row, 0, formula);
    }
    // Uses EXPECT because ASSERT needs a void function. On a bad reference the test is marked as
    // failed and cell 0, 0 is read.
    double number(const QString &ref)
    {
        int col = 0, row = 0;
        EXPECT_TRUE(cell.ParseCellReference(ref, col, row));
        return cell.GetCellNumber(col, row, 0);
    }
    // Stands for a typed value. It does not ask for a recalculation; the test does that with
    // RecalcDependentCells.
    void setNumber(const QString &ref, double v)
    {
        int col = 0, row = 0;
        ASSERT_TRUE(cell.ParseCellReference(ref, col, row));
        cell.SetCellNumber(col, row, 0, v);
    }

    TCell5 cell;
    TEntrySheet s;
};

// One case of the table. The fields up to conditionHolds are the input; the rest is the state
// expected after UpdateCellEditState. Items of the note are counted from 1 and separated by bars.
struct EditStateCase {
    const char *name;
    int editType;
    // Goes into the note as item 2 and is compared again through the field item2, because one case
    // changes it.
    const char *isCanculate;
    bool conditionHolds;
    const char *item7;       // expected item 7
    bool showsFixedText;
    bool centred;
    bool readOnly;
    bool formulaKept;
    const char *item2;       // expected item 2
};

// GoogleTest prints a parameter with this operator. Without it a failure would show the bytes of
// the struct instead of the case's name.
std::ostream &operator<<(std::ostream &os, const EditStateCase &c) { return os << c.name; }

class EditState : public SheetFormulas, public testing::WithParamInterface<EditStateCase> {};

// Sets up one cell that has a value, a formula and an alignment, runs UpdateCellEditState once and
// reads the result from the note and from the cell. Both have to tell the same story, as the
// formula is held in both.
TEST_P(EditState, FollowsTheEditTypeAndTheUnitsCondition)
{
    const EditStateCase &c = GetParam();
    // The unit lies outside Beijing: "(IsAtBJ=False)" holds, "(IsAtBJ=True)" fails.
    const QString condition = c.conditionHolds ? QStringLiteral("(IsAtBJ=False)") : QStringLiteral("(IsAtBJ=True)");
    // The case conditionalFails, for example, gives "2|False|1|9|不适用|(IsAtBJ=True)||B5+B6": the
    // edit type first, the text for cells that do not apply as item 5, the condition as item 6, an
    // empty item 7 and the formula as item 8.
    const QString note = QStringLiteral("%1|%2|1|9|不适用|%3||B5+B6").arg(c.editType).arg(QLatin1String(c.isCanculate), condition);
    cell.SetCellNote(3, 7, 0, note);
    cell.SetCellNumber(3, 7, 0, 12.5);
    cell.SetCellFormula(3, 7, 0, QStringLiteral("B5+B6"));
    // Starts at 34 so that a 36 found afterwards must come from the call.
    cell.SetCellAlign(3, 7, 0, 34);
    // Answers as a unit record would, with the text "False" and not a bool, since the condition
    // compares text. Other fields give an invalid QVariant.
    const TUnitFields unit = [](const QString &f) {
        return f == QLatin1String("IsAtBJ") ? QVariant(QStringLiteral("False")) : QVariant();
    };

    UpdateCellEditState(cell, s, 3, 7, unit);

    const QString after = cell.GetCellNote(3, 7, 0);
    // Item 7 was empty before the call, so an expected "" means that the call left it alone, as
    // for an unknown edit type.
    EXPECT_EQ(GetStrItem(after, QStringLiteral("|"), 7), QLatin1String(c.item7)) << after.toStdString();
    EXPECT_EQ(GetStrItem(after, QStringLiteral("|"), 2), QLatin1String(c.item2));
    EXPECT_EQ(cell.GetCellString(3, 7, 0) == QStringLiteral("不适用"), c.showsFixedText);
    EXPECT_EQ(cell.GetCellAlign(3, 7, 0) == 36, c.centred);
    EXPECT_EQ(cell.GetCellInputType(3, 7, 0) == 5, c.readOnly);
    EXPECT_EQ(!cell.GetCellFormula(3, 7, 0).isEmpty(), c.formulaKept);
    EXPECT_EQ(GetStrItem(after, QStringLiteral("|"), 8).isEmpty(), !c.formulaKept);
}

// Read the cases in pairs. A failing condition shows the fixed text for types 2, 3 and 5, but
// centres it only for type 2. Type 4 ignores the condition. Type 5 is the one that loses its
// formula when the condition fails, and its item 2 turns from True to False.
INSTANTIATE_TEST_SUITE_P(Table, EditState, testing::Values(
    EditStateCase{"fixedTextCell", 0, "False", true, "False", true, true, true, true, "False"},
    EditStateCase{"notEditableButComputed", 0, "True", true, "", false, false, false, true, "True"},
    EditStateCase{"editable", 1, "False", true, "True", false, false, false, true, "False"},
    EditStateCase{"conditionalHolds", 2, "False", true, "True", false, false, false, true, "False"},
    EditStateCase{"conditionalFails", 2, "False", false, "False", true, true, false, true, "False"},
    EditStateCase{"checkFormulaHolds", 3, "True", true, "True", false, false, false, true, "True"},
    EditStateCase{"checkFormulaFails", 3, "True", false, "False", true, false, false, true, "True"},
    EditStateCase{"computed", 4, "True", false, "False", false, false, false, true, "True"},
    EditStateCase{"conditionalComputedHolds", 5, "True", true, "False", false, false, false, true, "True"},
    EditStateCase{"conditionalComputedFails", 5, "True", false, "False", true, false, false, false, "False"},
    EditStateCase{"unknownType", 7, "True", false, "", false, false, false, true, "True"}),
    [](const testing::TestParamInfo<EditStateCase> &i) { return std::string(i.param.name); });

// The note ends after an empty sixth item, so there is no seventh to replace. The call must add a
// bar and then the value; writing over the last item would lose the empty condition.
TEST_F(SheetFormulas, AShortNoteGetsItsSeventhItem)
{
    cell.SetCellNote(2, 5, 0, QStringLiteral("1|False|0|3|x|"));
    UpdateCellEditState(cell, s, 2, 5, [](const QString &) { return QVariant(); });
    EXPECT_EQ(cell.GetCellNote(2, 5, 0), QStringLiteral("1|False|0|3|x||True"));
}

// Replacing the text "C7" wherever it occurs would turn C70 into 00 and AC7 into A0. The expected
// formula changes the two true references and leaves those two, and note and cell must receive the
// same text.
TEST_F(SheetFormulas, CellsThatDoNotApplyCountAsZeroByReferenceNotByText)
{
    // C7 does not apply to the unit; C70 and AC7 are other cells.
    cell.SetCellNote(3, 7, 0, QStringLiteral("2|False|0|1|不适用||False"));
    cell.SetCellNote(4, 7, 0, QStringLiteral("4|True|1|2|||False|C7+C70-AC7+C7"));
    LoadCellFormulas(cell, s);
    EXPECT_EQ(GetStrItem(cell.GetCellNote(4, 7, 0), QStringLiteral("|"), 8), QStringLiteral("0+C70-AC7+0"));
    EXPECT_EQ(cell.GetCellFormula(4, 7, 0), QStringLiteral("0+C70-AC7+0"));
}

// C7 = 5 gives D7 = 5 + 2 = 7, and only then can E7 become 7 - 1.005. F7 reads 10 + 5 = 15. The
// order matters: E7 taken before D7 would use the old value.
TEST_F(SheetFormulas, ATypedValueUpdatesItsDependentsInTurn)
{
    setNumber(QStringLiteral("C8"), 2);
    setNumber(QStringLiteral("C9"), 1.005);
    computed(QStringLiteral("D7"), QStringLiteral("C7+C8"));
    computed(QStringLiteral("E7"), QStringLiteral("D7-C9"));
    computed(QStringLiteral("F7"), QStringLiteral("C70+C7"));   // reads C7, whatever the text before it
    computed(QStringLiteral("G7"), QStringLiteral("AC7+C8"));   // AC7 is another cell
    // A marker. If G7 were wrongly taken as a dependent of C7, it would be recalculated from an
    // empty AC7 and C8 and show 2 instead of 99.
    setNumber(QStringLiteral("G7"), 99);
    setNumber(QStringLiteral("C70"), 10);
    setNumber(QStringLiteral("C7"), 5);

    ASSERT_TRUE(RecalcDependentCells(cell, s, QStringLiteral("C7")));
    EXPECT_DOUBLE_EQ(number(QStringLiteral("D7")), 7);
    EXPECT_DOUBLE_EQ(number(QStringLiteral("E7")), 6);   // 5.995 half up
    EXPECT_DOUBLE_EQ(number(QStringLiteral("F7")), 15);
    EXPECT_DOUBLE_EQ(number(QStringLiteral("G7")), 99);
}

// D7 and E7 read each other, so following dependents from C7 never comes to an end by itself. The
// call has to stop and report it; the values left in the cells are not part of the expectation.
TEST_F(SheetFormulas, ACycleEndsWithFalse)
{
    computed(QStringLiteral("D7"), QStringLiteral("C7+E7"));
    computed(QStringLiteral("E7"), QStringLiteral("D7"));
    setNumber(QStringLiteral("C7"), 1);
    EXPECT_FALSE(RecalcDependentCells(cell, s, QStringLiteral("C7")));
}

// Column E holds 9, 10.5 and 12 in rows 6 to 8, so its total is 31.5. The total row goes into row
// 9, directly below the data, with its label in the column given by TotalShowCol.
TEST_F(SheetFormulas, TheTotalRowSumsTheDataRows)
{
    s.RepType = 1;
    s.TotalType = 1;
    s.TotalShowCol = 1;
    s.StartRow = s.FirstDataRow = 6;
    s.LastDataRow = 8;
    s.Columns[4].IsTotal = true;   // column E
    for (int r = 6; r <= 8; ++r)
        cell.SetCellNumber(5, r, 0, r * 1.5);
    AddTotalRow(cell, s, 3);
    // Row 9 now holds the totals, so the tail begins one row lower. The test sets this itself
    // before recalculating.
    s.TailRow = 10;
    EXPECT_EQ(cell.GetCellString(1, 9, 0), QStringLiteral("合计"));
    EXPECT_EQ(cell.GetCellFormula(5, 9, 0).toLower(), QStringLiteral("sum(e6:e8)"));
    // Column D is not marked IsTotal: it gets no formula, but its cell in the total row is
    // read-only all the same.
    EXPECT_EQ(cell.GetCellFormula(4, 9, 0), QString());
    EXPECT_EQ(cell.GetCellInputType(4, 9, 0), 5);
    EXPECT_EQ(cell.GetCellBorder(2, 9, 0, 3), 2);
    // The sheet calculates manually, so the formula set by AddTotalRow is followed by an explicit
    // recalculation before the number is read.
    RecalcTotalRow(cell, s);
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(5, 9, 0), 31.5);
}

// With RowCount 0 there is nothing to sum, yet E5 still shows an old 8. The call must overwrite it
// with 0 in the column marked IsTotal.
TEST_F(SheetFormulas, AnEmptySummingListShowsZeroTotals)
{
    s.RepType = 1;
    s.TotalType = 1;
    s.RowCount = 0;
    s.Columns[4].IsTotal = true;
    cell.SetCellNumber(5, 5, 0, 8);
    ZeroEmptyTotals(cell, s);
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(5, 5, 0), 0);
}

// Needs the database fixture rather than the bare sheet, because the terms of a column formula are
// rows of ColCanculate.
class ColumnFormula : public varnolt::test::EntryFixture {};

// A term's method stands after its reference and joins it to the next one: B with "+", C with "-"
// and D with nothing give B12+C12-D12. Putting the sign before its own term would give another
// formula.
TEST_F(ColumnFormula, TermsBecomeReferencesOfTheRow)
{
    const int r = addReport(QStringLiteral("ListF"), 1, 0, 5, 6, 8, 6);
    const int b = addCol(r, {QStringLiteral("Bb"), 4, 2});
    const int c = addCol(r, {QStringLiteral("Cc"), 4, 3});
    const int d = addCol(r, {QStringLiteral("Dd"), 4, 4});
    const int e = addCol(r, {QStringLiteral("Ee"), 4, 5});
    int seq = 0;
    for (auto [col, method] : {std::pair{b, "+"}, std::pair{c, "-"}, std::pair{d, ""}})
        exec(1, QStringLiteral("INSERT INTO ColCanculate (ColId, ReportId, SeqNum, ChoiceCol, Method) VALUES (?, ?, ?, ?, ?)"),
             {e, r, ++seq, col, QLatin1String(method)});
    TCell5 cell;
    QString text;
    ASSERT_TRUE(ColumnFormulaText(e, 12, 1, cell, text));
    EXPECT_EQ(text, QStringLiteral("B12+C12-D12"));
    // A column without terms is no failure: the call returns true and empties text, which still
    // held the formula of the previous call.
    ASSERT_TRUE(ColumnFormulaText(b, 12, 1, cell, text));
    EXPECT_EQ(text, QString());
}

} // namespace
