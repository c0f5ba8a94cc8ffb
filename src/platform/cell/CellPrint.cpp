/*
 * Turns one sheet of the workbook into pages on a paint device. usedExtent() finds the last used
 * row and column, pages() hands the line sizes, title rows and merged rows to paginate(), and
 * printSheet() draws each resulting page with the block painter that the screen uses too.
 * Positions are model pixels from the paper's corner, and one painter scale converts them to the
 * device's resolution. printToPdf() runs the same path on a PDF writer.
 */
#include "CellPrint.h"

#include "CellModel.h"
#include "CellPaint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace CellPrint {

namespace {

// Model pixels are 96 per inch and an inch is 25.4 mm, so a millimetre is about 3.78 pixels and
// the 210 mm width of A4 about 794.
constexpr double PxPerMm = 96.0 / 25.4;

QPageSize pageSizeOf(int paper)
{
    switch (paper) {
    case 8: return QPageSize(QPageSize::A3);
    case 11: return QPageSize(QPageSize::A5);
    default: return QPageSize(QPageSize::A4);
    }
}

bool landscape(int orientation) { return orientation == 1; }

// Size of one line as it counts on paper: hidden lines and negative sizes give 0. Page breaks,
// title height and clip rectangles are all computed from this function, so a change here shifts
// them together.
double sizeOf(const CellWorkbook &book, int sheet, bool row, int i)
{
    if (row)
        return book.rowHidden(sheet, i) ? 0 : qMax(0, book.rowHeight(sheet, i));
    return book.colHidden(sheet, i) ? 0 : qMax(0, book.colWidth(sheet, i));
}

QFont pageTextFont()
{
    QFont f;
    const QString face = CellPaint::fallbackFace();
    if (!face.isEmpty())
        f.setFamily(face);
    f.setPixelSize(12);  // 9 points
    return f;
}

} // namespace

QPageLayout pageLayout(const CellPageSetup &setup)
{
    return QPageLayout(pageSizeOf(setup.paperSize),
                       landscape(setup.orientation) ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

QRectF pageRectPx(const CellPageSetup &setup)
{
    const QRectF mm = pageLayout(setup).fullRect(QPageLayout::Millimeter);
    return QRectF(0, 0, mm.width() * PxPerMm, mm.height() * PxPerMm);
}

QRectF bodyRectPx(const CellPageSetup &setup)
{
    const QRectF page = pageRectPx(setup);
    // A margin of 150 tenths is 15 mm, about 56.7 pixels; a negative margin counts as 0.
    auto px = [](int tenths) { return qMax(0, tenths) / 10.0 * PxPerMm; };
    QRectF body = page.adjusted(px(setup.margins[0]), px(setup.margins[1]), -px(setup.margins[2]),
                                -px(setup.margins[3]));
    // Margins that leave nothing of the page are not honoured.
    if (body.width() < 20 || body.height() < 20)
        body = page.adjusted(20, 20, -20, -20);
    return body;
}

// Reads the text once from left to right, so inserted text is not scanned again: "&&P" gives "&P",
// not a page number. Codes match in either case. An unknown code or a single & at the end is
// copied as it stands.
QString expandPageText(const QString &text, int page, int pageCount, const QDate &date)
{
    QString out;
    out.reserve(text.size() + 8);
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('&') && i + 1 < text.size()) {
            const QChar code = text.at(i + 1).toUpper();
            if (code == QLatin1Char('P')) {
                out += QString::number(page);
                ++i;
                continue;
            }
            if (code == QLatin1Char('S')) {
                out += QString::number(pageCount);
                ++i;
                continue;
            }
            if (code == QLatin1Char('D')) {
                out += date.toString(QStringLiteral("yyyy-MM-dd"));
                ++i;
                continue;
            }
            if (code == QLatin1Char('&')) {
                out += ch;
                ++i;
                continue;
            }
        }
        out += ch;
    }
    return out;
}

// Both results are 0 for an unknown or empty sheet. Merged ranges count even when their cells are
// blank, but only up to the sheet's last line.
void usedExtent(const CellWorkbook &book, int sheet, int &lastCol, int &lastRow)
{
    lastCol = 0;
    lastRow = 0;
    const CellSheet *sh = book.sheet(sheet);
    if (!sh)
        return;
    const int rows = qMin(int(sh->rows.size()), sh->rowCount);
    for (int r = 1; r < rows; ++r) {
        const std::vector<CellData> &line = sh->rows[size_t(r)];
        // Searches the row from its right end and stops at the first cell that is not blank. The
        // smaller of the stored cells and the column count is the limit, so neither is overrun.
        for (int c = qMin(int(line.size()), sh->colCount) - 1; c >= 1; --c) {
            if (!line[size_t(c)].isBlank()) {
                lastRow = r;
                lastCol = qMax(lastCol, c);
                break;
            }
        }
    }
    for (const CellRange &m : sh->merges) {
        lastRow = qMax(lastRow, qMin(m.row2, sh->rowCount - 1));
        lastCol = qMax(lastCol, qMin(m.col2, sh->colCount - 1));
    }
}

std::vector<CellPrintPage> pages(const CellWorkbook &book, int sheet)
{
    const CellSheet *sh = book.sheet(sheet);
    if (!sh)
        return {};
    int lastCol = 0, lastRow = 0;
    usedExtent(book, sheet, lastCol, lastRow);
    // Indexed by sheet line, so entry 0 is the heading line; paginate() is told to start at row 1
    // and column 1.
    std::vector<double> rowSizes(size_t(sh->rowCount)), colSizes(size_t(sh->colCount));
    for (int r = 0; r < sh->rowCount; ++r)
        rowSizes[size_t(r)] = sizeOf(book, sheet, true, r);
    for (int c = 0; c < sh->colCount; ++c)
        colSizes[size_t(c)] = sizeOf(book, sheet, false, c);
    // Only a merged range over two or more rows can be cut by a break between rows, so the others
    // are left out.
    std::vector<std::pair<int, int>> spans;
    for (const CellRange &m : sh->merges)
        if (m.row2 > m.row1)
            spans.emplace_back(m.row1, m.row2);
    const CellPageSetup &ps = sh->page;
    int tFrom = ps.titleRowFrom, tTo = ps.titleRowTo;
    if (tFrom < 1)
        tFrom = 1;
    // There are no title rows, shown by -1 for both ends, when the range is reversed, ends before
    // row 1 or starts below the last used row. A setup of 0 to 2 becomes 1 to 2.
    if (ps.titleRowTo < ps.titleRowFrom || ps.titleRowTo < 1 || tFrom > lastRow)
        tFrom = tTo = -1;
    else
        tTo = qMin(tTo, lastRow);
    const QRectF body = bodyRectPx(ps);
    return paginate(rowSizes, colSizes, 1, lastRow, 1, lastCol, tFrom, tTo, body.width(),
                    body.height(), spans);
}

int printSheet(const CellWorkbook &book, int sheet, QPagedPaintDevice *device)
{
    const CellSheet *sh = book.sheet(sheet);
    if (!sh || !device)
        return 0;
    const CellPageSetup &ps = sh->page;
    // The layout is set before the painter begins so that it already holds for the first page.
    device->setPageLayout(pageLayout(ps));

    std::vector<CellPrintPage> list = pages(book, sheet);
    const bool blank = list.empty();
    const int count = blank ? 1 : int(list.size());

    QPainter p;
    if (!p.begin(device))
        return 0;
    // At 1200 dots per inch the scale is 12.5, so one model pixel covers 12.5 device dots.
    const double scale = device->logicalDpiX() / 96.0;
    const QRectF body = bodyRectPx(ps);
    const QRectF page = pageRectPx(ps);
    CellPaint::Options opt;
    opt.printing = true;
    opt.gridLines = ps.printOptionKind == OptionGridLines && ps.printOptionValue == 1;
    const QDate today = QDate::currentDate();

    double titleHeight = 0;
    if (ps.titleRowFrom >= 0 && ps.titleRowTo >= ps.titleRowFrom)
        for (int r = qMax(1, ps.titleRowFrom); r <= ps.titleRowTo && r < sh->rowCount; ++r)
            titleHeight += sizeOf(book, sheet, true, r);

    for (int i = 0; i < count; ++i) {
        if (i > 0 && !device->newPage())
            break;
        // The painter keeps its transform from page to page; without the reset the second page
        // would be scaled twice.
        p.resetTransform();
        p.scale(scale, scale);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        if (!blank) {
            const CellPrintPage &pg = list[size_t(i)];
            double width = 0;
            for (int c = pg.firstCol; c <= pg.lastCol; ++c)
                width += sizeOf(book, sheet, false, c);
            // Columns wider than the body are cut at the right margin instead of running into it.
            width = qMin(width, body.width());
            double y = body.top();
            if (pg.titleRows && titleHeight > 0) {
                const int from = qMax(1, ps.titleRowFrom);
                const int to = qMin(ps.titleRowTo, sh->rowCount - 1);
                p.save();
                p.setClipRect(QRectF(body.left(), y, width, titleHeight));
                CellPaint::paintBlock(p, book, sheet, pg.firstCol, from, pg.lastCol, to,
                                      QPointF(body.left(), y), opt);
                p.restore();
                y += titleHeight;
            }
            double height = 0;
            for (int r = pg.firstRow; r <= pg.lastRow; ++r)
                height += sizeOf(book, sheet, true, r);
            height = qMin(height, body.bottom() - y);
            p.save();
            p.setClipRect(QRectF(body.left(), y, width, height));
            CellPaint::paintBlock(p, book, sheet, pg.firstCol, pg.firstRow, pg.lastCol, pg.lastRow,
                                  QPointF(body.left(), y), opt);
            p.restore();
        }
        if (!ps.pageNumberText.isEmpty()) {
            const QString text = expandPageText(ps.pageNumberText, i + 1, count, today);
            const QFont f = pageTextFont();
            const double lineH = QFontMetricsF(f).height();
            const int pos = ps.pageNumberPos;
            const bool top = pos >= 3 && pos <= 5;
            // The remainder picks the side for both margins: positions 1 and 4 give 1 (left), 2
            // and 5 give 2 (right).
            const int h = pos % 3;  // 0 centre, 1 left, 2 right
            const int align = (h == 1 ? Qt::AlignLeft : h == 2 ? Qt::AlignRight : Qt::AlignHCenter)
                            | Qt::AlignVCenter;
            QRectF band = top ? QRectF(body.left(), page.top(), body.width(), body.top() - page.top())
                              : QRectF(body.left(), body.bottom(), body.width(),
                                       page.bottom() - body.bottom());
            // A margin too narrow for the text: the text goes just inside the page edge.
            if (band.height() < lineH + 4)
                band = top ? QRectF(body.left(), page.top() + 4, body.width(), lineH)
                           : QRectF(body.left(), page.bottom() - 4 - lineH, body.width(), lineH);
            p.setFont(f);
            p.setPen(Qt::black);
            p.drawText(band, align, text);
        }
    }
    p.end();
    return count;
}

int printToPdf(const CellWorkbook &book, int sheet, const QString &path)
{
    if (!book.validSheet(sheet) || path.isEmpty())
        return 0;
    QPdfWriter writer(path);
    writer.setResolution(1200);
    writer.setCreator(QStringLiteral("Varnolt"));
    return printSheet(book, sheet, &writer);
}

void applyToPrinter(const CellPageSetup &setup, QPrinter &printer)
{
    // Full-page mode puts the origin at the paper's corner, from which pageRectPx() and
    // bodyRectPx() measure.
    printer.setFullPage(true);
    printer.setPageLayout(pageLayout(setup));
}

} // namespace CellPrint
