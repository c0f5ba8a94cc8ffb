// The report control on a large sheet: fill 10,000 rows x 50 columns, save and load the layout
// file, recalculate 10,000 sum formulas, export to Excel. Prints the time of each step and the
// peak memory so far.
#include "platform/cell/TCell5.h"

#include "BenchReport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

using bench::report;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr int Rows = 10000, Cols = 50;
    QTemporaryDir dir;
    const QString layout = dir.filePath(QStringLiteral("bench.rep"));
    const QString xlsx = dir.filePath(QStringLiteral("bench.xlsx"));

    std::printf("report control, %d rows x %d columns\n", Rows, Cols);
    QElapsedTimer t;
    t.start();
    report("start", t);

    TCell5 cell;
    cell.setWorkbookReadonly(true);  // drawing, as the program draws: no undo, no modified flag
    cell.setCalcManaually(true);
    cell.SetColumnCount(Cols + 2, 0);  // column 0, 50 data columns, one sum column
    cell.SetRowCount(Rows + 1, 0);
    for (int r = 1; r <= Rows; ++r) {
        cell.SetCellNote(0, r, 0, QString::number(r));
        cell.SetCellString(1, r, 0, QStringLiteral("单位%1").arg(r));
        for (int c = 2; c <= Cols; ++c) {
            cell.SetCellNumber(c, r, 0, r * 0.01 + c);
            cell.SetCellDecimals(c, r, 0, 2);
            cell.SetCellInputType(c, r, 0, 2);
        }
    }
    cell.DrawRangeBorder(1, 1, Cols + 1, Rows, 0, CellCode::KindGrid, CellCode::Thin);
    report("fill 10,000 x 50", t);

    for (int r = 1; r <= Rows; ++r)
        cell.SetCellFormula(Cols + 1, r, 0,
                            QStringLiteral("sum(%1:%2)").arg(cell.CellReferenceText(2, r),
                                                             cell.CellReferenceText(Cols, r)));
    report("set 10,000 sum formulas", t);

    cell.RecalculateAll(0);
    report("recalculate 10,000 sums", t);
    cell.SetCellNumber(2, 1, 0, 1000);
    cell.RecalculateAll(0);
    report("recalculate again", t);

    // Automatic calculation: each edit followed by a read, as typing into a shown sheet does.
    cell.setCalcManaually(false);
    double check = 0;
    for (int i = 1; i <= 1000; ++i) {
        cell.SetCellNumber(3, i, 0, i);
        check += cell.GetCellNumber(Cols + 1, i, 0);
    }
    report("1,000 edits, each read back", t);
    if (check <= 0)
        return 1;

    if (cell.SaveSheetFile(layout, 0) != 1) {
        std::printf("save failed: %s\n", qPrintable(cell.LastError()));
        return 1;
    }
    report("save layout file", t);
    std::printf("  layout file %.1f MB\n", double(QFileInfo(layout).size()) / 1048576.0);

    TCell5 loaded;
    if (loaded.LoadSheetFile(layout, 0) != 1) {
        std::printf("load failed: %s\n", qPrintable(loaded.LastError()));
        return 1;
    }
    report("load layout file", t);
    if (loaded.GetCellNumber(Cols + 1, Rows, 0) != cell.GetCellNumber(Cols + 1, Rows, 0)) {
        std::printf("loaded sheet differs\n");
        return 1;
    }

    const int exported = cell.ExportSheetToExcel(xlsx, 0);
    if (exported > 0) {
        report("export to Excel", t);
        std::printf("  xlsx %.1f MB\n", double(QFileInfo(xlsx).size()) / 1048576.0);
    } else {
        std::printf("export to Excel: not available (%d)\n", exported);
    }
    return 0;
}
