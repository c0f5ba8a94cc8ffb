// The report control's widget and printing on a large sheet (10,000 rows x 50 columns): the first
// paint, scrolling frame by frame, a jump to the end, the pages of the sheet and printing them to
// PDF. Prints the time of each step and the peak memory so far.
#include "platform/cell/CellPrint.h"
#include "platform/cell/CellView.h"
#include "platform/cell/TCell5.h"

#include "BenchReport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {

using bench::peakKb;
using bench::report;

// Processor time: the machine may be busy, and wall time then says little about the paint.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr int Rows = 10000, Cols = 50, Frames = 200;
    QTemporaryDir dir;

    std::printf("report control view, %d rows x %d columns\n", Rows, Cols);
    QElapsedTimer t;
    t.start();
    TCell5 cell;
    // Drawn into a shown widget, as the program draws: every change reaches the view.
    auto *view = static_cast<CellView *>(cell.widget());
    view->resize(1280, 800);
    view->show();
    cell.setWorkbookReadonly(true);
    cell.SetColumnCount(Cols + 1, 0);
    cell.SetRowCount(Rows + 3, 0);
    cell.MergeRange(1, 1, Cols, 1, 0);
    cell.SetCellString(1, 1, 0, QStringLiteral("住房改革支出预算表"));
    cell.SetCellFontStyle(1, 1, 0, CellCode::Bold);
    for (int c = 1; c <= Cols; ++c)
        cell.SetCellString(c, 2, 0, QStringLiteral("栏目%1").arg(c));
    for (int r = 3; r <= Rows + 2; ++r) {
        cell.SetCellString(1, r, 0, QStringLiteral("单位%1").arg(r));
        for (int c = 2; c <= Cols; ++c) {
            cell.SetCellNumber(c, r, 0, r * 0.01 + c);
            cell.SetCellDecimals(c, r, 0, 2);
        }
    }
    cell.DrawRangeBorder(1, 2, Cols, Rows + 2, 0, CellCode::KindGrid, CellCode::Thin);
    cell.FreezeTopRows(1, 2, 0);
    cell.FreezeLeftColumns(1, 1, 0);
    cell.SetPrintTitleRows(1, 2, 0);
    cell.SetPageNumberText(0, 0, QStringLiteral("第&P页/共&S页"), 0);
    for (int r = 3; r <= Rows + 2; ++r)
        cell.SetRowHeight(1, r, 24, 0);
    report("fill the sheet, view shown", t);

    QApplication::processEvents();
    (void)view->viewport()->grab();
    report("first paint", t);

    QScrollBar *bar = view->verticalScrollBar();
    const int step = bar->pageStep() / 4;
    const double cpu0 = cpuMs();
    for (int i = 0; i < Frames; ++i) {
        bar->setValue(bar->value() + step);
        view->viewport()->repaint();
    }
    const double perFrame = double(t.nsecsElapsed()) / 1e6 / Frames;
    const double cpuPerFrame = (cpuMs() - cpu0) / Frames;
    report("scroll 200 frames", t);
    std::printf("  %.2f ms a frame (%.2f ms processor time)\n", perFrame, cpuPerFrame);

    bar->setValue(bar->maximum());
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    view->viewport()->repaint();
    report("jump to the last cell and paint", t);

    const auto pages = CellPrint::pages(*cell.model(), 0);
    report("paginate", t);
    std::printf("  %zu pages\n", pages.size());

    if (QCoreApplication::arguments().contains(QStringLiteral("--no-print")))
        return 0;  // for profiling the paint alone
    const QString pdf = dir.filePath(QStringLiteral("bench.pdf"));
    const int printed = CellPrint::printToPdf(*cell.model(), 0, pdf);
    report("print every page to PDF", t);
    std::printf("  %d pages, %.1f MB\n", printed, double(QFileInfo(pdf).size()) / 1048576.0);
    return printed > 0 ? 0 : 1;
}
