/*
 * Shows the current sheet of the control's workbook and turns keys, mouse and input method events
 * into calls on the model. The model's signals come back through connectModel() and cause the
 * repaint, relayout or scroll, so most input code does not draw anything itself. Positions come
 * from two cached axes of summed line sizes, which ensureLayout() rebuilds when they are marked
 * dirty; lineStart() and lineAt() convert between lines and viewport pixels. At most one in-place
 * editor is open, started by beginEdit() and closed by endEdit(). Handlers of the control's
 * signals may destroy the control, so m_control is tested again after such signals.
 */
#include "CellView.h"

#include "CellPaint.h"
#include "TCell5.h"
#include "platform/ui/Dialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int ResizeGrip = 3;  // pixels either side of a heading edge that start a resize

// Letters count without a zero digit, hence the c - 1 in both places: 28 gives B, then (28 - 1) /
// 26 = 1 gives A in front, so "AB"; 26 gives "Z" and stops. Column 0 gives an empty string.
QString columnLetters(int col)
{
    QString s;
    for (int c = col; c > 0; c = (c - 1) / 26)
        s.prepend(QChar(u'A' + (c - 1) % 26));
    return s;
}

bool isIntegerText(const QString &t)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?\\d+$"));
    return re.match(t).hasMatch();
}

// Accepts "5.", ".5" and "-3.25", but not a lone sign or point, an exponent or a thousands
// separator. endEdit() uses it as the final test, because the editor's validator lets unfinished
// numbers through while typing.
bool isDecimalText(const QString &t)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    return re.match(t).hasMatch();
}

} // namespace

int CellView::Axis::lineAtBody(double offset) const
{
    const auto it = std::upper_bound(pos.begin() + bodyFirst, pos.begin() + count, qint64(std::floor(offset)));
    return int(it - pos.begin()) - 1;
}

CellView::CellView(TCell5 *control, QWidget *parent)
    : QAbstractScrollArea(parent), m_control(control)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    m_tabs = new QTabBar(this);
    m_tabs->setShape(QTabBar::RoundedSouth);
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setFocusPolicy(Qt::NoFocus);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        // rebuildTabs() and syncTabs() change the bar from code with m_syncingTabs set; without
        // this test that would come back here as the user's choice and switch the sheet.
        if (m_syncingTabs || index < 0 || index >= int(m_tabSheets.size()))
            return;
        // Committed before the switch, because the currentSheetChanged handler drops an entry that
        // belongs to another sheet.
        endEdit(true);
        model()->setCurrentSheet(m_tabSheets[size_t(index)]);
    });
    connect(m_tabs, &QTabBar::tabBarDoubleClicked, this, [this](int index) {
        if (index < 0 || index >= int(m_tabSheets.size()))
            return;
        bool allow = false;
        emit m_control->AllowEditSheetLabel(m_tabSheets[size_t(index)], allow);
    });

    // The widget lives no longer than its control, embedded in a form or not. It may be inside one
    // of its own handlers (a KeyDown handler that closes the form), so it goes at the next turn and
    // answers no event meanwhile.
    connect(control, &QObject::destroyed, this, [this] {
        // model() goes through m_control, so from here on event(), viewportEvent() and
        // eventFilter() return before they reach it. With both editor pointers cleared,
        // isEditing() answers false as well.
        m_control = nullptr;
        m_edit = nullptr;
        m_combo = nullptr;
        hide();
        deleteLater();
    });

    connectModel();
    rebuildTabs();
}

CellView::~CellView() = default;

CellWorkbook *CellView::model() const { return m_control->model(); }

int CellView::sheet() const { return model()->currentSheet(); }

// Never 0 or negative, so the callers can divide by it; a missing sheet counts as zoom 1.
double CellView::zoom() const
{
    const CellSheet *sh = model()->sheet(sheet());
    return sh && sh->zoom > 0 ? sh->zoom : 1.0;
}

QSize CellView::sizeHint() const { return QSize(640, 420); }

// Binds the view to the model's signals and decides what becomes of an open entry. It is dropped
// when its cell is rewritten, its sheet disappears or stops being current, or lines are inserted
// or deleted; it is committed when the current cell moves elsewhere. m_committing keeps the cell,
// layout and move handlers from ending the entry in the middle of its own commit.
void CellView::connectModel()
{
    CellWorkbook *book = model();
    connect(book, &CellWorkbook::cellsChanged, this, [this](int s, const CellRange &range) {
        if (s != sheet())
            return;
        // A program call that rewrites the cell being edited wins over the pending entry.
        if (isEditing() && !m_committing && s == m_editSheet && range.contains(m_editCol, m_editRow))
            endEdit(false);
        // A load changes thousands of cells before the next paint; one request covers them all.
        if (!m_repaintPending) {
            // Cleared again by paintEvent(), so the next change after a paint asks for a new one.
            m_repaintPending = true;
            viewport()->update();
        }
    });
    connect(book, &CellWorkbook::layoutChanged, this, [this](int s) {
        // Rows or columns inserted or deleted under an open entry: its cell is no longer the one
        // the user typed into, so the entry is dropped.
        if (isEditing() && !m_committing && s == m_editSheet
            && (model()->rowCount(s) != m_editRowCount || model()->colCount(s) != m_editColCount))
            endEdit(false);
        if (s == sheet())
            invalidateLayout();
    });
    connect(book, &CellWorkbook::sheetsChanged, this, [this] {
        if (isEditing() && !model()->validSheet(m_editSheet))
            endEdit(false);
        invalidateLayout();
        rebuildTabs();
    });
    connect(book, &CellWorkbook::currentSheetChanged, this, [this](int) {
        if (isEditing() && m_editSheet != sheet())
            endEdit(false);
        invalidateLayout();
        // Scrolling starts again from the top left corner; ensureVisible() then moves only as far
        // as the new sheet's current cell needs.
        horizontalScrollBar()->setValue(0);
        verticalScrollBar()->setValue(0);
        const int s = sheet();
        ensureVisible(model()->currentCol(s), model()->currentRow(s));
        syncTabs();
    });
    connect(book, &CellWorkbook::currentCellChanged, this, [this](int s, int col, int row) {
        if (s != sheet())
            return;
        if (isEditing() && !m_committing && (col != m_editCol || row != m_editRow))
            endEdit(true);
        ensureVisible(col, row);
        viewport()->update();
    });
    connect(book, &CellWorkbook::selectionChanged, this, [this](int s) {
        if (s == sheet())
            viewport()->update();
    });
}

// --- layout -------------------------------------------------------------------------------------

void CellView::invalidateLayout()
{
    // Drawing a sheet changes sizes thousands of times in a row: the sizes are summed again once,
    // when the event loop turns or a position is asked for.
    m_layoutDirty = true;
    viewport()->update();
    if (m_relayoutPosted)
        return;
    // At most one call is waiting in the event loop. A position asked for earlier does not wait
    // for it, since ensureLayout() rebuilds the axes on the spot when they are dirty.
    m_relayoutPosted = true;
    QMetaObject::invokeMethod(this, [this] {
        m_relayoutPosted = false;
        // The control may have been destroyed between the posting and this call.
        if (!m_control)
            return;
        updateScrollBars();
        placeEditor();
    }, Qt::QueuedConnection);
}

// Rebuilds both axes if the sizes changed or another sheet became current. pos has one entry more
// than there are lines: sizes 30, 20, 0, 25 give 0, 30, 50, 50, 75, so the size of line i is pos[i
// + 1] - pos[i] and the last entry is the total. Sizes are model pixels, without zoom, so a zoom
// change alone would leave them valid.
void CellView::ensureLayout() const
{
    const int s = sheet();
    if (!m_layoutDirty && m_layoutSheet == s)
        return;
    const CellWorkbook *book = model();
    const CellSheet *sh = book->sheet(s);
    auto build = [&](Axis &a, bool rows) {
        // Without a sheet the axis keeps a single line of size 0, so that the position functions
        // still have entries to read.
        a.count = sh ? (rows ? sh->rowCount : sh->colCount) : 1;
        a.pos.assign(size_t(a.count) + 1, 0);
        for (int i = 0; i < a.count; ++i) {
            const bool hidden = rows ? book->rowHidden(s, i) : book->colHidden(s, i);
            const int size = hidden ? 0 : (rows ? book->rowHeight(s, i) : book->colWidth(s, i));
            a.pos[size_t(i) + 1] = a.pos[size_t(i)] + qMax(0, size);
        }
        int from = -1, to = -1;
        if (sh) {
            from = rows ? sh->frozenRowFrom : sh->frozenColFrom;
            to = rows ? sh->frozenRowTo : sh->frozenColTo;
        }
        // Frozen lines always start at line 1: the callers freeze the rows above the data.
        a.frozenLast = (to >= from && to >= 1) ? qMin(to, a.count - 1) : 0;
        // When every line is frozen this equals count, for which pos still has its extra last
        // entry; the body is then empty.
        a.bodyFirst = a.frozenLast + 1;
    };
    build(m_rows, true);
    build(m_cols, false);
    m_layoutDirty = false;
    m_layoutSheet = s;
}

double CellView::headerSize(const Axis &a) const
{
    return a.count > 0 ? a.size(0) * zoom() : 0;
}

// Viewport position where scrolled lines begin to show; without frozen lines it is the end of the
// heading.
double CellView::frozenEnd(const Axis &a) const
{
    return headerSize(a) + a.frozenSize() * zoom();
}

double CellView::lineStart(const Axis &a, int i, int scroll) const
{
    const double z = zoom();
    if (i <= 0)
        return 0;
    i = qMin(i, a.count);
    if (i <= a.frozenLast)
        return headerSize(a) + (a.pos[size_t(i)] - a.pos[1]) * z;
    return frozenEnd(a) + (a.pos[size_t(i)] - a.pos[size_t(a.bodyFirst)]) * z - scroll;
}

int CellView::lineAt(const Axis &a, double v, int scroll) const
{
    const double z = zoom();
    if (v < headerSize(a))
        return 0;
    if (v < frozenEnd(a)) {
        const qint64 off = qint64(std::floor((v - headerSize(a)) / z)) + a.pos[1];
        // Searches only the starts of the frozen lines; the bound below keeps rounding from
        // leading into the heading or the body.
        const auto it = std::upper_bound(a.pos.begin() + 1, a.pos.begin() + a.frozenLast + 1, off);
        return qBound(1, int(it - a.pos.begin()) - 1, a.frozenLast);
    }
    const double off = (v - frozenEnd(a) + scroll) / z + double(a.pos[size_t(a.bodyFirst)]);
    if (off >= double(a.pos[size_t(a.count)]))
        return a.count;  // past the last line
    return qMax(a.bodyFirst, a.lineAtBody(off));
}

// Gives the scroll bars the ranges of the body lines alone, in zoomed pixels. A body of 1000
// pixels with 300 visible beside the frozen lines scrolls from 0 to 700. The steps stay at least 1
// even when frozen lines fill the whole view.
void CellView::updateScrollBars()
{
    ensureLayout();
    const double z = zoom();
    const QSize vp = viewport()->size();
    auto setup = [&](QScrollBar *bar, const Axis &a, int viewSize) {
        const double bodyTotal = double(a.pos[size_t(a.count)] - a.pos[size_t(a.bodyFirst)]) * z;
        const double room = viewSize - frozenEnd(a);
        bar->setRange(0, qMax(0, int(std::ceil(bodyTotal - room))));
        bar->setPageStep(qMax(1, int(room)));
        bar->setSingleStep(qMax(1, int(CellWorkbook::DefaultRowHeight * z)));
    };
    setup(verticalScrollBar(), m_rows, vp.height());
    setup(horizontalScrollBar(), m_cols, vp.width());
}

void CellView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    placeTabs();
    updateScrollBars();
    placeEditor();
}

// Headings and frozen panes stay in place while the body moves, so the viewport is repainted whole
// instead of being shifted. The editor is a child of the viewport and has to be moved along with
// its cell.
void CellView::scrollContentsBy(int, int)
{
    placeEditor();
    viewport()->update();
}

// Viewport rectangle of a cell, or of the whole merged range it lies in. It is empty when the cell
// is outside the sheet or has no visible size. The size is the sum of the lines' sizes, not the
// distance between two positions, so a range across the frozen edge keeps its full size while
// scrolled. Row 0 and column 0 are not looked up as merged.
QRect CellView::cellRect(int col, int row) const
{
    ensureLayout();
    if (col < 0 || row < 0 || col >= m_cols.count || row >= m_rows.count)
        return QRect();
    CellRange r(col, row, col, row);
    if (col > 0 && row > 0) {
        const CellRange m = model()->mergedRange(sheet(), col, row);
        if (m.isValid())
            r = m;
    }
    const int hs = horizontalScrollBar()->value(), vs = verticalScrollBar()->value();
    const double x0 = lineStart(m_cols, r.col1, hs);
    const double y0 = lineStart(m_rows, r.row1, vs);
    double w = 0, h = 0;
    for (int c = r.col1; c <= r.col2; ++c)
        w += m_cols.size(c);
    for (int k = r.row1; k <= r.row2; ++k)
        h += m_rows.size(k);
    const double z = zoom();
    if (w <= 0 || h <= 0)
        return QRect();
    return QRectF(x0, y0, w * z, h * z).toAlignedRect();
}

// Answers false beyond the last row or column. Row 0 or column 0 means a heading, which callers
// must tell apart from a cell. A position inside a merged range answers the range's first cell.
bool CellView::cellAt(const QPoint &pos, int &col, int &row) const
{
    ensureLayout();
    col = lineAt(m_cols, pos.x(), horizontalScrollBar()->value());
    row = lineAt(m_rows, pos.y(), verticalScrollBar()->value());
    if (col < 0 || row < 0 || col >= m_cols.count || row >= m_rows.count)
        return false;
    if (col > 0 && row > 0) {
        const CellRange m = model()->mergedRange(sheet(), col, row);
        if (m.isValid()) {
            col = m.col1;
            row = m.row1;
        }
    }
    return true;
}

// The first row below the frozen ones, possibly only partly in view; frozen rows do not count.
int CellView::firstVisibleRow() const
{
    ensureLayout();
    return qMin(lineAt(m_rows, frozenEnd(m_rows), verticalScrollBar()->value()), m_rows.count - 1);
}

int CellView::lastVisibleRow() const
{
    ensureLayout();
    return qMin(lineAt(m_rows, viewport()->height() - 1, verticalScrollBar()->value()), m_rows.count - 1);
}

// Scrolls only as far as needed. With a room of 300 and a scroll value of 100, a line from 500 to
// 530 moves the bar to 230, so that it just fits at the end. Of a merged range only the first row
// and column are brought into view.
void CellView::ensureVisible(int col, int row)
{
    updateScrollBars();  // the ranges may wait for a deferred relayout
    const double z = zoom();
    auto scrollTo = [&](QScrollBar *bar, const Axis &a, int line, int viewSize) {
        if (line < a.bodyFirst || line >= a.count)
            return;  // frozen lines and headings are always in view
        const double start = (a.pos[size_t(line)] - a.pos[size_t(a.bodyFirst)]) * z;
        const double end = (a.pos[size_t(line) + 1] - a.pos[size_t(a.bodyFirst)]) * z;
        const double room = viewSize - frozenEnd(a);
        if (start < bar->value())
            bar->setValue(int(std::floor(start)));
        else if (end > bar->value() + room)
            bar->setValue(int(std::ceil(qMin(start, end - room))));
    };
    const CellRange m = model()->mergedRange(sheet(), col, row);
    scrollTo(horizontalScrollBar(), m_cols, m.isValid() ? m.col1 : col, viewport()->width());
    scrollTo(verticalScrollBar(), m_rows, m.isValid() ? m.row1 : row, viewport()->height());
}

// --- painting -----------------------------------------------------------------------------------

void CellView::paintEvent(QPaintEvent *)
{
    // Reset before drawing, so that a cell change after this point asks for a paint of its own.
    m_repaintPending = false;
    ensureLayout();
    CellWorkbook *book = model();
    const int s = sheet();
    const CellSheet *sh = book->sheet(s);
    QPainter p(viewport());
    const QRect all = viewport()->rect();
    p.fillRect(all, palette().color(QPalette::Window));
    if (!sh)
        return;
    const double z = zoom();
    const int hs = horizontalScrollBar()->value(), vs = verticalScrollBar()->value();
    const int hx = int(headerSize(m_cols)), hy = int(headerSize(m_rows));
    const int fx = int(std::round(frozenEnd(m_cols))), fy = int(std::round(frozenEnd(m_rows)));
    // The cells end here when the sheet is smaller than the viewport; the rest keeps the window
    // colour filled above.
    const int gridRight = qMin(all.width(), int(std::ceil(lineStart(m_cols, m_cols.count, hs))));
    const int gridBottom = qMin(all.height(), int(std::ceil(lineStart(m_rows, m_rows.count, vs))));

    const int bodyC1 = lineAt(m_cols, fx, hs), bodyC2 = qMin(lineAt(m_cols, all.width() - 1, hs), m_cols.count - 1);
    const int bodyR1 = lineAt(m_rows, fy, vs), bodyR2 = qMin(lineAt(m_rows, all.height() - 1, vs), m_rows.count - 1);

    CellPaint::Options opt;
    opt.gridLines = sh->showGridLines;
    opt.splitCol = m_cols.frozenLast;
    opt.splitRow = m_rows.frozenLast;
    // Draws one pane. The painter moves to the scrolled position of the pane's first cell and is
    // then scaled, because paintBlock() works in model pixels. The clip is set first, in viewport
    // pixels, so that a partly scrolled line cannot draw over the neighbouring pane. A pane
    // without lines or area is skipped.
    auto region = [&](const QRect &rect, int c1, int r1, int c2, int r2) {
        if (rect.isEmpty() || c2 < c1 || r2 < r1 || c1 < 1 || r1 < 1)
            return;
        p.save();
        p.setClipRect(rect);
        p.translate(lineStart(m_cols, c1, hs), lineStart(m_rows, r1, vs));
        p.scale(z, z);
        CellPaint::paintBlock(p, *book, s, c1, r1, c2, r2, QPointF(0, 0), opt);
        p.restore();
    };
    p.fillRect(QRect(QPoint(hx, hy), QPoint(gridRight - 1, gridBottom - 1)), Qt::white);
    // The four panes share no pixel, since the inclusive corners stop one short of fx and fy: the
    // body, the frozen rows, the frozen columns and the corner where both are frozen.
    region(QRect(QPoint(fx, fy), QPoint(gridRight - 1, gridBottom - 1)), bodyC1, bodyR1, bodyC2, bodyR2);
    region(QRect(QPoint(fx, hy), QPoint(gridRight - 1, fy - 1)), bodyC1, 1, bodyC2, m_rows.frozenLast);
    region(QRect(QPoint(hx, fy), QPoint(fx - 1, gridBottom - 1)), 1, bodyR1, m_cols.frozenLast, bodyR2);
    region(QRect(QPoint(hx, hy), QPoint(fx - 1, fy - 1)), 1, 1, m_cols.frozenLast, m_rows.frozenLast);

    // A merged range that reaches across the frozen lines shows its text once, where its first
    // cell stays, and only as far as the range shows.
    if (m_cols.frozenLast > 0 || m_rows.frozenLast > 0) {
        p.save();
        p.setClipRect(QRect(QPoint(hx, hy), QPoint(gridRight - 1, gridBottom - 1)));
        for (const CellRange &m : sh->merges) {
            const bool acrossCols = m_cols.frozenLast > 0 && m.col1 <= m_cols.frozenLast && m.col2 > m_cols.frozenLast;
            const bool acrossRows = m_rows.frozenLast > 0 && m.row1 <= m_rows.frozenLast && m.row2 > m_rows.frozenLast;
            if (!acrossCols && !acrossRows)
                continue;
            double w = 0, h = 0;
            for (int c = m.col1; c <= m.col2 && c < m_cols.count; ++c)
                w += m_cols.size(c);
            for (int r = m.row1; r <= m.row2 && r < m_rows.count; ++r)
                h += m_rows.size(r);
            const QPointF at(lineStart(m_cols, m.col1, hs), lineStart(m_rows, m.row1, vs));
            // The end is the start of the line after the range, which moves with the scroll value,
            // while w and h stay the full size that the text is laid out in. With lines of 20 and
            // rows 2 to 4 merged across two frozen rows, h is 60, but at scroll 15 only 45 is
            // shown.
            const QRectF shown(at, QPointF(lineStart(m_cols, m.col2 + 1, hs), lineStart(m_rows, m.row2 + 1, vs)));
            if (w <= 0 || h <= 0 || !shown.intersects(QRectF(all)))
                continue;
            p.save();
            p.setClipRect(shown, Qt::IntersectClip);
            p.translate(at);
            p.scale(z, z);
            CellPaint::paintText(p, *book, s, m, QRectF(0, 0, w, h), opt);
            p.restore();
        }
        p.restore();
    }

    // The selection tint lies over the cells; the headings are drawn after it.
    paintSelection(p);
    paintHeadings(p, QRect(0, hy, hx, gridBottom - hy), QRect(hx, 0, gridRight - hx, hy));

    // The frozen panes' edges.
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    if (m_rows.frozenLast > 0)
        p.drawLine(0, fy - 1, gridRight, fy - 1);
    if (m_cols.frozenLast > 0)
        p.drawLine(fx - 1, 0, fx - 1, gridBottom);
}

// Draws the row and column headings and the corner in viewport pixels, without the painter scale
// used for cells. The text comes from row 0 or column 0 of the model, with the column letters or
// the row number where the model has none. Lines touched by the selected range get a different
// face colour.
void CellView::paintHeadings(QPainter &p, const QRect &rowsArea, const QRect &colsArea)
{
    CellWorkbook *book = model();
    const int s = sheet();
    const double z = zoom();
    const int hs = horizontalScrollBar()->value(), vs = verticalScrollBar()->value();
    const QColor face(0xf0, 0xf0, 0xf0), line(0xb8, 0xb8, 0xb8), selFace(0xd6, 0xe4, 0xf5);
    const CellRange sel = book->selectedRange(s);

    auto heading = [&](const QRect &rect, int col, int row, const QString &fallback, bool selected) {
        p.fillRect(rect, selected ? selFace : face);
        p.setPen(line);
        p.drawLine(rect.topRight(), rect.bottomRight());
        p.drawLine(rect.bottomLeft(), rect.bottomRight());
        QString text = book->displayText(s, col, row);
        const CellFormat &f = book->cellFormat(s, col, row);
        QFont font = CellPaint::cellFont(*book, f);
        // The painter is not scaled here, so the zoom goes into the font; the minimum of 1 keeps
        // the pixel size valid at small zooms.
        font.setPixelSize(qMax(1, int(std::lround(font.pixelSize() * z))));
        if (text.isEmpty())
            text = fallback;
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignCenter, text);
    };

    const int width = viewport()->width(), height = viewport()->height();
    if (colsArea.height() > 0 && colsArea.width() > 0) {
        p.save();
        p.setClipRect(colsArea);
        for (int pass = 0; pass < 2; ++pass) {
            // Frozen columns first (never scrolled), then the body's.
            const int c1 = pass == 0 ? 1 : lineAt(m_cols, frozenEnd(m_cols), hs);
            const int c2 = pass == 0 ? m_cols.frozenLast : qMin(lineAt(m_cols, width - 1, hs), m_cols.count - 1);
            // The second pass narrows the clip to the body, or a heading half scrolled out would
            // be drawn over the frozen ones.
            if (pass == 1) {
                p.setClipRect(colsArea.intersected(QRect(QPoint(int(frozenEnd(m_cols)), 0), colsArea.bottomRight())));
            }
            for (int c = c1; c <= c2; ++c) {
                const double w = m_cols.size(c) * z;
                if (w <= 0)
                    continue;
                const QRect rect = QRectF(lineStart(m_cols, c, hs), 0, w, colsArea.height()).toAlignedRect();
                heading(rect.adjusted(0, 0, -1, -1), c, 0, columnLetters(c),
                        sel.isValid() && c >= sel.col1 && c <= sel.col2);
            }
        }
        p.restore();
    }
    if (rowsArea.width() > 0 && rowsArea.height() > 0) {
        p.save();
        p.setClipRect(rowsArea);
        for (int pass = 0; pass < 2; ++pass) {
            const int r1 = pass == 0 ? 1 : lineAt(m_rows, frozenEnd(m_rows), vs);
            const int r2 = pass == 0 ? m_rows.frozenLast : qMin(lineAt(m_rows, height - 1, vs), m_rows.count - 1);
            if (pass == 1)
                p.setClipRect(rowsArea.intersected(QRect(QPoint(0, int(frozenEnd(m_rows))), rowsArea.bottomRight())));
            for (int r = r1; r <= r2; ++r) {
                const double h = m_rows.size(r) * z;
                if (h <= 0)
                    continue;
                const QRect rect = QRectF(0, lineStart(m_rows, r, vs), rowsArea.width(), h).toAlignedRect();
                heading(rect.adjusted(0, 0, -1, -1), 0, r, QString::number(r),
                        sel.isValid() && r >= sel.row1 && r <= sel.row2);
            }
        }
        p.restore();
    }
    if (colsArea.height() > 0 && rowsArea.width() > 0) {
        const QRect corner(0, 0, rowsArea.width(), colsArea.height());
        p.fillRect(corner, face);
        p.setPen(line);
        p.drawLine(corner.topRight() - QPoint(1, 0), corner.bottomRight() - QPoint(1, 1));
        p.drawLine(corner.bottomLeft() - QPoint(0, 1), corner.bottomRight() - QPoint(1, 1));
    }
}

// Tints the selected ranges, frames the last one and frames the current cell. Each range is split
// into its parts in the four panes and each part is clipped to its pane, because frozen and
// scrolled lines of one range need not be next to each other on the screen.
void CellView::paintSelection(QPainter &p)
{
    const CellSheet *sh = model()->sheet(sheet());
    if (!sh)
        return;
    const QRect vp = viewport()->rect();
    const int hx = int(headerSize(m_cols)), hy = int(headerSize(m_rows));
    const int fx = int(std::round(frozenEnd(m_cols))), fy = int(std::round(frozenEnd(m_rows)));
    // The four panes: frozen or scrolled rows by frozen or scrolled columns, each with its lines.
    struct Pane
    {
        QRect area;
        int c1, c2, r1, r2;
    };
    const int lastCol = m_cols.count - 1, lastRow = m_rows.count - 1;
    const Pane panes[] = {
        {QRect(QPoint(hx, hy), QPoint(fx - 1, fy - 1)), 1, m_cols.frozenLast, 1, m_rows.frozenLast},
        {QRect(QPoint(fx, hy), QPoint(vp.right(), fy - 1)), m_cols.bodyFirst, lastCol, 1, m_rows.frozenLast},
        {QRect(QPoint(hx, fy), QPoint(fx - 1, vp.bottom())), 1, m_cols.frozenLast, m_rows.bodyFirst, lastRow},
        {QRect(QPoint(fx, fy), vp.bottomRight()), m_cols.bodyFirst, lastCol, m_rows.bodyFirst, lastRow},
    };
    // The part of a range in a pane, as a rectangle of the viewport (empty when none).
    auto partIn = [&](const Pane &pane, const CellRange &r) {
        // The lines that range and pane have in common: with two frozen columns, a selection of
        // columns 1 to 5 is 1 to 2 in the frozen pane and 3 to 5 in the scrolled one. Without
        // common lines the first exceeds the last and the part is empty.
        const CellRange sub(qMax(r.col1, pane.c1), qMax(r.row1, pane.r1), qMin(r.col2, pane.c2),
                            qMin(r.row2, pane.r2));
        if (pane.area.isEmpty() || !sub.isValid())
            return QRect();
        // The first and last cell of the part span it, so the cells between need not be visited,
        // however large the selection is.
        return cellRect(sub.col1, sub.row1).united(cellRect(sub.col2, sub.row2));
    };
    const CellRange currentCell = model()->mergedRange(sheet(), sh->curCol, sh->curRow);
    const QColor fill(0x33, 0x7a, 0xd6, 48), edge(0x1f, 0x5f, 0xbf);
    for (const Pane &pane : panes) {
        if (pane.area.isEmpty())
            continue;
        p.save();
        p.setClipRect(pane.area);
        const QRect current = currentCell.isValid() ? partIn(pane, currentCell) : QRect();
        for (const CellRange &r : sh->selection) {
            const QRect rect = r.isValid() ? partIn(pane, r) : QRect();
            if (rect.isEmpty())
                continue;
            QRegion region(rect);
            region -= QRegion(current);  // the current cell shows its own colours
            for (const QRect &piece : region)
                p.fillRect(piece, fill);
        }
        // Only the range added last gets a frame; earlier ranges of a multiple selection show by
        // their tint alone.
        if (!sh->selection.isEmpty() && sh->selection.last().isValid()) {
            const QRect rect = partIn(pane, sh->selection.last());
            if (!rect.isEmpty()) {
                p.setPen(QPen(edge, 2));
                p.setBrush(Qt::NoBrush);
                p.drawRect(rect.adjusted(0, 0, -1, -1));
            }
        }
        // While an entry is open its editor covers the cell, so the frame is left out.
        if (!current.isEmpty() && !isEditing()) {
            p.setPen(QPen(edge, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(current.adjusted(1, 1, -1, -1));
        }
        p.restore();
    }
}

// --- sheet tabs ---------------------------------------------------------------------------------

void CellView::rebuildTabs()
{
    CellWorkbook *book = model();
    m_syncingTabs = true;
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
    m_tabSheets.clear();
    for (int s = 0; s < book->sheetCount(); ++s) {
        const CellSheet *sh = book->sheet(s);
        // A sheet the program gave no label has no tab: an invented English name would show.
        if (!sh->showLabel || sh->label.trimmed().isEmpty())
            continue;
        m_tabs->addTab(sh->label);
        m_tabSheets.push_back(s);
    }
    m_syncingTabs = false;
    m_tabs->setVisible(!m_tabSheets.empty());
    // The labels get a strip of their own under the cells, above the horizontal scroll bar.
    setViewportMargins(0, 0, 0, m_tabSheets.empty() ? 0 : m_tabs->sizeHint().height());
    // Runs after the margins are set, since it puts the bar directly under the viewport, whose
    // geometry the margins change.
    placeTabs();
    syncTabs();
}

void CellView::placeTabs()
{
    if (!m_tabs->isVisible())
        return;
    const QRect vp = viewport()->geometry();
    m_tabs->setGeometry(vp.left(), vp.bottom() + 1, vp.width(), m_tabs->sizeHint().height());
}

// Selects the current sheet's tab, or no tab (-1) when that sheet has none.
void CellView::syncTabs()
{
    m_syncingTabs = true;
    const auto it = std::find(m_tabSheets.begin(), m_tabSheets.end(), sheet());
    m_tabs->setCurrentIndex(it == m_tabSheets.end() ? -1 : int(it - m_tabSheets.begin()));
    m_syncingTabs = false;
}

// --- selection and movement ---------------------------------------------------------------------

CellRange CellView::expandToMerges(const CellRange &range) const
{
    CellRange r = range;
    const CellSheet *sh = model()->sheet(sheet());
    if (!sh || sh->merges.isEmpty())
        return r;
    for (bool grown = true; grown;) {
        grown = false;
        for (const CellRange &m : sh->merges) {
            if (!m.intersects(r))
                continue;
            const CellRange u(qMin(r.col1, m.col1), qMin(r.row1, m.row1), qMax(r.col2, m.col2),
                              qMax(r.row2, m.row2));
            if (!(u == r)) {
                r = u;
                grown = true;
            }
        }
    }
    return r;
}

// Whole rows from column 1, without the heading column; the two rows may come in either order.
CellRange CellView::rowsRange(int row1, int row2) const
{
    const int s = sheet();
    return CellRange(1, qMin(row1, row2), qMax(1, model()->colCount(s) - 1), qMax(row1, row2));
}

// Selects the rectangle between the anchor and the given cell in whatever direction they lie.
// Merges are taken in before the whole-row mode is applied, so the rows that a merge adds are
// selected too.
void CellView::selectFromAnchor(int col, int row)
{
    const int s = sheet();
    const CellSheet *sh = model()->sheet(s);
    if (!sh)
        return;
    CellRange r(qMin(m_anchorCol, col), qMin(m_anchorRow, row), qMax(m_anchorCol, col),
                qMax(m_anchorRow, row));
    r = expandToMerges(r);
    if (sh->selectMode == 2)
        r = rowsRange(r.row1, r.row2);
    model()->selectRange(s, r);
}

// With extend the anchor stays and only the selection's moving end goes to the cell; otherwise the
// current cell moves and anchor and moving end both follow it. The target is clamped to the cells
// from row 1 and column 1, so callers may pass positions beyond the edges. Only the extending path
// emits SelChanged here.
void CellView::moveTo(int col, int row, bool extend)
{
    const int s = sheet();
    CellWorkbook *book = model();
    if (book->colCount(s) < 2 || book->rowCount(s) < 2)
        return;  // a sheet of headings only has no cell to go to
    col = qBound(1, col, qMax(1, book->colCount(s) - 1));
    row = qBound(1, row, qMax(1, book->rowCount(s) - 1));
    if (!book->validCell(s, col, row))
        return;
    if (extend) {
        m_lastSelCol = col;
        m_lastSelRow = row;
        selectFromAnchor(col, row);
        ensureVisible(col, row);
    } else {
        const CellRange m = book->mergedRange(s, col, row);
        if (m.isValid()) {
            col = m.col1;
            row = m.row1;
        }
        // The control reports a move of the current cell itself (SelChanged from the model).
        book->moveToCell(s, col, row);
        // Set to the merged range's first cell, so a later Shift selection starts from the range
        // and not from a cell inside it.
        m_anchorCol = col;
        m_anchorRow = row;
        m_lastSelCol = col;
        m_lastSelRow = row;
        // In whole-row mode the row is selected after the move, so that the selection ends up as
        // the row.
        if (book->sheet(s)->selectMode == 2)
            book->selectRange(s, rowsRange(row, row));
        ensureVisible(col, row);
        return;
    }
    emitSelChanged();
}

// Moves by a number of lines from the current cell or, with extend, from the selection's moving
// end, so repeated Shift+arrow keys keep growing or shrinking the same selection.
void CellView::moveBy(int dc, int dr, bool extend)
{
    const int s = sheet();
    CellWorkbook *book = model();
    const CellSheet *sh = book->sheet(s);
    if (!sh || sh->colCount < 2 || sh->rowCount < 2)
        return;
    ensureLayout();
    int col = extend ? (m_lastSelCol > 0 ? m_lastSelCol : sh->curCol) : sh->curCol;
    int row = extend ? (m_lastSelRow > 0 ? m_lastSelRow : sh->curRow) : sh->curRow;
    const CellRange m = book->mergedRange(s, col, row);
    // Leaves a merged range from its edge in the direction of travel. From columns 2 to 4, one
    // step right goes to 5 and one step left to 1; counting from the first column would stay
    // inside the range.
    if (m.isValid()) {
        if (dc > 0)
            col = m.col2 + dc;
        else if (dc < 0)
            col = m.col1 + dc;
        if (dr > 0)
            row = m.row2 + dr;
        else if (dr < 0)
            row = m.row1 + dr;
    }
    // Step over hidden lines in the direction of travel.
    auto skip = [](const Axis &a, int i, int dir) {
        // Runs until a line with a size or an end of the axis is found: hidden rows 6 and 7 below
        // row 5 make a step down land on 8. Running off an end is caught by the clamp below. A
        // direction of 0 leaves the line alone.
        while (dir != 0 && i >= 1 && i < a.count && a.size(i) == 0)
            i += dir > 0 ? 1 : -1;
        return i;
    };
    col = skip(m_cols, col, dc);
    row = skip(m_rows, row, dr);
    if (col < 1 || col >= m_cols.count)
        col = qMax(1, qMin(col, m_cols.count - 1));
    if (row < 1 || row >= m_rows.count)
        row = qMax(1, qMin(row, m_rows.count - 1));
    moveTo(col, row, extend);
}

// Moves on after an entry by the workbook's option: 1 down, 2 right, 3 up, 4 left; with another
// value the current cell stays.
void CellView::moveAfterEntry()
{
    switch (model()->options().curCellMoveDir) {
    case 1: moveBy(0, 1, false); break;
    case 2: moveBy(1, 0, false); break;
    case 3: moveBy(0, -1, false); break;
    case 4: moveBy(-1, 0, false); break;
    default: break;
    }
}

void CellView::emitSelChanged()
{
    const int s = sheet();
    emit m_control->SelChanged(model()->currentCol(s), model()->currentRow(s));
}

// Asked before an entry opens and before each cell is cleared. Headings, read-only workbooks and
// read-only cells refuse, and so do cells with a formula while formulas are protected.
bool CellView::editable(int col, int row) const
{
    const CellWorkbook *book = model();
    const int s = sheet();
    if (book->options().workbookReadonly || !book->validCell(s, col, row) || col < 1 || row < 1)
        return false;
    if (book->cellReadOnly(s, col, row))
        return false;
    if (book->options().protectFormula && !book->cellFormula(s, col, row).isEmpty())
        return false;
    return true;
}

void CellView::clearSelectedValues()
{
    CellWorkbook *book = model();
    if (book->options().workbookReadonly)
        return;
    const int s = sheet();
    // Goes cell by cell, so that protected cells within the selection keep their values while the
    // others are cleared; markUndoStep() follows once, after the whole selection.
    for (const QPoint &pt : book->selectedCells(s)) {
        if (editable(pt.x(), pt.y()))
            book->clearRange(s, CellRange(pt.x(), pt.y(), pt.x(), pt.y()), CellCode::ClearValues);
    }
    book->markUndoStep();
}

// --- keys ---------------------------------------------------------------------------------------

void CellView::keyPressEvent(QKeyEvent *event)
{
    bool handled = false;
    emit m_control->KeyDown(event->key(), event->modifiers(), handled);
    // A handler may deal with the key itself or close the form and destroy the control; nothing of
    // the model may be used after that.
    if (handled || !m_control) {
        event->accept();
        return;
    }
    CellWorkbook *book = model();
    const int s = sheet();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // The distance between the first and last visible rows: with rows 10 to 30 in view a page is
    // 20 rows. At least 1, so the key still moves when a single row fills the view.
    const int pageRows = qMax(1, lastVisibleRow() - firstVisibleRow());
    switch (event->key()) {
    case Qt::Key_Up: moveBy(0, -1, shift); return;
    case Qt::Key_Down: moveBy(0, 1, shift); return;
    case Qt::Key_Left: moveBy(-1, 0, shift); return;
    case Qt::Key_Right: moveBy(1, 0, shift); return;
    case Qt::Key_Tab: moveBy(1, 0, false); return;
    case Qt::Key_Backtab: moveBy(-1, 0, false); return;
    case Qt::Key_PageDown: moveBy(0, pageRows, shift); return;
    case Qt::Key_PageUp: moveBy(0, -pageRows, shift); return;
    case Qt::Key_Home:
        moveTo(1, ctrl ? 1 : book->currentRow(s), shift);
        return;
    case Qt::Key_End:
        moveTo(book->colCount(s) - 1, ctrl ? book->rowCount(s) - 1 : book->currentRow(s), shift);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: moveAfterEntry(); return;
    case Qt::Key_F2: beginEdit(); return;
    case Qt::Key_Delete: clearSelectedValues(); return;
    default: break;
    }
    if (ctrl) {
        const CellRange sel = book->selectedRange(s);
        switch (event->key()) {
        case Qt::Key_C:
            if (sel.isValid())
                book->copyRange(s, sel);
            return;
        case Qt::Key_X:
            if (sel.isValid() && !book->options().workbookReadonly) {
                book->cutRange(s, sel);
                book->markUndoStep();
            }
            return;
        case Qt::Key_V:
            if (sel.isValid() && !book->options().workbookReadonly) {
                book->pasteAt(s, sel.col1, sel.row1, 0);
                book->markUndoStep();
            }
            return;
        case Qt::Key_Z:
            if (!book->options().workbookReadonly)
                book->undo();
            return;
        case Qt::Key_Y:
            if (!book->options().workbookReadonly)
                book->redo();
            return;
        case Qt::Key_A:
            book->selectRange(s, CellRange(1, 1, qMax(1, book->colCount(s) - 1), qMax(1, book->rowCount(s) - 1)));
            emitSelChanged();
            return;
        default: break;
        }
        // Other Ctrl combinations go to the base class and do not reach the typing branch below,
        // so they open no editor.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // A printable character opens the editor with that character in place of the cell's text.
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).isPrint()) {
        beginEdit(text, true);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void CellView::inputMethodEvent(QInputMethodEvent *event)
{
    // Chinese input: the first composed text opens the editor, which takes the composition over.
    if (!isEditing() && (!event->commitString().isEmpty() || !event->preeditString().isEmpty())) {
        // Opened empty, since the composed text arrives with the event itself. A cell that cannot
        // be edited ignores the event.
        if (!beginEdit(QString(), true)) {
            event->ignore();
            return;
        }
    }
    if (m_edit) {
        // The same event that opened the editor is passed on, so the start of the composition is
        // not lost.
        QCoreApplication::sendEvent(m_edit, event);
        return;
    }
    QAbstractScrollArea::inputMethodEvent(event);
}

// Reports the current cell's rectangle as the cursor, so the input method can place its window
// next to the cell before an editor is open.
QVariant CellView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImCursorRectangle || query == Qt::ImEnabled) {
        if (query == Qt::ImEnabled)
            return true;
        const int s = sheet();
        return cellRect(model()->currentCol(s), model()->currentRow(s));
    }
    return QAbstractScrollArea::inputMethodQuery(query);
}

// --- mouse --------------------------------------------------------------------------------------

int CellView::resizeEdgeCol(const QPoint &pos) const
{
    ensureLayout();
    if (pos.y() >= headerSize(m_rows) || pos.x() < headerSize(m_cols))
        return -1;
    const int hs = horizontalScrollBar()->value();
    int col = lineAt(m_cols, pos.x(), hs);
    if (col < 1)
        return -1;
    // Just past the last column lineAt() answers count; the clamp lets the last column's edge be
    // gripped from outside too.
    col = qMin(col, m_cols.count - 1);
    // The column before the pointer is tried first, since a pointer just right of an edge is
    // already in the next column. If column 3 ends at 200, x = 202 lies in column 4 but sizes 3. A
    // hidden column 3 has its edge at the same place and can be dragged open that way.
    for (int c = col - 1; c <= col; ++c) {
        if (c < 1)
            continue;
        const double edge = lineStart(m_cols, c + 1, hs);
        if (std::abs(pos.x() - edge) <= ResizeGrip)
            return c;
    }
    return -1;
}

// The same search for the bottom edges of rows, within the row headings.
int CellView::resizeEdgeRow(const QPoint &pos) const
{
    ensureLayout();
    if (pos.x() >= headerSize(m_cols) || pos.y() < headerSize(m_rows))
        return -1;
    const int vs = verticalScrollBar()->value();
    int row = lineAt(m_rows, pos.y(), vs);
    if (row < 1)
        return -1;
    row = qMin(row, m_rows.count - 1);
    for (int r = row - 1; r <= row; ++r) {
        if (r < 1)
            continue;
        const double edge = lineStart(m_rows, r + 1, vs);
        if (std::abs(pos.y() - edge) <= ResizeGrip)
            return r;
    }
    return -1;
}

void CellView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    // A refused entry keeps its editor open, and the click then does nothing else.
    if (isEditing() && !endEdit(true))
        return;
    CellWorkbook *book = model();
    const int s = sheet();
    const QPoint pos = event->position().toPoint();
    int col = 0, row = 0;

    if (event->button() == Qt::LeftButton) {
        const int edgeCol = resizeEdgeCol(pos);
        // A press is either a column or a row edge; the row is looked up only when no column edge
        // was found.
        const int edgeRow = edgeCol < 0 ? resizeEdgeRow(pos) : -1;
        if (edgeCol >= 0 || edgeRow >= 0) {
            bool allow = true;
            if (edgeCol >= 0)
                emit m_control->AllowSizeCol(edgeCol, allow);
            else
                emit m_control->AllowSizeRow(edgeRow, allow);
            // The program may forbid the resize through allow, or destroy the control in its
            // handler. Without a drag started here, later mouse moves change no size.
            if (allow && m_control) {
                m_drag = edgeCol >= 0 ? Drag::SizeCol : Drag::SizeRow;
                m_sizeLine = edgeCol >= 0 ? edgeCol : edgeRow;
                // Position and size at the press; mouseMoveEvent() computes each new size from
                // these two.
                m_sizeOrigin = edgeCol >= 0 ? pos.x() : pos.y();
                m_sizeStart = edgeCol >= 0 ? book->colWidth(s, edgeCol) : book->rowHeight(s, edgeRow);
            }
            return;
        }
    }
    if (!cellAt(pos, col, row))
        return;

    if (event->button() == Qt::RightButton) {
        if (col >= 1 && row >= 1) {
            // A right click inside the selection keeps it, so that the menu can act on all of it;
            // outside, the clicked cell becomes current first.
            bool inside = false;
            if (const CellSheet *sh = book->sheet(s))
                for (const CellRange &r : sh->selection)
                    inside = inside || r.contains(col, row);
            if (!inside)
                moveTo(col, row, false);
        }
        emit m_control->MouseRClick(col, row);
        // The handler of MouseRClick may have destroyed the control.
        if (m_popup && m_control)
            m_popup->popup(viewport()->mapToGlobal(pos));
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;

    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int lastCol = qMax(1, book->colCount(s) - 1), lastRow = qMax(1, book->rowCount(s) - 1);
    if (col == 0 && row == 0) {
        book->selectRange(s, CellRange(1, 1, lastCol, lastRow));
        emitSelChanged();
        return;
    }
    if (row == 0) {  // a column heading
        if (!shift) {
            // The current cell goes to the first row in view below the frozen ones, so that
            // choosing a column does not scroll the sheet back to its top. With Shift the current
            // cell and the anchor stay.
            book->moveToCell(s, col, qMax(1, firstVisibleRow()));
            m_anchorCol = col;
        }
        book->selectRange(s, CellRange(qMin(m_anchorCol, col), 1, qMax(m_anchorCol, col), lastRow));
        m_drag = Drag::Cols;
        viewport()->update();
        return;
    }
    if (col == 0) {  // a row heading
        if (!shift) {
            book->moveToCell(s, 1, row);
            m_anchorRow = row;
        }
        book->selectRange(s, rowsRange(m_anchorRow, row));
        m_drag = Drag::Rows;
        viewport()->update();
        return;
    }
    if (shift) {
        m_lastSelCol = col;
        m_lastSelRow = row;
        selectFromAnchor(col, row);
        // SelChanged is due for this selection although the pointer may not move; the flag makes
        // mouseReleaseEvent() emit it.
        m_dragMoved = true;
    } else if (ctrl) {
        book->addSelectedRange(s, book->mergedRange(s, col, row));
        m_dragMoved = true;
    } else {
        moveTo(col, row, false);
    }
    m_drag = Drag::Cells;
}

void CellView::mouseMoveEvent(QMouseEvent *event)
{
    CellWorkbook *book = model();
    const int s = sheet();
    const QPoint pos = event->position().toPoint();
    const double z = zoom();
    switch (m_drag) {
    case Drag::SizeCol:
        // Pointer distance is divided by the zoom to get model pixels: a width of 80 dragged 30
        // pixels at zoom 2 becomes 95. Counting from the press and not from the last move keeps
        // rounding errors from adding up. The size cannot go below 0.
        book->setColWidth(s, m_sizeLine, qMax(0, m_sizeStart + int((pos.x() - m_sizeOrigin) / z)));
        return;
    case Drag::SizeRow:
        book->setRowHeight(s, m_sizeLine, qMax(0, m_sizeStart + int((pos.y() - m_sizeOrigin) / z)));
        return;
    case Drag::None:
        // Without a drag only the cursor shape changes, to show where a press would start a
        // resize.
        if (resizeEdgeCol(pos) >= 0)
            viewport()->setCursor(Qt::SplitHCursor);
        else if (resizeEdgeRow(pos) >= 0)
            viewport()->setCursor(Qt::SplitVCursor);
        else
            viewport()->unsetCursor();
        return;
    default: break;
    }
    int col = 0, row = 0;
    // The pointer may go beyond the last line during a drag; the nearest line is used then, so the
    // selection goes on to the sheet's edge.
    if (!cellAt(pos, col, row)) {
        ensureLayout();
        col = qMax(1, qMin(lineAt(m_cols, pos.x(), horizontalScrollBar()->value()), m_cols.count - 1));
        row = qMax(1, qMin(lineAt(m_rows, pos.y(), verticalScrollBar()->value()), m_rows.count - 1));
    }
    const int lastCol = qMax(1, book->colCount(s) - 1), lastRow = qMax(1, book->rowCount(s) - 1);
    if (m_drag == Drag::Cols) {
        col = qMax(1, col);
        book->selectRange(s, CellRange(qMin(m_anchorCol, col), 1, qMax(m_anchorCol, col), lastRow));
    } else if (m_drag == Drag::Rows) {
        row = qMax(1, row);
        book->selectRange(s, rowsRange(m_anchorRow, row));
    } else if (m_drag == Drag::Cells) {
        col = qMax(1, qMin(col, lastCol));
        row = qMax(1, qMin(row, lastRow));
        // Small movements inside the pressed cell do not count as a drag, so a plain click is not
        // reported twice.
        if (col != m_lastSelCol || row != m_lastSelRow)
            m_dragMoved = true;
        m_lastSelCol = col;
        m_lastSelRow = row;
        selectFromAnchor(col, row);
        // Keeps the moving end in view, so dragging towards an edge scrolls the sheet.
        ensureVisible(col, row);
    }
}

void CellView::mouseReleaseEvent(QMouseEvent *)
{
    const Drag was = m_drag;
    m_drag = Drag::None;
    if (was == Drag::SizeCol || was == Drag::SizeRow) {
        // Marked once at the end, although the drag set the size at every move.
        model()->markUndoStep();
        return;
    }
    // A plain click moved the current cell and was reported then; a drag or a heading was not.
    if (was != Drag::None && (m_dragMoved || was != Drag::Cells))
        emitSelChanged();
    m_dragMoved = false;
}

void CellView::mouseDoubleClickEvent(QMouseEvent *event)
{
    int col = 0, row = 0;
    if (event->button() == Qt::LeftButton && cellAt(event->position().toPoint(), col, row) && col > 0 && row > 0)
        beginEdit();
}

// Answering false keeps Tab from moving the focus to another widget; the key then arrives in
// keyPressEvent() and moves the current cell.
bool CellView::focusNextPrevChild(bool next)
{
    return m_control ? false : QAbstractScrollArea::focusNextPrevChild(next);
}

bool CellView::event(QEvent *event)
{
    // Everything is swallowed except the deferred deletion, without which the deleteLater() of the
    // constructor's handler would never take effect.
    if (!m_control && event->type() != QEvent::DeferredDelete)
        return true;  // the control is gone, this widget is about to go
    return QAbstractScrollArea::event(event);
}

bool CellView::viewportEvent(QEvent *event)
{
    // Paint, mouse and wheel events of the viewport come through here and not through event(), so
    // they need the same test.
    if (!m_control)
        return true;
    if (event->type() == QEvent::ToolTip)
        return true;  // notes hold program data, not text for the user
    return QAbstractScrollArea::viewportEvent(event);
}

// --- the in-place editor ------------------------------------------------------------------------

bool CellView::isEditing() const { return m_edit || m_combo; }

QWidget *CellView::editor() const
{
    if (m_edit)
        return m_edit;
    return m_combo;
}

// Keeps the editor on its cell after scrolling, resizing and layout changes. When the cell has no
// visible size the editor is only hidden; the entry stays open and shows again with the cell. A
// drop-down list keeps at least its natural height in a low row.
void CellView::placeEditor()
{
    QWidget *ed = editor();
    if (!ed)
        return;
    QRect r = cellRect(m_editCol, m_editRow);
    if (r.isEmpty()) {
        ed->hide();
        return;
    }
    if (m_combo)
        r.setHeight(qMax(r.height(), m_combo->sizeHint().height()));
    ed->setGeometry(r.adjusted(1, 1, -1, -1));
    ed->show();
}

// Opens the editor on the current cell, or on the first cell of its merged range. With replace the
// given text takes the place of the cell's content, as in typing; without it the content is
// offered for change. Answers true when an editor is open afterwards, also if one was open before,
// and false when the cell cannot be edited.
bool CellView::beginEdit(const QString &text, bool replace)
{
    if (isEditing())
        return true;
    CellWorkbook *book = model();
    const int s = sheet();
    int col = book->currentCol(s), row = book->currentRow(s);
    const CellRange m = book->mergedRange(s, col, row);
    if (m.isValid()) {
        col = m.col1;
        row = m.row1;
    }
    if (!editable(col, row))
        return false;
    // Scrolls first, so that the editor is placed where the cell ends up.
    ensureVisible(col, row);
    const CellFormat &f = book->cellFormat(s, col, row);
    QFont font = CellPaint::cellFont(*book, f);
    font.setPixelSize(qMax(1, int(std::lround(font.pixelSize() * zoom()))));
    m_editCol = col;
    m_editRow = row;
    m_editSheet = s;
    // The layoutChanged handler compares these counts to tell inserted or deleted lines from mere
    // size changes.
    m_editRowCount = book->rowCount(s);
    m_editColCount = book->colCount(s);
    // Decides what the arrow keys do in eventFilter(): they leave the cell after typing, but work
    // inside the editor after F2 or a double click.
    m_editByTyping = replace;

    if (!f.dropList.isEmpty()) {
        m_combo = new QComboBox(viewport());
        m_combo->setFont(font);
        const QStringList items = QString(f.dropList).replace(QLatin1String("\r\n"), QLatin1String("\n"))
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        m_combo->addItems(items);
        const QString current = replace ? text : book->cellString(s, col, row);
        int index = m_combo->findText(current);
        // A typed character picks the first item that begins with it, in either case: "p" picks
        // "Pear" from "Apple" and "Pear". Without a match the index stays -1 and nothing is
        // chosen.
        if (index < 0 && replace && !text.isEmpty()) {
            for (int i = 0; i < items.size() && index < 0; ++i)
                if (items[i].startsWith(text, Qt::CaseInsensitive))
                    index = i;
        }
        m_combo->setCurrentIndex(index);
        m_combo->installEventFilter(this);
        connect(m_combo, &QComboBox::activated, this, [this] {
            // Put off until the list has finished its own signal handling, since endEdit() hides
            // and discards it. By then the control or the list may be gone, so both are tested
            // again.
            QMetaObject::invokeMethod(this, [this] {
                if (m_control && m_combo && endEdit(true))
                    moveAfterEntry();
            }, Qt::QueuedConnection);
        });
        placeEditor();
        m_combo->setFocus();
        if (!replace)
            m_combo->showPopup();
    } else {
        m_edit = new QLineEdit(viewport());
        m_edit->setFrame(false);
        m_edit->setFont(font);
        if (f.inputType == CellCode::InputInteger)
            m_edit->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[+-]?\\d*")), m_edit));
        else if (f.inputType == CellCode::InputDecimal)
            m_edit->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[+-]?\\d*\\.?\\d*")), m_edit));
        QString initial = replace ? text : book->cellString(s, col, row);
        // A typed character that cannot begin a number, such as "a" in a number cell, opens the
        // editor empty. Existing content that is not a number is still shown, so the user can
        // correct it.
        if (m_edit->validator()) {
            int at = 0;
            if (m_edit->validator()->validate(initial, at) == QValidator::Invalid)
                initial = replace ? QString() : initial;
        }
        m_edit->setText(initial);
        switch (f.align & CellCode::HMask) {
        case CellCode::HRight: m_edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter); break;
        case CellCode::HCenter: m_edit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter); break;
        default: m_edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter); break;
        }
        m_edit->installEventFilter(this);
        placeEditor();
        m_edit->setFocus();
        if (!replace)
            m_edit->selectAll();
    }
    viewport()->update();
    return true;
}

// Closes the editor, with commit after storing its text. Answers true when no entry is open any
// more and false when it stays open, so callers must not move on after false. Without commit the
// text is dropped.
bool CellView::endEdit(bool commit)
{
    if (!isEditing())
        return true;
    // The commit can run program handlers and model signals that lead back here; the outer call
    // alone decides what happens to the editor.
    if (m_committing)
        return false;
    QString text = m_edit ? m_edit->text() : m_combo->currentText();
    if (commit) {
        CellWorkbook *book = model();
        const CellFormat &f = book->cellFormat(m_editSheet, m_editCol, m_editRow);
        // Blanks around a number are ignored by this test only; the text goes to the control as
        // typed. An empty entry passes, so a number cell can be emptied.
        const QString t = text.trimmed();
        // Number cells take numbers only; anything else keeps the entry open.
        if (!t.isEmpty()
            && ((f.inputType == CellCode::InputInteger && !isIntegerText(t))
                || (f.inputType == CellCode::InputDecimal && !isDecimalText(t)))) {
            QApplication::beep();
            if (QWidget *ed = editor())
                ed->setFocus();
            return false;
        }
        // While this is set, the model's signals caused by the commit and a lost focus leave the
        // editor alone.
        m_committing = true;
        const CellWorkbook::EditResult result =
            m_control->CommitUserEdit(m_editCol, m_editRow, m_editSheet, text);
        m_committing = false;
        if (!isEditing())
            return true;  // a handler ended the entry itself
        // These three results refuse the entry; with any other the editor closes below.
        if (result == CellWorkbook::EditResult::Vetoed || result == CellWorkbook::EditResult::NotANumber
            || result == CellWorkbook::EditResult::ProtectedFormula) {
            // The cell stays in edit state with the refused text, as the checks expect.
            if (m_edit) {
                m_edit->setFocus();
                m_edit->selectAll();
            } else if (m_combo) {
                m_combo->setFocus();
            }
            return false;
        }
    }
    QWidget *ed = editor();
    // The focus of the window, active or not (an inactive one still takes keys): hiding the
    // editor that holds it would pass it to the next widget of the window.
    const bool editorHadFocus = ed && (ed->hasFocus() || window()->focusWidget() == ed);
    // Cleared before the editor is hidden: hiding takes its focus away, and eventFilter() must no
    // longer see it as the open editor, or it would queue another commit.
    m_edit = nullptr;
    m_combo = nullptr;
    if (ed) {
        ed->removeEventFilter(this);
        ed->hide();
        // Deleted later, since this call may come from the editor's own key event.
        ed->deleteLater();
    }
    m_editCol = m_editRow = m_editSheet = -1;
    // The view takes the focus back only if the editor had it, so that the next key reaches the
    // cells, while a focus that the user already moved elsewhere stays there.
    if (editorHadFocus)
        setFocus(Qt::OtherFocusReason);
    viewport()->update();
    return true;
}

// Sees the open editor's events before the editor does. Keys go to the program first, then those
// that end the entry are handled; the movement follows only when endEdit() accepted the text.
// Events of an editor already being discarded are passed to the base class, because editor() no
// longer returns it.
bool CellView::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_control || watched != editor())
        return QAbstractScrollArea::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        bool handled = false;
        emit m_control->KeyDown(ke->key(), ke->modifiers(), handled);
        if (handled || !m_control)
            return true;
        switch (ke->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (endEdit(true))
                moveAfterEntry();
            // Consumed even when the entry was refused, so the editor does not act on the key as
            // well.
            return true;
        case Qt::Key_Tab:
            if (endEdit(true))
                moveBy(1, 0, false);
            return true;
        case Qt::Key_Backtab:
            if (endEdit(true))
                moveBy(-1, 0, false);
            return true;
        case Qt::Key_Escape:
            endEdit(false);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (m_combo && !m_editByTyping)
                break;  // the list's own choice
            if (endEdit(true))
                moveBy(0, ke->key() == Qt::Key_Up ? -1 : 1, false);
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right:
            // A typed entry is finished by Left and Right and the current cell moves; an entry
            // opened with F2 leaves them to the text cursor.
            if (m_editByTyping) {
                if (endEdit(true))
                    moveBy(ke->key() == Qt::Key_Left ? -1 : 1, 0, false);
                return true;
            }
            break;
        default: break;
        }
    } else if (event->type() == QEvent::FocusOut) {
        auto *fe = static_cast<QFocusEvent *>(event);
        // Message boxes of the checks and the list's own pop-up take the focus for a while.
        if (!m_committing && fe->reason() != Qt::PopupFocusReason && fe->reason() != Qt::ActiveWindowFocusReason) {
            // Looks again at the next turn of the event loop, when the new focus is settled. The
            // entry is committed only if the editor still exists, has not got the focus back and
            // its list is not open; a click on another widget therefore stores the text.
            QMetaObject::invokeMethod(this, [this] {
                QWidget *ed = m_control ? editor() : nullptr;
                if (ed && !ed->hasFocus() && !m_committing
                    && !(m_combo && m_combo->view() && m_combo->view()->isVisible()))
                    endEdit(true);
            }, Qt::QueuedConnection);
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

// --- find ---------------------------------------------------------------------------------------

void CellView::showFindDialog(int)
{
    endEdit(true);
    QDialog dlg(this);
    dlg.setWindowTitle(QStringLiteral("查找"));
    auto *layout = new QVBoxLayout(&dlg);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("查找内容:"), &dlg));
    auto *text = new QLineEdit(&dlg);
    text->setObjectName(QStringLiteral("findText"));
    row->addWidget(text);
    layout->addLayout(row);
    auto *matchCase = new QCheckBox(QStringLiteral("区分大小写"), &dlg);
    matchCase->setObjectName(QStringLiteral("matchCase"));
    auto *whole = new QCheckBox(QStringLiteral("单元格匹配"), &dlg);
    whole->setObjectName(QStringLiteral("wholeCell"));
    layout->addWidget(matchCase);
    layout->addWidget(whole);
    auto *buttons = new QDialogButtonBox(&dlg);
    QPushButton *next = buttons->addButton(QStringLiteral("查找下一个"), QDialogButtonBox::ActionRole);
    next->setObjectName(QStringLiteral("findNext"));
    next->setDefault(true);
    buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    connect(next, &QPushButton::clicked, &dlg, [this, text, matchCase, whole] {
        if (text->text().isEmpty())
            return;
        // Bit 1 is for matching case and bit 2 for whole cells; both boxes checked give 3.
        const int flags = (matchCase->isChecked() ? 1 : 0) | (whole->isChecked() ? 2 : 0);
        if (m_control->FindText(text->text(), sheet(), flags)) {
            // The sheet and its current cell are read again after the search, not kept from before
            // it.
            const int s = sheet();
            ensureVisible(model()->currentCol(s), model()->currentRow(s));
        } else {
            varnolt::ui::dialogs().message(varnolt::ui::BoxIcon::Information, QStringLiteral("查找"),
                                           QStringLiteral("找不到“%1”。").arg(text->text()));
        }
    });
    varnolt::ui::dialogs().execModal(&dlg);
}
