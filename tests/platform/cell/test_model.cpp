/*
 * Checks the cell model behind TCell5 through the control's own calls: sizes and bounds, merges,
 * formats, typed edits, the modified flag, undo, clipboard, selection, search and number display.
 * Cells are addressed by column, row and sheet, and row 0 and column 0 are real lines, so a count
 * of 5 gives rows 0 to 4. The fixture hands each test a fresh sheet of 6 columns by 5 rows. That
 * sizing is itself a change, so tests about the modified flag or undo first clear its traces. Some
 * cases also reach through model() to the CellWorkbook below.
 */
#include "platform/cell/CellClipboard.h"
#include "platform/cell/TCell5.h"

#include "CellTestPrint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QUndoStack>
#include <QFile>

namespace {

class Sheet : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cell.SetColumnCount(6, 0);
        cell.SetRowCount(5, 0);
    }
    TCell5 cell;
};

TEST_F(Sheet, CountsIncludeRowZeroAndColumnZero)
{
    TCell5 fresh;
    EXPECT_EQ(fresh.GetSheetCount(), 1);
    EXPECT_EQ(fresh.GetRowCount(0), 1);
    EXPECT_EQ(fresh.GetColumnCount(0), 1);
    fresh.SetCellNote(0, 0, 0, QStringLiteral("corner"));
    EXPECT_EQ(fresh.GetCellNote(0, 0, 0), QStringLiteral("corner"));
    fresh.SetRowCount(0, 0);  // row 0 always stays
    EXPECT_EQ(fresh.GetRowCount(0), 1);

    cell.SetCellNote(3, 0, 0, QStringLiteral("col|note|"));
    cell.SetCellNote(0, 4, 0, QStringLiteral("42"));
    EXPECT_EQ(cell.GetCellNote(3, 0, 0), QStringLiteral("col|note|"));
    EXPECT_EQ(cell.GetCellNote(0, 4, 0), QStringLiteral("42"));
}

TEST_F(Sheet, CallsAtCountAndBeyondAreHarmless)
{
    const int rows = cell.GetRowCount(0), cols = cell.GetColumnCount(0);
    // Cleared so that the check after the loop proves that calls outside the sheet mark no change.
    cell.SetModified(0);
    struct At { int col, row, sheet; };
    // The first index past the end equals the count, so {cols, 1} is column 6 of a sheet with
    // columns 0 to 5. Negative indices, missing sheets and indices far beyond follow.
    const At outside[] = {{cols, 1, 0}, {1, rows, 0}, {cols, rows, 0}, {-1, 1, 0}, {1, -1, 0},
                          {1, 1, 1}, {1, 1, -1}, {100000, 100000, 0}};
    for (const At &a : outside) {
        cell.SetCellString(a.col, a.row, a.sheet, QStringLiteral("x"));
        cell.SetCellNumber(a.col, a.row, a.sheet, 5);
        cell.SetCellNote(a.col, a.row, a.sheet, QStringLiteral("n"));
        cell.SetCellFormula(a.col, a.row, a.sheet, QStringLiteral("A1"));
        cell.SetCellInputType(a.col, a.row, a.sheet, 5);
        cell.SetCellBorder(a.col, a.row, a.sheet, 0, 2);
        cell.SetCellFont(a.col, a.row, a.sheet, 1);
        cell.MergeRange(a.col, a.row, a.col + 1, a.row + 1, a.sheet);
        EXPECT_EQ(cell.GetCellString(a.col, a.row, a.sheet), QString());
        EXPECT_EQ(cell.GetCellNumber(a.col, a.row, a.sheet), 0);
        EXPECT_EQ(cell.GetCellNote(a.col, a.row, a.sheet), QString());
        EXPECT_EQ(cell.GetCellFormula(a.col, a.row, a.sheet), QString());
        EXPECT_EQ(cell.GetCellInputType(a.col, a.row, a.sheet), 0);
        EXPECT_EQ(cell.GetCellBorder(a.col, a.row, a.sheet, 0), 0);
        // The answer is -1 and not 0, because 0 is a real font index.
        EXPECT_EQ(cell.GetCellFontIndex(a.col, a.row, a.sheet), -1);
        int c1, r1, c2, r2;
        EXPECT_FALSE(cell.GetMergedRange(a.col, a.row, a.sheet, c1, r1, c2, r2));
    }
    EXPECT_EQ(cell.GetRowHeight(rows, 0), 0);
    EXPECT_EQ(cell.GetColumnWidth(cols, 0), 0);
    cell.SetRowHeight(1, rows, 40, 0);
    cell.SetColumnWidth(1, cols, 40, 0);
    cell.DeleteRows(rows, 3, 0);
    cell.DeleteColumns(cols, 3, 0);
    // An insert may start at the count at most; one line further would leave a gap, so nothing
    // happens.
    cell.InsertRows(rows + 1, 1, 0);
    EXPECT_EQ(cell.GetRowCount(0), rows);
    EXPECT_EQ(cell.GetColumnCount(0), cols);
    EXPECT_EQ(cell.GetRowCount(3), 0);
    EXPECT_EQ(cell.GetModified(), 0);
    // Inserting at the count appends.
    cell.InsertRows(rows, 2, 0);
    EXPECT_EQ(cell.GetRowCount(0), rows + 2);
}

TEST_F(Sheet, MergedRangeAnswersForEveryCellOfTheRange)
{
    cell.MergeRange(2, 1, 4, 2, 0);
    for (int row = 1; row <= 2; ++row)
        for (int col = 2; col <= 4; ++col) {
            int c1, r1, c2, r2;
            ASSERT_TRUE(cell.GetMergedRange(col, row, 0, c1, r1, c2, r2));
            // The extra parentheses keep the commas inside the braces from splitting the macro's
            // arguments. Both corners are inclusive, so each of the six cells reports 2,1 to 4,2.
            EXPECT_EQ((std::array{c1, r1, c2, r2}), (std::array{2, 1, 4, 2})) << col << "," << row;
        }
    int c1, r1, c2, r2;
    ASSERT_TRUE(cell.GetMergedRange(5, 1, 0, c1, r1, c2, r2));
    EXPECT_EQ((std::array{c1, r1, c2, r2}), (std::array{5, 1, 5, 1}));
    // A covered cell takes no typing; unmerging through any cell of the range frees it.
    EXPECT_NE(cell.CommitUserEdit(3, 2, 0, QStringLiteral("x")), CellWorkbook::EditResult::Taken);
    cell.UnmergeRange(4, 2, 4, 2, 0);
    ASSERT_TRUE(cell.GetMergedRange(3, 2, 0, c1, r1, c2, r2));
    EXPECT_EQ((std::array{c1, r1, c2, r2}), (std::array{3, 2, 3, 2}));
    // Rows inserted inside a merge widen it; rows inserted above move it.
    cell.MergeRange(1, 2, 2, 3, 0);
    cell.InsertRows(3, 1, 0);
    ASSERT_TRUE(cell.GetMergedRange(2, 4, 0, c1, r1, c2, r2));
    EXPECT_EQ((std::array{c1, r1, c2, r2}), (std::array{1, 2, 2, 4}));
    // Takes rows 2 and 3 of the three merged ones; what was row 4 moves up to 2 and still spans
    // columns 1 to 2.
    cell.DeleteRows(2, 2, 0);
    ASSERT_TRUE(cell.GetMergedRange(1, 2, 0, c1, r1, c2, r2));
    EXPECT_EQ((std::array{c1, r1, c2, r2}), (std::array{1, 2, 2, 2}));  // one row of it is left
    cell.DeleteColumns(2, 1, 0);
    ASSERT_TRUE(cell.GetMergedRange(1, 2, 0, c1, r1, c2, r2));
    EXPECT_EQ((std::array{c1, r1, c2, r2}), (std::array{1, 2, 1, 2}));  // one cell: no merge
}

// Rows and columns move the same way: sizes, hidden flags and merges follow the inserted and
// deleted lines on either axis.
TEST_F(Sheet, InsertAndDeleteMoveSizesHiddenFlagsAndMergesOnBothAxes)
{
    for (const bool rows : {true, false}) {
        SCOPED_TRACE(rows ? "rows" : "columns");
        TCell5 c;
        c.SetColumnCount(8, 0);
        c.SetRowCount(8, 0);
        CellWorkbook &book = *c.model();
        // These wrappers pick the row or column call by the axis, so the steps below are written
        // once for both.
        auto setSize = [&](int at, int v) { rows ? c.SetRowHeight(1, at, v, 0) : c.SetColumnWidth(1, at, v, 0); };
        auto size = [&](int at) { return rows ? c.GetRowHeight(at, 0) : c.GetColumnWidth(at, 0); };
        auto hide = [&](int at) { rows ? c.SetRowHidden(at, true, 0) : c.SetColumnHidden(at, true, 0); };
        auto hidden = [&](int at) { return rows ? book.rowHidden(0, at) : book.colHidden(0, at); };
        auto insert = [&](int at, int n) { rows ? c.InsertRows(at, n, 0) : c.InsertColumns(at, n, 0); };
        auto remove = [&](int at, int n) { rows ? c.DeleteRows(at, n, 0) : c.DeleteColumns(at, n, 0); };
        // A merge over lines 2..3 of the axis, one line wide across the other.
        auto merge = [&](int a, int b) { rows ? c.MergeRange(1, a, 2, b, 0) : c.MergeRange(a, 1, b, 2, 0); };
        auto merged = [&]() {
            int c1, r1, c2, r2;
            const bool at = rows ? c.GetMergedRange(1, 2, 0, c1, r1, c2, r2) : c.GetMergedRange(2, 1, 0, c1, r1, c2, r2);
            if (!at)
                return std::array{-1, -1};
            return rows ? std::array{r1, r2} : std::array{c1, c2};
        };
        setSize(4, 55);
        hide(5);
        merge(2, 3);
        insert(3, 2);  // inside the merge: it grows; the lines below move down
        EXPECT_EQ(size(6), 55);
        EXPECT_TRUE(hidden(7));
        EXPECT_FALSE(hidden(5));
        EXPECT_EQ(merged(), (std::array{2, 5}));
        insert(1, 1);  // above everything: all of it moves
        EXPECT_EQ(size(7), 55);
        EXPECT_TRUE(hidden(8));
        remove(1, 1);
        // Removes the two lines inserted at 3, so the size returns to 4, the hidden flag to 5 and
        // the merge to 2..3.
        remove(3, 2);  // back to where it was
        EXPECT_EQ(size(4), 55);
        EXPECT_TRUE(hidden(5));
        EXPECT_FALSE(hidden(4));
        EXPECT_EQ(merged(), (std::array{2, 3}));
        remove(3, 1);  // the merge keeps one line: on this axis it is gone only with the other
        EXPECT_EQ(merged(), (std::array{2, 2}));
    }
}

TEST_F(Sheet, FormatCodesAsTheProgramPassesThem)
{
    cell.SetCellFontStyle(1, 1, 0, 2 + 8);
    cell.SetCellAlign(1, 1, 0, 4 + 32);
    const int align = cell.GetCellAlign(1, 1, 0);
    // Clears the vertical bits before setting the new one; adding it alone would leave the 32 in
    // place. 36 becomes 12, and the 4 survives.
    cell.SetCellAlign(1, 1, 0, (align & ~CellCode::VMask) | CellCode::VTop);  // "居上"
    EXPECT_EQ(cell.GetCellFontStyle(1, 1, 0), 10);
    EXPECT_EQ(cell.GetCellAlign(1, 1, 0), 12);
    // Font indices: the built-in list is the same everywhere; a new face is appended and kept.
    EXPECT_EQ(cell.FontNameToIndex(QStringLiteral("宋体")), 0);
    EXPECT_EQ(cell.FontNameToIndex(QStringLiteral("黑体")), 1);
    const int added = cell.FontNameToIndex(QStringLiteral("Some Face"));
    EXPECT_EQ(added, cell.GetFontCount() - 1);
    // Face names match without regard to case, so no second entry is made.
    EXPECT_EQ(cell.FontNameToIndex(QStringLiteral("some face")), added);
    EXPECT_EQ(cell.FontIndexToName(added), QStringLiteral("Some Face"));
    EXPECT_EQ(cell.FontIndexToName(999), QString());
    cell.SetCellFont(2, 1, 0, added);
    EXPECT_EQ(cell.GetCellFontIndex(2, 1, 0), added);
    // Colours through the palette.
    const int green = cell.ColorToIndex(QColor(64, 255, 159));
    EXPECT_EQ(cell.ColorToIndex(QColor(64, 255, 159)), green);
    cell.SetCellBackColor(1, 1, 0, green);
    EXPECT_EQ(cell.IndexToColor(cell.GetCellBackColor(1, 1, 0)), QColor(64, 255, 159));
    // Borders per side and range kinds.
    cell.DrawRangeBorder(1, 1, 3, 3, 0, CellCode::KindOutline, 4);
    EXPECT_EQ(cell.GetCellBorder(1, 1, 0, CellCode::Top), 4);
    EXPECT_EQ(cell.GetCellBorder(1, 1, 0, CellCode::Left), 4);
    // An outline touches just the outer edges: cell (2, 2) in the middle gets no border, and a
    // corner cell gets the sides that lie on the edge.
    EXPECT_EQ(cell.GetCellBorder(2, 2, 0, CellCode::Top), 0);
    EXPECT_EQ(cell.GetCellBorder(3, 3, 0, CellCode::Right), 4);
    cell.ClearRangeBorders(1, 1, 3, 3, 0, CellCode::KindTop);
    EXPECT_EQ(cell.GetCellBorder(1, 1, 0, CellCode::Top), 0);
    EXPECT_EQ(cell.GetCellBorder(1, 1, 0, CellCode::Left), 4);
}

TEST_F(Sheet, EditFinishMayChangeOrVetoAnEntry)
{
    // The handler gets text and approve by reference, and the commit acts on what it leaves there:
    // it refuses "bad" in any column and trims other text in column 2. A veto leaves the cell as
    // it was.
    QObject::connect(&cell, &TCell5::EditFinish, [](int col, int, QString &text, bool &approve) {
        if (text == QLatin1String("bad"))
            approve = false;
        else if (col == 2)
            text = text.trimmed();
    });
    using R = CellWorkbook::EditResult;
    EXPECT_EQ(cell.CommitUserEdit(1, 1, 0, QStringLiteral("bad")), R::Vetoed);
    EXPECT_EQ(cell.GetCellString(1, 1, 0), QString());
    EXPECT_EQ(cell.CommitUserEdit(2, 1, 0, QStringLiteral("  x  ")), R::Taken);
    EXPECT_EQ(cell.GetCellString(2, 1, 0), QStringLiteral("x"));
    // Input types: numbers into number cells, nothing into read-only cells or a read-only book.
    cell.SetCellInputType(3, 1, 0, 2);
    EXPECT_EQ(cell.CommitUserEdit(3, 1, 0, QStringLiteral("12.50")), R::Taken);
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(3, 1, 0), 12.5);
    cell.SetCellInputType(4, 1, 0, 5);
    EXPECT_EQ(cell.CommitUserEdit(4, 1, 0, QStringLiteral("1")), R::ReadOnlyCell);
    cell.setWorkbookReadonly(true);
    EXPECT_EQ(cell.CommitUserEdit(1, 2, 0, QStringLiteral("1")), R::ReadOnlyWorkbook);
    // Must be switched back here, or the later commits would report ReadOnlyWorkbook instead of
    // the result under test.
    cell.setWorkbookReadonly(false);
    // A typed formula can be refused; a protected formula cell takes no typing.
    bool allowFormula = false;
    QObject::connect(&cell, &TCell5::AllowInputFormula,
                     [&](int, int, bool &allow) { allow = allowFormula; });
    // The handler answers false, so the typed formula is vetoed and leaves no trace; the program's
    // own SetCellFormula below still works.
    EXPECT_EQ(cell.CommitUserEdit(1, 3, 0, QStringLiteral("=A1")), R::Vetoed);
    EXPECT_EQ(cell.GetCellFormula(1, 3, 0), QString());
    cell.SetCellFormula(5, 1, 0, QStringLiteral("C1+1"));
    cell.setProtectFormula(true);
    EXPECT_EQ(cell.CommitUserEdit(5, 1, 0, QStringLiteral("3")), R::ProtectedFormula);
    EXPECT_EQ(cell.GetCellFormula(5, 1, 0), QStringLiteral("C1+1"));
}

TEST_F(Sheet, ModifiedFlagLife)
{
    EXPECT_EQ(TCell5().GetModified(), 0);
    cell.SetModified(0);
    cell.SetCellString(1, 1, 0, QStringLiteral("a"));  // a writable book records changes
    EXPECT_EQ(cell.GetModified(), 1);
    cell.ResetContent();
    EXPECT_EQ(cell.GetModified(), 0);
    // Drawing while read-only is no change; becoming writable starts clean; an edit marks it.
    cell.setWorkbookReadonly(true);
    cell.SetRowCount(5, 0);
    cell.SetColumnCount(5, 0);
    cell.SetCellString(1, 1, 0, QStringLiteral("drawn"));
    EXPECT_EQ(cell.GetModified(), 0);
    cell.setWorkbookReadonly(false);
    EXPECT_EQ(cell.GetModified(), 0);
    cell.SetCellFontStyle(1, 1, 0, 2);
    EXPECT_EQ(cell.GetModified(), 1);
    cell.setWorkbookReadonly(false);  // the same state again: the changes are still unsaved
    EXPECT_EQ(cell.GetModified(), 1);
    const QString path = QDir::temp().filePath(QStringLiteral("varnolt_modified_test.rep"));
    // A successful save clears the flag, and so does the load below, which also drops the unsaved
    // "b".
    ASSERT_EQ(cell.SaveSheetFile(path, 0), 1);
    EXPECT_EQ(cell.GetModified(), 0);
    cell.SetCellString(2, 2, 0, QStringLiteral("b"));
    EXPECT_EQ(cell.GetModified(), 1);
    ASSERT_EQ(cell.LoadSheetFile(path, 0), 1);
    EXPECT_EQ(cell.GetModified(), 0);
    EXPECT_EQ(cell.GetCellString(2, 2, 0), QString());
    QFile::remove(path);
}

TEST_F(Sheet, UndoAndRedoByStep)
{
    // Closes the step that holds the fixture's sizing, so that clear() can drop it; left open, it
    // would mix with the first edits below.
    cell.MarkUndoStep();
    cell.model()->undoStack()->clear();  // the fixture's sizing is no step of this test
    cell.SetCellString(1, 1, 0, QStringLiteral("one"));
    cell.SetCellNumber(2, 1, 0, 7);
    cell.MarkUndoStep();
    cell.SetCellString(1, 1, 0, QStringLiteral("two"));
    cell.SetCellFontStyle(1, 1, 0, 2);
    // Pushes "two" and its style from row 1 to row 3, where the next line overwrites the text but
    // not the style.
    cell.InsertRows(1, 2, 0);  // a structural change inside the same step
    cell.SetCellString(1, 3, 0, QStringLiteral("three"));
    QCoreApplication::processEvents();  // the event loop closes the step
    ASSERT_TRUE(cell.CanUndo());
    EXPECT_EQ(cell.GetCellString(1, 3, 0), QStringLiteral("three"));
    // Takes back the whole second step at once: both texts, the style and the inserted rows. The
    // first step, "one" and 7, stays.
    cell.Undo();
    EXPECT_EQ(cell.GetRowCount(0), 5);
    EXPECT_EQ(cell.GetCellString(1, 1, 0), QStringLiteral("one"));
    EXPECT_EQ(cell.GetCellFontStyle(1, 1, 0), 0);
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(2, 1, 0), 7);
    ASSERT_TRUE(cell.CanRedo());
    cell.Redo();
    EXPECT_EQ(cell.GetRowCount(0), 7);
    EXPECT_EQ(cell.GetCellString(1, 3, 0), QStringLiteral("three"));
    EXPECT_EQ(cell.GetCellFontStyle(1, 3, 0), 2);
    // The first undo reverts the redone step and the second reverts the step before it, so nothing
    // is left to undo.
    cell.Undo();
    cell.Undo();
    EXPECT_EQ(cell.GetCellString(1, 1, 0), QString());
    EXPECT_FALSE(cell.CanUndo());
    // A change made while read-only is not recorded and makes the history before it unusable:
    // undoing an edit of one drawing must never write into the next drawing.
    cell.SetCellString(1, 1, 0, QStringLiteral("edited"));
    cell.MarkUndoStep();
    ASSERT_TRUE(cell.CanUndo());
    cell.setWorkbookReadonly(true);
    // Shrinking to row 0 drops the old rows with "edited", and growing again adds empty ones, as
    // when a new drawing replaces the old.
    cell.SetRowCount(1, 0);
    cell.SetRowCount(3, 0);
    cell.SetCellString(2, 2, 0, QStringLiteral("next drawing"));
    cell.setWorkbookReadonly(false);
    EXPECT_FALSE(cell.CanUndo());
    cell.Undo();
    EXPECT_EQ(cell.GetCellString(2, 2, 0), QStringLiteral("next drawing"));
    EXPECT_EQ(cell.GetCellString(1, 1, 0), QString());
}

TEST_F(Sheet, LargeDrawingDropsTheUndoStepInsteadOfCopyingIt)
{
    // The limit counts cells: 1000 rows of 6 columns make 6000, well over 100.
    cell.model()->setUndoCellLimit(100);
    cell.SetCellString(1, 1, 0, QStringLiteral("kept"));
    cell.MarkUndoStep();
    cell.SetRowCount(1000, 0);
    for (int r = 1; r < 1000; ++r)
        cell.SetCellNumber(2, r, 0, r);
    cell.MarkUndoStep();
    // The closed step with "kept" is gone as well, not just the large one; the cell contents stay.
    EXPECT_FALSE(cell.CanUndo());
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(2, 999, 0), 999);
}

TEST_F(Sheet, PasteIsClippedToTheSheetAndSkipsReadOnlyCells)
{
    // PasteRange follows its last argument: 2 clips to the sheet, and 1 extends it further down
    // even though this switch is off.
    cell.setAllowExtend(false);
    cell.SetCellInputType(3, 2, 0, 5);
    cell.SetCellString(3, 2, 0, QStringLiteral("locked"));
    cell.SetCellInputType(2, 3, 0, 2);
    // Tabs separate cells, line ends separate rows, and quotes hold a tab inside one cell. That
    // makes five rows, the first with seven cells.
    CellClipboard::setText(QStringLiteral("a\tb\tc\td\te\tf\tg\r\n1\t2.5\tx\r\n\"q\tt\"\r\nlast\r\nbeyond\r\n"));
    // From (2, 2) there is room for columns 2 to 5 and rows 2 to 4, so "a" to "d" and three rows
    // fit; "e" to "g", "last" and "beyond" are cut off. The "b" meets the read-only cell and is
    // skipped.
    cell.PasteRange(2, 2, 0, 2);
    EXPECT_EQ(cell.GetRowCount(0), 5);
    EXPECT_EQ(cell.GetColumnCount(0), 6);
    EXPECT_EQ(cell.GetCellString(2, 2, 0), QStringLiteral("a"));
    EXPECT_EQ(cell.GetCellString(3, 2, 0), QStringLiteral("locked"));
    EXPECT_EQ(cell.GetCellString(5, 2, 0), QStringLiteral("d"));
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(2, 3, 0), 1);
    EXPECT_EQ(cell.GetCellString(3, 3, 0), QStringLiteral("2.5"));
    EXPECT_EQ(cell.GetCellString(2, 4, 0), QStringLiteral("q\tt"));
    // Extending grows the sheet instead.
    cell.PasteRange(4, 3, 0, 1);
    // Five pasted rows from row 3 reach row 7, so there are 8 rows; seven cells from column 4
    // reach column 10, so there are 11 columns.
    EXPECT_EQ(cell.GetRowCount(0), 8);
    EXPECT_EQ(cell.GetColumnCount(0), 11);
    EXPECT_EQ(cell.GetCellString(10, 3, 0), QStringLiteral("g"));
    EXPECT_EQ(cell.GetCellString(4, 7, 0), QStringLiteral("beyond"));
    // Pasted texts become numbers when the program types the cells afterwards.
    CellClipboard::setText(QStringLiteral("12.5\tabc\r\n"));
    cell.PasteRange(1, 1, 0, 2);
    cell.SetCellValueType(1, 1, 0, CellCode::ValueNumber);
    cell.SetCellValueType(2, 1, 0, CellCode::ValueNumber);
    cell.SetCellDecimals(1, 1, 0, 2);
    // The two decimals show that the text became a number; "abc" can't be read as one and stays.
    EXPECT_EQ(cell.GetCellString(1, 1, 0), QStringLiteral("12.50"));
    EXPECT_EQ(cell.GetCellString(2, 1, 0), QStringLiteral("abc"));
}

TEST_F(Sheet, CopyAndCutUseTheTextFormat)
{
    cell.SetCellString(1, 1, 0, QStringLiteral("甲"));
    cell.SetCellNumber(2, 1, 0, 1.5);
    cell.SetCellDecimals(2, 1, 0, 2);
    cell.SetCellString(1, 2, 0, QStringLiteral("two\nlines"));
    cell.CopyRange(1, 1, 2, 2, 0);
    // Numbers are copied as shown, with their decimals. A line break inside a cell forces quotes,
    // the empty cell (2, 2) still leaves its tab, and the last row ends in a line end too.
    EXPECT_EQ(CellClipboard::text(), QStringLiteral("甲\t1.50\r\n\"two\nlines\"\t\r\n"));
    const auto rows = CellClipboard::decode(CellClipboard::text());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1], (QStringList{QStringLiteral("two\nlines"), QString()}));
    cell.SetCellInputType(1, 2, 0, 5);
    cell.CutRange(1, 1, 2, 2, 0);
    EXPECT_EQ(cell.GetCellString(1, 1, 0), QString());
    EXPECT_EQ(cell.GetCellString(1, 2, 0), QStringLiteral("two\nlines"));  // read-only stays
}

TEST_F(Sheet, SelectedCellsAreWalkedRowByRow)
{
    cell.SelectRange(3, 1, 4, 2, 0);
    // Overlaps the first range in cell (3, 2), which must be walked once: 4 + 6 - 1 = 9 cells.
    cell.model()->addSelectedRange(0, CellRange(1, 2, 3, 3));
    QVector<QPoint> walked;
    int col, row;
    for (bool ok = cell.GetFirstSelectedCell(col, row); ok; ok = cell.GetNextSelectedCell(col, row))
        walked.append(QPoint(col, row));
    const QVector<QPoint> expected = {{3, 1}, {4, 1}, {1, 2}, {2, 2}, {3, 2}, {4, 2},
                                      {1, 3}, {2, 3}, {3, 3}};
    EXPECT_EQ(walked, expected);
    int c1, r1, c2, r2;
    // Gives the range added last, not a box around both.
    cell.GetSelectedRange(c1, r1, c2, r2);
    EXPECT_EQ((std::array{c1, r1, c2, r2}), (std::array{1, 2, 3, 3}));
}

TEST_F(Sheet, SelChangedAndFind)
{
    QVector<QPoint> changes;
    QObject::connect(&cell, &TCell5::SelChanged, [&](int col, int row) { changes.append(QPoint(col, row)); });
    cell.MoveToCell(2, 3, 0);
    EXPECT_EQ(changes, QVector<QPoint>{QPoint(2, 3)});
    cell.MoveToCell(2, 3, 0);
    EXPECT_EQ(changes.size(), 1);
    cell.SetCellString(4, 1, 0, QStringLiteral("合计"));
    cell.SetCellString(1, 4, 0, QStringLiteral("小计合计"));
    // The search runs row by row from the cell after the current (2, 3) and matches parts of a
    // text, so (1, 4) is found before (4, 1).
    ASSERT_TRUE(cell.FindText(QStringLiteral("合计"), 0));
    EXPECT_EQ(cell.GetCurrentColumn(), 1);
    EXPECT_EQ(cell.GetCurrentRow(), 4);
    ASSERT_TRUE(cell.FindText(QStringLiteral("合计"), 0));  // wraps to the top
    EXPECT_EQ(cell.GetCurrentColumn(), 4);
    EXPECT_EQ(cell.GetCurrentRow(), 1);
    EXPECT_TRUE(cell.FindText(QStringLiteral("合计"), 0, 2));
    EXPECT_EQ(cell.GetCurrentRow(), 1);
    EXPECT_FALSE(cell.FindText(QStringLiteral("不在"), 0));
}

} // namespace

// A number with a fixed count of decimals shows exactly as QString::number(v, 'f', n) writes it
// (halves rounded up on the exact binary value, "-0.00" for a small negative, "0" for -0), and one
// without decimals as the shortest text without an exponent.
TEST_F(Sheet, NumbersShowAsQtWritesThemWithTheirDecimals)
{
    // 0.125 is an exact tie and rounds up to 0.13; the double nearest to 0.045 lies just below it
    // and gives 0.04. A count of -1 means no fixed decimals: 1/3 is cut to ten digits, and -1e-12
    // shows as 0 without a sign.
    const struct {
        double v;
        int decimals;
        const char *shown;
    } cases[] = {
        {0.125, 2, "0.13"},   {-0.125, 2, "-0.13"}, {0.045, 2, "0.04"},     {2.5, 0, "3"},
        {-0.001, 2, "-0.00"}, {-0.0, 2, "0.00"},    {1e15, 2, "1000000000000000.00"},
        {999999999999999.9, 0, "1000000000000000"}, {5e-324, 3, "0.000"},   {12.5, -1, "12.5"},
        {0.1, -1, "0.1"},     {-3.0, -1, "-3"},     {1.0 / 3, -1, "0.3333333333"}, {-1e-12, -1, "0"},
    };
    for (const auto &c : cases) {
        cell.SetCellDecimals(1, 1, 0, c.decimals);
        cell.SetCellNumber(1, 1, 0, c.v);
        EXPECT_EQ(cell.GetCellString(1, 1, 0), QString::fromLatin1(c.shown)) << c.v << " / " << c.decimals;
    }
    // A fixed sample of every magnitude, tie and bit pattern against Qt's own text.
    quint64 seed = 0x9E3779B97F4A7C15ull;
    // A xorshift generator with a fixed start gives the same values on every run, so a failure can
    // be repeated. The start must not be 0, as the state would then stay 0.
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    int compared = 0;
    for (int i = 0; i < 12000; ++i) {
        double v = 0;
        switch (i % 5) {
        // A whole number below 2^40 over a power of two up to 2^19 is exact in a double, so values
        // ending in .5 or .125 hit the halves precisely.
        case 0: v = double(next() % (1ull << 40)) / double(1ull << (next() % 20)); break;  // exact ties
        case 1: v = double(next() % 100000000) / 100.0; break;
        case 2: v = std::ldexp(double(next() % (1ull << 53)), int(next() % 100) - 100); break;
        case 3: v = std::ldexp(double(next() % (1ull << 53)), -int(next() % 1100)); break;  // down to subnormals
        default: {
            // Takes 64 generated bits as a double; memcpy does this without breaking the aliasing
            // rules. Such bits can also spell an infinity or NaN, which the isfinite check leaves
            // out.
            const quint64 bits = next();
            std::memcpy(&v, &bits, sizeof v);
            break;
        }
        }
        if (next() % 2)
            v = -v;
        if (!std::isfinite(v))
            continue;
        const int decimals = int(next() % 17) - 1;
        cell.SetCellDecimals(1, 1, 0, decimals);
        cell.SetCellNumber(1, 1, 0, v);
        if (decimals >= 0)
            ASSERT_EQ(cell.GetCellString(1, 1, 0), QString::number(v, 'f', decimals)) << v << " / " << decimals;
        // The shown number, read without its text, is the text's value to the bit.
        double shown = 0;
        bool ok = false;
        const double read = cell.GetCellDisplayText(1, 1, 0).toDouble(&ok);
        if (cell.GetCellShownNumber(1, 1, 0, shown)) {
            ASSERT_TRUE(ok);
            // Compares the bits, since == would take -0.0 and 0.0 for equal.
            ASSERT_EQ(std::memcmp(&shown, &read, sizeof read), 0) << v << " / " << decimals << " " << shown << " " << read;
            ++compared;
        }
    }
    // Guards against a pass with too few checks: values for which GetCellShownNumber returns false
    // are not counted.
    EXPECT_GT(compared, 7000);
    cell.SetCellString(1, 1, 0, QStringLiteral("12"));
    double shown = 0;
    EXPECT_FALSE(cell.GetCellShownNumber(1, 1, 0, shown));  // a text is no shown number
}
