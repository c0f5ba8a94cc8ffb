/*
 * Turns the workbook model into an .xlsx file through libxlsxwriter. The export opens the
 * library's workbook, adds a worksheet under a cleaned, unused name for each chosen model sheet,
 * and fills it in a fixed order: sizes, then merges, then cells. One Writer serves the whole
 * export, so the sheets share its library formats. Formats and worksheets belong to the library's
 * workbook, and pointers to them are good only until workbook_close. The first error ends the
 * sheet loop, but the workbook is still closed before the result is returned.
 */
#include "CellExcel.h"

#include "CellModel.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include <xlsxwriter.h>

#include <cmath>

namespace CellExcel {

namespace {

// Limits of an .xlsx worksheet. The library refuses rows, columns and strings beyond them, so
// writeSheet cuts its loops and the cell texts to these values first.
constexpr int MaxExcelRows = 1048576;
constexpr int MaxExcelCols = 16384;
constexpr int MaxExcelText = 32767;

// A style not listed gives LXW_BORDER_NONE, which is 0; makeFormat tests the result as a truth
// value and then leaves that side alone.
uint8_t borderStyle(int style)
{
    switch (style) {
    case CellCode::Thin: return LXW_BORDER_THIN;
    case CellCode::Medium: return LXW_BORDER_MEDIUM;
    case CellCode::Thick: return LXW_BORDER_THICK;
    case CellCode::Dash: return LXW_BORDER_DASHED;
    case CellCode::Dot: return LXW_BORDER_DOTTED;
    case CellCode::DashDot: return LXW_BORDER_DASH_DOT;
    case CellCode::DashDotDot: return LXW_BORDER_DASH_DOT_DOT;
    default: return LXW_BORDER_NONE;
    }
}

// Drops the alpha byte, because the library takes colours as 0xRRGGBB: 0xff336699 becomes
// 0x336699.
lxw_color_t rgbOf(QRgb c) { return lxw_color_t(c & 0xffffff); }

// What decides a cell's Excel format beyond its interned format: the colours the control paints by
// the cell's content (formula and number text colours, the read-only background).
struct FormatKey
{
    quint32 format;
    quint8 flags;  // 1 formula, 2 number, 4 read-only
    friend bool operator==(const FormatKey &, const FormatKey &) = default;
};
// The index sits above the 8 flag bits, so different keys never share a 64-bit value: format 5
// with flags 4 gives 0x504.
size_t qHash(const FormatKey &k, size_t seed = 0) { return ::qHash((quint64(k.format) << 8) | k.flags, seed); }

// Makes a library format on first use and hands out the same pointer for equal keys after that, so
// the file holds one format per combination and not one per cell. It owns neither the book nor the
// library's workbook; both must outlive its use.
class Writer
{
public:
    Writer(const CellWorkbook &book, lxw_workbook *wb) : m_book(book), m_wb(wb) {}

    // cell may be null, for a position the model does not store; then only readOnly can set a
    // flag.
    lxw_format *formatFor(const CellData *cell, quint32 formatIndex, bool readOnly)
    {
        quint8 flags = 0;
        // Formula is tested before number, so a formula cell takes the formula colour even when
        // its kind is Number. The two flags are never set together.
        if (cell && !cell->formula.isEmpty())
            flags |= 1;
        else if (cell && cell->kind == CellData::Number)
            flags |= 2;
        if (readOnly)
            flags |= 4;
        const FormatKey key{formatIndex, flags};
        auto it = m_formats.constFind(key);
        if (it != m_formats.constEnd())
            return it.value();
        lxw_format *f = makeFormat(m_book.format(formatIndex), flags);
        m_formats.insert(key, f);
        return f;
    }

private:
    // Sets only what the cell format asks for; a property left alone keeps the library's default.
    // The flags must be the ones in the cache key, since anything else read from the cell here
    // would leak into other cells that share the format.
    lxw_format *makeFormat(const CellFormat &cf, quint8 flags)
    {
        const CellOptions &opt = m_book.options();
        lxw_format *f = workbook_add_format(m_wb);
        const QString face = m_book.fonts().face(cf.fontIndex);
        if (!face.isEmpty())
            format_set_font_name(f, face.toUtf8().constData());
        if (cf.fontSize > 0)
            format_set_font_size(f, cf.fontSize);
        if (cf.fontStyle & CellCode::Bold)
            format_set_bold(f);
        if (cf.fontStyle & CellCode::Italic)
            format_set_italic(f);
        if (cf.fontStyle & CellCode::Underline)
            format_set_underline(f, LXW_UNDERLINE_SINGLE);

        // The cell's own palette colour wins over the colours by content. An option colour whose
        // RGB part is 0 is skipped, as black is Excel's default text colour anyway.
        if (cf.textColor >= 0)
            format_set_font_color(f, rgbOf(m_book.palette().color(cf.textColor)));
        else if ((flags & 1) && (opt.formulaCellColor & 0xffffff) != 0)
            format_set_font_color(f, rgbOf(opt.formulaCellColor));
        else if ((flags & 2) && (opt.numCellColor & 0xffffff) != 0)
            format_set_font_color(f, rgbOf(opt.numCellColor));

        QRgb back = 0;
        bool haveBack = false;
        // The same precedence as for text: own colour first, then the read-only colour. A white
        // read-only colour sets no fill, so Excel's grid lines stay visible there.
        if (cf.backColor >= 0) {
            back = m_book.palette().color(cf.backColor);
            haveBack = true;
        } else if ((flags & 4) && (opt.rdonlyCellColor & 0xffffff) != 0xffffff) {
            back = opt.rdonlyCellColor;
            haveBack = true;
        }
        if (haveBack) {
            // In a solid fill Excel paints the pattern's foreground colour, so the cell's
            // background has to go into fg_color.
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_fg_color(f, rgbOf(back));
        }

        switch (cf.align & CellCode::HMask) {
        case CellCode::HLeft: format_set_align(f, LXW_ALIGN_LEFT); break;
        case CellCode::HRight: format_set_align(f, LXW_ALIGN_RIGHT); break;
        case CellCode::HCenter: format_set_align(f, LXW_ALIGN_CENTER); break;
        default: break;
        }
        // Centre is set explicitly because Excel's own default is the bottom of the cell.
        switch (cf.align & CellCode::VMask) {
        case CellCode::VTop: format_set_align(f, LXW_ALIGN_VERTICAL_TOP); break;
        case CellCode::VBottom: format_set_align(f, LXW_ALIGN_VERTICAL_BOTTOM); break;
        default: format_set_align(f, LXW_ALIGN_VERTICAL_CENTER); break;  // the control's default
        }
        if (cf.textStyle == CellCode::Wrap)
            format_set_text_wrap(f);

        // 0 decimals give "0" and 2 give "0.00"; a negative count leaves Excel's General format.
        // More than 30 decimals are cut to 30.
        if (cf.decimals == 0)
            format_set_num_format(f, "0");
        else if (cf.decimals > 0)
            format_set_num_format(f, ("0." + QByteArray(qMin(cf.decimals, 30), '0')).constData());

        const CellBorder &l = cf.borders[CellCode::Left];
        const CellBorder &t = cf.borders[CellCode::Top];
        const CellBorder &r = cf.borders[CellCode::Right];
        const CellBorder &b = cf.borders[CellCode::Bottom];
        if (uint8_t s = borderStyle(l.style)) {
            format_set_left(f, s);
            format_set_left_color(f, rgbOf(l.color));
        }
        if (uint8_t s = borderStyle(t.style)) {
            format_set_top(f, s);
            format_set_top_color(f, rgbOf(t.color));
        }
        if (uint8_t s = borderStyle(r.style)) {
            format_set_right(f, s);
            format_set_right_color(f, rgbOf(r.color));
        }
        if (uint8_t s = borderStyle(b.style)) {
            format_set_bottom(f, s);
            format_set_bottom_color(f, rgbOf(b.color));
        }
        // An Excel cell has one style and one colour for both diagonals. When both are present the
        // slash decides them and the backslash only adds its direction.
        const uint8_t up = borderStyle(cf.slash.style);
        const uint8_t down = borderStyle(cf.backslash.style);
        if (up || down) {
            format_set_diag_type(f, up && down ? LXW_DIAGONAL_BORDER_UP_DOWN
                                    : up       ? LXW_DIAGONAL_BORDER_UP
                                               : LXW_DIAGONAL_BORDER_DOWN);
            format_set_diag_border(f, up ? up : down);
            format_set_diag_color(f, rgbOf(up ? cf.slash.color : cf.backslash.color));
        }
        return f;
    }

    const CellWorkbook &m_book;
    lxw_workbook *m_wb;
    QHash<FormatKey, lxw_format *> m_formats;
};

// Writes one model sheet; false with error on a failure of the library.
bool writeSheet(const CellWorkbook &book, int s, lxw_worksheet *ws, Writer &writer, QString *error)
{
    const CellSheet *sh = book.sheet(s);
    // The 1 is added because index 0 is not exported: model rows 1 to 1048576 become Excel rows 0
    // to 1048575, and the loops below stop before rows.
    const int rows = qMin(sh->rowCount, MaxExcelRows + 1);
    const int cols = qMin(sh->colCount, MaxExcelCols + 1);

    for (int c = 1; c < cols; ++c) {
        lxw_row_col_options opt{};
        opt.hidden = book.colHidden(s, c) ? 1 : 0;
        // A negative width is raised to 0 before the cast, which would otherwise turn it into a
        // huge unsigned value. Row heights below get the same treatment.
        worksheet_set_column_pixels_opt(ws, lxw_col_t(c - 1), lxw_col_t(c - 1),
                                        uint32_t(qMax(0, book.colWidth(s, c))), nullptr, &opt);
    }
    for (int r = 1; r < rows; ++r) {
        lxw_row_col_options opt{};
        opt.hidden = book.rowHidden(s, r) ? 1 : 0;
        worksheet_set_row_pixels_opt(ws, lxw_row_t(r - 1), uint32_t(qMax(0, book.rowHeight(s, r))),
                                     nullptr, &opt);
    }

    // Merges come before the cells because worksheet_merge_range writes the empty string into the
    // anchor and blanks into the rest. The cell loop then overwrites the anchor with its real
    // value; in the other order that value would be lost.
    for (const CellRange &m : sh->merges) {
        // A merge that touches row or column 0, or reaches past the exported area, is left out
        // whole and not trimmed. One-cell merges are skipped because the library refuses them.
        if (m.row1 < 1 || m.col1 < 1 || m.row2 >= rows || m.col2 >= cols || m.isSingleCell())
            continue;
        const CellData *anchor = book.cell(s, m.col1, m.row1);
        lxw_format *f = writer.formatFor(anchor, anchor ? anchor->format : 0,
                                         book.cellReadOnly(s, m.col1, m.row1));
        const lxw_error err = worksheet_merge_range(ws, lxw_row_t(m.row1 - 1), lxw_col_t(m.col1 - 1),
                                                    lxw_row_t(m.row2 - 1), lxw_col_t(m.col2 - 1), "", f);
        if (err != LXW_NO_ERROR) {
            if (error)
                *error = QString::fromUtf8(lxw_strerror(err));
            return false;
        }
    }

    // The stored rows, and the cells within a row, can end before the sheet's size does, so both
    // loops also stop at the stored length.
    for (int r = 1; r < rows && r < int(sh->rows.size()); ++r) {
        const std::vector<CellData> &line = sh->rows[size_t(r)];
        for (int c = 1; c < cols && c < int(line.size()); ++c) {
            const CellData &cd = line[size_t(c)];
            if (cd.isBlank())
                continue;
            const bool readOnly = book.cellReadOnly(s, c, r);
            lxw_format *f = writer.formatFor(&cd, cd.format, readOnly);
            const lxw_row_t xr = lxw_row_t(r - 1);
            const lxw_col_t xc = lxw_col_t(c - 1);
            lxw_error err = LXW_NO_ERROR;
            // Must be tested before the value branches, or a covered cell's value would be written
            // inside the merge. With format 0 nothing is written and the blank from the merge
            // stays.
            if (book.isCoveredByMerge(s, c, r)) {
                // Covered cells keep their own borders; their values are not shown in Excel either.
                if (cd.format != 0)
                    err = worksheet_write_blank(ws, xr, xc, f);
            } else if (cd.formulaError) {
                // A failed formula has no usable number, so the text the control displays for it
                // is exported instead.
                const QString shown = book.displayText(s, c, r);
                err = shown.isEmpty() ? worksheet_write_blank(ws, xr, xc, f)
                                      : worksheet_write_string(ws, xr, xc, shown.toUtf8().constData(), f);
            } else if (cd.kind == CellData::Number || !cd.formula.isEmpty()) {
                // Formula cells are exported as their last calculated number, not as an Excel
                // formula. An .xlsx number cannot be infinite or NaN, so such a value becomes a
                // formatted blank.
                if (std::isfinite(cd.number))
                    err = worksheet_write_number(ws, xr, xc, cd.number, f);
                else
                    err = worksheet_write_blank(ws, xr, xc, f);
            } else if (cd.kind == CellData::Text && !cd.text.isEmpty()) {
                // The cut counts UTF-16 units. Without it a longer text would make the library
                // return an error, and that would fail the whole export.
                err = worksheet_write_string(ws, xr, xc, cd.text.left(MaxExcelText).toUtf8().constData(), f);
            } else {
                err = worksheet_write_blank(ws, xr, xc, f);
            }
            // An out-of-range position only loses that cell; any other error gives up the sheet.
            if (err != LXW_NO_ERROR && err != LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE) {
                if (error)
                    *error = QString::fromUtf8(lxw_strerror(err));
                return false;
            }
        }
    }
    return true;
}

} // namespace

// Cleans first and shortens last, then looks for a free name. Forbidden and control characters
// become "_", and apostrophes are stripped from both ends because Excel does not allow a name to
// start or end with one. The result is not added to used; the caller does that.
QString worksheetName(const QString &label, int sheetNumber, const QStringList &used)
{
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    QString name = label.trimmed();
    for (QChar &ch : name)
        if (forbidden.contains(ch) || ch.unicode() < 0x20)
            ch = QLatin1Char('_');
    while (name.startsWith(QLatin1Char('\'')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('\'')))
        name.chop(1);
    if (name.isEmpty())
        name = QStringLiteral("表%1").arg(sheetNumber);  // Excel needs a name; no English one
    name = name.left(31);
    auto taken = [&](const QString &n) {
        // Excel treats names that differ only in case as the same, so "Total" blocks "TOTAL".
        for (const QString &u : used)
            if (u.compare(n, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    if (!taken(name))
        return name;
    // The base is shortened to make room for the suffix: with "(2)" 28 characters of the name
    // remain, with "(10)" 27. Each k gives a different candidate and used is finite, so the loop
    // ends.
    for (int k = 2;; ++k) {
        const QString suffix = QStringLiteral("(%1)").arg(k);
        const QString candidate = name.left(31 - suffix.size()) + suffix;
        if (!taken(candidate))
            return candidate;
    }
}

int exportToFile(const CellWorkbook &book, const QString &path, int sheet, QString *error)
{
    // A negative sheet means all sheets and skips the validity test, but a book without sheets is
    // refused in either case.
    if (path.isEmpty() || (sheet >= 0 && !book.validSheet(sheet)) || book.sheetCount() == 0) {
        if (error)
            *error = QStringLiteral("no sheet to export");
        return 0;
    }
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook *wb = workbook_new(file.constData());
    if (!wb) {
        if (error)
            *error = QStringLiteral("cannot create the workbook");
        return 0;
    }
    Writer writer(book, wb);
    QStringList used;
    int written = 0;
    bool ok = true;
    const int first = sheet < 0 ? 0 : sheet;
    const int last = sheet < 0 ? book.sheetCount() - 1 : sheet;
    for (int s = first; s <= last && ok; ++s) {
        // Names must be recorded as they are given out, or two tabs with the same label would ask
        // the library for a duplicate worksheet.
        const QString name = worksheetName(book.sheet(s)->label, s + 1, used);
        used << name;
        lxw_worksheet *ws = workbook_add_worksheet(wb, name.toUtf8().constData());
        if (!ws) {
            if (error)
                *error = QStringLiteral("cannot add worksheet %1").arg(name);
            ok = false;
            break;
        }
        ok = writeSheet(book, s, ws, writer, error);
        if (ok)
            ++written;
    }
    const lxw_error closed = workbook_close(wb);  // frees the workbook in every case
    // The removal follows the close because the close is what writes the file. An error already
    // set by the failing sheet is kept, and the close result is not looked at.
    if (!ok) {
        QFile::remove(path);  // never leave half a workbook behind under the chosen name
        return 0;
    }
    if (closed != LXW_NO_ERROR) {
        if (error)
            *error = QString::fromUtf8(lxw_strerror(closed));
        return 0;
    }
    return written;
}

} // namespace CellExcel
