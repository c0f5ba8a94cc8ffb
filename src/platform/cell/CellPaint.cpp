/*
 * Draws a block of sheet cells with a QPainter, for screen or paper, and measures texts to fit a
 * column's width. A block is first reduced to a list of visible cells and merged ranges with their
 * rectangles, which then goes through the layers in a fixed order: backgrounds, grid, texts,
 * borders. Drawing and measuring build their fonts through the same function, so a fitted width
 * matches what is painted later. Font lookups and shaped texts are kept in static caches that
 * outlive a single paint call.
 */
#include "CellPaint.h"

#include "CellModel.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QSet>
#include <QStaticText>

#include <algorithm>
#include <cmath>

namespace CellPaint {

namespace {

// Faces with Chinese glyphs in the order we prefer them. TrueType outlines first: PDF output embeds
// them as text that readers (and pdftotext) can extract.
const char *const CjkFaces[] = {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Noto Serif CJK SC",
                                "Noto Sans SC", "WenQuanYi Zen Hei"};

// The answer for a face is kept for the life of the process, so a font installed after the first
// question about it is not noticed.
bool faceInstalled(const QString &face)
{
    static QHash<QString, bool> known;
    auto it = known.constFind(face);
    if (it != known.constEnd())
        return it.value();
    const bool have = QFontDatabase::hasFamily(face);
    known.insert(face, have);
    return have;
}

// One axis (rows or columns) of a painted block: start coordinates of each line from first to
// last + 1, and of lines outside the block (for merged ranges reaching in) on demand.
class Axis
{
public:
    Axis(const CellWorkbook &book, int sheet, bool rows, int first, int last, double origin)
        : m_book(book), m_sheet(sheet), m_rows(rows), m_first(first), m_last(last)
    {
        m_pos.reserve(size_t(qMax(0, last - first + 2)));
        double at = origin;
        for (int i = first; i <= last + 1; ++i) {
            m_pos.push_back(at);
            at += size(i);
        }
    }
    // Hidden lines and negative sizes count as 0, so positions never decrease along the axis.
    double size(int i) const
    {
        if (m_rows)
            return m_book.rowHidden(m_sheet, i) ? 0 : qMax(0, m_book.rowHeight(m_sheet, i));
        return m_book.colHidden(m_sheet, i) ? 0 : qMax(0, m_book.colWidth(m_sheet, i));
    }
    double at(int i) const
    {
        if (i >= m_first && i <= m_last + 1)
            return m_pos[size_t(i - m_first)];
        if (i < m_first) {
            double v = m_pos.front();
            for (int k = i; k < m_first; ++k)
                v -= size(k);
            return v;
        }
        // The last stored position is the start of line last + 1, so the sum begins with that
        // line's size and stops before line i.
        double v = m_pos.back();
        for (int k = m_last + 1; k < i; ++k)
            v += size(k);
        return v;
    }

private:
    const CellWorkbook &m_book;
    int m_sheet;
    bool m_rows;
    int m_first, m_last;
    std::vector<double> m_pos;
};

QPen borderPen(const CellBorder &b, bool printing)
{
    QPen pen(QColor::fromRgb(b.color));
    qreal w = 1;
    switch (b.style) {
    case CellCode::Medium: w = 2; break;
    case CellCode::Thick: w = 3; break;
    case CellCode::Dash: pen.setStyle(Qt::DashLine); break;
    case CellCode::Dot: pen.setStyle(Qt::DotLine); break;
    case CellCode::DashDot: pen.setStyle(Qt::DashDotLine); break;
    case CellCode::DashDotDot: pen.setStyle(Qt::DashDotDotLine); break;
    default: break;
    }
    pen.setWidthF(w);
    // On screen a thin line stays one device pixel at every zoom; on paper it keeps its size.
    pen.setCosmetic(!printing);
    // Square caps lengthen each end by half the pen width, which closes the corner where two thick
    // borders meet.
    pen.setCapStyle(Qt::SquareCap);
    return pen;
}

// Relies on the order of the style codes: a value below Thin means that no line is drawn.
bool hasLine(const CellBorder &b) { return b.style >= CellCode::Thin; }

// The first rule that applies wins: the format's own colour, then the formula colour, then the
// number colour, then black. A formula with a numeric result therefore gets the formula colour. A
// null cell skips the middle two.
QColor textColorOf(const CellWorkbook &book, const CellFormat &f, const CellData *cd)
{
    if (f.textColor >= 0)
        return QColor::fromRgb(book.palette().color(f.textColor));
    if (cd && !cd->formula.isEmpty())
        return QColor::fromRgb(book.options().formulaCellColor);
    if (cd && cd->kind == CellData::Number)
        return QColor::fromRgb(book.options().numCellColor);
    return Qt::black;
}

// Shaped single-line texts by font and text; dropped whole when it grows large.
QHash<QString, QStaticText> *shapedCache = nullptr;

void dropShapedCache()
{
    delete shapedCache;  // before the application and its fonts go
    // With the pointer back at null, a later call of shapedText builds a new cache and registers
    // this routine again.
    shapedCache = nullptr;
}

// The reference points into the hash. The next call may insert or clear, so use it before asking
// for another text.
const QStaticText &shapedText(const QString &text, const QFont &font, const QString &fontKey)
{
    if (!shapedCache) {
        shapedCache = new QHash<QString, QStaticText>;
        qAddPostRoutine(dropShapedCache);
    }
    QHash<QString, QStaticText> &cache = *shapedCache;
    QString key;
    key.reserve(fontKey.size() + text.size() + 1);
    key += fontKey;
    // The separator keeps font and text apart in the key; without it, font "ab" with text "c"
    // would share an entry with font "a" and text "bc".
    key += QChar(0x1f);
    key += text;
    auto it = cache.find(key);
    if (it != cache.end())
        return it.value();
    // The check comes before the insertion, so the cache holds at most 20001 texts.
    if (cache.size() > 20000)
        cache.clear();
    QStaticText st(text);
    st.setTextFormat(Qt::PlainText);
    st.setPerformanceHint(QStaticText::AggressiveCaching);
    // Preparing with the cell's font makes size() report that font's measures, which the caller
    // needs before it draws.
    st.prepare(QTransform(), font);
    return cache.insert(key, st).value();
}

// Texts clipped to their cell or merged range, with one font per format. On screen a single line
// that fits is drawn from a cache of shaped texts, so scrolling does not shape the same figures
// again frame after frame.
class TextPainter
{
public:
    // The painter, workbook and options are held by reference and must outlive this object.
    TextPainter(QPainter &p, const CellWorkbook &book, int sheet, const Options &options)
        : m_p(p), m_book(book), m_sheet(sheet), m_options(options)
    {
    }
    ~TextPainter() { qDeleteAll(m_fonts); }

    // Text and format come from the top left cell of the range, while rect may cover the whole
    // range. An empty cell that carries a formula still goes on to displayText, which may yield a
    // text for it.
    void draw(const CellRange &range, const QRectF &rect)
    {
        const CellData *cd = m_book.cell(m_sheet, range.col1, range.row1);
        if (!cd || (cd->kind == CellData::Empty && cd->formula.isEmpty()))
            return;
        const QString text = m_book.displayText(m_sheet, range.col1, range.row1);
        if (text.isEmpty())
            return;
        const CellFormat &f = m_book.format(cd->format);
        FontOf *fo = m_fonts.value(cd->format);
        if (!fo) {
            const QFont font = cellFont(m_book, f);
            fo = new FontOf{font, font.key()};
            m_fonts.insert(cd->format, fo);
        }
        // The painter's font is set only when the format changes. This holds as long as nothing
        // else sets the painter's font between two calls; the start value forces the first
        // setting.
        if (m_currentFont != cd->format) {
            m_p.setFont(fo->font);
            m_currentFont = cd->format;
        }
        const bool number = cd->kind == CellData::Number || !cd->formula.isEmpty();
        m_p.setPen(textColorOf(m_book, f, cd));
        // Keeps the text 2 units off the left and right edges and 1 unit off the top and bottom.
        const QRectF inner = rect.adjusted(2, 1, -2, -1);
        const int flags = textFlags(f.align, number, f.textStyle == CellCode::Wrap);
        if (!m_options.printing && !(flags & Qt::TextWordWrap) && !text.contains(QLatin1Char('\n'))) {
            const QStaticText &st = shapedText(text, fo->font, fo->key);
            const QSizeF size = st.size();
            // Static text is not clipped, so it is used only when it fits; the rest falls through
            // to drawText, which clips to the inner rectangle. The height may exceed that
            // rectangle by 2, the sum of the two vertical insets: in a row of 20 the inner height
            // is 18 and a text 20 high still passes.
            if (size.width() <= inner.width() && size.height() <= inner.height() + 2) {
                qreal x = inner.left();
                if (flags & Qt::AlignRight)
                    x = inner.right() - size.width();
                else if (flags & Qt::AlignHCenter)
                    x = inner.left() + (inner.width() - size.width()) / 2;
                // Centring is the default. For a text 2 units higher than the inner rectangle it
                // gives a start 1 unit above it, which is exactly the top edge of the cell.
                qreal y = inner.top() + (inner.height() - size.height()) / 2;
                if (flags & Qt::AlignTop)
                    y = inner.top();
                else if (flags & Qt::AlignBottom)
                    y = inner.bottom() - size.height();
                m_p.drawStaticText(QPointF(x, y), st);
                return;
            }
        }
        m_p.drawText(inner, flags, text);
    }

private:
    struct FontOf
    {
        QFont font;
        QString key;
    };
    QPainter &m_p;
    const CellWorkbook &m_book;
    int m_sheet;
    const Options &m_options;
    // Owned here and freed in the destructor. Keyed by format number, so cells with the same
    // format share a font and its key string.
    QHash<quint32, FontOf *> m_fonts;
    quint32 m_currentFont = quint32(-1);
};

} // namespace

// Looked up once and then kept. The result is empty when none of the listed faces is installed,
// and callers must allow for that.
QString fallbackFace()
{
    static const QString face = [] {
        for (const char *f : CjkFaces)
            if (QFontDatabase::hasFamily(QString::fromLatin1(f)))
                return QString::fromLatin1(f);
        return QString();
    }();
    return face;
}

// A face that is unnamed or not installed is replaced by the fallback face; if there is none
// either, the family is left unset and Qt's default applies.
QFont cellFont(const CellWorkbook &book, const CellFormat &format)
{
    QString face = book.fonts().face(format.fontIndex);
    if (face.isEmpty() || !faceInstalled(face))
        face = fallbackFace();
    QFont f;
    if (!face.isEmpty())
        f.setFamily(face);
    const double pt = format.fontSize > 0 ? format.fontSize : 10;
    // Points become pixels at a fixed 96 per inch, whatever the paint device: 12 pt gives 16
    // pixels, and 10 pt gives 13.33, rounded to 13. A size of 0 or less has already become 10 pt,
    // and the result is at least 1 because Qt rejects a pixel size of 0.
    f.setPixelSize(qMax(1, int(std::lround(pt * 96.0 / 72.0))));
    f.setBold(format.fontStyle & CellCode::Bold);
    f.setItalic(format.fontStyle & CellCode::Italic);
    f.setUnderline(format.fontStyle & CellCode::Underline);
    return f;
}

int textFlags(int align, bool number, bool wrap)
{
    int flags = 0;
    switch (align & CellCode::HMask) {
    case CellCode::HLeft: flags |= Qt::AlignLeft; break;
    case CellCode::HRight: flags |= Qt::AlignRight; break;
    case CellCode::HCenter: flags |= Qt::AlignHCenter; break;
    // Without an explicit horizontal alignment, numbers go right and other texts go left. The
    // caller counts formula cells as numbers here, whatever their result.
    default: flags |= number ? Qt::AlignRight : Qt::AlignLeft; break;
    }
    switch (align & CellCode::VMask) {
    case CellCode::VTop: flags |= Qt::AlignTop; break;
    case CellCode::VBottom: flags |= Qt::AlignBottom; break;
    default: flags |= Qt::AlignVCenter; break;
    }
    if (wrap)
        flags |= Qt::TextWordWrap;
    return flags;
}

// The cell bounds are inclusive, and origin is the top left corner of cell (c1, r1). Each pass
// paints over the one before, so the order matters: a background filled after the grid would cover
// the lines.
void paintBlock(QPainter &p, const CellWorkbook &book, int sheet, int c1, int r1, int c2, int r2,
                QPointF origin, const Options &options)
{
    const CellSheet *sh = book.sheet(sheet);
    if (!sh || c2 < c1 || r2 < r1)
        return;
    const Axis cols(book, sheet, false, c1, c2, origin.x());
    const Axis rows(book, sheet, true, r1, r2, origin.y());
    const bool anyMerge = !sh->merges.isEmpty();
    const CellOptions &opt = book.options();

    // Each cell or merged range once, as (range, rect).
    struct Item
    {
        CellRange range;
        QRectF rect;
    };
    std::vector<Item> items;
    items.reserve(size_t((c2 - c1 + 1) * (r2 - r1 + 1)));
    QSet<quint64> seenMerges;
    for (int r = r1; r <= r2; ++r) {
        if (rows.size(r) <= 0)
            continue;
        for (int c = c1; c <= c2; ++c) {
            CellRange range(c, r, c, r);
            if (anyMerge) {
                // A merged range is met once for each of its cells in the block but must be listed
                // once, or its text would be drawn several times. It is found from whichever of
                // its cells comes first, even when its top left cell is outside the block.
                const CellRange m = book.mergedRange(sheet, c, r);
                if (m.isValid() && !m.isSingleCell()) {
                    // Row in the upper 32 bits, column in the lower: row 2, column 3 gives
                    // 0x0000000200000003. Going through quint32 stops a negative column from
                    // spreading its sign bits into the row half.
                    const quint64 key = (quint64(quint32(m.row1)) << 32) | quint32(m.col1);
                    if (seenMerges.contains(key))
                        continue;
                    seenMerges.insert(key);
                    range = m;
                }
            }
            // Only a single cell is dropped for a hidden column. A merged range can still get
            // width from its other columns, and the rectangle test below decides about it.
            if (range.isSingleCell() && cols.size(c) <= 0)
                continue;
            // For a merged range this is the full rectangle, even where it extends past the block,
            // so alignment and slanted lines refer to the whole range and not to the visible part.
            const QRectF rect(QPointF(cols.at(range.col1), rows.at(range.row1)),
                              QPointF(cols.at(range.col2 + 1), rows.at(range.row2 + 1)));
            if (rect.width() <= 0 || rect.height() <= 0)
                continue;
            items.push_back({range, rect});
        }
    }

    // Backgrounds.
    for (const Item &it : items) {
        // The cell's own background comes first, then the read-only colour. A cell with neither is
        // filled white on screen and left unpainted on paper, where back stays invalid.
        const CellFormat &f = book.cellFormat(sheet, it.range.col1, it.range.row1);
        QColor back;
        if (f.backColor >= 0)
            back = QColor::fromRgb(book.palette().color(f.backColor));
        else if (f.inputType == CellCode::InputReadOnly)
            back = QColor::fromRgb(opt.rdonlyCellColor);
        else if (!options.printing)
            back = Qt::white;
        // White is not filled on paper even when the format asks for it, as the paper supplies it.
        if (back.isValid() && !(options.printing && back == Qt::white))
            p.fillRect(it.rect, back);
    }

    // Grid lines: the right and bottom edge of every cell or merged range, and the block's own
    // top and left edge.
    if (options.gridLines) {
        QPen grid(options.gridColor);
        grid.setCosmetic(!options.printing);
        grid.setWidthF(options.printing ? 0.5 : 1);
        QVector<QLineF> lines;
        lines.reserve(qsizetype(items.size()) * 2 + 8);
        for (const Item &it : items) {
            lines.append(QLineF(it.rect.topRight(), it.rect.bottomRight()));
            lines.append(QLineF(it.rect.bottomLeft(), it.rect.bottomRight()));
            // Elsewhere the top edge is already there as the bottom edge of the item above. The
            // comparison is <= and not == because a merged range can start above the block.
            if (it.range.row1 <= r1)
                lines.append(QLineF(it.rect.topLeft(), it.rect.topRight()));
            if (it.range.col1 <= c1)
                lines.append(QLineF(it.rect.topLeft(), it.rect.bottomLeft()));
        }
        p.setPen(grid);
        p.drawLines(lines);
    }

    // Texts; those of merged ranges reaching across the frozen lines are left to the caller.
    TextPainter texts(p, book, sheet, options);
    for (const Item &it : items) {
        const CellRange &r = it.range;
        // The split is the last line before the frozen edge, and 0 turns the test off. With
        // splitCol 3, a range over columns 2 to 5 is skipped, while 1 to 3 and 4 to 5 are drawn.
        if ((options.splitCol > 0 && r.col1 <= options.splitCol && r.col2 > options.splitCol)
            || (options.splitRow > 0 && r.row1 <= options.splitRow && r.row2 > options.splitRow))
            continue;
        texts.draw(r, it.rect);
    }

    // Borders: every side of every cell, except sides that lie inside a merged range and sides
    // that the neighbour draws already; then the slanted lines over each cell or range. Lines are
    // gathered per pen and drawn together.
    struct Batch
    {
        CellBorder border;
        QVector<QLineF> lines;
    };
    std::vector<Batch> batches;
    // Searches the batches one after another for an equal border, so the cost grows with the
    // number of different borders and not with the number of lines.
    auto add = [&](const CellBorder &b, const QLineF &line) {
        for (Batch &batch : batches)
            if (batch.border == b) {
                batch.lines.append(line);
                return;
            }
        batches.push_back({b, {line}});
    };
    for (int r = r1; r <= r2; ++r) {
        if (rows.size(r) <= 0)
            continue;
        for (int c = c1; c <= c2; ++c) {
            if (cols.size(c) <= 0)
                continue;
            const CellFormat &f = book.cellFormat(sheet, c, r);
            const auto &b = f.borders;
            // Leaves before the merge lookup when the cell has no side to draw. The slanted lines
            // are handled in their own loop and do not count here.
            if (!hasLine(b[0]) && !hasLine(b[1]) && !hasLine(b[2]) && !hasLine(b[3]))
                continue;
            // An unmerged cell is treated as a range of its own, so the side tests below need no
            // special case.
            CellRange m(c, r, c, r);
            if (anyMerge) {
                const CellRange mm = book.mergedRange(sheet, c, r);
                if (mm.isValid())
                    m = mm;
            }
            const double x0 = cols.at(c), x1 = cols.at(c + 1), y0 = rows.at(r), y1 = rows.at(r + 1);
            // The left side is left out only if the neighbour's right border is equal. At c1 the
            // neighbour is outside the block and is not painted in this call, so the line is kept.
            // Unequal borders, such as thin against thick, are both added, and the sort below puts
            // the thicker one on top. The top side follows the same rule with the row above.
            if (hasLine(b[CellCode::Left]) && c == m.col1
                && !(c > c1 && book.cellFormat(sheet, c - 1, r).borders[CellCode::Right] == b[CellCode::Left]
                     && book.mergedRange(sheet, c - 1, r).col2 == c - 1))
                add(b[CellCode::Left], QLineF(x0, y0, x0, y1));
            if (hasLine(b[CellCode::Top]) && r == m.row1
                && !(r > r1 && book.cellFormat(sheet, c, r - 1).borders[CellCode::Bottom] == b[CellCode::Top]
                     && book.mergedRange(sheet, c, r - 1).row2 == r - 1))
                add(b[CellCode::Top], QLineF(x0, y0, x1, y0));
            if (hasLine(b[CellCode::Right]) && c == m.col2)
                add(b[CellCode::Right], QLineF(x1, y0, x1, y1));
            if (hasLine(b[CellCode::Bottom]) && r == m.row2)
                add(b[CellCode::Bottom], QLineF(x0, y1, x1, y1));
        }
    }
    // Works on the items and not on the cells, so a merged range gets one diagonal across its
    // whole rectangle instead of one in each cell.
    for (const Item &it : items) {
        const CellFormat &f = book.cellFormat(sheet, it.range.col1, it.range.row1);
        if (hasLine(f.slash))
            add(f.slash, QLineF(it.rect.bottomLeft(), it.rect.topRight()));
        if (hasLine(f.backslash))
            add(f.backslash, QLineF(it.rect.topLeft(), it.rect.bottomRight()));
    }
    // Thin lines first, so that a thick line crossing them stays whole.
    auto weight = [](int style) { return style == CellCode::Thick ? 2 : style == CellCode::Medium ? 1 : 0; };
    // A stable sort keeps batches of equal weight in the order they were first met, so crossings
    // of equally heavy lines follow the order in which the cells were visited.
    std::stable_sort(batches.begin(), batches.end(), [&](const Batch &a, const Batch &b) {
        return weight(a.border.style) < weight(b.border.style);
    });
    for (const Batch &batch : batches) {
        p.setPen(borderPen(batch.border, options.printing));
        p.drawLines(batch.lines);
    }
}

// Draws one text into a rectangle chosen by the caller, which also suits the ranges that
// paintBlock skips at the frozen lines. The font is built anew for each call, but on screen the
// shaped texts still come from the shared cache.
void paintText(QPainter &p, const CellWorkbook &book, int sheet, const CellRange &range,
               const QRectF &rect, const Options &options)
{
    TextPainter(p, book, sheet, options).draw(range, rect);
}

namespace {

// Measuring a text shapes it, and a column of a query result holds 100,000 texts. Most of them
// repeat, and the numbers differ only in their digits: in a face whose digits share one advance and
// whose number characters neither kern nor join, a number is as wide as the same number with every
// digit "0", so the numbers of a column come down to a handful of shapes.
class WidthCache
{
public:
    // The uniformity test measures with m_fm, so it has to run after m_fm is set. It runs once per
    // object.
    explicit WidthCache(const QFont &font) : m_fm(font) { m_digitsUniform = numbersAreUniform(); }

    double width(const QString &line)
    {
        const QString key = m_digitsUniform ? canonical(line) : line;
        auto it = m_known.constFind(key);
        if (it != m_known.constEnd())
            return *it;
        // The key itself is measured, not the line. This is correct only because a key differs
        // from its line just when the uniformity test has shown both to be equally wide.
        const double w = m_fm.horizontalAdvance(key);
        m_known.insert(key, w);
        return w;
    }

private:
    static bool numberChar(QChar c)
    {
        const char16_t u = c.unicode();
        return (u >= '0' && u <= '9') || u == '.' || u == ',' || u == '-' || u == '+';
    }
    // Digits replaced by "0" when the text is nothing but a number's characters.
    static QString canonical(const QString &line)
    {
        // Lines over 40 characters are measured as they stand.
        if (line.isEmpty() || line.size() > 40)
            return line;
        for (QChar c : line)
            if (!numberChar(c))
                return line;
        // "1,234.50" and "9,876.10" both become "0,000.00" and share one measurement, while "12
        // kg" has been returned unchanged above.
        QString out = line;
        for (QChar &c : out)
            if (c.isDigit())
                c = QLatin1Char('0');
        return out;
    }
    // The ten digits come first in the string, so indexes 0 to 9 compare their widths. Then each
    // of the 196 ordered pairs must be exactly as wide as its two characters apart, which rules
    // out kerning and joining. A failure only costs speed, as each line is then measured under its
    // own text.
    bool numbersAreUniform() const
    {
        const QString chars = QStringLiteral("0123456789.,-+");
        QList<double> single;
        for (QChar c : chars)
            single << m_fm.horizontalAdvance(QString(c));
        for (int i = 1; i < 10; ++i)
            if (single[i] != single[0])
                return false;
        for (int i = 0; i < chars.size(); ++i)
            for (int j = 0; j < chars.size(); ++j)
                if (m_fm.horizontalAdvance(QString(chars[i]) + chars[j]) != single[i] + single[j])
                    return false;
        return true;
    }

    QFontMetricsF m_fm;
    bool m_digitsUniform = false;
    QHash<QString, double> m_known;
};

} // namespace

// Looks at rows from 1 up to rowCount - 1; row 0 does not count. The result is the widest line in
// the column plus a margin, but not less than minimum.
int fitColumnWidth(const CellWorkbook &book, int sheet, int col, int minimum)
{
    const int rowsCount = book.rowCount(sheet);
    double widest = 0;
    QHash<quint32, WidthCache *> caches;
    for (int r = 1; r < rowsCount; ++r) {
        const CellData *cd = book.cell(sheet, col, r);
        if (!cd)
            continue;
        const CellRange m = book.mergedRange(sheet, col, r);
        // The text of a merged range has the whole range to spread over, so it must not widen this
        // one column.
        if (m.isValid() && !m.isSingleCell())
            continue;
        const QString text = book.displayText(sheet, col, r);
        if (text.isEmpty())
            continue;
        // One cache per format, because a width holds only for the font it was measured in.
        WidthCache *cache = caches.value(cd->format);
        if (!cache) {
            cache = new WidthCache(cellFont(book, book.format(cd->format)));
            caches.insert(cd->format, cache);
        }
        // A text with line breaks needs only the width of its longest line.
        for (const QString &line : text.split(QLatin1Char('\n')))
            widest = qMax(widest, cache->width(line));
    }
    qDeleteAll(caches);
    if (widest <= 0)
        return book.colWidth(sheet, col);  // nothing to measure: the column keeps its width
    // A widest line of 40.2 gives 41 + 6 = 47. The 6 units cover the inset of 2 on each side that
    // TextPainter applies, so the text still fits its inner rectangle.
    return qMax(minimum, int(std::ceil(widest)) + 6);
}

} // namespace CellPaint
