#pragma once
// The report control's model: a workbook of sheets that draws, edits, calculates and saves without
// any widget. Hidden controls (template application, the receivers, the login) use it alone; the
// view (CellView) paints it and turns keys and mouse into calls of this class.
//
// Addressing: every call takes (col, row) and a sheet index. Row 0 and column 0 exist on every sheet
// (they carry labels and notes) and are part of the counts, so a sheet of rowCount() R has the rows
// 0 .. R-1. A call outside a sheet (index = count or beyond, negative, a sheet that does not exist)
// is harmless: getters answer the empty value (empty text, 0, -1 for "no index"), setters do nothing.
//
// Change tracking:
// - modified(): 0 after resetContent(), a load, a save, setModified(0) and whenever the workbook
//   becomes writable or read-only (setting the same state again changes nothing); any change made
//   while the workbook is writable sets it to 1. Changes made
//   while the workbook is read-only (programmatic drawing) leave it alone.
// - Undo: changes made while the workbook is writable are recorded into an open step; the step is
//   pushed onto undoStack() as one command when markUndoStep() is called or, by itself, when control
//   returns to the event loop (so one user command, however many calls it makes, is one undo step).
//   A step that grows past undoCellLimit() cell records is dropped and the stack cleared, so bulk
//   drawing never holds a copy of a large sheet. resetContent(), the loads and any change made
//   while the workbook is read-only (which is not recorded) clear the stack.
//
// Calculation: formula cells keep their last value as their number. In automatic mode (manual off)
// a change marks the sheet's formulas stale and they are recalculated in dependency order the next
// time a value is read or the event loop turns; a cycle gives every cell on it the error value.
// In manual mode (setCalcManual(true)) values change only through recalculate()/evaluateCell().

#include <QColor>
#include <QPoint>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QUndoStack;

struct CellRange
{
    int col1 = -1, row1 = -1, col2 = -1, row2 = -1;

    CellRange() = default;
    CellRange(int c1, int r1, int c2, int r2) : col1(c1), row1(r1), col2(c2), row2(r2) {}
    bool isValid() const { return col1 >= 0 && row1 >= 0 && col2 >= col1 && row2 >= row1; }
    bool contains(int col, int row) const
    {
        return col >= col1 && col <= col2 && row >= row1 && row <= row2;
    }
    bool intersects(const CellRange &o) const
    {
        return col1 <= o.col2 && o.col1 <= col2 && row1 <= o.row2 && o.row1 <= row2;
    }
    bool isSingleCell() const { return col1 == col2 && row1 == row2; }
    friend bool operator==(const CellRange &, const CellRange &) = default;
};

// Codes as the rest of the program passes them.
namespace CellCode {
// Border sides (SetCellBorder / GetCellBorder).
enum Side { Left = 0, Top = 1, Right = 2, Bottom = 3 };
// Border styles: 0 and 1 no line; 2 thin, 3 medium, 4 thick, 5 dash, 6 dot, 7 dash-dot,
// 8 dash-dot-dot.
enum BorderStyle { NoLine = 0, Thin = 2, Medium = 3, Thick = 4, Dash = 5, Dot = 6, DashDot = 7,
                   DashDotDot = 8 };
// Border kinds of DrawRangeBorder / ClearRangeBorders: 0 every side of every cell, 1 the outline
// of the range, 2 left, 3 right, 4 top, 5 bottom side of every cell, 6 slash ("/"), 7 backslash.
enum BorderKind { KindGrid = 0, KindOutline = 1, KindLeft = 2, KindRight = 3, KindTop = 4,
                  KindBottom = 5, KindSlash = 6, KindBackslash = 7 };
// Font style bits.
enum FontStyle { Bold = 2, Italic = 4, Underline = 8 };
// Alignment: horizontal in the low three bits, vertical in 8/16/32; 0 is "general" (text left,
// numbers right, vertically centred).
enum Align { HLeft = 1, HRight = 2, HCenter = 4, HMask = 7, VTop = 8, VBottom = 16, VCenter = 32,
             VMask = 56 };
// Text style: 2 wraps, 0 does not.
enum TextStyle { NoWrap = 0, Wrap = 2 };
// Input types: what typing into the cell may do. 0 and 1 free text, 2 number with decimals,
// 3 whole number, 5 read-only (no typing; programmatic calls still write).
enum InputType { InputFree = 0, InputText = 1, InputDecimal = 2, InputInteger = 3, InputReadOnly = 5 };
// Value types: 1 number, 3 date (text in the cell's date style), 7 text. 0 is "as written".
enum ValueType { ValueGeneral = 0, ValueNumber = 1, ValueDate = 3, ValueText = 7 };
// ClearRange flags.
enum ClearFlag { ClearValues = 1, ClearFormulas = 2, ClearFormats = 4, ClearBorders = 8,
                 ClearNotes = 16, ClearAll = 32 };
} // namespace CellCode

struct CellBorder
{
    quint8 style = 0;   // CellCode::BorderStyle
    QRgb color = 0xff000000;
    friend bool operator==(const CellBorder &, const CellBorder &) = default;
};

// Everything about a cell except its value and note. Formats are interned per workbook (a cell keeps
// only the index), so 500,000 cells of a few formats cost a few bytes of format each.
struct CellFormat
{
    int fontIndex = 0;          // index into the workbook's font table
    int fontStyle = 0;          // CellCode::FontStyle bits
    double fontSize = 10;       // points
    int align = 0;              // CellCode::Align bits
    int textStyle = 0;          // CellCode::TextStyle
    int backColor = -1;         // palette index, -1 none (white)
    int textColor = -1;         // palette index, -1 default (black)
    std::array<CellBorder, 4> borders{}; // by CellCode::Side
    CellBorder slash, backslash;         // slanted lines over the cell (or its merged area)
    int inputType = 0;          // CellCode::InputType
    int valueType = 0;          // CellCode::ValueType
    int decimals = -1;          // fixed decimals of a number, -1 general
    int dateStyle = 0;          // date style code of a date cell (12, 13, 22, 24, 27, 28)
    QString dropList;           // drop-down list items, each ended by "\r\n"; empty none
    int dropStyle = 0;          // drop-down style as the caller passed it

    friend bool operator==(const CellFormat &, const CellFormat &) = default;
};
size_t qHash(const CellFormat &f, size_t seed = 0);

// One cell's content. A formula cell keeps its last calculated value in number.
struct CellData
{
    enum Kind : quint8 { Empty = 0, Text = 1, Number = 2 };
    QString text;       // text of a text cell
    double number = 0;  // number of a number cell, value of a formula cell
    QString formula;    // without a leading "="; empty when none
    QString note;       // kept exactly as written
    quint32 format = 0; // index into the workbook's format table, 0 the default format
    Kind kind = Empty;
    bool formulaError = false; // the formula could not be calculated (bad reference, cycle)

    bool isBlank() const
    {
        return kind == Empty && formula.isEmpty() && note.isEmpty() && format == 0;
    }
};

struct CellPageSetup
{
    int paperSize = 9;        // 8 A3, 9 A4, 11 A5
    int orientation = 0;      // 0 portrait (纵向), 1 landscape (横向), as templates store it
    std::array<int, 4> margins{{200, 200, 200, 200}}; // left, top, right, bottom; 0.1 mm
    int titleRowFrom = -1, titleRowTo = -1;            // print title rows, -1 none
    QString pageNumberText;   // "&P" page number, "&S" page count; empty prints none
    int pageNumberPos = 0;    // as passed to SetPageNumberText
    int pageNumberFlags = 0;
    int printOptionKind = 0, printOptionValue = 0;     // as passed to SetPrintOption
    friend bool operator==(const CellPageSetup &, const CellPageSetup &) = default;
};

// One sheet. Rows are stored compactly: a row holds cells up to its last used column only, and a row
// without any cell holds nothing.
struct CellSheet
{
    QString label;              // the sheet tab's caption
    bool showLabel = true;
    bool showGridLines = true;
    double zoom = 1.0;
    int rowCount = 1, colCount = 1;
    std::vector<std::vector<CellData>> rows;  // rows[r][c]; may be shorter than the counts
    std::vector<int> rowHeights, colWidths;   // -1 default
    std::vector<bool> hiddenRows, hiddenCols;
    QVector<CellRange> merges;
    int frozenRowFrom = -1, frozenRowTo = -1; // frozen top rows, -1 none
    int frozenColFrom = -1, frozenColTo = -1; // frozen left columns, -1 none
    int selectMode = 1;         // 1 cells and ranges; 2 whole rows (a click selects its row)
    int curCol = 1, curRow = 1; // the current cell
    QVector<CellRange> selection; // selected ranges, the last one is the primary range
    CellPageSetup page;
    bool formulasStale = false;   // automatic mode: formulas wait for recalculation

    const CellData *cell(int col, int row) const;
};

// Stable tables of a workbook. Indices once given never change while the workbook lives; the first
// entries of the font table are the same fixed list on every installation (indices are stored in
// the template tables and travel in packs), further faces are appended on first use and written by
// name into layout files, which map them back on load.
class CellFontTable
{
public:
    CellFontTable();
    int count() const { return int(m_faces.size()); }
    QString face(int index) const;              // empty for an unknown index
    int indexOf(const QString &face) const;     // -1 when not in the table (case-insensitive)
    int indexOfOrAdd(const QString &face);      // appends an unknown face
    static const QStringList &builtInFaces();
    const QStringList &faces() const { return m_faces; }

private:
    QStringList m_faces;
};

class CellPalette
{
public:
    CellPalette();
    int count() const { return int(m_colors.size()); }
    QRgb color(int index) const;            // opaque white for an unknown index
    int indexOf(QRgb rgb) const;            // -1 when missing
    int indexOfOrAdd(QRgb rgb);
    const QVector<QRgb> &colors() const { return m_colors; }

private:
    QVector<QRgb> m_colors;
};

// Properties the program sets on the control; the model keeps them so that a view attached later, a
// print or an export see them.
struct CellOptions
{
    bool workbookReadonly = false;
    bool calcManual = false;
    bool protectFormula = false;      // typing into a formula cell is refused
    bool hideFormulaErrors = false;   // a formula error shows as an empty text
    bool allowDragdrop = true;
    bool allowExtend = true;          // typing or pasting past the last row/column grows the sheet
    int curCellMoveDir = 0;           // after an entry: 0 stay, 1 down, 2 right, 3 up, 4 left
    QRgb rdonlyCellColor = 0xffffffff;   // background painted on read-only cells
    QRgb numCellColor = 0xff000000;      // text colour of number cells (0 from the callers = black)
    QRgb formulaCellColor = 0xff000000;  // text colour of formula cells
};

class CellWorkbook : public QObject
{
    Q_OBJECT
public:
    explicit CellWorkbook(QObject *parent = nullptr);
    ~CellWorkbook() override;

    // --- workbook -------------------------------------------------------------------------------
    // One empty sheet (1 row, 1 column: just row 0 and column 0), default options kept, tables kept,
    // undo cleared, modified 0.
    void resetContent();
    int sheetCount() const { return int(m_sheets.size()); }
    const CellSheet *sheet(int index) const;      // nullptr outside
    bool validSheet(int s) const { return s >= 0 && s < sheetCount(); }
    void insertSheets(int before, int count);     // before = count appends
    void removeSheet(int index);                  // the last sheet is never removed
    int currentSheet() const { return m_current; }
    void setCurrentSheet(int index);
    void setSheetLabel(int sheet, const QString &label);
    void setShowSheetLabel(int sheet, bool show);
    void setShowGridLines(int sheet, bool show);
    void setZoom(int sheet, double zoom);         // 1.0 = 100 %, clamped to 0.01 .. 4

    CellFontTable &fonts() { return m_fonts; }
    const CellFontTable &fonts() const { return m_fonts; }
    CellPalette &palette() { return m_palette; }
    const CellPalette &palette() const { return m_palette; }
    const CellFormat &format(quint32 index) const;  // the default format for an unknown index
    quint32 internFormat(const CellFormat &f);
    int formatCount() const { return int(m_formats.size()); }

    CellOptions &options() { return m_options; }
    const CellOptions &options() const { return m_options; }
    void setWorkbookReadonly(bool readonly);      // a change of it resets modified
    void setCalcManual(bool manual);              // switching it off recalculates stale sheets

    // --- grid -----------------------------------------------------------------------------------
    int rowCount(int sheet) const;                // 0 for an unknown sheet
    int colCount(int sheet) const;
    void setRowCount(int sheet, int count);       // at least 1 (row 0 always exists)
    void setColCount(int sheet, int count);
    void insertRows(int sheet, int before, int count);   // before = rowCount appends
    void deleteRows(int sheet, int first, int count);    // row 0 is never deleted
    void insertCols(int sheet, int before, int count);
    void deleteCols(int sheet, int first, int count);
    int rowHeight(int sheet, int row) const;      // pixels at zoom 1; 0 for a row outside
    int colWidth(int sheet, int col) const;
    void setRowHeight(int sheet, int row, int height);
    void setColWidth(int sheet, int col, int width);
    bool rowHidden(int sheet, int row) const;
    bool colHidden(int sheet, int col) const;
    void setRowHidden(int sheet, int row, bool hidden);
    void setColHidden(int sheet, int col, bool hidden);
    static constexpr int DefaultRowHeight = 22;
    static constexpr int DefaultColWidth = 72;
    static constexpr int DefaultHeaderColWidth = 40;   // column 0
    // Frozen rows/columns as a range of rows (from, to); to < from (e.g. -1) freezes none.
    void freezeRows(int sheet, int from, int to);
    void freezeCols(int sheet, int from, int to);

    // --- values ---------------------------------------------------------------------------------
    const CellData *cell(int sheet, int col, int row) const;  // nullptr for an empty or outside cell
    bool validCell(int sheet, int col, int row) const;
    // The cell's text: a text cell's text; a number as plain decimal text with its fixed decimals
    // (or the shortest exact form), a formula cell's value likewise; empty for an empty cell.
    QString cellString(int sheet, int col, int row) const;
    // A number cell's number, a formula cell's value (0 on error), a text cell's text read as a
    // number (0 when it is not one).
    double cellNumber(int sheet, int col, int row) const;
    // The value that the cell's shown text reads as, without making the text: false unless the
    // cell shows a number (not a text, an error or a very large number).
    bool shownNumber(int sheet, int col, int row, double &value) const;
    // holdsNumber() of the cell's shownNumber(): setting the number its text shows changes nothing.
    bool showsOwnNumber(int sheet, int col, int row) const;
    // A number cell without text, formula or error whose number has exactly these bits.
    bool holdsNumber(int sheet, int col, int row, double value) const;
    // What the view shows: cellString(), except that a hidden formula error shows empty and an
    // error shows "#ERROR" otherwise.
    QString displayText(int sheet, int col, int row) const;
    // Setting a text or number keeps the cell's formula (it becomes the formula's current value).
    void setCellString(int sheet, int col, int row, const QString &text);
    void setCellNumber(int sheet, int col, int row, double value);
    // An empty formula removes it (the cell keeps the last value). A leading "=" is dropped.
    void setCellFormula(int sheet, int col, int row, const QString &formula);
    QString cellFormula(int sheet, int col, int row) const;
    QString cellNote(int sheet, int col, int row) const;
    void setCellNote(int sheet, int col, int row, const QString &note);

    // --- formats --------------------------------------------------------------------------------
    const CellFormat &cellFormat(int sheet, int col, int row) const;  // the default when outside
    // Changes the cell's format through fn; nothing happens outside the sheet.
    void modifyFormat(int sheet, int col, int row, const std::function<void(CellFormat &)> &fn);
    void modifyFormatRange(int sheet, const CellRange &range,
                           const std::function<void(CellFormat &)> &fn);
    void drawRangeBorder(int sheet, const CellRange &range, int kind, int style, QRgb color);
    void clearRangeBorders(int sheet, const CellRange &range, int kind);
    void clearRange(int sheet, const CellRange &range, int flags);

    // --- merges ---------------------------------------------------------------------------------
    // Merging a range that overlaps merged ranges first unmerges those. A single cell is no merge.
    void mergeRange(int sheet, const CellRange &range);
    void unmergeRange(int sheet, const CellRange &range);   // every merge that touches the range
    // The merged range that holds the cell, whether it is the anchor or not; a cell outside every
    // merge answers its own one-cell range; a cell outside the sheet an invalid range.
    CellRange mergedRange(int sheet, int col, int row) const;
    bool isMergeAnchor(int sheet, int col, int row) const;
    bool isCoveredByMerge(int sheet, int col, int row) const;  // in a merge but not its anchor

    // --- selection and current cell --------------------------------------------------------------
    void setSelectMode(int sheet, int mode);
    void selectRange(int sheet, const CellRange &range);      // replaces the selection
    void addSelectedRange(int sheet, const CellRange &range); // Ctrl+click
    CellRange selectedRange(int sheet) const;                 // the primary (last) range
    // Every selected cell once, row by row, left to right (ranges that overlap give a cell once).
    QVector<QPoint> selectedCells(int sheet) const;
    void moveToCell(int sheet, int col, int row);             // also selects the cell
    int currentCol(int sheet) const;
    int currentRow(int sheet) const;

    // --- editing from the user -------------------------------------------------------------------
    // The filter runs before a typed entry is taken: it may change the text and refuse (false).
    using EditFilter = std::function<bool(int sheet, int col, int row, QString &text)>;
    void setEditFilter(EditFilter filter) { m_editFilter = std::move(filter); }
    // Why an entry was not taken.
    enum class EditResult { Taken, ReadOnlyWorkbook, ReadOnlyCell, ProtectedFormula, NotANumber,
                            Vetoed, Outside };
    // Takes a typed entry as the user's: honours read-only, input types, formula protection and
    // the filter; numbers for input types 2 and 3 and for number cells; a text starting with "="
    // becomes the cell's formula (callers refuse that first when they must).
    EditResult commitEdit(int sheet, int col, int row, const QString &text);
    bool cellReadOnly(int sheet, int col, int row) const;     // input type 5 or a covered cell

    // --- clipboard --------------------------------------------------------------------------------
    // Copies the range as tab/newline text to the system clipboard (and keeps it for paste).
    void copyRange(int sheet, const CellRange &range);
    void cutRange(int sheet, const CellRange &range);          // copy, then clear the values
    // Pastes the clipboard text with its top left at (col, row). Read-only cells and cells covered
    // by a merge are skipped. extend: 0 follow allowExtend, 1 grow the sheet to fit, 2 clip at the
    // sheet's edge. Returns the range written (invalid when nothing was pasted).
    CellRange pasteAt(int sheet, int col, int row, int extend);
    CellRange pasteText(int sheet, int col, int row, const QString &text, int extend);

    // --- find -------------------------------------------------------------------------------------
    // Searches the cell texts after (fromCol, fromRow) row by row; flags: 1 match case,
    // 2 whole cell. Found: col/row set, true.
    bool findText(int sheet, const QString &text, int fromCol, int fromRow, int flags, int &col,
                  int &row) const;

    // --- calculation ------------------------------------------------------------------------------
    // Recalculates every formula of the sheet (-1: of every sheet) in dependency order.
    void recalculate(int sheet = -1);
    // Evaluates a formula text over the sheet's current values (no recalculation of other cells);
    // ok false on a syntax error or a bad reference.
    double evaluate(int sheet, const QString &formula, bool *ok = nullptr) const;
    // Recalculates one formula cell from its formula and stores the value.
    void evaluateCell(int sheet, int col, int row);

    // --- undo -------------------------------------------------------------------------------------
    QUndoStack *undoStack() const { return m_undo; }
    void markUndoStep();
    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    int undoCellLimit() const { return m_undoCellLimit; }
    void setUndoCellLimit(int limit) { m_undoCellLimit = limit; }

    int modified() const { return m_modified; }
    void setModified(int modified) { m_modified = modified ? 1 : 0; }

    // --- layout files (CellLayoutFile.h holds the format) -----------------------------------------
    // Save one sheet or the whole workbook; load one sheet's file into a sheet, or a workbook file
    // in place of the whole workbook. Errors give false and a message; a failed load leaves the
    // workbook exactly as it was.
    bool saveSheetFile(const QString &path, int sheet, QString *error = nullptr) const;
    bool saveWorkbook(const QString &path, QString *error = nullptr) const;
    bool loadSheetFile(const QString &path, int sheet, QString *error = nullptr);
    bool loadWorkbook(const QString &path, QString *error = nullptr);

    // Raw access for the view, printing, export and the layout file. Mutating through it bypasses
    // undo, modified and signals; only the layout file does that.
    CellSheet *sheetData(int index);
    std::vector<std::unique_ptr<CellSheet>> &sheetList() { return m_sheets; }
    std::vector<CellFormat> &formatTable() { return m_formats; }
    void afterBulkLoad();   // rebuilds caches, clears undo, modified 0, signals a full change

    class Step;  // one undo step, defined in CellModel.cpp

signals:
    // Cells of the range changed (values, formats, notes): repaint them.
    void cellsChanged(int sheet, const CellRange &range);
    // Rows, columns, sizes, merges, freezes or sheets changed: lay out again.
    void layoutChanged(int sheet);
    void sheetsChanged();
    void currentSheetChanged(int sheet);
    void currentCellChanged(int sheet, int col, int row);
    void selectionChanged(int sheet);

private:
    QString textOf(const CellData *c) const;  // cellString() of a cell already found
    friend class CellStepRecorder;
    CellSheet *writableSheet(int s);
    CellData *cellForWrite(int sheet, int col, int row);   // grows storage; undo recorded
    void recordCell(int sheet, int col, int row);
    // The same for a change of the cell's format alone (cheap to keep for thousands of cells).
    CellData *cellForFormat(int sheet, int col, int row);
    void recordFormat(int sheet, int col, int row);
    void recordSheet(int sheet);
    void forgetHistory();
    void changed(int sheet, const CellRange &range);
    void structureChanged(int sheet);
    void noteChange();
    void staleFormulas(int sheet);
    void valueChanged(int sheet, int col, int row);
    void ensureCalculated(int sheet) const;
    void buildCalcGraph(int sheet);
    void runCalculation(int sheet, bool all);
    void rebuildMergeIndex(int sheet) const;
    void closeStepLater();

    std::vector<std::unique_ptr<CellSheet>> m_sheets;
    int m_current = 0;
    CellFontTable m_fonts;
    CellPalette m_palette;
    std::vector<CellFormat> m_formats;
    QHash<CellFormat, quint32> m_formatIndex;
    CellOptions m_options;
    QUndoStack *m_undo = nullptr;
    std::unique_ptr<Step> m_step;
    bool m_stepOverflow = false;
    bool m_stepClosePosted = false;
    bool m_replaying = false;
    int m_undoCellLimit = 200000;
    int m_modified = 0;
    EditFilter m_editFilter;
    QString m_clipText;
    struct MergeIndex;
    mutable std::vector<std::unique_ptr<MergeIndex>> m_mergeIndex;
    struct CalcGraph;
    std::vector<std::unique_ptr<CalcGraph>> m_calc;
};
