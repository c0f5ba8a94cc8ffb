// The control's widget: editing through the view, merged cells painted as one, geometry, events.
#include "platform/cell/CellView.h"
#include "platform/cell/TCell5.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QPixmap>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Delivers a key press straight to the widget and returns after it has been handled. Neither the
// window system nor the focus takes part, so the caller chooses the receiver. No release is sent.
// sendEvent() does not take ownership, which lets the event live on the stack.
void sendKey(QWidget *w, int key, const QString &text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
}

// Types text into the view: the first character opens the editor, the rest go to it.
void type(CellView *view, const QString &text)
{
    // The target is looked up again for each character, because the first one may open an editor
    // and the rest must then go to that editor.
    for (const QChar ch : text) {
        QWidget *target = view->editor() ? view->editor() : static_cast<QWidget *>(view);
        // Qt's codes for letters are those of the capitals, so "a" is sent as 65, which is
        // Qt::Key_A, with the text "a". Characters outside ASCII get key code 0 and are carried by
        // their text alone.
        sendKey(target, ch.unicode() < 128 ? QChar(ch).toUpper().unicode() : 0, QString(ch));
    }
}

// In a window with other widgets, Tab moves to the next cell and the focus stays on the sheet.
TEST(ViewFocus, TabMovesBetweenCellsNotOutOfTheSheet)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // Declared after the window and so destroyed before it: the control goes while the window that
    // now holds its widget still stands.
    TCell5 cell;
    cell.SetColumnCount(8, 0);
    cell.SetRowCount(10, 0);
    // A line edit before the sheet and a button after it give Tab and Backtab somewhere to escape
    // to. Without them the focus could not leave the sheet and the test would prove nothing.
    layout->addWidget(new QLineEdit(&window));
    layout->addWidget(cell.widget());
    layout->addWidget(new QPushButton(QStringLiteral("..."), &window));
    window.resize(600, 400);
    window.show();
    QApplication::processEvents();
    cell.widget()->setFocus();
    cell.MoveToCell(2, 2, 0);
    sendKey(cell.widget(), Qt::Key_Tab);
    EXPECT_EQ(cell.GetCurrentColumn(0), 3);
    sendKey(cell.widget(), Qt::Key_Backtab, QString(), Qt::ShiftModifier);
    EXPECT_EQ(cell.GetCurrentColumn(0), 2);
    // focusWidget() names the window's own focus child whether or not the window is active, so
    // this does not depend on a window manager.
    EXPECT_EQ(window.focusWidget(), cell.widget());
}

// A window that has not been activated (no window manager gave it the focus) still takes keys: the
// focus goes back from the finished editor to the sheet, so the next keys edit the next cell.
TEST(ViewFocus, AFinishedEntryGivesTheFocusBackToTheSheetOfAnInactiveWindow)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    TCell5 cell;
    cell.SetColumnCount(8, 0);
    cell.SetRowCount(10, 0);
    layout->addWidget(cell.widget());
    layout->addWidget(new QLineEdit(&window));
    window.show();
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::processEvents();
    // The condition the whole test rests on: if the first window were active, the ordinary focus
    // handling would hide the case meant here.
    ASSERT_FALSE(window.isActiveWindow());
    auto *view = static_cast<CellView *>(cell.widget());
    view->setFocus();
    cell.MoveToCell(1, 1, 0);
    type(view, QStringLiteral("12"));
    ASSERT_NE(view->editor(), nullptr);
    // Tab in the editor finishes the entry, stores 12 in column 1 and moves on to column 2.
    sendKey(view->editor(), Qt::Key_Tab);
    // A widget closed through deleteLater() goes only when this event is delivered, and no event
    // loop runs here to do it. Naming the event type delivers it now, so the focus is checked as
    // it stands with the old editor gone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.focusWidget(), view);
    // Picks the receiver as Qt does for real keys: the window's focus widget, or the window itself
    // if there is none.
    QWidget *target = window.focusWidget() ? window.focusWidget() : &window;
    sendKey(target, Qt::Key_3, QStringLiteral("3"));
    // If the key did not open an editor, the test goes on to the value checks and fails there
    // instead of sending a key to a null widget.
    if (view->editor())
        sendKey(view->editor(), Qt::Key_Return);
    EXPECT_EQ(cell.GetCellString(1, 1, 0), QStringLiteral("12"));
    EXPECT_EQ(cell.GetCellString(2, 1, 0), QStringLiteral("3"));
}

// Sends a press and a release to the viewport, in whose coordinates cellRect() answers. The press
// lists its button as held and the release lists none, as Qt reports real clicks.
void click(QWidget *viewport, const QPoint &pos, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos), viewport->mapToGlobal(QPointF(pos)), button,
                      button, mods);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pos), viewport->mapToGlobal(QPointF(pos)),
                        button, Qt::NoButton, mods);
    QApplication::sendEvent(viewport, &release);
}

// A shown view of fixed size over a sheet whose counts include the headings: 8 columns and 30 rows
// leave cells in columns 1 to 7 and rows 1 to 29.
class ViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cell.SetColumnCount(8, 0);
        cell.SetRowCount(30, 0);
        view = static_cast<CellView *>(cell.widget());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(cell.view(), view);
        EXPECT_EQ(cell.widget(), view);  // one widget per control
        view->resize(600, 400);
        view->show();
        QApplication::processEvents();
    }

    TCell5 cell;
    // Borrowed from the control, which takes its widget with it when it is destroyed, so the
    // fixture does not delete it.
    CellView *view = nullptr;
};

TEST_F(ViewTest, IntegerCellTakesWholeNumbersOnly)
{
    cell.SetCellInputType(2, 2, 0, CellCode::InputInteger);
    // With direction 1 a finished entry moves the current cell down, which the row check after
    // Return relies on.
    cell.setCurCellMoveDir(1);
    cell.MoveToCell(2, 2, 0);
    type(view, QStringLiteral("1a2.5"));  // letters and the point cannot be typed
    ASSERT_TRUE(view->isEditing());
    auto *edit = qobject_cast<QLineEdit *>(view->editor());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("125"));
    sendKey(edit, Qt::Key_Return);
    EXPECT_FALSE(view->isEditing());
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(2, 2, 0), 125);
    EXPECT_EQ(cell.GetCurrentRow(0), 3);  // moved down after the entry
    EXPECT_EQ(cell.GetModified(), 1);

    // A lone sign is no number: the entry stays open and nothing is written.
    cell.MoveToCell(2, 2, 0);
    type(view, QStringLiteral("-"));
    // The sign has to be accepted while typing, since a negative number starts with it. It is
    // refused at the end of the entry, and endEdit() reports that by returning false.
    EXPECT_FALSE(view->endEdit(true));
    EXPECT_TRUE(view->isEditing());
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(2, 2, 0), 125);
    sendKey(view->editor(), Qt::Key_Escape);
    EXPECT_FALSE(view->isEditing());
}

TEST_F(ViewTest, EditFinishVetoKeepsTheCellInEditState)
{
    cell.SetCellInputType(3, 4, 0, CellCode::InputDecimal);
    int calls = 0;
    // A lambda connected without a receiver object is called directly, inside the emit. That
    // matters here: text and approve are references, and the view acts on approve as soon as the
    // handler has returned.
    QObject::connect(&cell, &TCell5::EditFinish, [&](int col, int row, QString &text, bool &approve) {
        ++calls;
        EXPECT_EQ(col, 3);
        EXPECT_EQ(row, 4);
        // section() from 1 gives what follows the first point: "1.234" leaves "234", three
        // characters and so refused, while "1.23" leaves "23" and passes.
        if (text.contains(QLatin1Char('.')) && text.section(QLatin1Char('.'), 1).size() > 2)
            approve = false;  // as the decimal check refuses three decimals
    });
    cell.MoveToCell(3, 4, 0);
    type(view, QStringLiteral("1.234"));
    sendKey(view->editor(), Qt::Key_Return);
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(view->isEditing());
    EXPECT_EQ(qobject_cast<QLineEdit *>(view->editor())->text(), QStringLiteral("1.234"));
    EXPECT_TRUE(cell.GetCellString(3, 4, 0).isEmpty());
    // A refused entry does not move on either: the current cell stays where the text has to be
    // corrected.
    EXPECT_EQ(cell.GetCurrentRow(0), 4);

    qobject_cast<QLineEdit *>(view->editor())->setText(QStringLiteral("1.23"));
    sendKey(view->editor(), Qt::Key_Return);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(view->isEditing());
    EXPECT_DOUBLE_EQ(cell.GetCellNumber(3, 4, 0), 1.23);
}

TEST_F(ViewTest, ReadOnlyCellsAndWorkbookOpenNoEditor)
{
    cell.SetCellInputType(1, 1, 0, CellCode::InputReadOnly);
    cell.MoveToCell(1, 1, 0);
    type(view, QStringLiteral("9"));
    EXPECT_FALSE(view->isEditing());
    cell.MoveToCell(2, 1, 0);
    // The cell itself is editable this time, so only the workbook's read-only state can keep the
    // editor closed.
    cell.setWorkbookReadonly(true);
    type(view, QStringLiteral("9"));
    EXPECT_FALSE(view->isEditing());
    cell.setWorkbookReadonly(false);
    // Opens the editor on the current cell without a key press. It succeeds now that the read-only
    // state is lifted, so that state was what stopped the key above.
    cell.ReenterCellEdit();
    EXPECT_TRUE(cell.IsEditing());
    cell.EndCellEdit(false);
    EXPECT_FALSE(cell.IsEditing());

    // A program change under an open entry drops it: a new value of the cell, or rows moving.
    cell.ReenterCellEdit();
    cell.SetCellString(2, 1, 0, QStringLiteral("程序写入"));
    EXPECT_FALSE(cell.IsEditing());
    cell.ReenterCellEdit();
    type(view, QStringLiteral("x"));
    // Inserting a row above moves the text written earlier from row 1 to row 2. The open "x"
    // belongs to neither row any more and must be in neither cell afterwards.
    cell.InsertRows(1, 1, 0);
    EXPECT_FALSE(cell.IsEditing());
    EXPECT_TRUE(cell.GetCellString(2, 1, 0).isEmpty());
    EXPECT_EQ(cell.GetCellString(2, 2, 0), QStringLiteral("程序写入"));
}

TEST_F(ViewTest, DropDownCellEditsWithItsList)
{
    // Items are separated by line ends, and the last line end adds no empty third item, hence the
    // count of 2 below.
    cell.SetDropDownListCell(4, 3, 0, QStringLiteral("是\r\n否\r\n"));
    cell.SetCellString(4, 3, 0, QStringLiteral("是"));
    cell.MoveToCell(4, 3, 0);
    ASSERT_TRUE(view->beginEdit());
    auto *combo = qobject_cast<QComboBox *>(view->editor());
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText(), QStringLiteral("是"));
    // Puts the list away in case the editor opened with it showing, so that the choice below is
    // made on a closed combo box.
    combo->hidePopup();
    combo->setCurrentIndex(1);
    EXPECT_TRUE(view->endEdit(true));
    EXPECT_EQ(cell.GetCellString(4, 3, 0), QStringLiteral("否"));
}

TEST_F(ViewTest, MergedRangePaintsAsOneCell)
{
    cell.MergeRange(2, 2, 4, 3, 0);
    cell.SetCellBackColor(2, 2, 0, cell.ColorToIndex(QColor(255, 200, 0)));
    // Columns 6 and 7 get the same fill without a merge. They are the counterpart that shows a
    // grid line can be told from the fill at all.
    cell.SetCellBackColor(6, 2, 0, cell.ColorToIndex(QColor(255, 200, 0)));
    cell.SetCellBackColor(7, 2, 0, cell.ColorToIndex(QColor(255, 200, 0)));
    const QRect anchor = view->cellRect(2, 2);
    EXPECT_EQ(view->cellRect(3, 3), anchor);  // every cell of the range answers the whole range
    // Columns 2 to 4 and rows 2 to 3 have not been resized, so the range measures three times one
    // column width and twice one row height.
    EXPECT_EQ(anchor.width(), 3 * cell.GetColumnWidth(2, 0));
    EXPECT_EQ(anchor.height(), 2 * cell.GetRowHeight(2, 0));
    int col = 0, row = 0;
    // The centre of the range lies in column 3, yet the hit test must answer with the anchor,
    // column 2 and row 2.
    ASSERT_TRUE(view->cellAt(anchor.center(), col, row));
    EXPECT_EQ(col, 2);
    EXPECT_EQ(row, 2);

    cell.MoveToCell(1, 10, 0);  // keep the selection frame away from the cells checked
    QApplication::processEvents();
    const QImage img = view->viewport()->grab().toImage();
    const QColor fill(255, 200, 0);
    // Inside the range no grid line separates columns 2 and 3 or rows 2 and 3 ...
    const QRect c2 = view->cellRect(2, 10), c3 = view->cellRect(3, 10);
    // QRect::right() is the last pixel inside, so neighbours that only touch have c2.right() + 1
    // == c3.left(). In that case the first pixel of column 3 is probed, otherwise the pixel that
    // both rectangles share.
    const int between = c2.right() + 1 == c3.left() ? c3.left() : c2.right();
    EXPECT_EQ(img.pixelColor(between, anchor.top() + 5), fill);
    // The first pixel line of row 3, where a line between rows 2 and 3 would show.
    EXPECT_EQ(img.pixelColor(anchor.left() + 5, anchor.top() + cell.GetRowHeight(2, 0)), fill);
    // ... while two coloured cells side by side outside any merge keep their grid line.
    const QRect c7 = view->cellRect(7, 2);
    EXPECT_NE(img.pixelColor(c7.left(), c7.top() + 5), fill);
    EXPECT_EQ(img.pixelColor(c7.left() + 5, c7.top() + 5), fill);
}

TEST_F(ViewTest, ReadOnlyCellsShowTheReadOnlyColour)
{
    const QColor green(64, 255, 159);
    cell.SetCellInputType(2, 2, 0, CellCode::InputReadOnly);
    cell.SetCellInputType(3, 2, 0, CellCode::InputReadOnly);
    cell.SetCellBackColor(3, 2, 0, cell.ColorToIndex(QColor(255, 255, 0)));  // its own colour wins
    cell.setRdonlyCellColor(green);
    // Takes the current cell away from the cells probed, so that its frame cannot colour their
    // pixels. They hold no text, so the centre pixel shows the plain background.
    cell.MoveToCell(1, 10, 0);
    QApplication::processEvents();
    QImage img = view->viewport()->grab().toImage();
    EXPECT_EQ(img.pixelColor(view->cellRect(2, 2).center()), green);
    EXPECT_EQ(img.pixelColor(view->cellRect(3, 2).center()), QColor(255, 255, 0));
    // An editable cell next to them stays white: the colour belongs to read-only cells, not to the
    // whole row.
    EXPECT_EQ(img.pixelColor(view->cellRect(4, 2).center()), QColor(Qt::white));
    cell.setRdonlyCellColor(Qt::white);  // as the callers do around printing
    img = view->viewport()->grab().toImage();
    EXPECT_EQ(img.pixelColor(view->cellRect(2, 2).center()), QColor(Qt::white));
}

TEST_F(ViewTest, FrozenRowsStayWhileTheBodyScrolls)
{
    cell.SetRowCount(10000, 0);
    cell.SetColumnCount(50, 0);
    cell.FreezeTopRows(1, 2, 0);
    QApplication::processEvents();
    const QRect frozen = view->cellRect(1, 1);
    // cellRect() also answers for cells out of view, so the same call can be compared before and
    // after scrolling, when this row lies far above the viewport.
    const QRect body = view->cellRect(1, 10);
    // The scroll bar counts pixels, not rows: 5000 moves the body up by exactly 5000 while the
    // frozen row keeps its rectangle.
    view->verticalScrollBar()->setValue(5000);
    EXPECT_EQ(view->cellRect(1, 1), frozen);
    EXPECT_EQ(view->cellRect(1, 10).top(), body.top() - 5000);
    EXPECT_GT(view->firstVisibleRow(), 200);
    cell.MoveToCell(1, 9000, 0);  // a program move brings the cell into view
    // The two checks together bracket row 9000 between the first and last visible row. They do not
    // fix where in the view it ends up.
    EXPECT_LE(view->firstVisibleRow(), 9000);
    EXPECT_GE(view->lastVisibleRow(), 9000);
    (void)view->viewport()->grab();  // paints only what is in view
}

TEST_F(ViewTest, KeyDownMayTakeKeysAndMovesFollowTheKeys)
{
    bool swallow = true;
    int seen = 0;
    // KeyDown is emitted before the view acts on the key. With handled set the view leaves the key
    // alone, otherwise it moves as usual. Down is counted both times, so the signal comes whether
    // or not the key is taken.
    QObject::connect(&cell, &TCell5::KeyDown, [&](int key, Qt::KeyboardModifiers, bool &handled) {
        if (key == Qt::Key_Down) {
            ++seen;
            handled = swallow;
        }
    });
    cell.MoveToCell(2, 2, 0);
    sendKey(view, Qt::Key_Down);
    EXPECT_EQ(cell.GetCurrentRow(0), 2);
    swallow = false;
    sendKey(view, Qt::Key_Down);
    EXPECT_EQ(cell.GetCurrentRow(0), 3);
    EXPECT_EQ(seen, 2);
    sendKey(view, Qt::Key_Tab);
    EXPECT_EQ(cell.GetCurrentColumn(0), 3);
    // Moving right from a merged range leaves it past its last column.
    cell.MergeRange(3, 3, 5, 3, 0);
    sendKey(view, Qt::Key_Right);
    EXPECT_EQ(cell.GetCurrentColumn(0), 6);
    sendKey(view, Qt::Key_Left);
    // One step left of column 6 is column 5, which belongs to the range, so the current cell
    // becomes its anchor in column 3.
    EXPECT_EQ(cell.GetCurrentColumn(0), 3);
    // With Shift the selection grows from the range instead of leaving it, so it starts at column
    // 3 and now reaches column 6.
    sendKey(view, Qt::Key_Right, QString(), Qt::ShiftModifier);
    int c1, r1, c2, r2;
    cell.GetSelectedRange(c1, r1, c2, r2, 0);
    EXPECT_EQ(c1, 3);
    EXPECT_EQ(c2, 6);
    sendKey(view, Qt::Key_Home, QString(), Qt::ControlModifier);
    EXPECT_EQ(cell.GetCurrentColumn(0), 1);
    EXPECT_EQ(cell.GetCurrentRow(0), 1);
    sendKey(view, Qt::Key_Up);  // harmless at the edge
    EXPECT_EQ(cell.GetCurrentRow(0), 1);
}

TEST_F(ViewTest, RightClickSelectsEmitsAndPopsUp)
{
    QMenu menu;
    menu.addAction(QStringLiteral("复制"));
    view->setPopupMenu(&menu);
    // The counter for SelChanged runs through the whole test: the right click brings it to 1, and
    // the complete drag after it to 2.
    int rc = -1, rr = -1, sel = 0;
    QObject::connect(&cell, &TCell5::MouseRClick, [&](int c, int r) {
        rc = c;
        rr = r;
    });
    QObject::connect(&cell, &TCell5::SelChanged, [&](int, int) { ++sel; });
    const QRect r = view->cellRect(3, 5);
    click(view->viewport(), r.center(), Qt::RightButton);
    EXPECT_EQ(rc, 3);
    EXPECT_EQ(rr, 5);
    EXPECT_EQ(cell.GetCurrentColumn(0), 3);
    EXPECT_EQ(cell.GetCurrentRow(0), 5);
    EXPECT_EQ(sel, 1);
    // The menu is still open after the click has returned, so showing it does not block the mouse
    // handler until an entry is chosen.
    EXPECT_TRUE(menu.isVisible());
    menu.hide();

    // Dragging from (3,5) to (4,7) selects the range and reports it once more.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(r.center()), QPointF(), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &press);
    // A move has no button of its own but lists the left one as held. The held button is what
    // makes it a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(view->cellRect(4, 7).center()), QPointF(),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(view->cellRect(4, 7).center()), QPointF(),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &release);
    int c1, r1, c2, r2;
    cell.GetSelectedRange(c1, r1, c2, r2, 0);
    EXPECT_EQ(CellRange(c1, r1, c2, r2), CellRange(3, 5, 4, 7));
    // Press, move and release together add one signal, not one for each event.
    EXPECT_EQ(sel, 2);

    // In row selection mode a click takes the whole row.
    cell.SetSelectMode(0, 2);
    click(view->viewport(), view->cellRect(2, 8).center());
    cell.GetSelectedRange(c1, r1, c2, r2, 0);
    // The click was in column 2, but the selection runs from column 1 to the last column, 7.
    // Heading column 0 is left out.
    EXPECT_EQ(CellRange(c1, r1, c2, r2), CellRange(1, 8, 7, 8));
}

TEST_F(ViewTest, HeadingEdgesResizeWhenAllowed)
{
    bool allow = false;
    // The handler starts out refusing. It reads allow at each emit, so changing that variable is
    // enough to switch between the two drags below.
    QObject::connect(&cell, &TCell5::AllowSizeCol, [&](int col, bool &ok) {
        EXPECT_EQ(col, 2);
        ok = allow;
    });
    const int width = cell.GetColumnWidth(2, 0);
    // Row 0 is the heading, and its column edges are what can be dragged.
    const QRect c2 = view->cellRect(2, 0);
    auto drag = [&](int dx) {
        // One pixel past the last pixel of column 2, on the border with column 3. The drag must
        // count as sizing column 2, which the handler checks.
        const QPointF from(c2.right() + 1, c2.center().y());
        QMouseEvent press(QEvent::MouseButtonPress, from, QPointF(), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &press);
        QMouseEvent move(QEvent::MouseMove, from + QPointF(dx, 0), QPointF(), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        QMouseEvent release(QEvent::MouseButtonRelease, from + QPointF(dx, 0), QPointF(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &release);
    };
    drag(30);
    EXPECT_EQ(cell.GetColumnWidth(2, 0), width);  // refused, as outside the designer's edit state
    allow = true;
    // The edge position read at the start still holds, because the refused drag left the width
    // unchanged. At normal zoom, 30 pixels of mouse travel add 30 to the width.
    drag(30);
    EXPECT_EQ(cell.GetColumnWidth(2, 0), width + 30);
}

TEST_F(ViewTest, SheetOfHeadingsOnlyIsHarmless)
{
    // No cell is left for the keys, the typing or the clicks to act on. Most calls here have no
    // check of their own: they must simply find no cell and return.
    cell.ResetContent();  // row 0 and column 0 only
    QApplication::processEvents();
    for (int key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_PageDown, Qt::Key_End, Qt::Key_F2, Qt::Key_Delete})
        sendKey(view, key);
    type(view, QStringLiteral("1"));
    EXPECT_FALSE(view->isEditing());
    click(view->viewport(), QPoint(5, 5));
    click(view->viewport(), QPoint(200, 200));
    (void)view->viewport()->grab();
    EXPECT_EQ(cell.GetRowCount(0), 1);
}

TEST_F(ViewTest, SheetTabsFollowTheLabels)
{
    // Adds two sheets at index 1, so there are three in all, numbered 0 to 2.
    cell.InsertSheets(1, 2);
    // Sheets without labels have no tabs (no invented "Sheet1").
    for (int s = 0; s < 3; ++s)
        cell.ShowSheetLabel(1, s);
    EXPECT_EQ(view->sheetTabs()->count(), 0);
    EXPECT_TRUE(view->sheetTabs()->isHidden());
    cell.SetSheetLabel(0, QStringLiteral("封面"));
    cell.SetSheetLabel(1, QStringLiteral("表一"));
    // The first argument switches the tab and the second names the sheet: sheet 2 loses its tab,
    // and the labelled sheets 0 and 1 keep theirs.
    cell.ShowSheetLabel(0, 2);
    QTabBar *tabs = view->sheetTabs();
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("封面"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("表一"));
    // The link is tried both ways: a chosen tab changes the current sheet, then a changed sheet
    // selects its tab. Tab and sheet numbers agree here because the sheets with tabs are the first
    // ones.
    tabs->setCurrentIndex(1);
    EXPECT_EQ(cell.GetCurrentSheet(), 1);
    cell.SetCurrentSheet(0);
    EXPECT_EQ(tabs->currentIndex(), 0);
    for (int s = 0; s < 3; ++s)
        cell.ShowSheetLabel(0, s);
    EXPECT_TRUE(tabs->isHidden());
}

TEST_F(ViewTest, FitColumnWidthMeasuresTheTexts)
{
    // A column without texts answers with its present width.
    EXPECT_EQ(cell.FitColumnWidth(2, 0), cell.GetColumnWidth(2, 0));  // nothing to measure
    cell.SetCellString(2, 4, 0, QStringLiteral("12"));
    const int narrow = cell.FitColumnWidth(2, 0);
    // The fitted width is only returned, not applied: the column still has its old width after the
    // call, so the two can be compared.
    EXPECT_LT(narrow, cell.GetColumnWidth(2, 0));
    cell.SetCellString(2, 3, 0, QStringLiteral("中华人民共和国住房改革支出"));
    // Column 2 now holds a short and a long text, and the wider one decides the result.
    const int wide = cell.FitColumnWidth(2, 0);
    EXPECT_GT(wide, narrow);
    EXPECT_GT(wide, 13 * 10);  // thirteen CJK glyphs at 10 points
    // There is no sheet 9, and the answer for it is 0.
    EXPECT_EQ(cell.FitColumnWidth(2, 9), 0);
}

TEST_F(ViewTest, ZoomScalesTheGrid)
{
    const QRect before = view->cellRect(3, 3);
    cell.SetZoom(2.0, 0);
    const QRect after = view->cellRect(3, 3);
    EXPECT_EQ(after.width(), 2 * before.width());
    EXPECT_EQ(after.height(), 2 * before.height());
    int col = 0, row = 0;
    // Hit testing has to use the same scaled geometry as cellRect(), or the centre of the enlarged
    // cell would fall into another one.
    ASSERT_TRUE(view->cellAt(after.center(), col, row));
    EXPECT_EQ(col, 3);
    EXPECT_EQ(row, 3);
}

TEST_F(ViewTest, OwnClipboardKeysGiveWayToKeyDown)
{
    cell.SetCellString(1, 1, 0, QStringLiteral("预算"));
    cell.SelectRange(1, 1, 1, 1, 0);
    // The view's own copy fills the clipboard before the handler exists. The two pastes below use
    // that content.
    sendKey(view, Qt::Key_C, QString(), Qt::ControlModifier);
    bool takeIt = true;
    // The first Ctrl+V is claimed by the handler, so the view must not paste and the cell stays
    // empty. After takeIt is cleared, the same key reaches the view and pastes.
    QObject::connect(&cell, &TCell5::KeyDown, [&](int key, Qt::KeyboardModifiers mods, bool &handled) {
        if (key == Qt::Key_V && (mods & Qt::ControlModifier))
            handled = takeIt;
    });
    cell.MoveToCell(2, 2, 0);
    sendKey(view, Qt::Key_V, QString(), Qt::ControlModifier);
    EXPECT_TRUE(cell.GetCellString(2, 2, 0).isEmpty());
    takeIt = false;
    sendKey(view, Qt::Key_V, QString(), Qt::ControlModifier);
    EXPECT_EQ(cell.GetCellString(2, 2, 0), QStringLiteral("预算"));
    // Delete empties editable cells only.
    cell.SetCellString(3, 2, 0, QStringLiteral("锁定"));
    cell.SetCellInputType(3, 2, 0, CellCode::InputReadOnly);
    // The selection covers an editable cell and a read-only one, so a single Delete shows both
    // outcomes.
    cell.SelectRange(2, 2, 3, 2, 0);
    sendKey(view, Qt::Key_Delete);
    EXPECT_TRUE(cell.GetCellString(2, 2, 0).isEmpty());
    EXPECT_EQ(cell.GetCellString(3, 2, 0), QStringLiteral("锁定"));
}

TEST_F(ViewTest, FindDialogMovesToTheText)
{
    varnolt::test::ScriptedDialogs dialogs;
    cell.SetCellString(5, 20, 0, QStringLiteral("住房公积金"));
    // Runs while ShowFindDialog() is open and drives it through the object names of its widgets.
    // The first search finds "公积金" inside a longer text. The second finds nothing, so it brings up
    // the message and must leave the current cell on the first hit.
    dialogs.answerModal([](QDialog *d) {
        d->findChild<QLineEdit *>(QStringLiteral("findText"))->setText(QStringLiteral("公积金"));
        d->findChild<QPushButton *>(QStringLiteral("findNext"))->click();
        d->findChild<QLineEdit *>(QStringLiteral("findText"))->setText(QStringLiteral("没有的"));
        d->findChild<QPushButton *>(QStringLiteral("findNext"))->click();
        return int(QDialog::Rejected);
    });
    cell.ShowFindDialog(0);
    EXPECT_EQ(cell.GetCurrentColumn(0), 5);
    EXPECT_EQ(cell.GetCurrentRow(0), 20);
    ASSERT_EQ(dialogs.texts().size(), 1);
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("找不到“没有的”。"));
    // The hit in row 20 has also been scrolled into view, not just made current.
    EXPECT_GE(view->lastVisibleRow(), 20);
}

TEST(ViewLifetime, TheWidgetGoesWithItsControlEvenFromItsOwnHandler)
{
    // On the heap because the handler below deletes it. The QPointer turns null once the widget is
    // destroyed, which is what the last check reads.
    auto *cell = new TCell5;
    QPointer<QWidget> view = cell->widget();
    view->show();
    // The control is deleted while its own signal is being emitted, and that signal comes from the
    // view's key handling. The view must therefore live until that code has returned and touch
    // nothing of the control afterwards.
    QObject::connect(cell, &TCell5::KeyDown, [cell](int key, Qt::KeyboardModifiers, bool &) {
        if (key == Qt::Key_Escape)
            delete cell;  // as a form that closes on Escape
    });
    sendKey(view, Qt::Key_Escape);
    // Delivers a pending deferred delete, since no event loop runs here. After it the widget must
    // be gone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull());
}

// Not a check: with VARNOLT_CELL_SHOT set (run under Xvfb with QT_QPA_PLATFORM=xcb), shows a
// report sheet in a real window and saves a screenshot there, for people to look at.
TEST(ViewShot, ReportSheetScreenshot)
{
    const QString path = qEnvironmentVariable("VARNOLT_CELL_SHOT");
    if (path.isEmpty())
        GTEST_SKIP() << "VARNOLT_CELL_SHOT not set";
    TCell5 cell;
    cell.SetColumnCount(7, 0);
    cell.SetRowCount(40, 0);
    cell.SetSheetLabel(0, QStringLiteral("住房改革支出预算表"));
    cell.SetColumnWidth(1, 1, 50, 0);
    cell.SetColumnWidth(1, 2, 160, 0);
    cell.SetColumnWidth(1, 6, 110, 0);
    cell.MergeRange(1, 1, 6, 1, 0);
    cell.SetCellString(1, 1, 0, QStringLiteral("2009年住房改革支出预算表"));
    cell.SetCellFontStyle(1, 1, 0, CellCode::Bold);
    cell.SetCellFontSize(1, 1, 0, 16);
    cell.SetCellAlign(1, 1, 0, CellCode::HCenter | CellCode::VCenter);
    cell.SetRowHeight(1, 1, 36, 0);
    // A two-row head: columns 1, 2 and 6 are merged over rows 2 and 3, while columns 3 to 5 share
    // one title in row 2 above their own titles in row 3.
    cell.MergeRange(1, 2, 1, 3, 0);
    cell.MergeRange(2, 2, 2, 3, 0);
    cell.MergeRange(3, 2, 5, 2, 0);
    cell.MergeRange(6, 2, 6, 3, 0);
    cell.SetCellString(1, 2, 0, QStringLiteral("序号"));
    cell.SetCellString(2, 2, 0, QStringLiteral("单位名称"));
    cell.SetCellString(3, 2, 0, QStringLiteral("住房补贴"));
    cell.SetCellString(3, 3, 0, QStringLiteral("人数"));
    cell.SetCellString(4, 3, 0, QStringLiteral("月补贴"));
    cell.SetCellString(5, 3, 0, QStringLiteral("一次性补贴"));
    cell.SetCellString(6, 2, 0, QStringLiteral("合计（元）"));
    for (int c = 1; c <= 6; ++c)
        for (int r = 2; r <= 3; ++r) {
            cell.SetCellAlign(c, r, 0, CellCode::HCenter | CellCode::VCenter);
            cell.SetCellFontStyle(c, r, 0, CellCode::Bold);
        }
    const char *units[] = {"市住房制度改革办公室", "市财政局", "市教育局", "市卫生局", "市公安局"};
    for (int i = 0; i < 5; ++i) {
        const int r = 4 + i;
        cell.SetCellNumber(1, r, 0, i + 1);
        cell.SetCellString(2, r, 0, QString::fromUtf8(units[i]));
        cell.SetCellNumber(3, r, 0, 12 + i * 7);
        cell.SetCellNumber(4, r, 0, 1500.5 * (i + 1));
        cell.SetCellDecimals(4, r, 0, 2);
        cell.SetCellNumber(5, r, 0, 30000 + i * 1250);
        cell.SetCellDecimals(5, r, 0, 2);
        // Adds columns D and E, which are 4 and 5, in the same row: row 4 gives 1500.5 + 30000 =
        // 31500.50.
        cell.SetCellFormula(6, r, 0, QStringLiteral("D%1+E%1").arg(r));
        cell.SetCellDecimals(6, r, 0, 2);
        cell.SetCellInputType(6, r, 0, CellCode::InputReadOnly);
    }
    cell.MergeRange(1, 9, 2, 9, 0);
    cell.SetCellString(1, 9, 0, QStringLiteral("合计"));
    cell.SetCellAlign(1, 9, 0, CellCode::HCenter | CellCode::VCenter);
    // Sums the formula cells of the five unit rows, 4 to 8, which comes to 185007.50.
    cell.SetCellFormula(6, 9, 0, QStringLiteral("sum(F4:F8)"));
    cell.SetCellDecimals(6, 9, 0, 2);
    // Comes after the last formula has been set, because the total in row 9 depends on the results
    // in the rows above it.
    cell.RecalculateAll(0);
    cell.DrawRangeBorder(1, 2, 6, 9, 0, CellCode::KindGrid, CellCode::Thin);
    // Drawn after the thin grid so that the outer edge of the table ends up thick.
    cell.DrawRangeBorder(1, 2, 6, 9, 0, CellCode::KindOutline, CellCode::Thick);
    cell.SetCellString(0, 4, 0, QStringLiteral("数据区"));
    cell.SetCellFontStyle(0, 4, 0, CellCode::Bold);
    cell.SetColumnWidth(1, 0, 50, 0);
    cell.ShowGridLines(0, 0);
    cell.FreezeTopRows(1, 3, 0);
    cell.setRdonlyCellColor(QColor(64, 255, 159));
    cell.MoveToCell(3, 5, 0);
    QWidget *w = cell.widget();
    w->resize(820, 420);
    w->setWindowTitle(QStringLiteral("数据录入"));
    w->show();
    // Keeps handling events for about 0.4 seconds. The picture is taken from the screen, so the
    // window must have been mapped and painted by then.
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
    const QPixmap shot = w->screen()->grabWindow(w->winId());
    EXPECT_TRUE(shot.save(path));

    // The same sheet zoomed, with two frozen columns, scrolled right and down.
    cell.SetZoom(1.25, 0);
    cell.FreezeLeftColumns(1, 2, 0);
    // Enlarges the sheet well past the window, so that both scroll bars have room to move.
    cell.SetColumnCount(20, 0);
    cell.SetRowCount(60, 0);
    cell.ShowGridLines(1, 0);
    auto *view = cell.view();
    // Lets the view take in the new zoom and counts before it is scrolled. A scroll bar cuts a
    // value down to its current range, so setting it too early could lose part of the offset.
    QApplication::processEvents();
    view->horizontalScrollBar()->setValue(90);
    view->verticalScrollBar()->setValue(60);
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
    QString second = path;
    // Puts "-2" before the extension, so "shot.png" gives "shot-2.png" beside the first picture.
    // The path needs an extension for this, and save() also takes the image format from it.
    second.insert(second.lastIndexOf(QLatin1Char('.')), QStringLiteral("-2"));
    EXPECT_TRUE(w->screen()->grabWindow(w->winId()).save(second));
}

} // namespace
