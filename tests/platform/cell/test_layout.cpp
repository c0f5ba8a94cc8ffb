/*
 * Checks that sheets and workbooks survive being saved and loaded, and that a file that can't be
 * read leaves the target as it was. The helper drawSample sets a wide spread of properties on one
 * sheet; describe turns a sheet into lines of text, so two sheets can be compared line by line.
 * The tests save, load into a differently prepared control and compare the lists. A property added
 * to the file format needs an entry in both helpers, or these comparisons won't notice its loss.
 */
#include "platform/cell/CellLayoutFile.h"
#include "platform/cell/TCell5.h"

#include "CellTestPrint.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// A sheet with everything a drawn report carries.
void drawSample(TCell5 &c, int sheet)
{
    // Size comes first: the calls below address columns up to 28 and rows up to 9, and a call
    // outside the sheet has no effect.
    c.SetColumnCount(30, sheet);
    c.SetRowCount(12, sheet);
    c.SetSheetLabel(sheet, QStringLiteral("住房补贴"));
    c.MergeRange(1, 1, 28, 1, sheet);
    c.MergeRange(2, 3, 3, 4, sheet);
    c.SetCellString(1, 1, sheet, QStringLiteral("2008年住房改革支出预算表"));
    c.SetCellFont(1, 1, sheet, c.FontNameToIndex(QStringLiteral("黑体")));
    // Adds a face to this control's own font table, so the index has meaning just here and a
    // loader has to go by the name.
    c.SetCellFont(2, 3, sheet, c.FontNameToIndex(QStringLiteral("A Face Not Built In")));
    c.SetCellFont(3, 3, sheet, 900);  // an index from a template made where more faces are known
    c.SetCellFontStyle(1, 1, sheet, 2 + 4);
    c.SetCellFontSize(1, 1, sheet, 16.5);
    c.SetCellAlign(1, 1, sheet, 36);
    c.SetCellTextStyle(2, 3, sheet, 2);
    c.SetCellBorder(2, 5, sheet, CellCode::Left, 2, QColor(Qt::red));
    c.SetCellBorder(2, 5, sheet, CellCode::Bottom, 8);
    c.DrawRangeBorder(4, 6, 5, 7, sheet, CellCode::KindSlash, 3);
    c.SetCellBackColor(3, 6, sheet, c.ColorToIndex(QColor(12, 34, 56)));
    c.SetCellInputType(1, 6, sheet, 0);
    c.SetCellInputType(2, 6, sheet, 2);
    c.SetCellInputType(3, 6, sheet, 3);
    c.SetCellInputType(4, 6, sheet, 5);
    c.SetCellInputType(5, 6, sheet, 1);
    c.SetCellValueType(6, 6, sheet, 3);
    c.SetCellDateStyle(6, 6, sheet, 24);
    c.SetCellString(6, 6, sheet, QStringLiteral("2008-01"));
    c.SetCellDecimals(2, 6, sheet, 2);
    c.SetCellNumber(2, 6, sheet, 1234.5);
    c.SetCellNumber(3, 6, sheet, -7);
    c.SetDropDownListCell(7, 6, sheet, QStringLiteral("是\r\n否\r\n"), 4);
    // Sits in AA8 and gives 1234.5 - 7 + 0 = 1227.5, AA2 being empty.
    c.SetCellFormula(27, 8, sheet, QStringLiteral("sum(B6:C6)+AA2"));
    c.SetCellNote(3, 0, sheet, QStringLiteral("Name|False|False|False|False|0|3|2|False|17|20|姓名|24||||||"));
    c.SetCellNote(0, 6, sheet, QStringLiteral("58"));
    c.SetCellNote(2, 6, sheet, QStringLiteral("1|True|1|5|ShowStr|IsAtBJ=True||B6+C6|"));
    c.SetCellNote(4, 6, sheet, QStringLiteral("a| "));
    c.SetCellNote(5, 6, sheet, QStringLiteral("|"));
    c.SetRowHeight(1, 1, 44, sheet);
    c.SetColumnWidth(1, 0, 50, sheet);
    c.SetColumnWidth(1, 27, 123, sheet);
    c.SetRowHidden(9, true, sheet);
    c.FreezeTopRows(1, 5, sheet);
    c.FreezeLeftColumns(1, 2, sheet);
    c.ShowGridLines(0, sheet);
    c.SetZoom(0.75, sheet);
    c.SetPaperSize(8, sheet);
    c.SetOrientation(1, sheet);
    c.SetMargins(150, 250, 100, 300, sheet);
    c.SetPrintTitleRows(1, 5, sheet);
    c.SetPageNumberText(0, 0, QStringLiteral("第&P页/共&S页"), sheet);
}

// Every observable property of a sheet, read back through the control's own calls.
QStringList describe(const TCell5 &c, int sheet)
{
    // Three lines for the sheet, then one per row, per column and per cell, so the list length
    // follows from the size: 3 + 12 + 30 + 360 = 405 for the sample.
    QStringList out;
    // The sheet must exist, since the pointer is used without a test. It serves the fields read
    // straight from the model here.
    const CellSheet *sh = c.model()->sheet(sheet);
    out << QStringLiteral("size %1x%2 label %3 grid %4 zoom %5 labelShown %6")
               .arg(c.GetRowCount(sheet)).arg(c.GetColumnCount(sheet)).arg(c.GetSheetLabel(sheet))
               .arg(sh->showGridLines).arg(sh->zoom).arg(sh->showLabel);
    out << QStringLiteral("frozen %1-%2 %3-%4").arg(sh->frozenRowFrom).arg(sh->frozenRowTo)
               .arg(sh->frozenColFrom).arg(sh->frozenColTo);
    out << QStringLiteral("page %1 %2 %3 %4 %5 %6 titles %7-%8 [%9]")
               .arg(c.GetPaperSize(sheet)).arg(c.GetOrientation(sheet)).arg(c.GetMargin(0, sheet))
               .arg(c.GetMargin(1, sheet)).arg(c.GetMargin(2, sheet)).arg(c.GetMargin(3, sheet))
               .arg(sh->page.titleRowFrom).arg(sh->page.titleRowTo).arg(sh->page.pageNumberText);
    for (int r = 0; r < c.GetRowCount(sheet); ++r)
        out << QStringLiteral("row %1 h %2 hidden %3").arg(r).arg(c.GetRowHeight(r, sheet))
                   .arg(c.model()->rowHidden(sheet, r));
    for (int col = 0; col < c.GetColumnCount(sheet); ++col)
        out << QStringLiteral("col %1 w %2").arg(col).arg(c.GetColumnWidth(col, sheet));
    for (int r = 0; r < c.GetRowCount(sheet); ++r)
        for (int col = 0; col < c.GetColumnCount(sheet); ++col) {
            // Left unset because the call fills them; a cell outside a merge reports itself as a
            // range of one.
            int c1, r1, c2, r2;
            c.GetMergedRange(col, r, sheet, c1, r1, c2, r2);
            QStringList borders;
            for (int side = 0; side < 4; ++side)
                borders << QStringLiteral("%1/%2").arg(c.GetCellBorder(col, r, sheet, side))
                               .arg(c.GetCellBorderColor(col, r, sheet, side).name());
            const CellFormat &f = c.model()->cellFormat(sheet, col, r);
            // Fonts and colours are written by name, not index, because two controls may number
            // them differently. Each arg() fills the lowest marker left, so the order of calls
            // must match the numbers, and sample text must hold no percent sign followed by a
            // digit, which would be taken for a marker.
            out << QStringLiteral("%1,%2 [%3] n=%4 f=%5 note=[%6] font=%7 st=%8 sz=%9 al=%10 ts=%11 "
                                  "back=%12 in=%13 vt=%14 dec=%15 ds=%16 drop=[%17] merge=%18,%19,%20,%21 "
                                  "b=%22 slash=%23")
                       .arg(col).arg(r).arg(c.GetCellString(col, r, sheet))
                       .arg(c.GetCellNumber(col, r, sheet)).arg(c.GetCellFormula(col, r, sheet))
                       .arg(c.GetCellNote(col, r, sheet))
                       .arg(c.FontIndexToName(c.GetCellFontIndex(col, r, sheet)))
                       .arg(c.GetCellFontStyle(col, r, sheet)).arg(c.GetCellFontSize(col, r, sheet))
                       .arg(c.GetCellAlign(col, r, sheet)).arg(c.GetCellTextStyle(col, r, sheet))
                       .arg(c.IndexToColor(c.GetCellBackColor(col, r, sheet)).name())
                       .arg(c.GetCellInputType(col, r, sheet)).arg(c.GetCellValueType(col, r, sheet))
                       .arg(c.GetCellDecimals(col, r, sheet)).arg(c.GetCellDateStyle(col, r, sheet))
                       .arg(c.GetDropDownList(col, r, sheet))
                       .arg(c1).arg(r1).arg(c2).arg(r2).arg(borders.join(QLatin1Char(' ')))
                       .arg(f.slash.style);
        }
    return out;
}

class Layout : public ::testing::Test
{
protected:
    QString file(const QString &name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(Layout, SheetFileRestoresEverything)
{
    TCell5 a;
    drawSample(a, 0);
    const QStringList before = describe(a, 0);
    ASSERT_EQ(a.SaveSheetFile(file(QStringLiteral("2008_1_7.rep")), 0), 1) << a.LastError().toStdString();

    // Into another control whose font table differs and whose sheet 1 receives the file.
    TCell5 b;
    // Takes the index that the sample's extra face has in the first control, so a loader that
    // copied font indices unchanged would show the wrong name.
    b.FontNameToIndex(QStringLiteral("Another Face First"));
    b.InsertSheets(1, 1);
    b.SetCellString(1, 1, 1, QStringLiteral("old"));
    ASSERT_EQ(b.LoadSheetFile(file(QStringLiteral("2008_1_7.rep")), 1), 1) << b.LastError().toStdString();
    const QStringList after = describe(b, 1);
    // Stops here on a different length, as the loop indexes both lists by the size of the first.
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i], before[i]);
    // Notes ending in "|" or in a blank item read back exactly.
    EXPECT_EQ(b.GetCellNote(4, 6, 1), QStringLiteral("a| "));
    EXPECT_EQ(b.GetCellNote(5, 6, 1), QStringLiteral("|"));
    EXPECT_EQ(b.GetCellNote(3, 0, 1), a.GetCellNote(3, 0, 0));
    EXPECT_DOUBLE_EQ(b.GetCellNumber(27, 8, 1), 1234.5 - 7);
    EXPECT_EQ(b.GetSheetCount(), 2);
    // describe writes just the font name, so the index of a face unknown to both controls is
    // checked on its own: it stays 900.
    EXPECT_EQ(b.GetCellFontIndex(3, 3, 1), 900);
}

TEST_F(Layout, WorkbookRoundTrip)
{
    TCell5 a;
    a.InsertSheets(1, 2);
    drawSample(a, 0);
    drawSample(a, 2);
    // Makes sheets 0 and 2 differ, so a load that mixed them up would fail; sheet 1 stays undrawn.
    a.SetCellString(1, 1, 2, QStringLiteral("第三张"));
    a.SetCurrentSheet(2);
    ASSERT_EQ(a.SaveWorkbook(file(QStringLiteral("book.cll")), 1), 1);
    TCell5 b;
    ASSERT_EQ(b.LoadWorkbook(file(QStringLiteral("book.cll"))), 1);
    ASSERT_EQ(b.GetSheetCount(), 3);
    EXPECT_EQ(b.GetCurrentSheet(), 2);
    for (int s = 0; s < 3; ++s) {
        const QStringList x = describe(a, s), y = describe(b, s);
        ASSERT_EQ(x.size(), y.size());
        for (int i = 0; i < x.size(); ++i)
            EXPECT_EQ(y[i], x[i]) << s;
    }
}

TEST_F(Layout, ApplyingSavesAWorkbookThatDrawingLoadsAsASheet)
{
    // Template application saves its one-sheet drawing with SaveWorkbook; data entry later loads
    // that cache file into the report's own sheet with LoadSheetFile.
    TCell5 hidden;
    drawSample(hidden, 0);
    ASSERT_EQ(hidden.SaveWorkbook(file(QStringLiteral("2008_1_3.rep")), 1), 1);
    TCell5 entry;
    entry.InsertSheets(1, 3);
    entry.SetCurrentSheet(1);
    ASSERT_EQ(entry.LoadSheetFile(file(QStringLiteral("2008_1_3.rep")), 3), 1);
    // The load fills sheet 3 in place: no sheet is added, the current one stays, and sheet 2 keeps
    // its single row.
    EXPECT_EQ(entry.GetSheetCount(), 4);
    EXPECT_EQ(entry.GetCurrentSheet(), 1);
    EXPECT_EQ(describe(entry, 3), describe(hidden, 0));
    EXPECT_EQ(entry.GetRowCount(2), 1);
}

TEST_F(Layout, DamagedFilesFailAndLeaveTheSheetAlone)
{
    TCell5 a;
    drawSample(a, 0);
    const QString good = file(QStringLiteral("good.rep"));
    ASSERT_EQ(a.SaveSheetFile(good, 0), 1);
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();

    TCell5 b;
    b.SetColumnCount(3, 0);
    b.SetRowCount(3, 0);
    b.SetCellString(1, 1, 0, QStringLiteral("keep me"));
    b.MergeRange(1, 2, 2, 2, 0);
    const QStringList before = describe(b, 0);
    // describe shows just the faces that cells use, so faces registered by a load that then failed
    // would show up in this count alone.
    const int fonts = b.GetFontCount();

    QList<QByteArray> damaged;
    // The cuts fall in the first bytes, right before the font count at offset 8, in the middle and
    // one byte before the end, so the data runs out at different stages of the load.
    for (int cut : {0, 3, 8, 40, int(bytes.size()) / 2, int(bytes.size()) - 1})
        damaged << bytes.left(cut);
    // A QByteArray detaches when it is written to, so changing a copy leaves bytes intact.
    QByteArray wrongMagic = bytes;
    wrongMagic[0] = 'X';
    damaged << wrongMagic;
    QByteArray wrongVersion = bytes;
    wrongVersion[5] = char(99);
    damaged << wrongVersion;
    damaged << QByteArray("plain text, not a layout\r\n");
    // Lengths and counts that promise more than the file holds.
    auto patched = [&](int offset, quint32 value) {
        QByteArray b = bytes;
        // Writes the value with its highest byte first, so 0x0fffffff lands as 0f ff ff ff.
        for (int k = 0; k < 4; ++k)
            b[offset + k] = char((value >> (24 - 8 * k)) & 0xff);
        return b;
    };
    damaged << patched(8, 0x0fffffff);    // number of font faces
    damaged << patched(12, 0x7ffffff0);   // byte length of the first face
    // Read as a signed 32-bit number this is -16, so a check that asks just whether the length
    // exceeds the file would let it through.
    damaged << patched(12, 0xfffffff0);
    int i = 0;
    for (const QByteArray &d : damaged) {
        // The counter has moved on by the time the messages below print it, so "damage 1" is
        // bad0.rep.
        const QString path = file(QStringLiteral("bad%1.rep").arg(i++));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(d);
        out.close();
        EXPECT_EQ(b.LoadSheetFile(path, 0), 0) << "damage " << i;
        EXPECT_FALSE(b.LastError().isEmpty());
        EXPECT_EQ(describe(b, 0), before) << "damage " << i;
        EXPECT_EQ(b.GetFontCount(), fonts);
    }
    EXPECT_EQ(b.LoadSheetFile(file(QStringLiteral("missing.rep")), 0), 0);

    // Rows and columns each within their bounds, but more cells than any sheet may have.
    TCell5 huge;
    // 100,000 * 2,001 is 200,100,000 cells. Setting up and saving such a sheet works; the load
    // refuses it.
    huge.SetColumnCount(100'000, 0);
    huge.SetRowCount(2'001, 0);
    const QString hugeFile = file(QStringLiteral("huge.rep"));
    ASSERT_EQ(huge.SaveSheetFile(hugeFile, 0), 1);
    EXPECT_EQ(b.LoadSheetFile(hugeFile, 0), 0);
    // Checks the reason too, since a load that failed over something else would return 0 as well.
    EXPECT_TRUE(b.LastError().contains(QStringLiteral("bad sheet size"))) << b.LastError().toStdString();
    EXPECT_EQ(describe(b, 0), before);
    EXPECT_EQ(b.SaveSheetFile(file(QStringLiteral("no/such/folder/x.rep")), 0), 0);
    EXPECT_EQ(describe(b, 0), before);
}

} // namespace
