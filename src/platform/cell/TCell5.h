#pragma once
// TCell5: the report control as the rest of the program calls it. It wraps a CellWorkbook (the
// model, usable without a widget) and, once widget() was asked for, a CellView over it.
//
// Conventions of every call:
// - Cells are addressed (col, row, sheet). Row 0 and column 0 exist and count: GetRowCount() is the
//   number of rows including row 0.
// - Calls one past the end (index = count) or further out, with negative indices or an unknown
//   sheet are harmless: getters answer the empty value (empty text, 0, -1 for an index), setters do
//   nothing. Ranges are clipped to the sheet.
// - Colours passed as QColor/QRgb; SetCellBackColor takes a palette index from ColorToIndex().
// - Fonts: a cell holds a font index (into the workbook's stable font table: the same built-in
//   list on every installation, FontNameToIndex appends faces it does not know), a style
//   (2 bold + 4 italic + 8 underline) and a size in points, each set on its own.
// - WorkbookReadonly stops the user only; programmatic calls always write.
//
// Members marked "implemented with the view" live in TCell5View.cpp, which belongs to the view.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

#include "CellModel.h"

class QWidget;
class CellView;

class TCell5 : public QObject
{
    Q_OBJECT
    // Properties as the program sets them.
    Q_PROPERTY(bool WorkbookReadonly READ WorkbookReadonly WRITE setWorkbookReadonly)
    Q_PROPERTY(QColor RdonlyCellColor READ RdonlyCellColor WRITE setRdonlyCellColor)
    Q_PROPERTY(bool CalcManaually READ CalcManaually WRITE setCalcManaually)
    Q_PROPERTY(int CurCellMoveDir READ CurCellMoveDir WRITE setCurCellMoveDir)
    Q_PROPERTY(bool AllowExtend READ AllowExtend WRITE setAllowExtend)
    Q_PROPERTY(bool AllowDragdrop READ AllowDragdrop WRITE setAllowDragdrop)
    Q_PROPERTY(QColor FormulaCellColor READ FormulaCellColor WRITE setFormulaCellColor)
    Q_PROPERTY(QColor NumCellColor READ NumCellColor WRITE setNumCellColor)
    Q_PROPERTY(bool ProtectFormula READ ProtectFormula WRITE setProtectFormula)
    Q_PROPERTY(bool HideFormulaErrorInfo READ HideFormulaErrorInfo WRITE setHideFormulaErrorInfo)

public:
    explicit TCell5(QObject *parent = nullptr);
    ~TCell5() override;

    CellWorkbook *model() const { return m_book.get(); }

    // --- the widget: implemented with the view ---------------------------------------------------
    // The control's widget, created on first call with the given parent; the same widget after.
    QWidget *widget(QWidget *parent = nullptr);
    CellView *view() const;
    bool hasView() const { return !m_viewObject.isNull(); }
    void setVisible(bool visible);   // shows or hides the widget (nothing without one)

    // --- properties ---------------------------------------------------------------------------------
    bool WorkbookReadonly() const;
    void setWorkbookReadonly(bool readonly);
    QColor RdonlyCellColor() const;
    void setRdonlyCellColor(const QColor &color);
    bool CalcManaually() const;
    void setCalcManaually(bool manual);
    // After an entry the cursor moves: 0 stays, 1 down, 2 right, 3 up, 4 left.
    int CurCellMoveDir() const;
    void setCurCellMoveDir(int dir);
    bool AllowExtend() const;
    void setAllowExtend(bool allow);
    bool AllowDragdrop() const;
    void setAllowDragdrop(bool allow);
    // Text colours of formula and number cells; an int 0 (as the program passes it) is black.
    QColor FormulaCellColor() const;
    void setFormulaCellColor(const QColor &color);
    void setFormulaCellColor(int rgb) { setFormulaCellColor(QColor::fromRgb(QRgb(rgb))); }
    QColor NumCellColor() const;
    void setNumCellColor(const QColor &color);
    void setNumCellColor(int rgb) { setNumCellColor(QColor::fromRgb(QRgb(rgb))); }
    bool ProtectFormula() const;
    void setProtectFormula(bool on);
    bool HideFormulaErrorInfo() const;
    void setHideFormulaErrorInfo(bool hide);

    // --- sheets and grid ------------------------------------------------------------------------------
    int GetSheetCount() const;
    void InsertSheets(int before, int count);      // before = GetSheetCount() appends
    int GetCurrentSheet() const;
    void SetCurrentSheet(int sheet);
    void SetSheetLabel(int sheet, const QString &label);
    QString GetSheetLabel(int sheet) const;
    void ShowSheetLabel(int show, int sheet);      // 1 shows the sheet's tab label, 0 hides it
    void ResetContent();                           // one empty sheet, undo cleared, modified 0
    int GetRowCount(int sheet) const;
    void SetRowCount(int count, int sheet);
    int GetColumnCount(int sheet) const;
    void SetColumnCount(int count, int sheet);
    void InsertRows(int before, int count, int sheet);     // inserted above row `before`
    void DeleteRows(int first, int count, int sheet);
    void InsertColumns(int before, int count, int sheet);
    void DeleteColumns(int first, int count, int sheet);
    // Sizes in pixels at 100 % zoom. mode is accepted as the program passes it (1); every mode sets
    // the one row or column.
    void SetRowHeight(int mode, int row, int height, int sheet);
    int GetRowHeight(int row, int sheet) const;
    void SetColumnWidth(int mode, int col, int width, int sheet);
    int GetColumnWidth(int col, int sheet) const;
    void SetRowHidden(int row, bool hidden, int sheet);
    void SetColumnHidden(int col, bool hidden, int sheet);
    // The width that shows every text of the column in full (implemented with the view's fonts).
    int FitColumnWidth(int col, int sheet);
    // Rows from..to (columns from..to) stay in view; to < from, e.g. (1, -1), freezes none.
    void FreezeTopRows(int from, int to, int sheet = -1);
    void FreezeLeftColumns(int from, int to, int sheet = -1);
    void ShowGridLines(int show, int sheet);
    void SetZoom(double zoom, int sheet = -1);   // 1.0 = 100 %
    void Repaint();                              // implemented with the view

    // --- values -----------------------------------------------------------------------------------------
    void SetCellString(int col, int row, int sheet, const QString &text);
    QString GetCellString(int col, int row, int sheet) const;
    void SetCellNumber(int col, int row, int sheet, double value);
    double GetCellNumber(int col, int row, int sheet) const;
    // The value that GetCellDisplayText's text reads as (QString::toDouble), without making the
    // text; false when the cell does not show a number (text, empty, error, very large).
    bool GetCellShownNumber(int col, int row, int sheet, double &value) const;
    // Whether the cell holds exactly this number as its content (no text, formula or error), so
    // that setting it again would change nothing.
    bool CellHoldsNumber(int col, int row, int sheet, double value) const;
    QString GetCellDisplayText(int col, int row, int sheet) const;
    void SetCellValueType(int col, int row, int sheet, int type);  // 1 number, 3 date, 7 text
    int GetCellValueType(int col, int row, int sheet) const;
    void SetCellDecimals(int col, int row, int sheet, int decimals);
    int GetCellDecimals(int col, int row, int sheet) const;
    void SetCellDateStyle(int col, int row, int sheet, int style);
    int GetCellDateStyle(int col, int row, int sheet) const;
    // Formula text without "=", e.g. "B12+C12-D12" or "sum(E6:E8)"; an empty text removes it. In
    // automatic mode the cell gets its value at once.
    void SetCellFormula(int col, int row, int sheet, const QString &formula);
    QString GetCellFormula(int col, int row, int sheet) const;
    // The value of a formula text over the sheet's current values; 0 for a formula in error.
    double EvaluateFormula(const QString &formula, int sheet) const;
    // Recalculates every formula of the sheet (-1 every sheet).
    void RecalculateAll(int sheet = -1);
    void CalculateAll() { RecalculateAll(-1); }
    // "C7" for (3, 7); empty for column 0 or an index below it.
    QString CellReferenceText(int col, int row) const;
    bool ParseCellReference(const QString &ref, int &col, int &row) const;
    // Finds text after the current cell of the sheet (flags: 1 match case, 2 whole cell) and makes
    // the found cell current. false when there is none.
    bool FindText(const QString &text, int sheet, int flags = 0);
    void ShowFindDialog(int mode);               // implemented with the view

    // --- notes --------------------------------------------------------------------------------------------
    void SetCellNote(int col, int row, int sheet, const QString &note);
    QString GetCellNote(int col, int row, int sheet) const;

    // --- style --------------------------------------------------------------------------------------------
    // An index not in the font table is kept (the cell shows the default face).
    void SetCellFont(int col, int row, int sheet, int fontIndex);
    int GetCellFontIndex(int col, int row, int sheet) const;
    int FontNameToIndex(const QString &face);      // appends an unknown face; -1 for an empty one
    QString FontIndexToName(int index) const;      // empty for an unknown index
    int GetFontCount() const;
    void SetCellFontStyle(int col, int row, int sheet, int style);
    int GetCellFontStyle(int col, int row, int sheet) const;
    void SetCellFontSize(int col, int row, int sheet, double size);
    double GetCellFontSize(int col, int row, int sheet) const;
    void SetCellAlign(int col, int row, int sheet, int align);
    int GetCellAlign(int col, int row, int sheet) const;
    void SetCellTextStyle(int col, int row, int sheet, int style);   // 2 wrap, 0 none
    int GetCellTextStyle(int col, int row, int sheet) const;
    void SetCellBackColor(int col, int row, int sheet, int colorIndex);  // -1 none
    int GetCellBackColor(int col, int row, int sheet) const;
    void SetCellTextColor(int col, int row, int sheet, int colorIndex);
    int GetCellTextColor(int col, int row, int sheet) const;
    int ColorToIndex(const QColor &color);
    QColor IndexToColor(int index) const;
    // side 0 left, 1 top, 2 right, 3 bottom; style 0 none, 2 .. 8 (CellCode::BorderStyle).
    void SetCellBorder(int col, int row, int sheet, int side, int style, const QColor &color = Qt::black);
    int GetCellBorder(int col, int row, int sheet, int side) const;
    QColor GetCellBorderColor(int col, int row, int sheet, int side) const;
    // kind: CellCode::BorderKind (0 grid, 1 outline, 2 left, 3 right, 4 top, 5 bottom, 6 "/", 7 "\").
    void DrawRangeBorder(int col1, int row1, int col2, int row2, int sheet, int kind, int style,
                         const QColor &color = Qt::black);
    void ClearRangeBorders(int col1, int row1, int col2, int row2, int sheet, int kind);

    // --- ranges and editing -------------------------------------------------------------------------
    void MergeRange(int col1, int row1, int col2, int row2, int sheet);
    void UnmergeRange(int col1, int row1, int col2, int row2, int sheet);
    // The merged range holding the cell (anchor or not); a cell outside merges gives its own cell.
    // false (and -1s) for a cell outside the sheet.
    bool GetMergedRange(int col, int row, int sheet, int &col1, int &row1, int &col2, int &row2) const;
    void SelectRange(int col1, int row1, int col2, int row2, int sheet = -1);
    void GetSelectedRange(int &col1, int &row1, int &col2, int &row2, int sheet = -1) const;
    // The walk over the selected cells, row by row, left to right: first, then next until false.
    bool GetFirstSelectedCell(int &col, int &row);
    bool GetNextSelectedCell(int &col, int &row);
    // 1 cells and ranges; 2 whole rows.
    void SetSelectMode(int sheet, int mode);
    void MoveToCell(int col, int row, int sheet = -1);
    int GetCurrentRow(int sheet = -1) const;
    int GetCurrentColumn(int sheet = -1) const;
    void CopyRange(int col1, int row1, int col2, int row2, int sheet = -1);
    void CutRange(int col1, int row1, int col2, int row2, int sheet = -1);
    // extendPaste: 0 follow AllowExtend, 1 grow the sheet, 2 clip at the sheet's edge. Read-only
    // cells are skipped.
    void PasteRange(int col, int row, int sheet, int extendPaste);
    // flags: CellCode::ClearFlag (1 values, 2 formulas, 4 formats, 8 borders, 16 notes,
    // 32 everything, merges included).
    void ClearRange(int col1, int row1, int col2, int row2, int sheet, int flags);
    void Undo();
    void Redo();
    bool CanUndo() const;
    bool CanRedo() const;
    // Closes the current undo step (also closed by itself when the event loop turns).
    void MarkUndoStep();
    int GetModified() const;     // 1 after a change while writable, 0 after load/reset/save
    void SetModified(int modified);
    // The cell editor (implemented with the view; without a view: nothing / false).
    void EndCellEdit(bool commit = true);
    void ReenterCellEdit();
    bool IsEditing() const;

    // --- input -------------------------------------------------------------------------------------------
    void SetCellInputType(int col, int row, int sheet, int type);   // 0, 1, 2, 3, 5
    // The same for every cell of a range (clipped to the sheet), as one change.
    void SetRangeInputType(int col1, int row1, int col2, int row2, int sheet, int type);
    int GetCellInputType(int col, int row, int sheet) const;
    // items: each item ended by "\r\n" ("是\r\n否\r\n"); an empty text takes the list off.
    void SetDropDownListCell(int col, int row, int sheet, const QString &items, int style = 4);
    QString GetDropDownList(int col, int row, int sheet) const;

    // --- files ---------------------------------------------------------------------------------------------
    // Positive on success, 0 on failure; LastError() tells why.
    int SaveSheetFile(const QString &path, int sheet);
    int LoadSheetFile(const QString &path, int sheet);
    int SaveWorkbook(const QString &path, int type = 1);
    int LoadWorkbook(const QString &path);
    QString LastError() const { return m_lastError; }

    // --- page and output ------------------------------------------------------------------------------------
    void SetPaperSize(int paper, int sheet = -1);          // 8 A3, 9 A4, 11 A5
    int GetPaperSize(int sheet = -1) const;
    void SetOrientation(int orientation, int sheet = -1);  // 0 portrait, 1 landscape
    int GetOrientation(int sheet = -1) const;
    // Tenths of a millimetre, in this order whatever order a caller reads them from the template.
    void SetMargins(int left, int top, int right, int bottom, int sheet = -1);
    int GetMargin(int which, int sheet = -1) const;        // 0 left, 1 top, 2 right, 3 bottom
    void SetPrintTitleRows(int from, int to, int sheet = -1);  // to < from: none
    // "&P" becomes the page number, "&S" the page count; empty text prints none.
    // pos and flags as the program passes them (0, 0); the text applies to the sheet (-1 current).
    void SetPageNumberText(int pos, int flags, const QString &text, int sheet = -1);
    void SetPrintOption(int kind, int value, int sheet = -1);
    // Implemented with the view (printing and export need no widget but belong to it):
    int Print(int showDialog, int sheet);
    int PrintPreview(int mode, int sheet);
    int DesignerPrintPreview(int sheet);
    // sheet -1 exports every sheet. Positive on success.
    int ExportSheetToExcel(const QString &path, int sheet);
    int ExportWorkbookToExcel(const QString &path);

    // The view calls this when the user finishes an entry: runs AllowInputFormula (for "=" texts)
    // and EditFinish, then the model's checks.
    CellWorkbook::EditResult CommitUserEdit(int col, int row, int sheet, const QString &text);

signals:
    // The current cell changed (new column, new row).
    void SelChanged(int col, int row);
    // A typed entry is about to be taken: a handler may change text and set approve to false.
    void EditFinish(int col, int row, QString &text, bool &approve);
    // The user typed a text starting with "=": allow false refuses it as a formula.
    void AllowInputFormula(int col, int row, bool &allow);
    void MouseRClick(int col, int row);
    // A key on the sheet; handled true swallows it.
    void KeyDown(int key, Qt::KeyboardModifiers modifiers, bool &handled);
    void AllowSizeRow(int row, bool &allow);
    void AllowSizeCol(int col, bool &allow);
    void AllowEditSheetLabel(int sheet, bool &allow);

private:
    int sheetOr(int sheet) const { return sheet < 0 ? m_book->currentSheet() : sheet; }

    std::unique_ptr<CellWorkbook> m_book;
    QPointer<QObject> m_viewObject;   // the CellView once widget() made it
    QVector<QPoint> m_walk;
    int m_walkPos = 0;
    QString m_lastError;
};
