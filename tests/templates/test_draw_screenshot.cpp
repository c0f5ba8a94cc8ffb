// Pictures of data-mode drawings for a person to look at: a fixed form and a list with its head,
// tail and a total row, filled the way data entry fills them. Run under Xvfb with VARNOLT_SHOT_DIR:
//   xvfb-run -a -s "-screen 0 1400x900x24" env QT_QPA_PLATFORM=xcb VARNOLT_SHOT_DIR=/tmp/shots \
//       build/tests/templates/test_templates --gtest_filter='DrawScreenshot*'
// Skipped otherwise.
#include "support/Screenshots.h"
#include "TemplateFixture.h"

#include "templates/UntLoadReport.h"
#include "templates/UntNoteCodec.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QThread>
#include <QWidget>

using namespace tpl;

namespace {

using varnolt::test::settle;

class DrawScreenshot : public TemplateTest
{
protected:
    void SetUp() override
    {
        // As for the designer's pictures, a skip returns before the base fixture is set up. The
        // folder is made here because QImage and QPixmap do not create one when saving.
        dir = qEnvironmentVariable("VARNOLT_SHOT_DIR");
        if (dir.isEmpty() || QGuiApplication::platformName() == QLatin1String("offscreen"))
            GTEST_SKIP() << "VARNOLT_SHOT_DIR not set or no display";
        TemplateTest::SetUp();
        QDir().mkpath(dir);
    }
    QString dir;
};

// What data entry writes into a bound head or tail cell.
void fillUnitFields(TCell5 &cell)
{
    // In data mode the note of a bound head or tail cell is just the field's name, so comparing
    // whole notes finds them. Form cells hold notes of several items and never match. Row 0 and
    // column 0 are left out, as the column notes are there.
    for (int r = 1; r < cell.GetRowCount(0); ++r)
        for (int c = 1; c < cell.GetColumnCount(0); ++c) {
            const QString f = cell.GetCellNote(c, r, 0);
            if (f == QLatin1String("Name"))
                cell.SetCellString(c, r, 0, QStringLiteral("填报单位：北京市住房改革办公室"));
            else if (f == QLatin1String("LinkPerson"))
                cell.SetCellString(c, r, 0, QStringLiteral("王晓明"));
        }
}

}  // namespace

TEST_F(DrawScreenshot, AFixedFormAndAListInDataMode)
{
    const Form form = makeForm();
    const int list = makeStaffList();
    // Widths for columns 1 to 5, wide enough for an identity number in the third. They go into the
    // template before it is drawn, because a list already cached would not take them up.
    const int widths[] = {50, 80, 170, 70, 100};
    for (int c = 1; c <= 5; ++c)
        exec(QStringLiteral("update ReportRowCol set HeiOrWid=? where ReportId=? and RowOrCol=2 and Seq=?"),
             {widths[c - 1], list, c});

    TCell5 formCell, listCell;
    int head, start, tail;
    ASSERT_TRUE(LoadReportToCell(formCell, form.id, false, head, start, tail, nullptr, conn(), 0));
    fillUnitFields(formCell);
    const double values[4][2] = {{1250.5, 1248.3}, {860, 855.25}, {432.75, 430}, {0, 0}};
    for (int r = 0; r < 3; ++r) {
        formCell.SetCellNumber(3, 4 + r, 0, values[r][0]);
        formCell.SetCellNumber(4, 4 + r, 0, values[r][1]);
        formCell.SetCellDecimals(3, 4 + r, 0, 2);
        formCell.SetCellDecimals(4, 4 + r, 0, 2);
    }
    // Column 3 has no formula in its note, so its total is written out here. Column 4 takes the
    // one the drawing left as item 8 of the note, D4+D5+D6, which shows that the text works as a
    // sheet formula as it stands.
    formCell.SetCellFormula(3, 7, 0, QStringLiteral("C4+C5+C6"));
    formCell.SetCellFormula(4, 7, 0, NoteItem(formCell.GetCellNote(4, 7, 0), CellNote::Formula));
    formCell.SetCellDecimals(3, 7, 0, 2);
    formCell.SetCellDecimals(4, 7, 0, 2);

    ASSERT_TRUE(LoadReportToCell(listCell, list, false, head, start, tail, nullptr, conn(), 0));
    fillUnitFields(listCell);
    // Three rows and the running total, as data entry inserts them above the tail.
    const char16_t *names[] = {u"张建国", u"李秀英", u"赵志强"};
    const char *ids[] = {"110101196503071234", "110102197208154321", "11010519801122567X"};
    const char16_t *duties[] = {u"正处", u"副处", u"科级"};
    const double amounts[] = {18600, 15200, 9800.5};
    // start is 5, where the tail begins once the definition row is gone. Four new rows push it
    // down to row 9: 5 to 7 for the people and 8 for the total.
    listCell.InsertRows(start, 4, 0);
    for (int i = 0; i < 4; ++i) {
        const int r = start + i;
        listCell.SetRowHeight(1, r, 24, 0);
        for (int c = 1; c <= 5; ++c) {
            for (int side = 0; side < 4; ++side)
                listCell.SetCellBorder(c, r, 0, side, 2);
            // New rows come without the column's format, so alignment is taken from the column
            // note in row 0, and the vertical centring is added to it.
            const QString note = listCell.GetCellNote(c, 0, 0);
            listCell.SetCellAlign(c, r, 0, NoteInt(note, ColNote::Align) | CellCode::VCenter);
        }
        if (i < 3) {
            listCell.SetCellNumber(1, r, 0, i + 1);
            listCell.SetCellAlign(1, r, 0, CellCode::HCenter | CellCode::VCenter);
            listCell.SetCellString(2, r, 0, QString::fromUtf16(names[i]));
            listCell.SetCellString(3, r, 0, QLatin1String(ids[i]));
            listCell.SetCellString(4, r, 0, QString::fromUtf16(duties[i]));
            listCell.SetCellNumber(5, r, 0, amounts[i]);
            listCell.SetCellDecimals(5, r, 0, 2);
        } else {
            listCell.SetCellString(1, r, 0, QStringLiteral("合计"));
            listCell.SetCellAlign(1, r, 0, CellCode::HCenter | CellCode::VCenter);
            listCell.SetCellFontStyle(1, r, 0, CellCode::Bold);
            // With start = 5 this is sum(E5:E7), the three people and not the total row itself:
            // 18600 + 15200 + 9800.5 = 43600.5.
            listCell.SetCellFormula(5, r, 0, QStringLiteral("sum(E%1:E%2)").arg(start).arg(start + 2));
            listCell.SetCellDecimals(5, r, 0, 2);
        }
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("数据录入"));
    auto *layout = new QHBoxLayout(&window);
    for (TCell5 *c : {&formCell, &listCell}) {
        c->ShowGridLines(0, 0);
        layout->addWidget(c->widget(&window));
    }
    window.resize(1380, 560);
    window.show();
    settle(600);
    // Window 0 is the whole screen, so the picture shows what the display really holds. The window
    // is 1380 wide to fit the 1400 of the Xvfb screen.
    ASSERT_TRUE(window.screen()->grabWindow(0).save(dir + QStringLiteral("/data_mode_form_and_list.png")));
}
