#pragma once
// The report control's widget: a spreadsheet view over a CellWorkbook. It paints only the rows and
// columns in sight (prefix sums of the sizes find them in log time), so a sheet of 10,000 rows
// scrolls as smoothly as one of ten. Row 0 and column 0 are the headings: they show the program's
// label when the cell has text (e.g. "数据区"), else the row number or column letters; a heading of
// size 0 (or hidden) is not shown.
//
// Keys: arrows (Shift extends), Tab/Shift+Tab, Enter (moves in CurCellMoveDir after an entry),
// Page Up/Down, Home/End, Ctrl+Home; F2 or a double click edits, typing replaces; Escape cancels an
// entry; Delete empties the editable selected cells; Ctrl+C/X/V/Z/Y/A. Every key first goes to
// the control's KeyDown event, whose handler may swallow it (handled = true).
// Mouse: click and drag select (Shift extends, Ctrl adds a range); headings select whole rows or
// columns; dragging a heading's edge resizes (AllowSizeRow/AllowSizeCol may refuse); right click
// selects the cell (unless it lies in the selection), emits MouseRClick and pops up the menu.

#include <QAbstractScrollArea>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <vector>

#include "CellModel.h"

class TCell5;
class QMenu;
class QTabBar;
class QLineEdit;
class QComboBox;

class CellView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit CellView(TCell5 *control, QWidget *parent = nullptr);
    ~CellView() override;

    TCell5 *control() const { return m_control; }
    CellWorkbook *model() const;
    int sheet() const;
    double zoom() const;

    // --- geometry (viewport coordinates) ---------------------------------------------------------
    // The rectangle a cell shows in: its whole merged range for a merged cell; empty when the cell
    // is hidden or outside the sheet. Cells scrolled away answer where they would be.
    QRect cellRect(int col, int row) const;
    // The cell under a viewport point (a covered cell answers its merge's anchor); false off the
    // grid. Headings answer row 0 or column 0.
    bool cellAt(const QPoint &pos, int &col, int &row) const;
    void ensureVisible(int col, int row);
    // First and last body rows/columns in sight (not counting frozen ones).
    int firstVisibleRow() const;
    int lastVisibleRow() const;

    // --- editing -----------------------------------------------------------------------------------
    // Opens the in-place editor on the current cell: with the cell's text, or with `text` in its
    // place when replace is true. false when the cell cannot be edited.
    bool beginEdit(const QString &text = QString(), bool replace = false);
    // Ends the entry. commit true takes it through the control's checks: false when they refused
    // it (the editor then stays open). commit false drops it.
    bool endEdit(bool commit);
    bool isEditing() const;
    QWidget *editor() const;

    // --- parts of the control ------------------------------------------------------------------------
    // The pop-up menu shown on a right click (not owned); nullptr shows none.
    void setPopupMenu(QMenu *menu) { m_popup = menu; }
    QMenu *popupMenu() const { return m_popup; }
    QTabBar *sheetTabs() const { return m_tabs; }
    // The find dialog: finds texts after the current cell of the current sheet.
    void showFindDialog(int mode);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Tab and Shift+Tab move between cells, never out of the sheet.
    bool focusNextPrevChild(bool next) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    struct Axis
    {
        std::vector<qint64> pos;  // pos[i]: start of line i in model pixels (hidden lines size 0)
        int count = 0;
        int frozenLast = 0;       // last frozen line, 0 none (line 0 is the heading)
        int bodyFirst = 1;        // first line of the scrolled part
        qint64 size(int i) const { return pos[size_t(i) + 1] - pos[size_t(i)]; }
        qint64 frozenSize() const { return frozenLast > 0 ? pos[size_t(frozenLast) + 1] - pos[1] : 0; }
        // Line at a model offset into the scrolled part; count - 1 past the end.
        int lineAtBody(double offset) const;
    };

    void connectModel();
    void invalidateLayout();
    void ensureLayout() const;
    void rebuildTabs();
    void updateScrollBars();
    void syncTabs();
    void placeTabs();
    void placeEditor();

    // Viewport coordinate of a line's start and its size, zoomed.
    double lineStart(const Axis &a, int i, int scroll) const;
    double headerSize(const Axis &a) const;
    double frozenEnd(const Axis &a) const;
    int lineAt(const Axis &a, double v, int scroll) const;

    void paintHeadings(QPainter &p, const QRect &rowsArea, const QRect &colsArea);
    void paintSelection(QPainter &p);

    // Moves the current cell by (dc, dr) lines, over merged ranges; extend grows the selection.
    void moveBy(int dc, int dr, bool extend);
    void moveTo(int col, int row, bool extend);
    void moveAfterEntry();
    CellRange expandToMerges(const CellRange &range) const;
    CellRange rowsRange(int row1, int row2) const;
    void selectFromAnchor(int col, int row);
    void emitSelChanged();
    void clearSelectedValues();
    bool editable(int col, int row) const;

    // Heading edge under a point for resizing: line index or -1.
    int resizeEdgeCol(const QPoint &pos) const;
    int resizeEdgeRow(const QPoint &pos) const;

    TCell5 *m_control;
    QPointer<QMenu> m_popup;
    QTabBar *m_tabs = nullptr;
    std::vector<int> m_tabSheets;   // tab index -> sheet
    bool m_syncingTabs = false;

    mutable Axis m_rows, m_cols;
    mutable bool m_layoutDirty = true;
    mutable int m_layoutSheet = -1;
    bool m_relayoutPosted = false;
    bool m_repaintPending = false;  // a full repaint of the viewport has been asked for

    // Selection gestures.
    enum class Drag { None, Cells, Rows, Cols, SizeRow, SizeCol };
    Drag m_drag = Drag::None;
    int m_anchorCol = 1, m_anchorRow = 1;
    bool m_dragMoved = false;
    int m_sizeLine = -1;
    int m_sizeOrigin = 0;
    int m_sizeStart = 0;
    int m_lastSelCol = -1, m_lastSelRow = -1;  // the moving end of a Shift selection

    // The in-place editor.
    QLineEdit *m_edit = nullptr;
    QComboBox *m_combo = nullptr;
    int m_editCol = -1, m_editRow = -1, m_editSheet = -1;
    int m_editRowCount = 0, m_editColCount = 0;
    bool m_editByTyping = false;
    bool m_committing = false;
};
