// Page setup, pagination and printing; printed PDF pages are read back with pdftotext.
#include "platform/cell/CellPaginate.h"
#include "platform/cell/CellPrint.h"
#include "platform/cell/TCell5.h"
#include "support/ScriptedDialogs.h"

#include <QFile>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using CellPrint::CellPrintPage;

namespace {

// Runs pdftotext and returns its standard output. Page numbers count from 1, and the default 0
// reads the whole document. If the tool fails, the result is an empty string. Since an absence
// check such as EXPECT_FALSE(contains) would pass on that, ADD_FAILURE marks the test as failed
// first.
QString pdfText(const QString &path, int page = 0)
{
    // The encoding is fixed here because the output is decoded with fromUtf8 below. In another
    // encoding the Chinese texts would not compare equal.
    QStringList args{QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    // "-" as the output file makes pdftotext write to standard output, so no text file is left to
    // read and remove.
    args << path << QStringLiteral("-");
    QProcess p;
    p.start(QStringLiteral("pdftotext"), args);
    // waitForFinished() also returns false when the program could not be started, so a missing
    // pdftotext ends up here too.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Takes the page count from the "Pages:" line of pdfinfo. Without such a line, for instance
// because the tool did not run, the result is -1, which equals no page count a test expects.
int pdfPages(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(30000);
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// --- pagination ---------------------------------------------------------------------------------

TEST(Paginate, SplitsRowsAndColumnsAndRepeatsTitles)
{
    // One call of paginate() with the pages it must give. A page reads {first row, last row, first
    // column, last column, title rows repeated}. The merges are pairs of first and last row, and
    // -1, -1 means no title rows.
    struct Case
    {
        const char *name;
        std::vector<double> rows, cols;
        int titleFirst, titleLast;
        double width, height;
        std::vector<std::pair<int, int>> merges;
        std::vector<CellPrintPage> expected;
    };
    // Line 0 is the heading and never printed; sizes index by line number.
    const std::vector<double> ten(11, 10.0);
    // Worked by hand from the sizes. Rows of 10 on a height of 45 go four to a page. With titles 1
    // to 2 and a height of 50, page one holds rows 1 to 5, and later pages have 50 - 20 = 30 left,
    // so three rows. The merge 4 to 5 would straddle the first break, so the break moves up before
    // row 4. Hidden rows have size 0, and 40 + 0 + 0 + 40 fills a height of 80 exactly, which
    // still fits.
    const Case cases[] = {
        {"fits on one page", ten, {0, 30, 30}, -1, -1, 100, 200, {}, {{1, 10, 1, 2, false}}},
        {"rows split", ten, {0, 30}, -1, -1, 100, 45, {},
         {{1, 4, 1, 1, false}, {5, 8, 1, 1, false}, {9, 10, 1, 1, false}}},
        {"titles repeat below themselves", ten, {0, 30}, 1, 2, 100, 50, {},
         {{1, 5, 1, 1, false}, {6, 8, 1, 1, true}, {9, 10, 1, 1, true}}},
        {"columns split, down then across", {0, 10, 10, 10}, {0, 60, 60}, -1, -1, 100, 25, {},
         {{1, 2, 1, 1, false}, {3, 3, 1, 1, false}, {1, 2, 2, 2, false}, {3, 3, 2, 2, false}}},
        {"oversized line gets its own page", {0, 10, 500, 10}, {0, 10}, -1, -1, 100, 100, {},
         {{1, 1, 1, 1, false}, {2, 2, 1, 1, false}, {3, 3, 1, 1, false}}},
        {"hidden rows take no room", {0, 40, 0, 0, 40, 40}, {0, 10}, -1, -1, 100, 80, {},
         {{1, 4, 1, 1, false}, {5, 5, 1, 1, false}}},
        {"a merged range is not cut", ten, {0, 10}, -1, -1, 100, 45, {{4, 5}},
         {{1, 3, 1, 1, false}, {4, 7, 1, 1, false}, {8, 10, 1, 1, false}}},
        {"titles filling the page are dropped", ten, {0, 10}, 1, 5, 100, 50, {},
         {{1, 5, 1, 1, false}, {6, 10, 1, 1, false}}},
    };
    for (const Case &c : cases) {
        // The ranges start at 1 because index 0 is the heading, so the last line is the vector's
        // size minus one: 11 sizes give rows 1 to 10.
        const auto got = CellPrint::paginate(c.rows, c.cols, 1, int(c.rows.size()) - 1, 1,
                                             int(c.cols.size()) - 1, c.titleFirst, c.titleLast,
                                             c.width, c.height, c.merges);
        // Has to be an ASSERT: the loop below indexes both vectors with the same i, so a differing
        // count would read past the shorter one.
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].firstRow, c.expected[i].firstRow) << c.name << " page " << i;
            EXPECT_EQ(got[i].lastRow, c.expected[i].lastRow) << c.name << " page " << i;
            EXPECT_EQ(got[i].firstCol, c.expected[i].firstCol) << c.name << " page " << i;
            EXPECT_EQ(got[i].lastCol, c.expected[i].lastCol) << c.name << " page " << i;
            EXPECT_EQ(got[i].titleRows, c.expected[i].titleRows) << c.name << " page " << i;
        }
    }
}

// The letters work in either case, and the date comes out as year-month-day with leading zeros.
// "&&" is taken as a pair and gives one "&", so the P after it in "A&&P&" stays a plain letter. A
// lone "&" at the end is kept.
TEST(PageText, PlaceholdersAreReplaced)
{
    const QDate d(2009, 3, 4);
    EXPECT_EQ(CellPrint::expandPageText(QStringLiteral("第&P页/共&S页"), 1, 2, d), QStringLiteral("第1页/共2页"));
    EXPECT_EQ(CellPrint::expandPageText(QStringLiteral("&p/&s"), 12, 30, d), QStringLiteral("12/30"));
    EXPECT_EQ(CellPrint::expandPageText(QStringLiteral("&D"), 1, 1, d), QStringLiteral("2009-03-04"));
    EXPECT_EQ(CellPrint::expandPageText(QStringLiteral("A&&P&"), 1, 1, d), QStringLiteral("A&P&"));
}

TEST(PageSetup, PaperOrientationAndMargins)
{
    CellPageSetup ps;
    struct Case
    {
        int paper, orientation;
        double widthMm, heightMm;
    };
    // Each line is paper code, orientation, then width and height in mm. Orientation 1 swaps the
    // two sides: paper 9 goes from 210 x 297 to 297 x 210. Codes 3 and 9 give the same size.
    const Case cases[] = {{9, 0, 210, 297}, {9, 1, 297, 210}, {8, 0, 297, 420},
                          {11, 1, 210, 148}, {11, 0, 148, 210}, {3, 0, 210, 297}};
    for (const Case &c : cases) {
        ps.paperSize = c.paper;
        ps.orientation = c.orientation;
        const QRectF page = CellPrint::pageRectPx(ps);
        // Converts pixels at 96 to the inch back to millimetres. One pixel is about 0.26 mm, so
        // the tolerance of 0.5 mm leaves room for sides rounded to whole pixels.
        EXPECT_NEAR(page.width() * 25.4 / 96, c.widthMm, 0.5) << c.paper << "/" << c.orientation;
        EXPECT_NEAR(page.height() * 25.4 / 96, c.heightMm, 0.5) << c.paper << "/" << c.orientation;
    }
    ps.paperSize = 9;
    ps.orientation = 0;
    // The values are tenths of a millimetre in the order left, top, right, bottom. The width
    // therefore loses 10 + 30 = 40 mm and the height 20 + 40 = 60 mm, which tells a swapped pair
    // apart from the right order.
    ps.margins = {{100, 200, 300, 400}};  // 10, 20, 30, 40 mm
    const QRectF body = CellPrint::bodyRectPx(ps);
    EXPECT_NEAR(body.left() * 25.4 / 96, 10, 0.01);
    EXPECT_NEAR(body.top() * 25.4 / 96, 20, 0.01);
    EXPECT_NEAR(body.width() * 25.4 / 96, 210 - 40, 0.01);
    EXPECT_NEAR(body.height() * 25.4 / 96, 297 - 60, 0.01);
}

// --- printing -----------------------------------------------------------------------------------

// A list report of 60 rows under a two-row head that repeats on every page: two A4 pages.
class PrintSheet : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        TCell5 &c = cell;
        c.SetColumnCount(5, 0);
        c.SetRowCount(63, 0);
        c.MergeRange(1, 1, 4, 1, 0);
        c.SetCellString(1, 1, 0, QStringLiteral("住房改革支出预算表"));
        c.SetCellFontStyle(1, 1, 0, 2);
        c.SetCellAlign(1, 1, 0, 4 + 32);
        const char *heads[] = {"序号", "单位名称", "职务", "金额"};
        for (int col = 1; col <= 4; ++col)
            c.SetCellString(col, 2, 0, QString::fromUtf8(heads[col - 1]));
        for (int row = 3; row <= 62; ++row) {
            c.SetCellNumber(1, row, 0, row - 2);
            c.SetCellString(2, row, 0, QStringLiteral("单位%1").arg(row - 2));
            // The amount identifies its row in the printed text: the last row, 62, holds 60 *
            // 100.25, printed as 6015.00 with two decimals.
            c.SetCellNumber(4, row, 0, (row - 2) * 100.25);
            c.SetCellDecimals(4, row, 0, 2);
        }
        c.DrawRangeBorder(1, 2, 4, 62, 0, CellCode::KindGrid, CellCode::Thin);
        c.SetPaperSize(9, 0);
        c.SetOrientation(0, 0);
        c.SetMargins(200, 200, 200, 200, 0);
        c.SetPrintTitleRows(1, 2, 0);
        c.SetPageNumberText(0, 0, QStringLiteral("第&P页/共&S页"), 0);
    }

    // Answers the print dialog with a PDF file in place of a printer.
    void answerPrintToPdf(const QString &path)
    {
        // The answer runs later, when Print() opens its dialog and this function has long
        // returned. That is why path is captured by value.
        dialogs.answerModal([path](QDialog *d) {
            auto *pd = qobject_cast<QPrintDialog *>(d);
            EXPECT_NE(pd, nullptr);
            // EXPECT_NE does not leave the lambda, and ASSERT_NE cannot be used in one that
            // returns a value, so the null case needs its own way out.
            if (!pd)
                return int(QDialog::Rejected);
            // QPrintDialog works on the caller's printer, so what is set here is still in force
            // when Print() paints after the dialog is accepted.
            pd->printer()->setOutputFormat(QPrinter::PdfFormat);
            pd->printer()->setOutputFileName(path);
            return int(QDialog::Accepted);
        });
    }

    // Declared first and so destroyed last: the directory with the PDF files is removed only after
    // the control and the scripted dialogs are gone.
    QTemporaryDir dir;
    varnolt::test::ScriptedDialogs dialogs;
    TCell5 cell;  // no widget: hidden controls print too
};

TEST_F(PrintSheet, PdfShowsChineseTitlesOnEveryPageAndPageNumbers)
{
    const QString path = dir.filePath(QStringLiteral("print.pdf"));
    answerPrintToPdf(path);
    // A finished print returns its number of pages. The file is counted separately below, so the
    // returned number and the pages really written must agree.
    EXPECT_EQ(cell.Print(1, 0), 2);
    ASSERT_EQ(pdfPages(path), 2);
    const QString one = pdfText(path, 1), two = pdfText(path, 2);
    EXPECT_TRUE(one.contains(QStringLiteral("住房改革支出预算表"))) << one.toStdString();
    EXPECT_TRUE(one.contains(QStringLiteral("单位名称")));
    // "单位1" alone would also match "单位10" to "单位19". The character after it makes sure that the
    // first data row itself is there.
    EXPECT_TRUE(one.contains(QStringLiteral("单位1\n")) || one.contains(QStringLiteral("单位1 ")));
    EXPECT_TRUE(one.contains(QStringLiteral("第1页/共2页"))) << one.toStdString();
    EXPECT_FALSE(one.contains(QStringLiteral("单位60")));
    // Page 2 repeats both head rows above the rows that did not fit.
    EXPECT_TRUE(two.contains(QStringLiteral("住房改革支出预算表"))) << two.toStdString();
    EXPECT_TRUE(two.contains(QStringLiteral("单位名称")));
    EXPECT_TRUE(two.contains(QStringLiteral("单位60")));
    EXPECT_TRUE(two.contains(QStringLiteral("6015.00")));
    EXPECT_TRUE(two.contains(QStringLiteral("第2页/共2页"))) << two.toStdString();
    // Fails if Print() never opened the dialog, in which case the scripted answer would still be
    // waiting.
    EXPECT_TRUE(dialogs.allAnswersUsed());
}

TEST_F(PrintSheet, PaperOrientationAndTitlesChangeThePages)
{
    // A last row of -1 turns the repeated titles off, so the head row is printed once, on page 1.
    // The final check of this test relies on that.
    cell.SetPrintTitleRows(1, -1, 0);
    cell.SetPaperSize(8, 0);
    const QString path = dir.filePath(QStringLiteral("a3.pdf"));
    // printToPdf() needs no dialog and returns the page count. Each call here writes the same path
    // again, so the text read at the end comes from the last paper size.
    EXPECT_EQ(CellPrint::printToPdf(*cell.model(), 0, path), 1);  // 62 rows fit on A3
    EXPECT_EQ(pdfPages(path), 1);
    cell.SetOrientation(1, 0);
    EXPECT_EQ(CellPrint::printToPdf(*cell.model(), 0, path), 2);  // but not across it
    // The orientation is still 1 from above, so this is the small sheet lying across, 210 x 148
    // mm. Just a lower bound is checked, because the exact count depends on how many rows fit that
    // height.
    cell.SetPaperSize(11, 0);
    EXPECT_GE(CellPrint::printToPdf(*cell.model(), 0, path), 3);
    EXPECT_FALSE(pdfText(path, 2).contains(QStringLiteral("单位名称")));
}

TEST_F(PrintSheet, CancelledDialogPrintsNothing)
{
    // One answer for two calls of Print(). The second call must return before it opens a dialog,
    // since nothing is scripted for it.
    dialogs.answerModal([](QDialog *) { return int(QDialog::Rejected); });
    EXPECT_EQ(cell.Print(1, 0), 0);
    EXPECT_EQ(cell.Print(1, 7), 0);  // no such sheet: no dialog either
}

TEST_F(PrintSheet, PreviewShowsThePages)
{
    // Start values that the checks below would refuse, so a preview whose widget is not found
    // fails the test.
    int pages = -1;
    QPrintPreviewWidget::ZoomMode zoom = QPrintPreviewWidget::CustomZoom;
    dialogs.answerModal([&pages, &zoom](QDialog *d) {
        EXPECT_NE(qobject_cast<QPrintPreviewDialog *>(d), nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("打印预览"));
        if (auto *w = d->findChild<QPrintPreviewWidget *>()) {
            // updatePreview() has the pages painted anew at once. The page count is read after it,
            // so that it describes a preview that has really been built.
            w->updatePreview();
            pages = w->pageCount();
            zoom = w->zoomMode();
        }
        return int(QDialog::Accepted);
    });
    // Unlike Print(), the preview does not return a page count: it gives 1 although two pages are
    // shown.
    EXPECT_EQ(cell.PrintPreview(0, 0), 1);
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(zoom, QPrintPreviewWidget::FitToWidth);  // readable, not the whole page shrunk

    // Turning the page in the preview keeps the sheet's paper and turns its setup too.
    dialogs.answerModal([&pages](QDialog *d) {
        auto *w = d->findChild<QPrintPreviewWidget *>();
        if (!w)
            return int(QDialog::Rejected);
        w->setLandscapeOrientation();
        w->updatePreview();
        pages = w->pageCount();
        return int(QDialog::Accepted);
    });
    // The answer above is only stored so far. It runs inside PrintPreview(), when the new paper
    // size is already set.
    cell.SetPaperSize(8, 0);
    EXPECT_EQ(cell.PrintPreview(0, 0), 1);
    // The turn made in the preview widget has been written back to the sheet's own page setup.
    EXPECT_EQ(cell.GetOrientation(0), 1);
    EXPECT_EQ(cell.GetPaperSize(0), 8);
    EXPECT_EQ(pages, 2);  // 62 rows fit on A3 upright, not across
}

TEST_F(PrintSheet, EmptySheetPrintsOneBlankPage)
{
    // Adds one sheet at index 1 and leaves it empty. The fixture's filled sheet 0 stays as it is,
    // so a wrong sheet index would show as more than one page.
    cell.InsertSheets(1, 1);
    const QString path = dir.filePath(QStringLiteral("empty.pdf"));
    EXPECT_EQ(CellPrint::printToPdf(*cell.model(), 1, path), 1);
    EXPECT_EQ(pdfPages(path), 1);
}

} // namespace
