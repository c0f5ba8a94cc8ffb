/*
 * Holds the sheets of a grid workbook and carries out the work on them: values, formulas, formats,
 * merges, sizes, selection, clipboard text and undo. A recorded change saves the old state through
 * recordCell or recordSheet first, then writes into the sparse row storage, then emits signals;
 * the order matters because the record is a copy of what is stored at that moment. Records gather
 * in one open step, which markUndoStep closes and pushes on the QUndoStack. Formula results are
 * lazy: writes mark cells dirty or the sheet stale, and reading a formula cell runs the
 * calculation unless it is manual. The merge index and the formula graph are caches held by sheet
 * index and must be dropped when sheets or lines move.
 */
#include "CellModel.h"

#include "CellClipboard.h"
#include "CellFormula.h"
#include "CellLayoutFile.h"

#include <QCoreApplication>
#include <QSet>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Packs a cell position into one hash key, the row above the low 24 bits and the column in them.
// Column 3, row 2 gives 2 * 16777216 + 3 = 33554435. runCalculation takes keys apart again with
// the same mask and shift, so the two must change together.
quint64 cellKey(int col, int row)
{
    return (quint64(quint32(row)) << 24) | quint64(quint32(col) & 0xffffff);
}

using u128 = unsigned __int128;

// The index is the number of decimals, 0 to 15. Each entry is below 2^53 and therefore exact as a
// double, which shownNumber relies on for its division.
const quint64 kPow10[] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull,
                          100000000ull, 1000000000ull, 10000000000ull, 100000000000ull,
                          1000000000000ull, 10000000000000ull, 100000000000000ull, 1000000000000000ull};

// The digits QString::number(v, 'f', decimals) writes, as one whole number n (the text is n with
// a point before its last `decimals` digits, "-" first when negative), for |v| < 1e15 and
// 0 <= decimals <= 15: the exact binary value times 10^decimals, rounded half up, in 128-bit
// integers. A negative value keeps its sign even when it rounds to zero; -0 has none, as in Qt.
bool fixedDigits(double v, int decimals, u128 &n, bool &negative)
{
    // The comparison is negated so that NaN, for which it is false, is refused along with
    // infinities and large values. The limits also bound the 128-bit product: a 53-bit mantissa
    // times 10^15 needs at most 103 bits.
    if (!(std::fabs(v) < 1e15) || decimals < 0 || decimals > 15)
        return false;
    negative = v < 0;
    quint64 bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    // The mask leaves out the sign bit, which sits above the eleven exponent bits; the sign was
    // taken from the comparison above.
    const int exponent = int((bits >> 52) & 0x7ff);
    quint64 mant = bits & ((quint64(1) << 52) - 1);
    int e = 0;  // |v| = mant * 2^e, exactly
    if (exponent == 0) {
        e = -1074;  // subnormal
    } else {
        mant |= quint64(1) << 52;
        // 1075 is the exponent bias 1023 plus the 52 fraction bits, because the mantissa is used
        // as a whole number. For 1.0 the stored exponent is 1023, so e is -52 and mant is 2^52.
        e = exponent - 1075;
    }
    n = 0;
    if (mant == 0)
        return true;
    if (e >= 0) {
        n = (u128(mant) << e) * kPow10[decimals];
    } else if (-e < 120) {  // below that the value is under half a unit of the last place
        const int shift = -e;
        // Adding half of the divisor before the shift rounds half up. 0.125 with two decimals is
        // 12.5 hundredths and becomes 13; 1.005 becomes 100, because its binary value lies just
        // below 1.005.
        n = (u128(mant) * kPow10[decimals] + (u128(1) << (shift - 1))) >> shift;
    }
    return true;
}

// QString::number(v, 'f', decimals) without the locale machinery: every shown number of a sheet
// passes here, many times in a check and a save.
QString fixedText(double v, int decimals)
{
    u128 n = 0;
    bool negative = false;
    // Values that the integer path refuses, such as 1e15 and above, are left to Qt.
    if (!fixedDigits(v, decimals, n, negative))
        return QString::number(v, 'f', decimals);
    // The digits are collected last one first. A value below 1e15 with 15 decimals gives at most
    // 31 digits, so the buffer suffices, as does the output buffer with a sign and a point added.
    char digits[40];
    int nd = 0;
    while (n > u128(~quint64(0))) {
        digits[nd++] = char('0' + int(n % 10));
        n /= 10;
    }
    for (quint64 w = quint64(n);;) {  // 64-bit steps: a 128-bit division is a library call
        digits[nd++] = char('0' + int(w % 10));
        w /= 10;
        if (w == 0)
            break;
    }
    // Pads with zeros until there is one digit before the point: n = 5 with two decimals holds "5"
    // and is filled to three digits, which come out as "0.05".
    while (nd < decimals + 1)
        digits[nd++] = '0';
    char out[48];
    int k = 0;
    if (negative)
        out[k++] = '-';
    // Writes the digits back in reading order. The digit at index `decimals` is the last one of
    // the whole part, so the point follows it, and with no decimals there is no point.
    for (int i = nd - 1; i >= 0; --i) {
        out[k++] = digits[i];
        if (i == decimals && decimals > 0)
            out[k++] = '.';
    }
    return QString::fromLatin1(out, k);
}

// Gives the text of a number for a format's decimals setting. A negative setting means a free form
// with at most ten decimals and no trailing zeros; 0 and up means that many fixed decimals, capped
// at 15.
QString formatNumber(double v, int decimals)
{
    if (!std::isfinite(v))
        return QString();
    if (decimals >= 0)
        return fixedText(v, std::min(decimals, 15));
    // fixedText would hand such values to Qt and give a long row of digits, so the free form
    // switches to 15 significant digits here, which may use an exponent.
    if (std::fabs(v) >= 1e15)
        return QString::number(v, 'g', 15);
    // The shortest text that reads back as the same number, without an exponent.
    QString s = fixedText(v, 10);
    if (s.contains(QLatin1Char('.'))) {
        // 2.5 comes in as "2.5000000000" and leaves as "2.5"; 3 loses all its zeros and then the
        // bare point. Looking for the point first protects the zeros of a whole number such as
        // 100.
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    // A small negative such as -1e-11 rounds to "-0.0000000000" and is stripped to "-0"; the free
    // form shows it without a sign. shownNumber repeats this rule for values.
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

// Reads a whole text as a number, ignoring blanks around it. The result must be checked before
// value is used: blank text leaves value untouched, while a failed or non-finite reading has
// already overwritten it.
bool readNumber(const QString &text, double &value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    value = t.toDouble(&ok);
    return ok && std::isfinite(value);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Tables

size_t qHash(const CellFormat &f, size_t seed)
{
    // The combination depends on the order of the fields. The colours of slash and backslash are
    // left out, which costs only collisions; hashing something that equality ignores would instead
    // break the lookup in internFormat.
    QtPrivate::QHashCombine c;
    seed = c(seed, f.fontIndex);
    seed = c(seed, f.fontStyle);
    seed = c(seed, f.fontSize);
    seed = c(seed, f.align);
    seed = c(seed, f.textStyle);
    seed = c(seed, f.backColor);
    seed = c(seed, f.textColor);
    for (const CellBorder &b : f.borders) {
        seed = c(seed, b.style);
        seed = c(seed, b.color);
    }
    seed = c(seed, f.slash.style);
    seed = c(seed, f.backslash.style);
    seed = c(seed, f.inputType);
    seed = c(seed, f.valueType);
    seed = c(seed, f.decimals);
    seed = c(seed, f.dateStyle);
    seed = c(seed, f.dropList);
    seed = c(seed, f.dropStyle);
    return seed;
}

// The list is built on the first call and shared afterwards. Each CellFontTable starts with a copy
// of it, so a face added to one table does not show up in another.
const QStringList &CellFontTable::builtInFaces()
{
    // Never reorder or remove: these indices are stored in templates and travel in packs. New
    // faces may only be appended.
    static const QStringList faces = {
        QStringLiteral("宋体"), QStringLiteral("黑体"), QStringLiteral("楷体_GB2312"),
        QStringLiteral("仿宋_GB2312"), QStringLiteral("隶书"), QStringLiteral("幼圆"),
        QStringLiteral("新宋体"), QStringLiteral("微软雅黑"), QStringLiteral("Arial"),
        QStringLiteral("Times New Roman"), QStringLiteral("Courier New"), QStringLiteral("Tahoma"),
        QStringLiteral("Verdana"), QStringLiteral("楷体"), QStringLiteral("仿宋"),
        QStringLiteral("华文细黑"), QStringLiteral("华文黑体"), QStringLiteral("华文楷体"),
        QStringLiteral("华文宋体"), QStringLiteral("华文仿宋"), QStringLiteral("华文中宋"),
        QStringLiteral("华文隶书"), QStringLiteral("华文行楷"), QStringLiteral("华文新魏"),
        QStringLiteral("方正舒体"), QStringLiteral("方正姚体"), QStringLiteral("细明体"),
        QStringLiteral("新细明体"), QStringLiteral("标楷体"), QStringLiteral("Calibri"),
        QStringLiteral("Cambria"), QStringLiteral("Georgia"), QStringLiteral("Lucida Console"),
        QStringLiteral("Segoe UI"), QStringLiteral("MS Sans Serif"), QStringLiteral("System"),
        QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("WenQuanYi Zen Hei"),
        QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC"),
        QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UKai CN"),
        QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Serif"), QStringLiteral("DejaVu Sans Mono"),
        QStringLiteral("Liberation Sans"), QStringLiteral("Liberation Serif"),
        QStringLiteral("Liberation Mono"),
    };
    return faces;
}

// Starting from the fixed list puts the faces a workbook adds itself behind it, where their
// indices depend on the order in which they were added.
CellFontTable::CellFontTable() : m_faces(builtInFaces()) {}

// An index outside the table gives a null string, so a caller can tell an unknown face from a
// known one.
QString CellFontTable::face(int index) const
{
    return index >= 0 && index < m_faces.size() ? m_faces.at(index) : QString();
}

// Searches in table order without regard to case and returns the first match, or -1. The text is
// compared as it stands; trimming is done by indexOfOrAdd.
int CellFontTable::indexOf(const QString &face) const
{
    for (int i = 0; i < m_faces.size(); ++i)
        if (m_faces.at(i).compare(face, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Finds a face or appends it, so indices already handed out keep their meaning. A blank name is
// not stored and gives -1; " arial " finds the built-in Arial and adds nothing.
int CellFontTable::indexOfOrAdd(const QString &face)
{
    const QString f = face.trimmed();
    if (f.isEmpty())
        return -1;
    int i = indexOf(f);
    if (i < 0) {
        m_faces.append(f);
        i = int(m_faces.size()) - 1;
    }
    return i;
}

CellPalette::CellPalette()
{
    // A fixed start so that indices agree between installations for the usual colours.
    m_colors = {0xffffffff, 0xff000000, 0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00,
                0xffff00ff, 0xff00ffff, 0xff800000, 0xff008000, 0xff000080, 0xff808000,
                0xff800080, 0xff008080, 0xffc0c0c0, 0xff808080, 0xffc0dcc0, 0xffa6caf0,
                0xff40ff9f};
}

// An unknown index gives opaque white, the same colour as entry 0.
QRgb CellPalette::color(int index) const
{
    return index >= 0 && index < m_colors.size() ? m_colors.at(index) : 0xffffffff;
}

// The palette holds opaque colours only, so the alpha byte is forced to full before the
// comparison. 0x00ff0000 and 0xffff0000 both find index 2.
int CellPalette::indexOf(QRgb rgb) const
{
    rgb |= 0xff000000;
    for (int i = 0; i < m_colors.size(); ++i)
        if (m_colors.at(i) == rgb)
            return i;
    return -1;
}

int CellPalette::indexOfOrAdd(QRgb rgb)
{
    int i = indexOf(rgb);
    if (i < 0) {
        // The alpha is forced here too; an entry stored without it could not be found by indexOf
        // and would be appended again on each call.
        m_colors.append(rgb | 0xff000000);
        i = int(m_colors.size()) - 1;
    }
    return i;
}

// Looks into the sparse storage: rows may be fewer than rowCount and each row may be shorter than
// colCount. A null result therefore also means a valid cell that has not been stored yet. The
// pointer goes into a vector and does not survive growth of the row or of the row list.
const CellData *CellSheet::cell(int col, int row) const
{
    if (row < 0 || col < 0 || row >= int(rows.size()))
        return nullptr;
    const auto &r = rows[size_t(row)];
    if (col >= int(r.size()))
        return nullptr;
    return &r[size_t(col)];
}

// ---------------------------------------------------------------------------------------------
// Undo

// One undo step: per sheet either cell records (before and after of each touched cell) followed,
// when a structural change came, by one snapshot of the whole sheet.
class CellWorkbook::Step
{
public:
    // Holds one cell as it was before its first change in the step and as it was when its record
    // closed. Later writes to the same cell add no second record.
    struct CellRec
    {
        int sheet, col, row;
        CellData before, after;
        // These flags separate a cell without storage from a stored one with default contents, so
        // that undo does not create storage for cells that had none.
        bool beforeExisted = false, afterExisted = false;
    };
    struct SheetRec
    {
        int sheet;
        // Full copies of the sheet. The first is taken before the structural change, the second
        // when the step closes; it stays null until then, and replay skips a null copy.
        std::unique_ptr<CellSheet> before, after;
    };
    std::vector<CellRec> cells;
    QHash<int, QHash<quint64, int>> index;  // sheet -> cell key -> cells[]
    QSet<int> cellsClosed;                  // sheets whose cell records got their "after"
    std::vector<SheetRec> sheets;
    QHash<int, int> sheetIndex;
    // Counts roughly how many cells the step holds and is compared with m_undoCellLimit. A cell
    // record counts 1, a sheet snapshot its stored cells plus twice its rows.
    qint64 weight = 0;

    bool empty() const { return cells.empty() && sheets.empty(); }
};

// Wraps a closed step for the QUndoStack, which owns the command. The command owns the step but
// only points to the workbook, which owns the stack and so outlives it.
class CellUndoCommand : public QUndoCommand
{
public:
    CellUndoCommand(CellWorkbook *book, std::unique_ptr<CellWorkbook::Step> step)
        : m_book(book), m_step(std::move(step))
    {
        setText(QStringLiteral("edit"));
    }
    void undo() override;
    void redo() override;

private:
    void putCell(const CellWorkbook::Step::CellRec &rec, bool after);
    CellWorkbook *m_book;
    std::unique_ptr<CellWorkbook::Step> m_step;
    // QUndoStack::push calls redo() at once. This flag makes that first call do nothing; the later
    // ones replay.
    bool m_first = true;
};

// Writes recorded states back into the workbook, directly into the sheets and past the setters, so
// that replaying does not record itself.
class CellStepRecorder
{
public:
    // Replays one step in either direction. Cell records hold positions from before the structural
    // change, so forward they go first and the snapshot follows; backward the snapshot is restored
    // first, which puts the cells back where the records expect them.
    static void replay(CellWorkbook *book, CellWorkbook::Step &step, bool forward)
    {
        book->m_replaying = true;
        QSet<int> touched;
        if (forward) {
            for (auto &rec : step.cells) {
                put(book, rec, true);
                touched.insert(rec.sheet);
            }
            for (auto &rec : step.sheets) {
                if (book->validSheet(rec.sheet) && rec.after)
                    *book->m_sheets[size_t(rec.sheet)] = *rec.after;
                touched.insert(rec.sheet);
            }
        } else {
            for (auto it = step.sheets.rbegin(); it != step.sheets.rend(); ++it) {
                if (book->validSheet(it->sheet) && it->before)
                    *book->m_sheets[size_t(it->sheet)] = *it->before;
                touched.insert(it->sheet);
            }
            for (auto it = step.cells.rbegin(); it != step.cells.rend(); ++it) {
                // Going back in reverse order mirrors the way the step was built.
                put(book, *it, false);
                touched.insert(it->sheet);
            }
        }
        // Recording is allowed again before the signals go out, so an edit made by a slot is
        // recorded as usual.
        book->m_replaying = false;
        for (int s : touched) {
            if (!book->validSheet(s))
                continue;
            // A snapshot may have changed merges, sizes and formulas, so both caches are dropped
            // and the whole sheet is announced. Formula results are then calculated anew on the
            // next read.
            book->m_mergeIndex.clear();
            book->staleFormulas(s);
            emit book->layoutChanged(s);
            emit book->cellsChanged(s, CellRange(0, 0, book->colCount(s) - 1, book->rowCount(s) - 1));
        }
        // Set directly, since undoing is itself a change; going back to the first state does not
        // clear the flag.
        book->m_modified = 1;
    }

    static void put(CellWorkbook *book, const CellWorkbook::Step::CellRec &rec, bool after)
    {
        CellSheet *sh = book->sheetData(rec.sheet);
        // A record outside the present sheet size is skipped, not used to enlarge the sheet.
        if (!sh || rec.row >= sh->rowCount || rec.col >= sh->colCount)
            return;
        const bool exists = after ? rec.afterExisted : rec.beforeExisted;
        // A missing row is created only if the cell has to exist afterwards.
        if (rec.row >= int(sh->rows.size())) {
            if (!exists)
                return;
            sh->rows.resize(size_t(rec.row) + 1);
        }
        auto &row = sh->rows[size_t(rec.row)];
        // A cell that did not exist is reset to defaults and its storage stays, because shortening
        // the row could drop cells behind it.
        if (!exists) {
            if (rec.col < int(row.size()))
                row[size_t(rec.col)] = CellData();
            return;
        }
        if (rec.col >= int(row.size()))
            row.resize(size_t(rec.col) + 1);
        row[size_t(rec.col)] = after ? rec.after : rec.before;
    }
};

void CellUndoCommand::undo()
{
    CellStepRecorder::replay(m_book, *m_step, false);
}

void CellUndoCommand::redo()
{
    if (m_first) {  // the change is already in the workbook when the step is pushed
        m_first = false;
        return;
    }
    CellStepRecorder::replay(m_book, *m_step, true);
}

// ---------------------------------------------------------------------------------------------
// Workbook

struct CellWorkbook::MergeIndex
{
    std::vector<std::vector<int>> byRow;  // row -> indices into merges
};

// Starts with one sheet and one format. Format 0 is the default format that cells without storage
// refer to, and format() falls back on it, so entry 0 must exist for the whole life of the
// workbook.
CellWorkbook::CellWorkbook(QObject *parent) : QObject(parent), m_undo(new QUndoStack(this))
{
    m_formats.push_back(CellFormat());
    m_formatIndex.insert(CellFormat(), 0);
    m_sheets.push_back(std::make_unique<CellSheet>());
}

CellWorkbook::~CellWorkbook() = default;

// Returns to a single empty sheet and drops the open step, the history and both caches. Fonts,
// colours, formats and options stay, so indices handed out before remain valid.
void CellWorkbook::resetContent()
{
    m_step.reset();
    m_stepOverflow = false;
    m_sheets.clear();
    m_sheets.push_back(std::make_unique<CellSheet>());
    m_mergeIndex.clear();
    m_calc.clear();
    m_current = 0;
    m_undo->clear();
    m_modified = 0;
    emit sheetsChanged();
    emit layoutChanged(0);
    emit currentSheetChanged(0);
}

const CellSheet *CellWorkbook::sheet(int index) const
{
    return validSheet(index) ? m_sheets[size_t(index)].get() : nullptr;
}

CellSheet *CellWorkbook::sheetData(int index)
{
    return validSheet(index) ? m_sheets[size_t(index)].get() : nullptr;
}

// The common entry of the setters. It checks only the index: workbookReadonly does not block it,
// so the program can still draw into a read-only workbook, while commitEdit refuses the user's
// typing.
CellSheet *CellWorkbook::writableSheet(int s)
{
    return sheetData(s);
}

// Inserts empty sheets; `before` equal to the sheet count appends them.
void CellWorkbook::insertSheets(int before, int count)
{
    if (count <= 0 || before < 0 || before > sheetCount())
        return;
    // Closes the open step while its sheet indices still fit. Left open, it would later compare
    // its records with the wrong sheets; the history it goes into is cleared further down.
    markUndoStep();
    for (int i = 0; i < count; ++i)
        m_sheets.insert(m_sheets.begin() + before, std::make_unique<CellSheet>());
    // Both caches are vectors by sheet index, so their entries would belong to other sheets after
    // the shift.
    m_mergeIndex.clear();
    m_calc.clear();
    for (auto &sh : m_sheets)
        sh->formulasStale = true;
    m_undo->clear();  // steps address sheets by index
    // Keeps the same sheet current: with sheet 2 current, one sheet inserted before sheet 1 makes
    // it sheet 3.
    if (m_current >= before)
        m_current += count;
    noteChange();
    emit sheetsChanged();
}

// The last remaining sheet cannot be removed, so there is a valid current sheet afterwards.
void CellWorkbook::removeSheet(int index)
{
    if (!validSheet(index) || sheetCount() <= 1)
        return;
    markUndoStep();
    m_sheets.erase(m_sheets.begin() + index);
    m_mergeIndex.clear();
    m_calc.clear();
    for (auto &sh : m_sheets)
        sh->formulasStale = true;
    m_undo->clear();
    if (m_current >= sheetCount())
        m_current = sheetCount() - 1;
    noteChange();
    emit sheetsChanged();
    // Emitted even when the number stays the same, because another sheet may now stand behind it.
    emit currentSheetChanged(m_current);
}

void CellWorkbook::setCurrentSheet(int index)
{
    if (!validSheet(index) || index == m_current)
        return;
    m_current = index;
    emit currentSheetChanged(index);
}

// Label, label visibility, grid lines and zoom are set without an undo record and without marking
// the workbook as modified; the views learn of them through the signal only.
void CellWorkbook::setSheetLabel(int s, const QString &label)
{
    if (CellSheet *sh = writableSheet(s)) {
        sh->label = label;
        emit sheetsChanged();
    }
}

void CellWorkbook::setShowSheetLabel(int s, bool show)
{
    if (CellSheet *sh = writableSheet(s)) {
        sh->showLabel = show;
        emit sheetsChanged();
    }
}

void CellWorkbook::setShowGridLines(int s, bool show)
{
    if (CellSheet *sh = writableSheet(s)) {
        sh->showGridLines = show;
        emit layoutChanged(s);
    }
}

void CellWorkbook::setZoom(int s, double zoom)
{
    if (CellSheet *sh = writableSheet(s)) {
        // NaN has to be turned away before std::clamp, which would pass it through. Positive
        // values end up between 1% and 400%, so 0.001 is stored as 0.01.
        if (!std::isfinite(zoom) || zoom <= 0)
            return;
        sh->zoom = std::clamp(zoom, 0.01, 4.0);
        emit layoutChanged(s);
    }
}

// An index beyond the table gives the default format, so the result can be used without a check.
const CellFormat &CellWorkbook::format(quint32 index) const
{
    return index < m_formats.size() ? m_formats[index] : m_formats[0];
}

// Returns one index per distinct format and appends unknown ones. Because equal formats share an
// index, modifyFormatRange can compare indices to see whether a cell changes.
quint32 CellWorkbook::internFormat(const CellFormat &f)
{
    auto it = m_formatIndex.constFind(f);
    if (it != m_formatIndex.constEnd())
        return it.value();
    const quint32 i = quint32(m_formats.size());
    m_formats.push_back(f);
    m_formatIndex.insert(f, i);
    return i;
}

void CellWorkbook::setWorkbookReadonly(bool readonly)
{
    if (readonly == m_options.workbookReadonly)
        return;  // setting it again must not forget the changes of the period
    // Closes the open step under the old mode, so edits made before the switch keep their own undo
    // step.
    markUndoStep();
    m_options.workbookReadonly = readonly;
    // A writable period starts without changes: what the program drew before it is no user change.
    m_modified = 0;
}

void CellWorkbook::setCalcManual(bool manual)
{
    m_options.calcManual = manual;
    // Switching back to automatic calculates the stale sheets at once. A sheet with only dirty
    // cells waits for its next read, when ensureCalculated brings it up to date.
    if (!manual)
        for (int s = 0; s < sheetCount(); ++s)
            if (m_sheets[size_t(s)]->formulasStale)
                recalculate(s);
}

// --- change bookkeeping -----------------------------------------------------------------------

void CellWorkbook::noteChange()
{
    // Drawing by the program while the workbook is read-only does not count as a change, and
    // replay sets the flag itself.
    if (!m_options.workbookReadonly && !m_replaying)
        m_modified = 1;
}

// Closes the step when control returns to the event loop. Everything written in one go, say 200
// cells filled by one slot, thus becomes a single undo step.
void CellWorkbook::closeStepLater()
{
    // One timer at a time is enough. Without an application there is no event loop, and the step
    // stays open until something calls markUndoStep.
    if (m_stepClosePosted || !QCoreApplication::instance())
        return;
    m_stepClosePosted = true;
    // Passing `this` as context drops the call if the workbook is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_stepClosePosted = false;
        markUndoStep();
    });
}

void CellWorkbook::forgetHistory()
{
    // A change that is not recorded makes every recorded step unsafe to replay.
    m_step.reset();
    if (m_undo->count())
        m_undo->clear();
}

// Keeps the state of a cell before its first change in the step. It must run before the write and
// before the storage grows, and the sheet index must be valid, as it is used unchecked.
void CellWorkbook::recordCell(int s, int col, int row)
{
    // After an overflow nothing is recorded until markUndoStep starts afresh; a partial step could
    // not be undone correctly.
    if (m_replaying || m_stepOverflow)
        return;
    if (m_options.workbookReadonly) {
        forgetHistory();
        return;
    }
    if (!m_step)
        m_step = std::make_unique<Step>();
    Step &st = *m_step;
    if (st.sheetIndex.contains(s))
        return;  // the sheet's snapshot covers it
    auto &idx = st.index[s];
    const quint64 key = cellKey(col, row);
    // The first record already holds the oldest state, so a cell written ten times in one step
    // goes back to its state before the first write.
    if (idx.contains(key))
        return;
    Step::CellRec rec{s, col, row, CellData(), CellData()};
    if (const CellData *c = m_sheets[size_t(s)]->cell(col, row)) {
        rec.before = *c;
        rec.beforeExisted = true;
    }
    idx.insert(key, int(st.cells.size()));
    st.cells.push_back(std::move(rec));
    // Past the limit the whole history goes, since older steps cannot be replayed across a change
    // that was not kept. The reference to the step is dead after the reset.
    if (++st.weight > m_undoCellLimit) {
        m_step.reset();
        m_stepOverflow = true;
        m_undo->clear();
    }
    // Also needed after an overflow: the posted markUndoStep is what switches recording on again.
    closeStepLater();
}

// Keeps a copy of the whole sheet before a change that moves or resizes things. One snapshot per
// sheet and step is enough, and later cell writes to that sheet are covered by it.
void CellWorkbook::recordSheet(int s)
{
    if (m_replaying || m_stepOverflow)
        return;
    if (m_options.workbookReadonly) {
        forgetHistory();
        return;
    }
    if (!m_step)
        m_step = std::make_unique<Step>();
    Step &st = *m_step;
    if (st.sheetIndex.contains(s))
        return;
    const CellSheet &sh = *m_sheets[size_t(s)];
    // Row heights and hidden flags are counted as two per row, to which the stored cells are
    // added. 100 rows with 10 stored cells each weigh 200 + 1000 = 1200.
    const qint64 cells = qint64(sh.rowCount) * 2 + [&] {
        qint64 n = 0;
        for (const auto &r : sh.rows)
            n += qint64(r.size());
        return n;
    }();
    // The cell records of this sheet take their "after" now, before the structure moves them.
    for (auto &rec : st.cells) {
        if (rec.sheet != s)
            continue;
        if (const CellData *c = sh.cell(rec.col, rec.row)) {
            rec.after = *c;
            rec.afterExisted = true;
        }
    }
    // Tells markUndoStep to leave these records alone; by then their positions may hold other
    // cells.
    st.cellsClosed.insert(s);
    st.weight += cells;
    if (st.weight > m_undoCellLimit) {
        m_step.reset();
        m_stepOverflow = true;
        m_undo->clear();
        return;
    }
    st.sheetIndex.insert(s, int(st.sheets.size()));
    // The second copy stays null here and is filled in by markUndoStep, after all changes of the
    // step.
    st.sheets.push_back({s, std::make_unique<CellSheet>(sh), nullptr});
    closeStepLater();
}

// Closes the open step: it takes the state after the change for each open record and pushes the
// step on the undo stack. Calling it with no open step only ends an overflow.
void CellWorkbook::markUndoStep()
{
    m_stepOverflow = false;
    if (!m_step)
        return;
    // Taking the step out first leaves m_step empty, so whatever is recorded from here on starts a
    // new step.
    std::unique_ptr<Step> st = std::move(m_step);
    for (auto &rec : st->cells) {
        if (st->cellsClosed.contains(rec.sheet) || !validSheet(rec.sheet))
            continue;
        if (const CellData *c = m_sheets[size_t(rec.sheet)]->cell(rec.col, rec.row)) {
            rec.after = *c;
            rec.afterExisted = true;
        }
    }
    for (auto &rec : st->sheets) {
        if (!validSheet(rec.sheet))
            continue;
        const CellSheet &sh = *m_sheets[size_t(rec.sheet)];
        // The second copy is weighed like the first, so an unchanged sheet of weight 1200 costs
        // 2400 in all.
        qint64 cells = qint64(sh.rowCount) * 2;
        for (const auto &r : sh.rows)
            cells += qint64(r.size());
        st->weight += cells;
        if (st->weight > m_undoCellLimit) {
            // The sheet grew too large to keep twice: forget the history rather than copy it.
            m_undo->clear();
            return;
        }
        rec.after = std::make_unique<CellSheet>(sh);
    }
    if (st->empty())
        return;
    // The stack takes ownership and drops the steps that could still have been redone. Its
    // immediate redo() is swallowed by m_first.
    m_undo->push(new CellUndoCommand(this, std::move(st)));
}

// An open step counts as undoable, since undo() closes and pushes it first.
bool CellWorkbook::canUndo() const
{
    return m_step != nullptr || m_undo->canUndo();
}

// While a step is open there is nothing to redo: pushing it will discard the undone steps.
bool CellWorkbook::canRedo() const
{
    return m_step == nullptr && m_undo->canRedo();
}

void CellWorkbook::undo()
{
    // Without this, undo would pass over the edits of the current turn and revert an older step on
    // top of them.
    markUndoStep();
    m_undo->undo();
}

void CellWorkbook::redo()
{
    markUndoStep();
    m_undo->redo();
}

void CellWorkbook::changed(int s, const CellRange &range)
{
    noteChange();
    emit cellsChanged(s, range);
}

// The common end of operations that move or resize lines. It drops the merge index and the formula
// graph of the sheet, then announces the layout and all cells.
void CellWorkbook::structureChanged(int s)
{
    noteChange();
    // The index vector grows on demand and may be shorter than the list of sheets.
    if (size_t(s) < m_mergeIndex.size())
        m_mergeIndex[size_t(s)].reset();
    staleFormulas(s);
    emit layoutChanged(s);
    if (const CellSheet *sh = sheet(s))
        emit cellsChanged(s, CellRange(0, 0, sh->colCount - 1, sh->rowCount - 1));
}

// Forces a rebuild of the formula graph and a full calculation on the next read. Use it when
// formulas or positions change; for a plain value valueChanged is enough and much cheaper.
void CellWorkbook::staleFormulas(int s)
{
    if (CellSheet *sh = sheetData(s))
        sh->formulasStale = true;
    if (size_t(s) < m_calc.size())
        m_calc[size_t(s)].reset();
}


// Brings the bookkeeping in line after sheets and formats were replaced without the setters.
// History, caches and the modified flag are reset, and the views are told about each sheet.
void CellWorkbook::afterBulkLoad()
{
    m_step.reset();
    m_stepOverflow = false;
    m_mergeIndex.clear();
    m_calc.clear();
    for (auto &sh : m_sheets)
        sh->formulasStale = true;
    m_undo->clear();
    m_modified = 0;
    m_formatIndex.clear();
    // Rebuilds the reverse lookup from the format table. If the table holds equal formats, the
    // lowest index wins and the others stay usable for cells that refer to them.
    for (quint32 i = 0; i < m_formats.size(); ++i)
        if (!m_formatIndex.contains(m_formats[i]))
            m_formatIndex.insert(m_formats[i], i);
    if (m_current >= sheetCount())
        m_current = 0;
    emit sheetsChanged();
    for (int s = 0; s < sheetCount(); ++s) {
        emit layoutChanged(s);
        emit cellsChanged(s, CellRange(0, 0, colCount(s) - 1, rowCount(s) - 1));
    }
    emit currentSheetChanged(m_current);
}

// --- grid ---------------------------------------------------------------------------------------

int CellWorkbook::rowCount(int s) const
{
    const CellSheet *sh = sheet(s);
    return sh ? sh->rowCount : 0;
}

int CellWorkbook::colCount(int s) const
{
    const CellSheet *sh = sheet(s);
    return sh ? sh->colCount : 0;
}

bool CellWorkbook::validCell(int s, int col, int row) const
{
    const CellSheet *sh = sheet(s);
    return sh && col >= 0 && row >= 0 && col < sh->colCount && row < sh->rowCount;
}

namespace {

// Keeps merges inside the sheet after it shrank; a merge left with one cell goes.
void clipMerges(CellSheet &sh)
{
    QVector<CellRange> kept;
    for (CellRange m : sh.merges) {
        if (m.col1 >= sh.colCount || m.row1 >= sh.rowCount)
            continue;
        // A merge over columns 2 to 5 in a sheet cut to four columns becomes 2 to 3; one that
        // starts beyond the edge was dropped above.
        m.col2 = std::min(m.col2, sh.colCount - 1);
        m.row2 = std::min(m.row2, sh.rowCount - 1);
        if (!m.isSingleCell())
            kept.append(m);
    }
    sh.merges = kept;
}

template <typename T> void resizeTo(std::vector<T> &v, int n, T fill)
{
    v.resize(size_t(std::max(n, 0)), fill);
}

// The per-line sizes and hidden flags of one axis, made as long as the sheet and
// then given `count` default lines before `before`.
template <typename T>
void insertLines(std::vector<T> &v, int length, int before, int count, T fill)
{
    // The vector may be shorter than the sheet, because missing entries mean defaults. Filling it
    // up first keeps begin() + before valid, including before == length; `length` is the line
    // count before the insertion.
    resizeTo(v, length, fill);
    v.insert(v.begin() + before, size_t(count), fill);
}

template <typename T>
void eraseLines(std::vector<T> &v, int length, int first, int last, T fill)
{
    // As for inserting, the vector is first brought to the old line count, so both ends of the
    // erased stretch exist. `last` is inclusive.
    resizeTo(v, length, fill);
    v.erase(v.begin() + first, v.begin() + last + 1);
}

// Merges below or right of the inserted lines move; a merge they split grows.
// lo/hi name the merge's bounds on the axis that changed.
void shiftMergesForInsert(QVector<CellRange> &merges, int CellRange::*lo, int CellRange::*hi,
                          int before, int count)
{
    for (CellRange &m : merges) {
        // For a merge over rows 3 to 5 and two new rows: inserted before 3 it moves to 5 to 7,
        // before 4 it grows to 3 to 7, before 6 it stays.
        if (m.*lo >= before) {
            m.*lo += count;
            m.*hi += count;
        } else if (m.*hi >= before) {
            m.*hi += count;
        }
    }
}

// Merges lose the deleted lines first..last; one left with a single cell goes.
void shrinkMergesForDelete(QVector<CellRange> &merges, int CellRange::*lo, int CellRange::*hi,
                           int first, int last)
{
    const int count = last - first + 1;
    // Maps an old line to its new number. A start inside the deleted block moves to the first line
    // after it, an end to the last line before it. Deleting 4 to 6 turns 2 to 5 into 2 to 3 and 5
    // to 8 into 4 to 5.
    auto map = [&](int v, bool isEnd) {
        if (v < first)
            return v;
        if (v > last)
            return v - count;
        return isEnd ? first - 1 : first;  // inside the deleted lines
    };
    QVector<CellRange> kept;
    for (CellRange m : merges) {
        const int a = map(m.*lo, false), b = map(m.*hi, true);
        // A merge wholly inside the deleted lines ends up reversed, such as 5 to 6 becoming 4 to
        // 3, and goes.
        if (b < a)
            continue;
        m.*lo = a;
        m.*hi = b;
        if (!m.isSingleCell())
            kept.append(m);
    }
    merges = kept;
}

// Brings the current cell and the selected ranges back inside the sheet; ranges that lie wholly
// outside are dropped. The sheet must have at least one row and column, as std::clamp needs an
// ordered pair of limits.
void clampCurrent(CellSheet &sh)
{
    sh.curCol = std::clamp(sh.curCol, 0, sh.colCount - 1);
    sh.curRow = std::clamp(sh.curRow, 0, sh.rowCount - 1);
    QVector<CellRange> sel;
    for (CellRange r : sh.selection) {
        if (r.col1 >= sh.colCount || r.row1 >= sh.rowCount)
            continue;
        r.col2 = std::min(r.col2, sh.colCount - 1);
        r.row2 = std::min(r.row2, sh.rowCount - 1);
        sel.append(r);
    }
    sh.selection = sel;
}

// Rewrites every formula of the sheet after rows or columns moved.
void shiftFormulas(CellSheet &sh, bool rows, int at, int count)
{
    // Cells that did not move are visited too, because their formulas may refer to cells that did.
    // A negative count stands for deleted lines.
    for (auto &r : sh.rows)
        for (CellData &c : r)
            if (!c.formula.isEmpty())
                c.formula = CellFormula::shiftReferences(c.formula, rows, at, count);
}

} // namespace

// Sets the number of rows, at least one. Shrinking cuts stored rows, merges and selection; growing
// adds no cell storage, which is created on the first write.
void CellWorkbook::setRowCount(int s, int count)
{
    CellSheet *sh = writableSheet(s);
    if (!sh)
        return;
    count = std::max(count, 1);
    if (count == sh->rowCount)
        return;
    // The snapshot has to come before the first write to the sheet, here as in the other
    // structural operations.
    recordSheet(s);
    sh->rowCount = count;
    if (int(sh->rows.size()) > count)
        sh->rows.resize(size_t(count));
    // -1 stands for the default height, so new rows follow DefaultRowHeight instead of storing a
    // size.
    resizeTo(sh->rowHeights, count, -1);
    resizeTo(sh->hiddenRows, count, false);
    clipMerges(*sh);
    clampCurrent(*sh);
    structureChanged(s);
}

void CellWorkbook::setColCount(int s, int count)
{
    CellSheet *sh = writableSheet(s);
    if (!sh)
        return;
    count = std::max(count, 1);
    if (count == sh->colCount)
        return;
    recordSheet(s);
    sh->colCount = count;
    // Rows have lengths of their own, so only those that reach past the new edge are cut.
    for (auto &r : sh->rows)
        if (int(r.size()) > count)
            r.resize(size_t(count));
    resizeTo(sh->colWidths, count, -1);
    resizeTo(sh->hiddenCols, count, false);
    clipMerges(*sh);
    clampCurrent(*sh);
    structureChanged(s);
}

// Inserts empty rows; `before` equal to the row count appends. Contents, sizes, merges, the
// current cell and formula references all move together, or they would point to different rows.
void CellWorkbook::insertRows(int s, int before, int count)
{
    CellSheet *sh = writableSheet(s);
    if (!sh || count <= 0 || before < 0 || before > sh->rowCount)
        return;
    recordSheet(s);
    // If the insertion point lies behind the last stored row, there are no cells to move.
    if (before < int(sh->rows.size()))
        sh->rows.insert(sh->rows.begin() + before, size_t(count), std::vector<CellData>());
    // Both calls need the old row count, so rowCount is raised only after them.
    insertLines(sh->rowHeights, sh->rowCount, before, count, -1);
    insertLines(sh->hiddenRows, sh->rowCount, before, count, false);
    sh->rowCount += count;
    shiftMergesForInsert(sh->merges, &CellRange::row1, &CellRange::row2, before, count);
    if (sh->curRow >= before)
        sh->curRow += count;
    shiftFormulas(*sh, true, before, count);
    structureChanged(s);
}

// Deletes rows from `first` on. Row 0 cannot be deleted, which also guarantees that one row
// remains, as clampCurrent requires.
void CellWorkbook::deleteRows(int s, int first, int count)
{
    CellSheet *sh = writableSheet(s);
    if (!sh || count <= 0 || first < 1 || first >= sh->rowCount)
        return;
    // Cuts the count at the end of the sheet: in ten rows, deleting five from row 8 deletes two.
    count = std::min(count, sh->rowCount - first);
    recordSheet(s);
    const int last = first + count - 1;
    if (first < int(sh->rows.size()))
        sh->rows.erase(sh->rows.begin() + first,
                       sh->rows.begin() + std::min(int(sh->rows.size()), last + 1));
    eraseLines(sh->rowHeights, sh->rowCount, first, last, -1);
    eraseLines(sh->hiddenRows, sh->rowCount, first, last, false);
    sh->rowCount -= count;
    shrinkMergesForDelete(sh->merges, &CellRange::row1, &CellRange::row2, first, last);
    // A current cell below the block moves up with its row. One inside the block keeps its row
    // number, which clampCurrent then limits.
    if (sh->curRow > last)
        sh->curRow -= count;
    clampCurrent(*sh);
    shiftFormulas(*sh, true, first, -count);
    structureChanged(s);
}

// The column counterpart of insertRows. Each row stores its own cells, so only rows that reach
// past the insertion point need new ones.
void CellWorkbook::insertCols(int s, int before, int count)
{
    CellSheet *sh = writableSheet(s);
    if (!sh || count <= 0 || before < 0 || before > sh->colCount)
        return;
    recordSheet(s);
    for (auto &r : sh->rows)
        if (before < int(r.size()))
            r.insert(r.begin() + before, size_t(count), CellData());
    insertLines(sh->colWidths, sh->colCount, before, count, -1);
    insertLines(sh->hiddenCols, sh->colCount, before, count, false);
    sh->colCount += count;
    shiftMergesForInsert(sh->merges, &CellRange::col1, &CellRange::col2, before, count);
    if (sh->curCol >= before)
        sh->curCol += count;
    shiftFormulas(*sh, false, before, count);
    structureChanged(s);
}

// The column counterpart of deleteRows; column 0 is kept for the same reason as row 0 there.
void CellWorkbook::deleteCols(int s, int first, int count)
{
    CellSheet *sh = writableSheet(s);
    if (!sh || count <= 0 || first < 1 || first >= sh->colCount)
        return;
    count = std::min(count, sh->colCount - first);
    recordSheet(s);
    const int last = first + count - 1;
    for (auto &r : sh->rows)
        if (first < int(r.size()))
            r.erase(r.begin() + first, r.begin() + std::min(int(r.size()), last + 1));
    eraseLines(sh->colWidths, sh->colCount, first, last, -1);
    eraseLines(sh->hiddenCols, sh->colCount, first, last, false);
    sh->colCount -= count;
    shrinkMergesForDelete(sh->merges, &CellRange::col1, &CellRange::col2, first, last);
    if (sh->curCol > last)
        sh->curCol -= count;
    clampCurrent(*sh);
    shiftFormulas(*sh, false, first, -count);
    structureChanged(s);
}

// A row outside the sheet has height 0. A stored 0 is a real height, and only a missing or
// negative entry gives the default; the hidden flag is not considered.
int CellWorkbook::rowHeight(int s, int row) const
{
    const CellSheet *sh = sheet(s);
    if (!sh || row < 0 || row >= sh->rowCount)
        return 0;
    const int h = row < int(sh->rowHeights.size()) ? sh->rowHeights[size_t(row)] : -1;
    return h >= 0 ? h : DefaultRowHeight;
}

int CellWorkbook::colWidth(int s, int col) const
{
    const CellSheet *sh = sheet(s);
    if (!sh || col < 0 || col >= sh->colCount)
        return 0;
    const int w = col < int(sh->colWidths.size()) ? sh->colWidths[size_t(col)] : -1;
    // Column 0 has a default width of its own.
    return w >= 0 ? w : (col == 0 ? DefaultHeaderColWidth : DefaultColWidth);
}

void CellWorkbook::setRowHeight(int s, int row, int height)
{
    CellSheet *sh = writableSheet(s);
    if (!sh || row < 0 || row >= sh->rowCount || height < 0)
        return;
    // Filling up with -1 does not change any height, so this may happen before the snapshot and
    // even when the call turns out to change nothing.
    resizeTo(sh->rowHeights, sh->rowCount, -1);
    if (sh->rowHeights[size_t(row)] == height)
        return;
    // Sizes have no record of their own, so one changed height keeps a copy of the whole sheet,
    // though once per step only.
    recordSheet(s);
    sh->rowHeights[size_t(row)] = height;
    noteChange();
    emit layoutChanged(s);
}

void CellWorkbook::setColWidth(int s, int col, int width)
{
    CellSheet *sh = writableSheet(s);
    if (!sh || col < 0 || col >= sh->colCount || width < 0)
        return;
    resizeTo(sh->colWidths, sh->colCount, -1);
    if (sh->colWidths[size_t(col)] == width)
        return;
    recordSheet(s);
    sh->colWidths[size_t(col)] = width;
    noteChange();
    emit layoutChanged(s);
}

bool CellWorkbook::rowHidden(int s, int row) const
{
    const CellSheet *sh = sheet(s);
    // Entries missing at the end count as visible, so a sheet without hidden rows needs no flags
    // at all.
    return sh && row >= 0 && row < int(sh->hiddenRows.size()) && sh->hiddenRows[size_t(row)];
}

bool CellWorkbook::colHidden(int s, int col) const
{
    const CellSheet *sh = sheet(s);
    return sh && col >= 0 && col < int(sh->hiddenCols.size()) && sh->hiddenCols[size_t(col)];
}

void CellWorkbook::setRowHidden(int s, int row, bool hidden)
{
    CellSheet *sh = writableSheet(s);
    if (!sh || row < 0 || row >= sh->rowCount)
        return;
    resizeTo(sh->hiddenRows, sh->rowCount, false);
    if (sh->hiddenRows[size_t(row)] == hidden)
        return;
    recordSheet(s);
    sh->hiddenRows[size_t(row)] = hidden;
    noteChange();
    emit layoutChanged(s);
}

void CellWorkbook::setColHidden(int s, int col, bool hidden)
{
    CellSheet *sh = writableSheet(s);
    if (!sh || col < 0 || col >= sh->colCount)
        return;
    resizeTo(sh->hiddenCols, sh->colCount, false);
    if (sh->hiddenCols[size_t(col)] == hidden)
        return;
    recordSheet(s);
    sh->hiddenCols[size_t(col)] = hidden;
    noteChange();
    emit layoutChanged(s);
}

void CellWorkbook::freezeRows(int s, int from, int to)
{
    CellSheet *sh = writableSheet(s);
    if (!sh)
        return;
    // `from` and `to` are both included. A reversed pair or a negative start removes the freeze,
    // which is stored as -1 in both fields. Freezing leaves no undo record.
    if (to < from || from < 0) {
        sh->frozenRowFrom = sh->frozenRowTo = -1;
    } else {
        sh->frozenRowFrom = from;
        sh->frozenRowTo = to;
    }
    emit layoutChanged(s);
}

void CellWorkbook::freezeCols(int s, int from, int to)
{
    CellSheet *sh = writableSheet(s);
    if (!sh)
        return;
    if (to < from || from < 0) {
        sh->frozenColFrom = sh->frozenColTo = -1;
    } else {
        sh->frozenColFrom = from;
        sh->frozenColTo = to;
    }
    emit layoutChanged(s);
}

// --- values -------------------------------------------------------------------------------------

const CellData *CellWorkbook::cell(int s, int col, int row) const
{
    const CellSheet *sh = sheet(s);
    // Only the upper bounds are tested here; CellSheet::cell answers negative positions with null.
    if (!sh || col >= sh->colCount || row >= sh->rowCount)
        return nullptr;
    const CellData *c = sh->cell(col, row);
    // Reading a formula cell may start the calculation and so emit cellsChanged from a const call.
    // The calculation writes its result into the existing cell and resizes no row, so the pointer
    // taken before stays good for the new value.
    if (c && !c->formula.isEmpty())
        ensureCalculated(s);
    return c;
}

// Prepares a cell for a write: records its old state, then creates the storage up to it. It gives
// null outside the sheet. The pointer is meant for immediate use, as later growth can move the
// cells.
CellData *CellWorkbook::cellForWrite(int s, int col, int row)
{
    CellSheet *sh = writableSheet(s);
    if (!sh || col < 0 || row < 0 || col >= sh->colCount || row >= sh->rowCount)
        return nullptr;
    // Recorded before the storage grows, or a cell that did not exist would be kept as an existing
    // empty one.
    recordCell(s, col, row);
    if (int(sh->rows.size()) <= row)
        sh->rows.resize(size_t(row) + 1);
    auto &r = sh->rows[size_t(row)];
    if (int(r.size()) <= col)
        r.resize(size_t(col) + 1);
    return &r[size_t(col)];
}

QString CellWorkbook::cellString(int s, int col, int row) const
{
    return textOf(cell(s, col, row));
}

// Numbers are written with the decimals of the cell's format. A failed formula gives an empty text
// here; displayText is the one that shows the error.
QString CellWorkbook::textOf(const CellData *c) const
{
    if (!c)
        return QString();
    switch (c->kind) {
    case CellData::Text:
        return c->text;
    case CellData::Number:
        if (c->formulaError)
            return QString();
        return formatNumber(c->number, format(c->format).decimals);
    default:
        return QString();
    }
}

// Text that reads as a number counts as one, so a cell holding "12" gives 12. Empty cells, other
// text and failed formulas give 0.
double CellWorkbook::cellNumber(int s, int col, int row) const
{
    const CellData *c = cell(s, col, row);
    if (!c || c->formulaError)
        return 0;
    if (c->kind == CellData::Number)
        return c->number;
    double v = 0;
    if (c->kind == CellData::Text && readNumber(c->text, v))
        return v;
    return 0;
}

// Computes the number that the cell's shown text stands for, without making the text. 2.675 with
// two decimals is shown as 2.67, since its binary value is slightly smaller, and gives 267 / 100.
// A false result leaves value untouched.
bool CellWorkbook::shownNumber(int s, int col, int row, double &value) const
{
    const CellData *c = cell(s, col, row);
    if (!c || c->kind != CellData::Number || c->formulaError || !std::isfinite(c->number))
        return false;
    const int decimals = format(c->format).decimals;
    // The shortest form is the ten-decimal text with its trailing zeros taken off: the same value.
    const int d = decimals >= 0 ? std::min(decimals, 15) : 10;
    // From 1e15 on the free form is written with 15 significant digits, so the ten-decimal digits
    // would not match it.
    if (decimals < 0 && std::fabs(c->number) >= 1e15)
        return false;
    u128 n = 0;
    bool negative = false;
    // Beyond 2^53 the digits may not fit a double exactly, and the division below would no longer
    // be rounded only once.
    if (!fixedDigits(c->number, d, n, negative) || n > (u128(1) << 53))
        return false;
    // n and 10^d are exact doubles, so one division gives the correctly rounded value of the
    // text, as reading the text does.
    const double v = double(quint64(n)) / double(kPow10[d]);
    // "-0.00" reads as -0; the shortest form of a negative that rounds to zero is "0".
    value = negative && (n != 0 || decimals >= 0) ? -v : v;
    return true;
}

bool CellWorkbook::holdsNumber(int s, int col, int row, double value) const
{
    const CellSheet *sh = sheet(s);
    const CellData *c = sh && validCell(s, col, row) ? sh->cell(col, row) : nullptr;
    // Compares the bits, so 0.0 and -0.0 count as different. True means that the cell is a plain
    // number which setCellNumber with this value would leave as it is.
    return c && c->kind == CellData::Number && !c->formulaError && c->text.isEmpty() && c->formula.isEmpty()
           && std::memcmp(&c->number, &value, sizeof value) == 0;
}

// The text for the screen. It differs from cellString only for failed formulas, which show
// "#ERROR" unless hideFormulaErrors is set.
QString CellWorkbook::displayText(int s, int col, int row) const
{
    const CellData *c = cell(s, col, row);
    if (!c)
        return QString();
    if (c->formulaError)
        return m_options.hideFormulaErrors ? QString() : QStringLiteral("#ERROR");
    return textOf(c);
}

// Stores text, with empty text making the cell empty. A formula in the cell is left in place and
// would overwrite the text when calculated again, so callers that replace a formula clear it
// first, as commitEdit and pasteText do.
void CellWorkbook::setCellString(int s, int col, int row, const QString &text)
{
    CellData *c = cellForWrite(s, col, row);
    if (!c)
        return;
    c->text = text;
    c->kind = text.isEmpty() ? CellData::Empty : CellData::Text;
    c->number = 0;
    c->formulaError = false;
    // Marks the cell for the formulas that read it; the calculation itself waits for the next
    // read.
    valueChanged(s, col, row);
    changed(s, CellRange(col, row, col, row));
}

void CellWorkbook::setCellNumber(int s, int col, int row, double value)
{
    CellData *c = cellForWrite(s, col, row);
    if (!c)
        return;
    // Stored numbers stay finite this way; NaN and infinities become 0.
    if (!std::isfinite(value))
        value = 0;
    c->text.clear();
    c->number = value;
    c->kind = CellData::Number;
    c->formulaError = false;
    valueChanged(s, col, row);
    changed(s, CellRange(col, row, col, row));
}

// Stores a formula without its leading "=" and outer blanks, so "= A1 + 1" is kept as "A1 + 1".
// Clearing a formula leaves its last result behind as a plain value.
void CellWorkbook::setCellFormula(int s, int col, int row, const QString &formula)
{
    QString f = formula.trimmed();
    if (f.startsWith(QLatin1Char('=')))
        f = f.mid(1).trimmed();
    const CellSheet *sh = sheet(s);
    const CellData *old = sh ? sh->cell(col, row) : nullptr;
    // Clearing a formula that is not there stops here, before an undo record or storage is made.
    // The position check also guarantees that cellForWrite returns a cell.
    if (!validCell(s, col, row) || (f.isEmpty() && (!old || old->formula.isEmpty())))
        return;
    CellData *c = cellForWrite(s, col, row);
    c->formula = f;
    if (f.isEmpty())
        c->formulaError = false;
    // The set of formulas or their references changed, so the graph has to be built anew.
    staleFormulas(s);
    changed(s, CellRange(col, row, col, row));
}

QString CellWorkbook::cellFormula(int s, int col, int row) const
{
    const CellSheet *sh = sheet(s);
    const CellData *c = sh && validCell(s, col, row) ? sh->cell(col, row) : nullptr;
    return c ? c->formula : QString();
}

QString CellWorkbook::cellNote(int s, int col, int row) const
{
    const CellSheet *sh = sheet(s);
    const CellData *c = sh && validCell(s, col, row) ? sh->cell(col, row) : nullptr;
    return c ? c->note : QString();
}

void CellWorkbook::setCellNote(int s, int col, int row, const QString &note)
{
    const CellSheet *sh = sheet(s);
    const CellData *old = sh ? sh->cell(col, row) : nullptr;
    // The same note again, or an empty note for a cell without storage, changes nothing and leaves
    // no record. Formulas cannot read notes, so valueChanged is not needed further down.
    if (!validCell(s, col, row) || (old ? old->note == note : note.isEmpty()))
        return;
    CellData *c = cellForWrite(s, col, row);
    c->note = note;
    changed(s, CellRange(col, row, col, row));
}

// --- formats ------------------------------------------------------------------------------------

const CellFormat &CellWorkbook::cellFormat(int s, int col, int row) const
{
    const CellSheet *sh = sheet(s);
    const CellData *c = sh && validCell(s, col, row) ? sh->cell(col, row) : nullptr;
    return format(c ? c->format : 0);
}

void CellWorkbook::modifyFormat(int s, int col, int row, const std::function<void(CellFormat &)> &fn)
{
    // One cell, the common case of drawing: no bookkeeping of shared formats.
    const CellSheet *sh = sheet(s);
    if (!sh || !validCell(s, col, row))
        return;
    const CellData *old = sh->cell(col, row);
    const quint32 from = old ? old->format : 0;
    // Works on a copy, because the table entry may be shared by many cells.
    CellFormat f = format(from);
    fn(f);
    // An unchanged format ends here, without storage, undo record or signal.
    if (f == format(from))
        return;
    cellForWrite(s, col, row)->format = internFormat(f);
    changed(s, CellRange(col, row, col, row));
}

// Applies a change to all cells of a range, clipped to the sheet on the right and at the bottom.
// The function runs once per distinct format, not once per cell, so its result may depend only on
// the format it is given.
void CellWorkbook::modifyFormatRange(int s, const CellRange &range,
                                     const std::function<void(CellFormat &)> &fn)
{
    const CellSheet *sh = sheet(s);
    if (!sh || !range.isValid())
        return;
    const CellRange r(range.col1, range.row1, std::min(range.col2, sh->colCount - 1),
                      std::min(range.row2, sh->rowCount - 1));
    if (!r.isValid())
        return;
    // Cells that share a format share the result: one interning per distinct format.
    QHash<quint32, quint32> done;
    bool any = false;
    for (int row = r.row1; row <= r.row2; ++row) {
        for (int col = r.col1; col <= r.col2; ++col) {
            const CellData *old = sh->cell(col, row);
            const quint32 from = old ? old->format : 0;
            // A thousand cells that share one format cost one call and one interning; the others
            // take the index from here.
            auto it = done.constFind(from);
            quint32 to;
            if (it != done.constEnd()) {
                to = it.value();
            } else {
                CellFormat f = format(from);
                fn(f);
                to = internFormat(f);
                done.insert(from, to);
            }
            // Cells whose format stays the same get no storage and no undo record.
            if (to == from)
                continue;
            cellForWrite(s, col, row)->format = to;
            any = true;
        }
    }
    if (any)
        changed(s, r);
}

void CellWorkbook::drawRangeBorder(int s, const CellRange &range, int kind, int style, QRgb color)
{
    using namespace CellCode;
    // The style is limited to 0 to 8 and the colour made opaque, like the entries of the palette.
    const CellBorder b{quint8(std::clamp(style, 0, 8)), color | 0xff000000};
    auto side = [&](int sd) {
        return [sd, b](CellFormat &f) { f.borders[size_t(sd)] = b; };
    };
    switch (kind) {
    case KindGrid:
        modifyFormatRange(s, range, [b](CellFormat &f) { f.borders.fill(b); });
        break;
    // Each side is drawn on its own strip of cells, so corner cells get two sides and a single
    // cell gets all four.
    case KindOutline:
        modifyFormatRange(s, CellRange(range.col1, range.row1, range.col2, range.row1), side(Top));
        modifyFormatRange(s, CellRange(range.col1, range.row2, range.col2, range.row2), side(Bottom));
        modifyFormatRange(s, CellRange(range.col1, range.row1, range.col1, range.row2), side(Left));
        modifyFormatRange(s, CellRange(range.col2, range.row1, range.col2, range.row2), side(Right));
        break;
    case KindLeft: modifyFormatRange(s, range, side(Left)); break;
    case KindRight: modifyFormatRange(s, range, side(Right)); break;
    case KindTop: modifyFormatRange(s, range, side(Top)); break;
    case KindBottom: modifyFormatRange(s, range, side(Bottom)); break;
    case KindSlash: modifyFormatRange(s, range, [b](CellFormat &f) { f.slash = b; }); break;
    case KindBackslash: modifyFormatRange(s, range, [b](CellFormat &f) { f.backslash = b; }); break;
    default: break;
    }
}

void CellWorkbook::clearRangeBorders(int s, const CellRange &range, int kind)
{
    // Removing lines is drawing with the NoLine style, so it follows the same choice of cells and
    // sides.
    drawRangeBorder(s, range, kind, CellCode::NoLine, 0xff000000);
}

// Clears the chosen parts of the cells in a range. Only stored cells that are not blank are
// touched, so clearing a large empty area costs little and leaves no records.
void CellWorkbook::clearRange(int s, const CellRange &range, int flags)
{
    using namespace CellCode;
    const CellSheet *sh = sheet(s);
    if (!sh || !range.isValid())
        return;
    const CellRange r(range.col1, range.row1, std::min(range.col2, sh->colCount - 1),
                      std::min(range.row2, sh->rowCount - 1));
    if (!r.isValid())
        return;
    const bool all = flags & ClearAll;
    // Unmerging comes first: if a merge is removed, its sheet snapshot covers the cell writes
    // below and they need no records of their own.
    if (all)
        unmergeRange(s, r);
    for (int row = r.row1; row <= r.row2 && row < int(sh->rows.size()); ++row) {
        const int lastCol = std::min(r.col2, int(sh->rows[size_t(row)].size()) - 1);
        for (int col = r.col1; col <= lastCol; ++col) {
            const CellData *old = sh->cell(col, row);
            if (!old || old->isBlank())
                continue;
            CellData *c = cellForWrite(s, col, row);
            if (all) {
                *c = CellData();
                continue;
            }
            if (flags & ClearValues) {
                c->text.clear();
                c->number = 0;
                c->kind = CellData::Empty;
                c->formulaError = false;
            }
            if (flags & ClearFormulas)
                c->formula.clear();
            if (flags & ClearNotes)
                c->note.clear();
            if (flags & (ClearFormats | ClearBorders)) {
                CellFormat f = format(c->format);
                // Clearing formats alone keeps the lines: they are saved, the format is reset and
                // they are put back. With both flags the reset removes them as well; with
                // ClearBorders alone the rest of the format stays.
                if (flags & ClearFormats) {
                    const auto borders = f.borders;
                    const auto sl = f.slash, bs = f.backslash;
                    f = CellFormat();
                    if (!(flags & ClearBorders)) {
                        f.borders = borders;
                        f.slash = sl;
                        f.backslash = bs;
                    }
                } else {
                    f.borders.fill(CellBorder());
                    f.slash = f.backslash = CellBorder();
                }
                c->format = internFormat(f);
            }
        }
    }
    const qint64 area = qint64(r.col2 - r.col1 + 1) * (r.row2 - r.row1 + 1);
    // Removed formulas need a new graph. For values alone, up to 1024 cells are marked one by one,
    // such as 64 by 16; for larger areas a full calculation is preferred.
    if ((flags & (ClearFormulas | ClearAll)) || area > 1024) {
        staleFormulas(s);
    } else if (flags & ClearValues) {
        for (int row = r.row1; row <= r.row2; ++row)
            for (int col = r.col1; col <= r.col2; ++col)
                valueChanged(s, col, row);
    }
    changed(s, r);
}

// --- merges ---------------------------------------------------------------------------------------

void CellWorkbook::rebuildMergeIndex(int s) const
{
    // Builds the row lookup used by mergedRange, on demand and from a const method, as it is only
    // a cache. A merge over rows 2 to 4 is entered in each of the three rows.
    if (m_mergeIndex.size() < m_sheets.size())
        m_mergeIndex.resize(m_sheets.size());
    auto idx = std::make_unique<MergeIndex>();
    const CellSheet &sh = *m_sheets[size_t(s)];
    idx->byRow.resize(size_t(sh.rowCount));
    for (int i = 0; i < sh.merges.size(); ++i) {
        const CellRange &m = sh.merges[i];
        for (int r = m.row1; r <= m.row2 && r < sh.rowCount; ++r)
            idx->byRow[size_t(r)].push_back(i);
    }
    m_mergeIndex[size_t(s)] = std::move(idx);
}

// Returns the merge that contains the cell, or the cell itself as a range of one. An invalid
// position gives a default range, which callers test with isValid().
CellRange CellWorkbook::mergedRange(int s, int col, int row) const
{
    if (!validCell(s, col, row))
        return CellRange();
    const CellSheet &sh = *m_sheets[size_t(s)];
    if (!sh.merges.isEmpty()) {
        if (m_mergeIndex.size() <= size_t(s) || !m_mergeIndex[size_t(s)])
            rebuildMergeIndex(s);
        const auto &byRow = m_mergeIndex[size_t(s)]->byRow;
        // mergeRange removes merges that overlap a new one, so at most one of its merges can
        // contain the cell and the first hit is the answer.
        if (size_t(row) < byRow.size())
            for (int i : byRow[size_t(row)])
                if (sh.merges[i].contains(col, row))
                    return sh.merges[i];
    }
    return CellRange(col, row, col, row);
}

bool CellWorkbook::isMergeAnchor(int s, int col, int row) const
{
    const CellRange m = mergedRange(s, col, row);
    return m.isValid() && !m.isSingleCell() && m.col1 == col && m.row1 == row;
}

// True for cells hidden under a merge, but not for its top left cell. An unmerged cell is its own
// range and therefore is not covered.
bool CellWorkbook::isCoveredByMerge(int s, int col, int row) const
{
    const CellRange m = mergedRange(s, col, row);
    return m.isValid() && !(m.col1 == col && m.row1 == row);
}

void CellWorkbook::mergeRange(int s, const CellRange &range)
{
    CellSheet *sh = writableSheet(s);
    if (!sh || !range.isValid())
        return;
    const CellRange r(range.col1, range.row1, std::min(range.col2, sh->colCount - 1),
                      std::min(range.row2, sh->rowCount - 1));
    if (!r.isValid() || r.isSingleCell())
        return;
    // Merging the same range again changes nothing and must not leave an undo step.
    for (const CellRange &m : sh->merges)
        if (m == r)
            return;
    recordSheet(s);
    QVector<CellRange> kept;
    for (const CellRange &m : sh->merges)
        if (!m.intersects(r))
            kept.append(m);
    kept.append(r);
    sh->merges = kept;
    if (size_t(s) < m_mergeIndex.size())
        m_mergeIndex[size_t(s)].reset();
    noteChange();
    emit layoutChanged(s);
    emit cellsChanged(s, r);
}

void CellWorkbook::unmergeRange(int s, const CellRange &range)
{
    CellSheet *sh = writableSheet(s);
    if (!sh || !range.isValid())
        return;
    bool touches = false;
    // A merge is removed entirely even if the range touches only part of it. The test runs first
    // so that a range without merges costs no snapshot.
    for (const CellRange &m : sh->merges)
        touches = touches || m.intersects(range);
    if (!touches)
        return;
    recordSheet(s);
    QVector<CellRange> kept;
    for (const CellRange &m : sh->merges)
        if (!m.intersects(range))
            kept.append(m);
    sh->merges = kept;
    if (size_t(s) < m_mergeIndex.size())
        m_mergeIndex[size_t(s)].reset();
    noteChange();
    emit layoutChanged(s);
    emit cellsChanged(s, range);
}

// --- selection ------------------------------------------------------------------------------------

void CellWorkbook::setSelectMode(int s, int mode)
{
    if (CellSheet *sh = writableSheet(s))
        sh->selectMode = mode;
}

void CellWorkbook::selectRange(int s, const CellRange &range)
{
    CellSheet *sh = writableSheet(s);
    if (!sh || !range.isValid())
        return;
    const CellRange r(range.col1, range.row1, std::min(range.col2, sh->colCount - 1),
                      std::min(range.row2, sh->rowCount - 1));
    if (!r.isValid())
        return;
    // Replaces the selection and leaves the current cell where it is; moveToCell sets both.
    sh->selection = {r};
    emit selectionChanged(s);
}

void CellWorkbook::addSelectedRange(int s, const CellRange &range)
{
    CellSheet *sh = writableSheet(s);
    if (!sh || !range.isValid())
        return;
    const CellRange r(range.col1, range.row1, std::min(range.col2, sh->colCount - 1),
                      std::min(range.row2, sh->rowCount - 1));
    if (!r.isValid())
        return;
    // Appends without looking for overlaps; selectedCells sorts them out later. selectedRange
    // returns the range added last.
    sh->selection.append(r);
    emit selectionChanged(s);
}

CellRange CellWorkbook::selectedRange(int s) const
{
    const CellSheet *sh = sheet(s);
    if (!sh)
        return CellRange();
    // Without a selection the current cell counts as the selected range.
    if (sh->selection.isEmpty())
        return CellRange(sh->curCol, sh->curRow, sh->curCol, sh->curRow);
    return sh->selection.last();
}

// Lists the selected cells row by row from the top, each once, however the ranges overlap or in
// whatever order they were added.
QVector<QPoint> CellWorkbook::selectedCells(int s) const
{
    QVector<QPoint> out;
    const CellSheet *sh = sheet(s);
    if (!sh)
        return out;
    QVector<CellRange> ranges = sh->selection;
    if (ranges.isEmpty())
        ranges.append(CellRange(sh->curCol, sh->curRow, sh->curCol, sh->curRow));
    int top = INT_MAX, bottom = -1;
    for (const CellRange &r : ranges) {
        top = std::min(top, r.row1);
        bottom = std::max(bottom, r.row2);
    }
    for (int row = top; row <= bottom; ++row) {
        // Columns of this row in any range, ascending, each once.
        std::vector<std::pair<int, int>> spans;
        for (const CellRange &r : ranges)
            if (row >= r.row1 && row <= r.row2)
                spans.push_back({r.col1, r.col2});
        std::sort(spans.begin(), spans.end());
        // `next` is the first column not yet listed in this row. Spans 1 to 3 and 2 to 5 give 1,
        // 2, 3 and then go on at 4.
        int next = -1;
        for (const auto &[a, b] : spans)
            for (int col = std::max(a, next); col <= b; ++col) {
                out.append(QPoint(col, row));
                next = col + 1;
            }
    }
    return out;
}

void CellWorkbook::moveToCell(int s, int col, int row)
{
    CellSheet *sh = writableSheet(s);
    if (!sh || !validCell(s, col, row))
        return;
    // Compared before the position is overwritten, since currentCellChanged is for real moves
    // only, while selectionChanged is emitted each time.
    const bool moved = sh->curCol != col || sh->curRow != row;
    sh->curCol = col;
    sh->curRow = row;
    // Within a merge the whole merge is selected, but the current cell stays the one given.
    sh->selection = {mergedRange(s, col, row)};
    emit selectionChanged(s);
    if (moved)
        emit currentCellChanged(s, col, row);
}

int CellWorkbook::currentCol(int s) const
{
    const CellSheet *sh = sheet(s);
    return sh ? sh->curCol : -1;
}

int CellWorkbook::currentRow(int s) const
{
    const CellSheet *sh = sheet(s);
    return sh ? sh->curRow : -1;
}

// --- user edits -----------------------------------------------------------------------------------

bool CellWorkbook::cellReadOnly(int s, int col, int row) const
{
    // A position outside the sheet counts as read-only, and so does a cell covered by a merge,
    // because its contents are not shown. Workbook-wide protection is a separate check in
    // commitEdit.
    if (!validCell(s, col, row))
        return true;
    return cellFormat(s, col, row).inputType == CellCode::InputReadOnly
        || isCoveredByMerge(s, col, row);
}

// Takes over what the user typed. The checks run from the widest to the narrowest, so the result
// names the first obstacle, and nothing is written before all of them have passed.
CellWorkbook::EditResult CellWorkbook::commitEdit(int s, int col, int row, const QString &typed)
{
    if (!validCell(s, col, row))
        return EditResult::Outside;
    if (m_options.workbookReadonly)
        return EditResult::ReadOnlyWorkbook;
    if (cellReadOnly(s, col, row))
        return EditResult::ReadOnlyCell;
    const QString oldFormula = cellFormula(s, col, row);
    if (!oldFormula.isEmpty() && m_options.protectFormula)
        return EditResult::ProtectedFormula;
    QString text = typed;
    // The filter works on a copy of the typed text; if it returns false, the cell stays as it was.
    if (m_editFilter && !m_editFilter(s, col, row, text))
        return EditResult::Vetoed;
    if (text.startsWith(QLatin1Char('='))) {
        setCellFormula(s, col, row, text);
        // Evaluated at once so that the result appears even when calculation is manual.
        evaluateCell(s, col, row);
        return EditResult::Taken;
    }
    // The formula has to go before the value is set, or the next calculation would replace the
    // typed value.
    if (!oldFormula.isEmpty())
        setCellFormula(s, col, row, QString());
    const CellFormat &f = cellFormat(s, col, row);
    const bool numeric = f.inputType == CellCode::InputDecimal
        || f.inputType == CellCode::InputInteger || f.valueType == CellCode::ValueNumber;
    double v = 0;
    // Blanks typed into a numeric cell empty it instead of being stored as text. In such a cell "
    // 12 " becomes the number 12, while "abc" is kept as text.
    if (text.trimmed().isEmpty() && numeric)
        setCellString(s, col, row, QString());
    else if (numeric && readNumber(text, v))
        setCellNumber(s, col, row, v);
    else
        setCellString(s, col, row, text);
    return EditResult::Taken;
}

// --- clipboard ------------------------------------------------------------------------------------

void CellWorkbook::copyRange(int s, const CellRange &range)
{
    // Copies the texts of a range, with numbers as their formats write them. Formulas and formats
    // are not copied.
    const CellSheet *sh = sheet(s);
    if (!sh || !range.isValid())
        return;
    const CellRange r(range.col1, range.row1, std::min(range.col2, sh->colCount - 1),
                      std::min(range.row2, sh->rowCount - 1));
    if (!r.isValid())
        return;
    QList<QStringList> rows;
    for (int row = r.row1; row <= r.row2; ++row) {
        QStringList line;
        for (int col = r.col1; col <= r.col2; ++col)
            line.append(isCoveredByMerge(s, col, row) ? QString() : cellString(s, col, row));
        rows.append(line);
    }
    // Kept as a fallback for pasteAt, which uses it when the system clipboard gives no text.
    m_clipText = CellClipboard::encode(rows);
    CellClipboard::setText(m_clipText);
}

void CellWorkbook::cutRange(int s, const CellRange &range)
{
    // The whole range is copied, including cells that the loop below does not clear because they
    // are read-only or hold a protected formula.
    copyRange(s, range);
    const CellSheet *sh = sheet(s);
    if (!sh || !range.isValid())
        return;
    for (int row = range.row1; row <= std::min(range.row2, sh->rowCount - 1); ++row)
        for (int col = range.col1; col <= std::min(range.col2, sh->colCount - 1); ++col) {
            if (cellReadOnly(s, col, row))
                continue;
            if (m_options.protectFormula && !cellFormula(s, col, row).isEmpty())
                continue;
            const CellData *c = sh->cell(col, row);
            if (!c || (c->kind == CellData::Empty && c->formula.isEmpty()))
                continue;
            // Formula first, then value, as in commitEdit. Formats and notes stay in the cell.
            setCellFormula(s, col, row, QString());
            setCellString(s, col, row, QString());
        }
}

CellRange CellWorkbook::pasteAt(int s, int col, int row, int extend)
{
    QString text = CellClipboard::text();
    if (text.isEmpty())
        text = m_clipText;
    return pasteText(s, col, row, text, extend);
}

// Writes a block of texts with its top left corner at the given cell and returns the range it
// covers, which may include cells that were skipped. Text starting with "=" is stored as text
// here, not as a formula.
CellRange CellWorkbook::pasteText(int s, int col, int row, const QString &text, int extend)
{
    if (!validCell(s, col, row))
        return CellRange();
    const QList<QStringList> rows = CellClipboard::decode(text);
    if (rows.isEmpty())
        return CellRange();
    int width = 0;
    for (const QStringList &l : rows)
        width = std::max(width, int(l.size()));
    // 1 lets the sheet grow, 0 follows the allowExtend option, and other values keep the size.
    const bool grow = extend == 1 || (extend == 0 && m_options.allowExtend);
    if (grow) {
        // Five lines pasted at row 8 of a ten-row sheet need 13 rows. Without growing, the surplus
        // is cut off by the limits computed below.
        if (row + int(rows.size()) > rowCount(s))
            setRowCount(s, row + int(rows.size()));
        if (col + width > colCount(s))
            setColCount(s, col + width);
    }
    const int lastRow = std::min(row + int(rows.size()), rowCount(s)) - 1;
    const int lastCol = std::min(col + width, colCount(s)) - 1;
    for (int r = row; r <= lastRow; ++r) {
        const QStringList &line = rows.at(r - row);
        for (int c = col; c <= lastCol; ++c) {
            if (cellReadOnly(s, c, r))
                continue;
            if (m_options.protectFormula && !cellFormula(s, c, r).isEmpty())
                continue;
            // A line shorter than the widest one is filled with empty texts, which clear the cells
            // they land on.
            const QString value = c - col < line.size() ? line.at(c - col) : QString();
            if (!cellFormula(s, c, r).isEmpty())
                setCellFormula(s, c, r, QString());
            const CellFormat &f = cellFormat(s, c, r);
            const bool numeric = f.inputType == CellCode::InputDecimal
                || f.inputType == CellCode::InputInteger || f.valueType == CellCode::ValueNumber;
            double v = 0;
            if (numeric && readNumber(value, v))
                setCellNumber(s, c, r, v);
            else
                setCellString(s, c, r, value);
        }
    }
    return CellRange(col, row, lastCol, lastRow);
}

// --- find -------------------------------------------------------------------------------------------

bool CellWorkbook::findText(int s, const QString &text, int fromCol, int fromRow, int flags,
                            int &col, int &row) const
{
    const CellSheet *sh = sheet(s);
    if (!sh || text.isEmpty())
        return false;
    // Bit 1 of the flags asks for matching case, bit 2 for the whole cell text instead of a part
    // of it.
    const Qt::CaseSensitivity cs = (flags & 1) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const bool whole = flags & 2;
    const qint64 total = qint64(sh->rowCount) * sh->colCount;
    // Positions are numbered row by row, and the search begins one after the start. With three
    // columns, a start at column 2 of row 0 is position 2 and the first cell tested is column 0 of
    // row 1. The start cell itself comes last; a start of -1 begins at the first cell.
    const qint64 start = std::clamp<qint64>(qint64(fromRow) * sh->colCount + fromCol, -1, total - 1);
    // Row by row after the start, then from the top up to the start.
    for (qint64 step = 1; step <= total; ++step) {
        const qint64 pos = (start + step) % total;
        const int r = int(pos / sh->colCount), c = int(pos % sh->colCount);
        if (r >= int(sh->rows.size())) {
            // Rows without storage hold nothing; jump to the end of the row.
            continue;
        }
        const CellData *d = sh->cell(c, r);
        if (!d)
            continue;
        // Compares with the shown text, so numbers are found as formatted. The output position is
        // written on a hit only.
        const QString t = displayText(s, c, r);
        if (t.isEmpty())
            continue;
        const bool hit = whole ? t.compare(text, cs) == 0 : t.contains(text, cs);
        if (hit) {
            col = c;
            row = r;
            return true;
        }
    }
    return false;
}

// --- calculation ------------------------------------------------------------------------------------

double CellWorkbook::evaluate(int s, const QString &formula, bool *ok) const
{
    const CellSheet *sh = sheet(s);
    if (!sh) {
        if (ok)
            *ok = false;
        return 0;
    }
    // Brings the cells the formula reads up to date first; with manual calculation their stored
    // results are used as they are.
    ensureCalculated(s);
    const CellFormula::Formula f(formula);
    bool error = !f.isValid();
    double v = 0;
    if (!error)
        v = f.evaluate([&](int c, int r, bool &err) -> double {
            // A reference outside the sheet is an error, whereas a cell without storage reads as
            // 0.
            if (c >= sh->colCount || r >= sh->rowCount) {
                err = true;
                return 0;
            }
            const CellData *d = sh->cell(c, r);
            if (!d)
                return 0;
            // Checked here because cellNumber would turn a failed formula into a plain 0 and hide
            // the error from the result.
            if (d->formulaError) {
                err = true;
                return 0;
            }
            return cellNumber(s, c, r);
        }, error);
    if (ok)
        *ok = !error;
    return error ? 0 : v;
}

// Calculates one formula cell and stores its result, whatever the calculation mode.
void CellWorkbook::evaluateCell(int s, int col, int row)
{
    CellSheet *sh = sheetData(s);
    if (!sh || !validCell(s, col, row))
        return;
    // Writes past cellForWrite, since a result is derived from the formula and needs no undo
    // record of its own.
    CellData *c = const_cast<CellData *>(sh->cell(col, row));
    if (!c || c->formula.isEmpty())
        return;
    bool ok = false;
    const double v = evaluate(s, c->formula, &ok);
    c->number = ok ? v : 0;
    // A failed formula is a Number cell too, with value 0 and the error flag; readers must look at
    // the flag first.
    c->kind = CellData::Number;
    c->text.clear();
    c->formulaError = !ok;
    valueChanged(s, col, row);
    emit cellsChanged(s, CellRange(col, row, col, row));
}

// The formulas of one sheet with who reads what, kept between calculations until a formula or the
// sheet's structure changes.
struct CellWorkbook::CalcGraph
{
    struct Node
    {
        int col, row;
        // The parsed form is kept, so repeated runs do not parse the text again.
        CellFormula::Formula formula;
        quint8 state = 0;  // during a run: 0 to do, 1 on the stack, 2 done
        bool cyclic = false;
    };
    std::vector<Node> nodes;
    QHash<quint64, int> byCell;                      // formula cell -> node
    // Single references are found by hash. Ranges have to be tested one after the other and are
    // therefore kept apart.
    QHash<quint64, QVector<int>> singleReaders;      // cell -> nodes that name it alone
    std::vector<std::pair<CellRange, int>> rangeReaders;  // multi-cell ranges and their node
    QSet<quint64> dirty;                             // cells whose value changed since the last run
};

namespace {
// With this many changed cells waiting, a full calculation is used instead of tracing each change.
constexpr int MaxDirtyForIncremental = 4096;
}

// Notes that a value changed, without calculating. Formulas that depend on it are found in the
// next run.
void CellWorkbook::valueChanged(int s, int col, int row)
{
    CellSheet *sh = sheetData(s);
    // A stale sheet will be calculated in full anyway, so single changes need not be collected.
    if (!sh || sh->formulasStale)
        return;
    CalcGraph *g = size_t(s) < m_calc.size() ? m_calc[size_t(s)].get() : nullptr;
    if (!g) {
        // No graph yet: only a sheet with formulas needs one.
        sh->formulasStale = true;
        return;
    }
    // The empty graph proves that the sheet has no formulas, so filling a plain table costs almost
    // nothing here.
    if (g->nodes.empty())
        return;
    if (g->dirty.size() >= MaxDirtyForIncremental) {
        sh->formulasStale = true;
        return;
    }
    g->dirty.insert(cellKey(col, row));
}

// Calculates what is outstanding before a value is read: everything for a stale sheet, otherwise
// only what depends on dirty cells. In manual mode it does nothing.
void CellWorkbook::ensureCalculated(int s) const
{
    const CellSheet *sh = sheet(s);
    if (!sh || m_options.calcManual)
        return;
    auto *self = const_cast<CellWorkbook *>(this);
    if (sh->formulasStale) {
        self->recalculate(s);
        return;
    }
    CalcGraph *g = size_t(s) < m_calc.size() ? m_calc[size_t(s)].get() : nullptr;
    if (g && !g->dirty.isEmpty())
        self->runCalculation(s, false);
}

void CellWorkbook::recalculate(int s)
{
    // A negative index stands for all sheets. A direct call calculates in manual mode too.
    if (s < 0) {
        for (int i = 0; i < sheetCount(); ++i)
            recalculate(i);
        return;
    }
    if (!validSheet(s))
        return;
    runCalculation(s, true);
}

void CellWorkbook::buildCalcGraph(int s)
{
    CellSheet *sh = sheetData(s);
    // The vector is filled on demand, like the merge index; an empty slot means that no graph
    // exists yet.
    if (m_calc.size() < m_sheets.size())
        m_calc.resize(m_sheets.size());
    auto g = std::make_unique<CalcGraph>();
    for (int r = 0; r < int(sh->rows.size()) && r < sh->rowCount; ++r) {
        const auto &row = sh->rows[size_t(r)];
        for (int c = 0; c < int(row.size()) && c < sh->colCount; ++c)
            if (!row[size_t(c)].formula.isEmpty()) {
                const int i = int(g->nodes.size());
                g->byCell.insert(cellKey(c, r), i);
                g->nodes.push_back({c, r, CellFormula::Formula(row[size_t(c)].formula)});
                // Enters the formula under each cell or range it reads, so that a change can be
                // followed from the cell to its readers.
                for (const CellRange &ref : g->nodes.back().formula.references()) {
                    if (ref.isSingleCell())
                        g->singleReaders[cellKey(ref.col1, ref.row1)].append(i);
                    else
                        g->rangeReaders.push_back({ref, i});
                }
            }
    }
    m_calc[size_t(s)] = std::move(g);
}

// Calculates the formulas of one sheet in order of dependence, either all of them or only those
// reached from dirty cells. A new graph has no record of earlier changes, so it forces a full run.
void CellWorkbook::runCalculation(int s, bool all)
{
    CellSheet *sh = sheetData(s);
    if (!sh)
        return;
    if (sh->formulasStale || m_calc.size() <= size_t(s) || !m_calc[size_t(s)]) {
        buildCalcGraph(s);
        all = true;
    }
    // Cleared before any signal goes out: a slot that reads a cell during cellsChanged would
    // otherwise start the calculation again.
    sh->formulasStale = false;
    CalcGraph &g = *m_calc[size_t(s)];
    auto &nodes = g.nodes;
    if (nodes.empty()) {
        g.dirty.clear();
        return;
    }
    // Which nodes to calculate: all, or those that read a changed cell, directly or through others.
    if (all) {
        for (auto &n : nodes) {
            n.state = 0;
            n.cyclic = false;
        }
    } else {
        // All nodes count as done at first, and the search below sets those it reaches back to 0.
        for (auto &n : nodes)
            n.state = 2;
        QVector<quint64> queue(g.dirty.begin(), g.dirty.end());
        auto reach = [&](int i, QVector<quint64> &next) {
            auto &n = nodes[size_t(i)];
            // A node reached before is not queued again, so the search ends even when formulas
            // form a cycle.
            if (n.state == 0)
                return;
            n.state = 0;
            n.cyclic = false;
            next.append(cellKey(n.col, n.row));
        };
        // Works in waves. If B reads A and C reads B, a change of A reaches B in the first wave
        // and C in the second; the third is empty.
        while (!queue.isEmpty()) {
            QVector<quint64> next;
            for (quint64 key : queue) {
                // The inverse of cellKey: 33554435 gives column 3 and row 2.
                const int col = int(key & 0xffffff), row = int(key >> 24);
                auto own = g.byCell.constFind(key);
                // A formula cell whose value was overwritten is calculated again itself.
                if (own != g.byCell.constEnd())
                    reach(own.value(), next);
                auto it = g.singleReaders.constFind(key);
                if (it != g.singleReaders.constEnd())
                    for (int i : it.value())
                        reach(i, next);
                for (const auto &[range, i] : g.rangeReaders)
                    if (range.contains(col, row))
                        reach(i, next);
            }
            queue = std::move(next);
        }
    }
    g.dirty.clear();

    auto depsOf = [&](const CalcGraph::Node &n, const std::function<void(int)> &visit) {
        for (const CellRange &ref : n.formula.references()) {
            // Visits the formula cells that a formula reads, taking the shorter way for each
            // reference. With 20 formulas, a range of 1000 cells is answered by testing 20 nodes
            // instead of 1000 positions.
            const qint64 area = qint64(ref.col2 - ref.col1 + 1) * (ref.row2 - ref.row1 + 1);
            if (area > qint64(nodes.size())) {
                // A large range: look the formula cells up instead of every cell of it.
                for (int i = 0; i < int(nodes.size()); ++i)
                    if (ref.contains(nodes[size_t(i)].col, nodes[size_t(i)].row))
                        visit(i);
                continue;
            }
            for (int r = ref.row1; r <= ref.row2; ++r)
                for (int c = ref.col1; c <= ref.col2; ++c) {
                    auto it = g.byCell.constFind(cellKey(c, r));
                    if (it != g.byCell.constEnd())
                        visit(it.value());
                }
        }
    };
    // Reads the stored value directly and not through cell(), which would check the state of the
    // calculation on each access. The order of the run ensures that formula cells read here are
    // already calculated, except in cycles.
    auto readCell = [sh](int c, int r, bool &err) -> double {
        if (c >= sh->colCount || r >= sh->rowCount) {
            err = true;
            return 0;
        }
        const CellData *x = sh->cell(c, r);
        if (!x)
            return 0;
        if (x->formulaError) {
            err = true;
            return 0;
        }
        if (x->kind == CellData::Number)
            return x->number;
        double t = 0;
        return x->kind == CellData::Text && readNumber(x->text, t) ? t : 0;
    };
    // Stores the result straight into the sheet, without undo records. A formula that cannot be
    // parsed or is part of a detected cycle gets the error flag and 0.
    auto evalNode = [&](CalcGraph::Node &n) {
        CellData &d = sh->rows[size_t(n.row)][size_t(n.col)];
        bool error = n.cyclic || !n.formula.isValid();
        double v = 0;
        if (!error)
            v = n.formula.evaluate(readCell, error);
        d.formulaError = error;
        d.number = error ? 0 : v;
        d.kind = CellData::Number;
        d.text.clear();
    };
    // The run turns all states to 2, so the nodes that belong to it are remembered here for the
    // pass over cycles.
    std::vector<char> affected(nodes.size(), 0);
    for (size_t i = 0; i < nodes.size(); ++i)
        affected[i] = nodes[i].state == 0;
    // Depth first in an explicit stack: long chains must not exhaust the call stack.
    std::vector<std::pair<int, bool>> stack;
    for (int start = 0; start < int(nodes.size()); ++start) {
        if (nodes[size_t(start)].state == 2)
            continue;
        stack.push_back({start, false});
        while (!stack.empty()) {
            // Copied, not referenced, because pushing a dependency can move the stack's memory.
            // The node reference is stable, as nodes does not grow during the run.
            auto [i, expanded] = stack.back();
            auto &n = nodes[size_t(i)];
            // The second visit: everything pushed above this entry is finished, so the inputs are
            // ready.
            if (expanded) {
                stack.pop_back();
                if (n.state != 2) {
                    evalNode(n);
                    n.state = 2;
                }
                continue;
            }
            // Two readers may push the same node before it is calculated; the later entry finds it
            // done and is dropped.
            if (n.state == 2) {
                stack.pop_back();
                continue;
            }
            // Must be set before the dependencies are pushed, while this entry is still the last
            // one.
            stack.back().second = true;
            n.state = 1;
            depsOf(n, [&](int j) {
                auto &d = nodes[size_t(j)];
                // State 1 means that the node is waiting further down the current path, so it
                // depends on itself. With A reading B and B reading A, B meets A in this state and
                // both are marked; a formula that reads its own cell is caught the same way.
                if (d.state == 1) {
                    // A cycle: both ends fail; the cells between read a failed cell and fail too.
                    d.cyclic = true;
                    n.cyclic = true;
                } else if (d.state == 0) {
                    stack.push_back({j, false});
                }
            });
        }
    }
    // A cell marked cyclic after its evaluation (it closed a cycle later) fails as well, and so
    // does everything that read it.
    bool again = std::any_of(nodes.begin(), nodes.end(),
                             [](const CalcGraph::Node &n) { return n.cyclic; });
    // Repeats until a pass changes nothing. It ends because errors are only added here, never
    // removed. Without cycles it is skipped, since errors already travelled along the order of
    // evaluation.
    while (again) {
        again = false;
        for (size_t i = 0; i < nodes.size(); ++i) {
            // Cells outside this run keep their results and are not examined.
            if (!affected[i])
                continue;
            auto &n = nodes[i];
            CellData &d = sh->rows[size_t(n.row)][size_t(n.col)];
            if (n.cyclic && !d.formulaError) {
                d.formulaError = true;
                d.number = 0;
                again = true;
            }
            if (!d.formulaError) {
                bool readsError = false;
                depsOf(n, [&](int j) {
                    const auto &x = nodes[size_t(j)];
                    readsError = readsError || sh->rows[size_t(x.row)][size_t(x.col)].formulaError;
                });
                if (readsError) {
                    d.formulaError = true;
                    d.number = 0;
                    again = true;
                }
            }
        }
    }
    emit cellsChanged(s, CellRange(0, 0, sh->colCount - 1, sh->rowCount - 1));
}

// --- layout files -----------------------------------------------------------------------------------

bool CellWorkbook::saveSheetFile(const QString &path, int s, QString *error) const
{
    if (!validSheet(s)) {
        if (error)
            *error = QStringLiteral("no such sheet");
        return false;
    }
    // The file stores results along with formulas, so they are brought up to date first; in manual
    // mode the last results are written.
    ensureCalculated(s);
    return CellLayoutFile::save(*this, path, s, error);
}

bool CellWorkbook::saveWorkbook(const QString &path, QString *error) const
{
    for (int s = 0; s < sheetCount(); ++s)
        ensureCalculated(s);
    return CellLayoutFile::save(*this, path, -1, error);
}

bool CellWorkbook::loadSheetFile(const QString &path, int s, QString *error)
{
    // The target sheet must already exist; loading does not add one for an index out of range.
    if (!validSheet(s)) {
        if (error)
            *error = QStringLiteral("no such sheet");
        return false;
    }
    return CellLayoutFile::load(*this, path, s, error);
}

bool CellWorkbook::loadWorkbook(const QString &path, QString *error)
{
    return CellLayoutFile::load(*this, path, -1, error);
}
