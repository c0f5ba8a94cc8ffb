/*
 * Offers a flat cell-by-cell interface over one CellWorkbook. Most methods put their arguments in
 * the workbook's order (sheet, column, row) and forward the call, so cell data, options and undo
 * steps are held there. Style setters hand modifyFormat a small lambda that writes the fields
 * concerned, and the matching getters test validCell and answer a fixed default for an address
 * outside the sheet. Events travel the other way through two hooks set in the constructor, which
 * raise SelChanged and EditFinish. Beside the workbook, the object keeps a walk over the selected
 * cells and the text of the last file error.
 */
#include "TCell5.h"

#include "CellFormula.h"

#include <QUndoStack>

#include <algorithm>

// The workbook is created in the initializer list because both hooks in the body are installed on
// it. Both lambdas hold `this`, so they rely on the control being alive whenever the workbook
// calls them.
TCell5::TCell5(QObject *parent) : QObject(parent), m_book(std::make_unique<CellWorkbook>())
{
    // SelChanged carries no sheet number, so a listener can only take the column and row as being
    // on the current sheet. A move on sheet 1 while sheet 0 is current is therefore dropped here.
    connect(m_book.get(), &CellWorkbook::currentCellChanged, this, [this](int s, int col, int row) {
        if (s == m_book->currentSheet())
            emit SelChanged(col, row);
    });
    // The program's EditFinish handlers see every typed entry and may change or refuse it.
    m_book->setEditFilter([this](int, int col, int row, QString &text) {
        // Starts true so that an entry passes when no handler is connected. Handlers must be
        // connected directly, not queued: `text` and `approve` are references, and the answer is
        // read as soon as emit returns.
        bool approve = true;
        emit EditFinish(col, row, text, approve);
        return approve;
    });
}

TCell5::~TCell5() = default;

// --- properties ---------------------------------------------------------------------------------

bool TCell5::WorkbookReadonly() const { return m_book->options().workbookReadonly; }
// This switch and setCalcManaually call setters of the workbook. The other options in this section
// are written straight into options(), which lets no workbook code react to the change.
void TCell5::setWorkbookReadonly(bool readonly) { m_book->setWorkbookReadonly(readonly); }
QColor TCell5::RdonlyCellColor() const { return QColor::fromRgb(m_book->options().rdonlyCellColor); }
void TCell5::setRdonlyCellColor(const QColor &color)
{
    // QColor::rgb() gives an opaque value, so any transparency in `color` is lost and the getter
    // returns a solid colour.
    m_book->options().rdonlyCellColor = color.rgb();
    // Writing the option directly tells nobody, so the workbook's signal is raised from here to
    // have listeners lay out the current sheet again. The formula and number colours below do the
    // same.
    emit m_book->layoutChanged(m_book->currentSheet());
}
bool TCell5::CalcManaually() const { return m_book->options().calcManual; }
void TCell5::setCalcManaually(bool manual) { m_book->setCalcManual(manual); }
int TCell5::CurCellMoveDir() const { return m_book->options().curCellMoveDir; }
void TCell5::setCurCellMoveDir(int dir) { m_book->options().curCellMoveDir = dir; }
bool TCell5::AllowExtend() const { return m_book->options().allowExtend; }
void TCell5::setAllowExtend(bool allow) { m_book->options().allowExtend = allow; }
bool TCell5::AllowDragdrop() const { return m_book->options().allowDragdrop; }
void TCell5::setAllowDragdrop(bool allow) { m_book->options().allowDragdrop = allow; }
QColor TCell5::FormulaCellColor() const { return QColor::fromRgb(m_book->options().formulaCellColor); }
void TCell5::setFormulaCellColor(const QColor &color)
{
    m_book->options().formulaCellColor = color.rgb();
    emit m_book->layoutChanged(m_book->currentSheet());
}
QColor TCell5::NumCellColor() const { return QColor::fromRgb(m_book->options().numCellColor); }
void TCell5::setNumCellColor(const QColor &color)
{
    m_book->options().numCellColor = color.rgb();
    emit m_book->layoutChanged(m_book->currentSheet());
}
bool TCell5::ProtectFormula() const { return m_book->options().protectFormula; }
void TCell5::setProtectFormula(bool on) { m_book->options().protectFormula = on; }
bool TCell5::HideFormulaErrorInfo() const { return m_book->options().hideFormulaErrors; }
void TCell5::setHideFormulaErrorInfo(bool hide)
{
    // This option changes what cells show and not just how they react, so it needs the layout
    // signal too; ProtectFormula above is stored without one.
    m_book->options().hideFormulaErrors = hide;
    emit m_book->layoutChanged(m_book->currentSheet());
}

// --- sheets and grid ----------------------------------------------------------------------------

int TCell5::GetSheetCount() const { return m_book->sheetCount(); }
void TCell5::InsertSheets(int before, int count) { m_book->insertSheets(before, count); }
int TCell5::GetCurrentSheet() const { return m_book->currentSheet(); }
void TCell5::SetCurrentSheet(int sheet) { m_book->setCurrentSheet(sheet); }
void TCell5::SetSheetLabel(int sheet, const QString &label) { m_book->setSheetLabel(sheet, label); }
// Takes the sheet number as given, without sheetOr. When the workbook has no such sheet the result
// is a null QString, which compares equal to an empty label.
QString TCell5::GetSheetLabel(int sheet) const
{
    const CellSheet *sh = m_book->sheet(sheet);
    return sh ? sh->label : QString();
}
// Any value of `show` other than 0 turns the label on, so 1 and -1 have the same effect.
// ShowGridLines reads its argument the same way.
void TCell5::ShowSheetLabel(int show, int sheet) { m_book->setShowSheetLabel(sheet, show != 0); }
void TCell5::ResetContent()
{
    // The stored walk lists cells of the content about to go. Once it is empty,
    // GetNextSelectedCell answers false whatever m_walkPos holds, so the position needs no reset.
    m_walk.clear();
    m_book->resetContent();
}
int TCell5::GetRowCount(int sheet) const { return m_book->rowCount(sheet); }
void TCell5::SetRowCount(int count, int sheet) { m_book->setRowCount(sheet, count); }
int TCell5::GetColumnCount(int sheet) const { return m_book->colCount(sheet); }
void TCell5::SetColumnCount(int count, int sheet) { m_book->setColCount(sheet, count); }
void TCell5::InsertRows(int before, int count, int sheet) { m_book->insertRows(sheet, before, count); }
void TCell5::DeleteRows(int first, int count, int sheet) { m_book->deleteRows(sheet, first, count); }
void TCell5::InsertColumns(int before, int count, int sheet) { m_book->insertCols(sheet, before, count); }
void TCell5::DeleteColumns(int first, int count, int sheet) { m_book->deleteCols(sheet, first, count); }
// The first argument is ignored, here and in SetColumnWidth; it is kept in the signature so that
// callers pass four values. The size that counts is the third one.
void TCell5::SetRowHeight(int, int row, int height, int sheet) { m_book->setRowHeight(sheet, row, height); }
int TCell5::GetRowHeight(int row, int sheet) const { return m_book->rowHeight(sheet, row); }
void TCell5::SetColumnWidth(int, int col, int width, int sheet) { m_book->setColWidth(sheet, col, width); }
int TCell5::GetColumnWidth(int col, int sheet) const { return m_book->colWidth(sheet, col); }
void TCell5::SetRowHidden(int row, bool hidden, int sheet) { m_book->setRowHidden(sheet, row, hidden); }
void TCell5::SetColumnHidden(int col, bool hidden, int sheet) { m_book->setColHidden(sheet, col, hidden); }
// From here on the sheet argument of the view settings passes through sheetOr, while the row and
// column calls above hand it to the workbook unchanged. Keep that difference in mind when moving a
// call from one group to the other.
void TCell5::FreezeTopRows(int from, int to, int sheet) { m_book->freezeRows(sheetOr(sheet), from, to); }
void TCell5::FreezeLeftColumns(int from, int to, int sheet) { m_book->freezeCols(sheetOr(sheet), from, to); }
void TCell5::ShowGridLines(int show, int sheet) { m_book->setShowGridLines(sheetOr(sheet), show != 0); }
void TCell5::SetZoom(double zoom, int sheet) { m_book->setZoom(sheetOr(sheet), zoom); }

// --- values ---------------------------------------------------------------------------------------

void TCell5::SetCellString(int col, int row, int sheet, const QString &text)
{
    m_book->setCellString(sheet, col, row, text);
}
QString TCell5::GetCellString(int col, int row, int sheet) const { return m_book->cellString(sheet, col, row); }
void TCell5::SetCellNumber(int col, int row, int sheet, double value)
{
    m_book->setCellNumber(sheet, col, row, value);
}
double TCell5::GetCellNumber(int col, int row, int sheet) const { return m_book->cellNumber(sheet, col, row); }
bool TCell5::GetCellShownNumber(int col, int row, int sheet, double &value) const
{
    return m_book->shownNumber(sheet, col, row, value);
}
bool TCell5::CellHoldsNumber(int col, int row, int sheet, double value) const
{
    return m_book->holdsNumber(sheet, col, row, value);
}
QString TCell5::GetCellDisplayText(int col, int row, int sheet) const
{
    return m_book->displayText(sheet, col, row);
}
void TCell5::SetCellValueType(int col, int row, int sheet, int type)
{
    // This test must come first: the sheet pointer fetched below is dereferenced without a null
    // check of its own.
    if (!m_book->validCell(sheet, col, row))
        return;
    // The format is changed before the content, so the cell already has its new type when its
    // value is rewritten below.
    m_book->modifyFormat(sheet, col, row, [type](CellFormat &f) { f.valueType = type; });
    // The content follows the type: a text that reads as a number becomes the number, and a
    // number in a text cell becomes its text (as typed values would have been taken).
    const CellData *c = m_book->sheet(sheet)->cell(col, row);
    // Cells with nothing stored, and cells with a formula, only get the new format. Converting a
    // formula cell would write a fixed value over something that is calculated.
    if (!c || !c->formula.isEmpty())
        return;
    // The text is trimmed and must then be a number in full, in C notation: " 12.5 " becomes 12.5
    // and "1e3" becomes 1000, while "12 kg", "1,234" and an empty text fail and stay as they are.
    if (type == CellCode::ValueNumber && c->kind == CellData::Text) {
        bool ok = false;
        const double v = c->text.trimmed().toDouble(&ok);
        if (ok)
            m_book->setCellNumber(sheet, col, row, v);
    } else if (type == CellCode::ValueText && c->kind == CellData::Number) {
        // The string form is read before the call that replaces the number, since arguments are
        // evaluated first. `c` points into the sheet and is not used again after the write.
        m_book->setCellString(sheet, col, row, m_book->cellString(sheet, col, row));
    }
}
int TCell5::GetCellValueType(int col, int row, int sheet) const
{
    return m_book->validCell(sheet, col, row) ? m_book->cellFormat(sheet, col, row).valueType : 0;
}
void TCell5::SetCellDecimals(int col, int row, int sheet, int decimals)
{
    // Values are limited to -1 to 15: 20 is stored as 15 and -7 as -1. GetCellDecimals also
    // answers -1 for an address outside the sheet, so that answer alone does not prove the cell
    // exists.
    m_book->modifyFormat(sheet, col, row, [decimals](CellFormat &f) { f.decimals = std::clamp(decimals, -1, 15); });
}
int TCell5::GetCellDecimals(int col, int row, int sheet) const
{
    return m_book->validCell(sheet, col, row) ? m_book->cellFormat(sheet, col, row).decimals : -1;
}
void TCell5::SetCellDateStyle(int col, int row, int sheet, int style)
{
    m_book->modifyFormat(sheet, col, row, [style](CellFormat &f) { f.dateStyle = style; });
}
int TCell5::GetCellDateStyle(int col, int row, int sheet) const
{
    return m_book->validCell(sheet, col, row) ? m_book->cellFormat(sheet, col, row).dateStyle : 0;
}
void TCell5::SetCellFormula(int col, int row, int sheet, const QString &formula)
{
    m_book->setCellFormula(sheet, col, row, formula);
}
QString TCell5::GetCellFormula(int col, int row, int sheet) const { return m_book->cellFormula(sheet, col, row); }
double TCell5::EvaluateFormula(const QString &formula, int sheet) const
{
    return m_book->evaluate(sheetOr(sheet), formula);
}
void TCell5::RecalculateAll(int sheet) { m_book->recalculate(sheet); }
QString TCell5::CellReferenceText(int col, int row) const { return CellFormula::referenceText(col, row); }
bool TCell5::ParseCellReference(const QString &ref, int &col, int &row) const
{
    return CellFormula::parseReference(ref, col, row);
}
// Searches from the sheet's current cell and moves that cell to the hit, so the next call
// continues from there. When nothing is found the current cell stays put.
bool TCell5::FindText(const QString &text, int sheet, int flags)
{
    // Resolved once, so that the starting cell, the search and the final move all refer to the
    // same sheet.
    sheet = sheetOr(sheet);
    int col = 0, row = 0;
    if (!m_book->findText(sheet, text, m_book->currentCol(sheet), m_book->currentRow(sheet), flags,
                          col, row))
        return false;
    m_book->moveToCell(sheet, col, row);
    return true;
}

// --- notes ------------------------------------------------------------------------------------------

void TCell5::SetCellNote(int col, int row, int sheet, const QString &note)
{
    m_book->setCellNote(sheet, col, row, note);
}
QString TCell5::GetCellNote(int col, int row, int sheet) const { return m_book->cellNote(sheet, col, row); }

// --- style ------------------------------------------------------------------------------------------

void TCell5::SetCellFont(int col, int row, int sheet, int fontIndex)
{
    // An index this workbook does not know (from a template made elsewhere) is kept as it is, so
    // that it goes back into the tables unchanged; such a cell shows the default face.
    if (fontIndex < 0 || fontIndex > 0xffff)
        return;
    m_book->modifyFormat(sheet, col, row, [fontIndex](CellFormat &f) { f.fontIndex = fontIndex; });
}
int TCell5::GetCellFontIndex(int col, int row, int sheet) const
{
    return m_book->validCell(sheet, col, row) ? m_book->cellFormat(sheet, col, row).fontIndex : -1;
}
// May add the face to the workbook's font table, which is why this lookup is not const.
// ColorToIndex works the same way on the palette.
int TCell5::FontNameToIndex(const QString &face) { return m_book->fonts().indexOfOrAdd(face); }
QString TCell5::FontIndexToName(int index) const { return m_book->fonts().face(index); }
int TCell5::GetFontCount() const { return m_book->fonts().count(); }
void TCell5::SetCellFontStyle(int col, int row, int sheet, int style)
{
    // The mask keeps the bits 2, 4 and 8 and drops the rest: 3 is stored as 2, and 1 or 16 as 0.
    // GetCellFontStyle can therefore return less than was passed in.
    m_book->modifyFormat(sheet, col, row, [style](CellFormat &f) { f.fontStyle = style & 14; });
}
int TCell5::GetCellFontStyle(int col, int row, int sheet) const
{
    return m_book->validCell(sheet, col, row) ? m_book->cellFormat(sheet, col, row).fontStyle : 0;
}
void TCell5::SetCellFontSize(int col, int row, int sheet, double size)
{
    // Written as a negated range test so that NaN is refused as well; every comparison with NaN is
    // false, and `size <= 0 || size > 2000` would let it through.
    if (!(size > 0 && size <= 2000))
        return;
    m_book->modifyFormat(sheet, col, row, [size](CellFormat &f) { f.fontSize = size; });
}
double TCell5::GetCellFontSize(int col, int row, int sheet) const
{
    return m_book->validCell(sheet, col, row) ? m_book->cellFormat(sheet, col, row).fontSize : 0;
}
void TCell5::SetCellAlign(int col, int row, int sheet, int align)
{
    m_book->modifyFormat(sheet, col, row, [align](CellFormat &f) { f.align = align; });
}
int TCell5::GetCellAlign(int col, int row, int sheet) const
{
    return m_book->validCell(sheet, col, row) ? m_book->cellFormat(sheet, col, row).align : 0;
}
void TCell5::SetCellTextStyle(int col, int row, int sheet, int style)
{
    m_book->modifyFormat(sheet, col, row, [style](CellFormat &f) { f.textStyle = style; });
}
int TCell5::GetCellTextStyle(int col, int row, int sheet) const
{
    return m_book->validCell(sheet, col, row) ? m_book->cellFormat(sheet, col, row).textStyle : 0;
}
void TCell5::SetCellBackColor(int col, int row, int sheet, int colorIndex)
{
    // A colour must be in the palette before a cell can use it, normally by way of ColorToIndex.
    // With 10 entries, index 9 is stored and 10 is ignored, leaving the old colour; a negative
    // index such as -5 is stored as -1.
    if (colorIndex >= m_book->palette().count())
        return;
    m_book->modifyFormat(sheet, col, row, [colorIndex](CellFormat &f) { f.backColor = std::max(colorIndex, -1); });
}
int TCell5::GetCellBackColor(int col, int row, int sheet) const
{
    return m_book->validCell(sheet, col, row) ? m_book->cellFormat(sheet, col, row).backColor : -1;
}
void TCell5::SetCellTextColor(int col, int row, int sheet, int colorIndex)
{
    // The same rule as for the background: an index past the palette changes nothing, and negative
    // ones become -1.
    if (colorIndex >= m_book->palette().count())
        return;
    m_book->modifyFormat(sheet, col, row, [colorIndex](CellFormat &f) { f.textColor = std::max(colorIndex, -1); });
}
int TCell5::GetCellTextColor(int col, int row, int sheet) const
{
    return m_book->validCell(sheet, col, row) ? m_book->cellFormat(sheet, col, row).textColor : -1;
}
int TCell5::ColorToIndex(const QColor &color) { return m_book->palette().indexOfOrAdd(color.rgb()); }
QColor TCell5::IndexToColor(int index) const { return QColor::fromRgb(m_book->palette().color(index)); }
void TCell5::SetCellBorder(int col, int row, int sheet, int side, int style, const QColor &color)
{
    // `side` is used as an index into the format's borders, so anything outside 0 to 3 has to
    // leave before that. The two getters below test it for the same reason.
    if (side < 0 || side > 3)
        return;
    // The style is clamped before it is narrowed to 8 bits. Without that, 256 would wrap round to
    // 0; now it becomes 8.
    const CellBorder b{quint8(std::clamp(style, 0, 8)), color.rgb()};
    m_book->modifyFormat(sheet, col, row, [side, b](CellFormat &f) { f.borders[size_t(side)] = b; });
}
int TCell5::GetCellBorder(int col, int row, int sheet, int side) const
{
    // Answers 0 for a bad side or address, which is also a style that SetCellBorder can store.
    if (side < 0 || side > 3 || !m_book->validCell(sheet, col, row))
        return 0;
    return m_book->cellFormat(sheet, col, row).borders[size_t(side)].style;
}
QColor TCell5::GetCellBorderColor(int col, int row, int sheet, int side) const
{
    if (side < 0 || side > 3 || !m_book->validCell(sheet, col, row))
        return QColor(Qt::black);
    return QColor::fromRgb(m_book->cellFormat(sheet, col, row).borders[size_t(side)].color);
}
void TCell5::DrawRangeBorder(int col1, int row1, int col2, int row2, int sheet, int kind, int style,
                             const QColor &color)
{
    m_book->drawRangeBorder(sheet, CellRange(col1, row1, col2, row2), kind, style, color.rgb());
}
void TCell5::ClearRangeBorders(int col1, int row1, int col2, int row2, int sheet, int kind)
{
    m_book->clearRangeBorders(sheet, CellRange(col1, row1, col2, row2), kind);
}

// --- ranges and editing --------------------------------------------------------------------------

void TCell5::MergeRange(int col1, int row1, int col2, int row2, int sheet)
{
    m_book->mergeRange(sheet, CellRange(col1, row1, col2, row2));
}
void TCell5::UnmergeRange(int col1, int row1, int col2, int row2, int sheet)
{
    m_book->unmergeRange(sheet, CellRange(col1, row1, col2, row2));
}
// The four outputs are written even when the answer is false, and then hold the corners of an
// invalid range. Callers must test the result before using them.
bool TCell5::GetMergedRange(int col, int row, int sheet, int &col1, int &row1, int &col2, int &row2) const
{
    const CellRange r = m_book->mergedRange(sheet, col, row);
    col1 = r.col1;
    row1 = r.row1;
    col2 = r.col2;
    row2 = r.row2;
    return r.isValid();
}
void TCell5::SelectRange(int col1, int row1, int col2, int row2, int sheet)
{
    // The corners may come in any order: (5, 8) and (2, 3) select columns 2 to 5 and rows 3 to 8.
    m_book->selectRange(sheetOr(sheet), CellRange(std::min(col1, col2), std::min(row1, row2),
                                                  std::max(col1, col2), std::max(row1, row2)));
}
void TCell5::GetSelectedRange(int &col1, int &row1, int &col2, int &row2, int sheet) const
{
    const CellRange r = m_book->selectedRange(sheetOr(sheet));
    col1 = r.col1;
    row1 = r.row1;
    col2 = r.col2;
    row2 = r.row2;
}
// Starts a walk over the selected cells of the current sheet; GetNextSelectedCell then steps
// through it until it answers false. The list is taken once, so selecting other cells during the
// walk does not alter it until this method is called again.
bool TCell5::GetFirstSelectedCell(int &col, int &row)
{
    m_walk = m_book->selectedCells(m_book->currentSheet());
    m_walkPos = 0;
    return GetNextSelectedCell(col, row);
}
bool TCell5::GetNextSelectedCell(int &col, int &row)
{
    if (m_walkPos >= m_walk.size())
        return false;
    // Each point holds the column in x and the row in y. At the end of the walk the method returns
    // before this, leaving `col` and `row` with their previous values.
    col = m_walk[m_walkPos].x();
    row = m_walk[m_walkPos].y();
    ++m_walkPos;
    return true;
}
void TCell5::SetSelectMode(int sheet, int mode) { m_book->setSelectMode(sheetOr(sheet), mode); }
void TCell5::MoveToCell(int col, int row, int sheet) { m_book->moveToCell(sheetOr(sheet), col, row); }
int TCell5::GetCurrentRow(int sheet) const { return m_book->currentRow(sheetOr(sheet)); }
int TCell5::GetCurrentColumn(int sheet) const { return m_book->currentCol(sheetOr(sheet)); }
void TCell5::CopyRange(int col1, int row1, int col2, int row2, int sheet)
{
    m_book->copyRange(sheetOr(sheet), CellRange(col1, row1, col2, row2));
}
void TCell5::CutRange(int col1, int row1, int col2, int row2, int sheet)
{
    m_book->cutRange(sheetOr(sheet), CellRange(col1, row1, col2, row2));
}
void TCell5::PasteRange(int col, int row, int sheet, int extendPaste)
{
    m_book->pasteAt(sheetOr(sheet), col, row, extendPaste);
}
void TCell5::ClearRange(int col1, int row1, int col2, int row2, int sheet, int flags)
{
    m_book->clearRange(sheet, CellRange(col1, row1, col2, row2), flags);
}
void TCell5::Undo() { m_book->undo(); }
void TCell5::Redo() { m_book->redo(); }
bool TCell5::CanUndo() const { return m_book->canUndo(); }
bool TCell5::CanRedo() const { return m_book->canRedo(); }
void TCell5::MarkUndoStep() { m_book->markUndoStep(); }
int TCell5::GetModified() const { return m_book->modified(); }
void TCell5::SetModified(int modified) { m_book->setModified(modified); }

// --- input ------------------------------------------------------------------------------------------

void TCell5::SetCellInputType(int col, int row, int sheet, int type)
{
    m_book->modifyFormat(sheet, col, row, [type](CellFormat &f) { f.inputType = type; });
}
void TCell5::SetRangeInputType(int col1, int row1, int col2, int row2, int sheet, int type)
{
    // A negative first corner makes the call do nothing. Row 0 and column 0 pass, so headings can
    // be given an input type too.
    if (col1 < 0 || row1 < 0)
        return;
    m_book->modifyFormatRange(sheet, CellRange(col1, row1, col2, row2), [type](CellFormat &f) { f.inputType = type; });
}
int TCell5::GetCellInputType(int col, int row, int sheet) const
{
    return m_book->validCell(sheet, col, row) ? m_book->cellFormat(sheet, col, row).inputType : 0;
}
void TCell5::SetDropDownListCell(int col, int row, int sheet, const QString &items, int style)
{
    // `items` is captured by reference, which is enough while modifyFormat runs the lambda during
    // the call. Capture it by value if the lambda is ever kept for later.
    m_book->modifyFormat(sheet, col, row, [&items, style](CellFormat &f) {
        f.dropList = items;
        // An empty list removes the drop-down, and its style is reset with it so that no old style
        // stays behind on the cell.
        f.dropStyle = items.isEmpty() ? 0 : style;
    });
}
QString TCell5::GetDropDownList(int col, int row, int sheet) const
{
    return m_book->validCell(sheet, col, row) ? m_book->cellFormat(sheet, col, row).dropList : QString();
}

// The path for text typed by the user, as opposed to SetCellString for values set by the program.
// A formula must first pass AllowInputFormula; a refusal returns Vetoed before the workbook is
// touched, so no undo step is marked.
CellWorkbook::EditResult TCell5::CommitUserEdit(int col, int row, int sheet, const QString &text)
{
    sheet = sheetOr(sheet);
    if (text.startsWith(QLatin1Char('='))) {
        // True by default, so formulas are accepted when nobody listens. As with EditFinish, the
        // handler has to run directly for its answer to be seen.
        bool allow = true;
        emit AllowInputFormula(col, row, allow);
        if (!allow)
            return CellWorkbook::EditResult::Vetoed;
    }
    const auto result = m_book->commitEdit(sheet, col, row, text);
    // Marks the end of a step after each entry, whatever its result, so that two entries typed in
    // a row are not undone as one. The program's own setters place no mark here; MarkUndoStep is
    // there for them.
    m_book->markUndoStep();
    return result;
}

// --- files ------------------------------------------------------------------------------------------

int TCell5::SaveSheetFile(const QString &path, int sheet)
{
    m_lastError.clear();
    if (!m_book->saveSheetFile(path, sheetOr(sheet), &m_lastError))
        return 0;
    // Reached only after a successful write, so a failed save leaves the modified state as it was
    // and the reason in m_lastError.
    m_book->setModified(0);
    return 1;
}
int TCell5::LoadSheetFile(const QString &path, int sheet)
{
    // Cleared before each file operation, so that the message never stems from an earlier one.
    m_lastError.clear();
    return m_book->loadSheetFile(path, sheetOr(sheet), &m_lastError) ? 1 : 0;
}
// The second argument is ignored. The result is 1 or 0 as in the other file calls, not a bool.
int TCell5::SaveWorkbook(const QString &path, int)
{
    m_lastError.clear();
    if (!m_book->saveWorkbook(path, &m_lastError))
        return 0;
    m_book->setModified(0);
    return 1;
}
int TCell5::LoadWorkbook(const QString &path)
{
    m_lastError.clear();
    return m_book->loadWorkbook(path, &m_lastError) ? 1 : 0;
}

// --- page -----------------------------------------------------------------------------------------

void TCell5::SetPaperSize(int paper, int sheet)
{
    // Page settings are written directly into the sheet's record, and no signal is raised from
    // here. When there is no such sheet the call does nothing; the getters answer 0 in that case.
    if (CellSheet *sh = m_book->sheetData(sheetOr(sheet)))
        sh->page.paperSize = paper;
}
int TCell5::GetPaperSize(int sheet) const
{
    const CellSheet *sh = m_book->sheet(sheetOr(sheet));
    return sh ? sh->page.paperSize : 0;
}
void TCell5::SetOrientation(int orientation, int sheet)
{
    // Any value other than 1 is stored as 0, so GetOrientation returns one of these two.
    if (CellSheet *sh = m_book->sheetData(sheetOr(sheet)))
        sh->page.orientation = orientation == 1 ? 1 : 0;
}
int TCell5::GetOrientation(int sheet) const
{
    const CellSheet *sh = m_book->sheet(sheetOr(sheet));
    return sh ? sh->page.orientation : 0;
}
void TCell5::SetMargins(int left, int top, int right, int bottom, int sheet)
{
    // Each margin is held at 0 or more on its own: -5, 10, 10, 10 is stored as 0, 10, 10, 10. The
    // order left, top, right, bottom gives the indexes 0 to 3 that GetMargin expects in `which`.
    if (CellSheet *sh = m_book->sheetData(sheetOr(sheet)))
        sh->page.margins = {{std::max(left, 0), std::max(top, 0), std::max(right, 0), std::max(bottom, 0)}};
}
int TCell5::GetMargin(int which, int sheet) const
{
    const CellSheet *sh = m_book->sheet(sheetOr(sheet));
    // The whole chain of && is the condition of the ?:, so a null sheet or an index outside 0 to 3
    // gives 0 before the array is read.
    return sh && which >= 0 && which < 4 ? sh->page.margins[size_t(which)] : 0;
}
void TCell5::SetPrintTitleRows(int from, int to, int sheet)
{
    if (CellSheet *sh = m_book->sheetData(sheetOr(sheet))) {
        // The pair is either an ordered range or -1 twice, never half set. Rows 2 to 4 are stored
        // as given and 0 is a valid start, while 3 to 1 or a negative start clears the title rows.
        if (to < from || from < 0)
            sh->page.titleRowFrom = sh->page.titleRowTo = -1;
        else {
            sh->page.titleRowFrom = from;
            sh->page.titleRowTo = to;
        }
    }
}
void TCell5::SetPageNumberText(int pos, int flags, const QString &text, int sheet)
{
    if (CellSheet *sh = m_book->sheetData(sheetOr(sheet))) {
        // Position, flags and text are replaced together, so a caller who wants to change one of
        // them has to pass the other two again.
        sh->page.pageNumberPos = pos;
        sh->page.pageNumberFlags = flags;
        sh->page.pageNumberText = text;
    }
}
void TCell5::SetPrintOption(int kind, int value, int sheet)
{
    if (CellSheet *sh = m_book->sheetData(sheetOr(sheet))) {
        sh->page.printOptionKind = kind;
        sh->page.printOptionValue = value;
    }
}
