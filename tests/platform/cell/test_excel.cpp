// Excel export read back by openpyxl, a reader we did not write.
#include "platform/cell/CellExcel.h"
#include "platform/cell/TCell5.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs openpyxl over the file and answers, per worksheet: name, merged ranges, and for the listed
// cells value, bold, font name and size, number format, fill colour, borders; column widths.
QJsonObject readBack(const QString &path, const QStringList &cells)
{
    // The script prints a single JSON object, which keeps value types apart: a number stored as
    // text would come back as a string. Width and height are read only for column B and row 2, the
    // ones the fixture sets.
    const QString script = QStringLiteral(R"PY(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
cells = sys.argv[2].split(',')
out = {'sheets': []}
for ws in wb.worksheets:
    s = {'name': ws.title, 'merges': sorted(str(m) for m in ws.merged_cells.ranges), 'cells': {},
         'widthB': ws.column_dimensions['B'].width, 'height2': ws.row_dimensions[2].height,
         'maxRow': ws.max_row}
    for ref in cells:
        c = ws[ref]
        s['cells'][ref] = {'value': c.value, 'type': type(c.value).__name__, 'bold': bool(c.font.b),
                           'font': c.font.name, 'size': c.font.sz, 'fmt': c.number_format,
                           'fill': (c.fill.fgColor.rgb if c.fill and c.fill.fill_type == 'solid' else None),
                           'left': c.border.left.style, 'top': c.border.top.style,
                           'right': c.border.right.style, 'bottom': c.border.bottom.style}
    out['sheets'].append(s)
print(json.dumps(out, ensure_ascii=False))
)PY");
    QProcess py;
    // The system interpreter: it has python3-openpyxl from the Debian packages.
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path, cells.join(QLatin1Char(','))});
    // A failure is recorded without ending the test, since this function returns a value. The
    // empty object it answers then has no sheets, so the caller's assertion on their number stops
    // the test.
    if (!py.waitForFinished(30000) || py.exitCode() != 0) {
        ADD_FAILURE() << "openpyxl failed: " << py.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
}

// Builds the same small report for each test and removes its files with the temporary folder. Cell
// positions are given as column, row, sheet; columns and rows count from 1 and sheets from 0, so
// (2, 2, 0) is B2 on the first sheet.
class ExcelExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        TCell5 &c = cell;
        c.SetColumnCount(6, 0);
        c.SetRowCount(8, 0);
        c.SetSheetLabel(0, QStringLiteral("住房改革支出表"));
        // Head: a merged, bold title over A1:D1 in a Chinese face.
        c.MergeRange(1, 1, 4, 1, 0);
        c.SetCellString(1, 1, 0, QStringLiteral("住房改革支出预算表"));
        // Style 2 is the one expected to come back as bold.
        c.SetCellFontStyle(1, 1, 0, 2);
        // Fonts, and the fill colour further down, are set by an index that this same cell object
        // hands out for them.
        c.SetCellFont(1, 1, 0, c.FontNameToIndex(QStringLiteral("宋体")));
        c.SetCellFontSize(1, 1, 0, 16);
        c.SetCellString(1, 2, 0, QStringLiteral("单位名称"));
        c.SetCellNumber(2, 2, 0, 1234.5);
        c.SetCellDecimals(2, 2, 0, 2);
        c.SetCellNumber(3, 2, 0, 42);
        c.SetCellDecimals(3, 2, 0, 0);
        c.SetCellFormula(4, 2, 0, QStringLiteral("B2+C2"));
        // Works out D2 before the export, as 1234.5 + 42 = 1276.5.
        c.RecalculateAll(0);
        // Draws thin lines around each cell of A2:D3. The thick bottom edge of B3 is set
        // afterwards, because the grid would otherwise draw over it.
        c.DrawRangeBorder(1, 2, 4, 3, 0, CellCode::KindGrid, CellCode::Thin);
        c.SetCellBorder(2, 3, 0, CellCode::Bottom, CellCode::Thick);
        c.SetCellBackColor(1, 3, 0, c.ColorToIndex(QColor(255, 255, 0)));
        c.SetColumnWidth(1, 2, 120, 0);
        c.SetRowHeight(1, 2, 30, 0);
    }

    QTemporaryDir dir;
    TCell5 cell;
};

TEST_F(ExcelExport, OneSheetKeepsValuesMergesFontsFormatsAndBorders)
{
    const QString path = dir.filePath(QStringLiteral("报表.xlsx"));
    // The result is the number of sheets written, so 1 means success here.
    EXPECT_EQ(cell.ExportSheetToExcel(path, 0), 1);
    const QJsonObject book = readBack(path, {"A1", "A2", "B2", "C2", "D2", "A3", "B3"});
    ASSERT_EQ(book["sheets"].toArray().size(), 1);
    const QJsonObject s = book["sheets"].toArray()[0].toObject();
    EXPECT_EQ(s["name"].toString(), QStringLiteral("住房改革支出表"));
    EXPECT_EQ(s["merges"].toArray(), QJsonArray({"A1:D1"}));
    const QJsonObject cells = s["cells"].toObject();
    const QJsonObject a1 = cells["A1"].toObject();
    EXPECT_EQ(a1["value"].toString(), QStringLiteral("住房改革支出预算表"));
    EXPECT_TRUE(a1["bold"].toBool());
    EXPECT_EQ(a1["font"].toString(), QStringLiteral("宋体"));
    EXPECT_DOUBLE_EQ(a1["size"].toDouble(), 16);
    // The bold style belongs to the title cell and must not spread to the cell below it.
    EXPECT_FALSE(cells["A2"].toObject()["bold"].toBool());
    // Numbers stay numbers, with their decimals as the number format; formulas give their value.
    EXPECT_EQ(cells["B2"].toObject()["type"].toString(), "float");
    EXPECT_DOUBLE_EQ(cells["B2"].toObject()["value"].toDouble(), 1234.5);
    EXPECT_EQ(cells["B2"].toObject()["fmt"].toString(), "0.00");
    EXPECT_EQ(cells["C2"].toObject()["fmt"].toString(), "0");
    // openpyxl, as called here, gives a formula as its text. Getting a number shows that the
    // export wrote the calculated value in place of the formula.
    EXPECT_DOUBLE_EQ(cells["D2"].toObject()["value"].toDouble(), 1276.5);
    EXPECT_EQ(cells["A2"].toObject()["left"].toString(), "thin");
    EXPECT_EQ(cells["B3"].toObject()["bottom"].toString(), "thick");
    // The colour comes back as alpha, red, green and blue, so yellow (255, 255, 0) with full
    // opacity is FFFFFF00.
    EXPECT_EQ(cells["A3"].toObject()["fill"].toString(), "FFFFFF00");
    // 120 pixels: the width Excel stores for 16.43 characters plus its padding; 30 pixels 22.5 points.
    EXPECT_NEAR(s["widthB"].toDouble(), 17.14, 0.05);
    // At 96 pixels and 72 points to the inch, 30 pixels are 30 * 72 / 96 = 22.5 points. The width
    // works out as 120 pixels / 7 pixels per character = 17.14.
    EXPECT_NEAR(s["height2"].toDouble(), 22.5, 0.01);
}

TEST_F(ExcelExport, WholeWorkbookWritesEverySheetUnderItsLabel)
{
    // Adds two sheets after the first, which makes the three that the export must report.
    cell.InsertSheets(1, 2);
    cell.SetSheetLabel(1, QStringLiteral("附表一"));
    cell.SetSheetLabel(2, QStringLiteral("住房改革支出表"));  // same label: made unique
    cell.SetRowCount(3, 1);
    cell.SetColumnCount(3, 1);
    cell.SetCellNumber(1, 1, 1, 7);
    const QString path = dir.filePath(QStringLiteral("all.xlsx"));
    EXPECT_EQ(cell.ExportWorkbookToExcel(path), 3);
    const QJsonObject book = readBack(path, {"A1"});
    const QJsonArray sheets = book["sheets"].toArray();
    ASSERT_EQ(sheets.size(), 3);
    EXPECT_EQ(sheets[0].toObject()["name"].toString(), QStringLiteral("住房改革支出表"));
    EXPECT_EQ(sheets[1].toObject()["name"].toString(), QStringLiteral("附表一"));
    // Excel does not accept two sheets of the same name, so the later one gets a number while the
    // first keeps its label.
    EXPECT_EQ(sheets[2].toObject()["name"].toString(), QStringLiteral("住房改革支出表(2)"));
    EXPECT_DOUBLE_EQ(sheets[1].toObject()["cells"].toObject()["A1"].toObject()["value"].toDouble(), 7);
    // Sheet -1 stands for the whole workbook, so the single-sheet call also answers 3.
    EXPECT_EQ(cell.ExportSheetToExcel(dir.filePath("minus.xlsx"), -1), 3);
}

TEST_F(ExcelExport, FailureAnswersZeroAndLeavesNoFile)
{
    // The folders in this path do not exist, so the file cannot be created. The export must answer
    // 0 and leave a text in LastError() for the caller to show.
    const QString path = dir.filePath(QStringLiteral("missing/folder/out.xlsx"));
    EXPECT_EQ(cell.ExportSheetToExcel(path, 0), 0);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(cell.LastError().isEmpty());
    EXPECT_EQ(cell.ExportSheetToExcel(dir.filePath("x.xlsx"), 5), 0);  // no such sheet
}

// The label is trimmed, and an empty result falls back to a name with the sheet number, 3 in these
// cases. Characters that Excel forbids become underscores, quotes at the ends are dropped, and the
// name is cut to 31 characters. Names in use are compared without regard to case, so "Data"
// clashes with "data"; the suffix counts up from 2 until it is free, giving Data(3) when Data(2)
// is taken too.
TEST(ExcelNames, WorksheetNamesFollowExcelRules)
{
    struct Case
    {
        QString label;
        QStringList used;
        QString expected;
    };
    const Case cases[] = {
        {"", {}, "表3"},
        {"   ", {}, "表3"},
        {"  预算表  ", {}, "预算表"},
        {"a/b:c*d?e[f]g\\h", {}, "a_b_c_d_e_f_g_h"},
        {"'quoted'", {}, "quoted"},
        {QString(40, QChar(u'表')), {}, QString(31, QChar(u'表'))},
        {"Data", {"data"}, "Data(2)"},
        {"Data", {"data", "Data(2)"}, "Data(3)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CellExcel::worksheetName(c.label, 3, c.used), c.expected) << c.label.toStdString();
}

} // namespace
