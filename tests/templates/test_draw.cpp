/*
 * Checks how a stored template becomes a sheet. LoadReportToCell draws it in design mode, where
 * the notes carry the definition for editing, or in data mode, where they carry the shorter
 * settings used for filling in. The database tests build template rows through the fixture, alter
 * some by SQL, draw into a TCell5 and read back texts, notes, colours and page setup. A data-mode
 * drawing also leaves a cache file that a later one may be read from, so the order of SQL changes
 * and drawings matters. The tests of the notes alone need no database.
 */
#include "TemplateFixture.h"

#include "templates/UntLoadReport.h"
#include "templates/UntNoteCodec.h"
#include "templates/UntTemplateTables.h"

using namespace tpl;

namespace {

// Builds a note of n items, counted from 1, all "x" but for the two that decide the colour. Item
// 19 has a place only from n = 19 on: items(18) ends before it, and its default is an empty text.
QString items(int n, const QString &item8 = QStringLiteral("False"), const QString &item19 = QString())
{
    QStringList l;
    for (int i = 1; i <= n; ++i)
        l << (i == 8 ? item8 : i == 19 ? item19 : QStringLiteral("x"));
    return l.join('|');
}

}  // namespace

// Up to 18 items, item 8 decides: "True" gives Fixed, "False" CanEdit. From 20 items on item 19
// decides instead, and item 8 no longer counts: with "True" and "0" the colour is NoEdit, not
// Fixed. Exactly 19 items, or an edit type outside 0 to 5, leaves the cell's colour as it was,
// while an empty note does set one, NoSet.
TEST(DrawNotes, TheColourTableFollowsTheItemCountAndTheEditType)
{
    const QColor unchanged(1, 2, 3);
    const struct {
        QString note;
        QColor colour;
    } cases[] = {
        {QString(), DesignColour::NoSet},
        {items(17, QStringLiteral("True")), DesignColour::Fixed},
        {items(18, QStringLiteral("True")), DesignColour::Fixed},
        {items(18), DesignColour::CanEdit},
        {items(19, QStringLiteral("True"), QStringLiteral("0")), unchanged},
        {items(20, QStringLiteral("True"), QStringLiteral("0")), DesignColour::NoEdit},
        {items(20, QStringLiteral("False"), QStringLiteral("1")), DesignColour::CanEdit},
        {items(24, QStringLiteral("False"), QStringLiteral("2")), DesignColour::Condition},
        {items(24, QStringLiteral("False"), QStringLiteral("3")), DesignColour::Condition},
        {items(24, QStringLiteral("False"), QStringLiteral("4")), DesignColour::Formula},
        {items(24, QStringLiteral("False"), QStringLiteral("5")), DesignColour::Formula},
        {items(24, QStringLiteral("False"), QStringLiteral("6")), unchanged},
    };
    for (const auto &c : cases) {
        TCell5 cell;
        cell.SetRowCount(3, 0);
        cell.SetColumnCount(3, 0);
        // The cell starts in a colour picked for this test alone, so "left alone" can be told from
        // "painted with a default". Both sides go through the sheet's colour index, since that is
        // what a cell stores.
        cell.SetCellBackColor(1, 1, 0, cell.ColorToIndex(unchanged));
        ColourCellByNote(cell, 1, 1, c.note, 0);
        EXPECT_EQ(cell.IndexToColor(cell.GetCellBackColor(1, 1, 0)), c.colour)
            << NoteItemCount(c.note) << " items: " << c.note.toStdString();
    }
}

TEST(DrawNotes, CellSettingsGoAfterTheColumnTagAndReplaceEarlierOnes)
{
    TColumnTag col;
    col.fixedForm = true;
    col.colId = 7;
    col.fname = QStringLiteral("jsj");
    col.fieldType = 4;
    col.caption = QStringLiteral("决算数");
    col.colNum = 4;
    const QString colTag = EncodeColumnTag(col);
    EXPECT_EQ(colTag, QStringLiteral("DF|7|jsj|4|0|决算数|False|False|0|False|False|False|4||||0"));
    // The count matters as much as the text: the cell settings are appended from item 18 on, so a
    // column tag one item shorter or longer would shift the form id, edit type and formula away
    // from their ColTag positions. 17 column items and 7 cell items make the 24 checked below.
    ASSERT_EQ(NoteItemCount(colTag), 17);

    TFormCellItems cell;
    cell.formId = 31;
    cell.editType = 4;
    cell.isCanculate = true;
    cell.canculateType = 1;
    cell.formula = QStringLiteral("(jsj/决算数:4)+(jsj/决算数:5)");
    const QString tag = MakeFormCellTag(colTag, cell);
    EXPECT_EQ(NoteItem(tag, ColTag::DateStyle), QStringLiteral("0"));
    EXPECT_EQ(NoteItem(tag, ColTag::FormId), QStringLiteral("31"));
    EXPECT_EQ(NoteItem(tag, ColTag::CellEditType), QStringLiteral("4"));
    EXPECT_EQ(NoteItem(tag, ColTag::CellFormula), cell.formula);
    EXPECT_EQ(NoteItemCount(tag), 24);

    // A tag that already carries settings keeps its place for them; the old formula goes.
    TFormCellItems plain;
    // Only the form id is set, so the defaults show: edit type 1 and no formula. The second call
    // is given the full 24-item tag, and its first 17 items must come through unchanged, or saving
    // a cell twice would damage its column's definition.
    plain.formId = 32;
    const QString again = MakeFormCellTag(tag, plain);
    EXPECT_EQ(NoteItem(again, ColTag::FormId), QStringLiteral("32"));
    EXPECT_EQ(NoteItem(again, ColTag::CellEditType), QStringLiteral("1"));
    EXPECT_EQ(NoteItem(again, ColTag::CellFormula), QString());
    EXPECT_EQ(again.left(colTag.size()), colTag);

    // Data mode: six items, then an empty item 7 and the formula as item 8.
    TCellDataNote data;
    data.editType = 4;
    data.isCanculate = true;
    data.canculateType = 1;
    data.formId = 31;
    data.formula = QStringLiteral("D4+D5");
    const QString note = EncodeCellDataNote(data);
    EXPECT_EQ(note, QStringLiteral("4|True|1|31||||D4+D5"));
    EXPECT_EQ(NoteItem(note, CellNote::Editable), QString());
    EXPECT_EQ(NoteItem(note, CellNote::Formula), QStringLiteral("D4+D5"));
}

TEST_F(TemplateTest, DesignModeCarriesTheDefinitionInTheNotes)
{
    const int id = makeStaffList();
    // je = xh + xm... a formula naming "xmx" marks xm as well: the name is found as text.
    const int colX = addColumn(id, {QStringLiteral("xmx"), 1, 0, QStringLiteral("人数"), 6});
    exec(QStringLiteral("update ReportM set ColNum=7 where Id=?"), {id});
    const int je = column(QStringLiteral("select Id from ReportCol where ReportId=? and FName='je'"), {id})[0].toInt();
    exec(QStringLiteral("update ReportCol set IsCanculate=1 where Id=?"), {je});
    // Each term stores the operator that follows it, so the first carries "+" and the last an
    // empty one. Together they give "(xmx:人数)+(xh:序号)", in the order of their sequence numbers and
    // not of the columns.
    addColTerm(id, je, 1, colX, QStringLiteral("+"));
    addColTerm(id, je, 2, column(QStringLiteral("select Id from ReportCol where FName='xh'"))[0].toInt(), QString());

    TCell5 cell;
    TFieldList fields;
    int head, start, tail;
    ASSERT_TRUE(LoadReportToCell(cell, id, true, head, start, tail, &fields, conn(), 0));
    EXPECT_EQ(std::tuple(head, start, tail), std::tuple(1, 5, 6));
    // Counts take in row 0, which holds the column notes in data mode: four head rows, the
    // definition row 5 and two tail rows make 7, and row 0 makes 8.
    EXPECT_EQ(cell.GetRowCount(0), 8);

    // The definition row keeps its row in design mode and carries the column tags.
    const QString tag = cell.GetCellNote(5, 5, 0);
    // A list column's tag begins with "D", a fixed form's with "DF". It has 17 items, with the
    // column formula as item 16, written with names and captions and not as sheet references.
    EXPECT_EQ(tag, QStringLiteral("D|%1|je|4|0|补贴金额|False|False|1|True|False|True|5|||(xmx:人数)+(xh:序号)|0").arg(je));
    EXPECT_EQ(NoteItem(cell.GetCellNote(4, 5, 0), ColTag::QTableName), QStringLiteral("StandardDuty"));
    EXPECT_EQ(NoteItem(cell.GetCellNote(4, 5, 0), ColTag::QFName), QStringLiteral("SD_Name"));
    EXPECT_EQ(cell.GetCellAlign(5, 5, 0), 2);

    // Head cells: the design tag, the title shown in place of its own text.
    EXPECT_EQ(cell.GetCellString(1, 1, 0), QStringLiteral("行政单位住房补贴发放人员明细表"));
    THeadTailTag h;
    ASSERT_TRUE(DecodeHeadTailTag(cell.GetCellNote(1, 2, 0), h));
    EXPECT_TRUE(h.isHead);
    EXPECT_EQ(h.associateField, QStringLiteral("Name"));
    EXPECT_EQ(h.showStr, QStringLiteral("H"));
    EXPECT_EQ(cell.GetCellString(1, 2, 0), QStringLiteral("H"));
    ASSERT_TRUE(DecodeHeadTailTag(cell.GetCellNote(3, 6, 0), h));
    EXPECT_FALSE(h.isHead);
    int c1, r1, c2, r2;
    // Asked from the second column, the range still comes back whole: the title is one merged cell
    // over columns 1 to 5 of row 1.
    cell.GetMergedRange(2, 1, 0, c1, r1, c2, r2);
    EXPECT_EQ(std::tuple(c1, r1, c2, r2), std::tuple(1, 1, 5, 1));
    EXPECT_EQ(cell.GetCellBorder(3, 4, 0, CellCode::Bottom), 2);

    // The column list, and the columns the formula names.
    QStringList keys, used;
    // The keys join field name and caption with "-" and come in column order, which is the form
    // find() expects.
    for (const auto &e : fields.items()) {
        keys << e.key;
        if (e.data.UsedInFormula)
            used << e.data.FName;
    }
    EXPECT_EQ(keys, QStringList({"xh-序号", "xm-姓名", "sfzh-身份证号码", "zw-职务", "je-补贴金额", "xmx-人数"}));
    EXPECT_EQ(used, QStringList({"xh", "xm", "xmx"}));
    EXPECT_TRUE(fields.find(QStringLiteral("sfzh-身份证号码"))->IsCheckOnce);
    EXPECT_TRUE(fields.find(QStringLiteral("zw-职务"))->IsQuate);

    // Nothing of design mode is cached.
    EXPECT_FALSE(QFile::exists(ReportCacheFile(Year, conn(), id)));
}

TEST_F(TemplateTest, AListInDataModeHasNoDefinitionRowAndRepeatsItsHead)
{
    const int id = makeStaffList();
    TCell5 cell;
    int head, start, tail;
    ASSERT_TRUE(LoadReportToCell(cell, id, false, head, start, tail, nullptr, conn(), 0));
    // The three numbers are the template's own and stay the same in both modes. With the
    // definition row taken out, start = 5 now points at the first tail row, so data rows inserted
    // at start land between head and tail, while the returned tail of 6 is no longer where the
    // tail begins.
    EXPECT_EQ(std::tuple(head, start, tail), std::tuple(1, 5, 6));
    EXPECT_EQ(cell.GetRowCount(0), 7);  // row 5 is gone: the tail begins there
    EXPECT_EQ(cell.GetCellString(1, 5, 0), QStringLiteral("填表人："));
    const CellSheet *sh = cell.model()->sheet(0);
    EXPECT_EQ(std::tuple(sh->page.titleRowFrom, sh->page.titleRowTo), std::tuple(1, 4));

    // Row-0 column notes of 19 items.
    const QString note = cell.GetCellNote(3, 0, 0);
    EXPECT_EQ(NoteItemCount(note), 19);
    const TColumnDataNote n = DecodeColumnDataNote(note);
    EXPECT_EQ(n.fname, QStringLiteral("sfzh"));
    EXPECT_TRUE(n.isCheckOnce);
    EXPECT_EQ(n.fieldType, 2);
    EXPECT_EQ(n.sizeNum, 30);
    EXPECT_EQ(n.caption, QStringLiteral("身份证号码"));
    EXPECT_EQ(n.colNum, 3);
    EXPECT_EQ(n.colId, column(QStringLiteral("select Id from ReportCol where FName='sfzh'"))[0]);
    EXPECT_EQ(DecodeColumnDataNote(cell.GetCellNote(4, 0, 0)).qTableName, QStringLiteral("StandardDuty"));
    EXPECT_EQ(NoteItem(cell.GetCellNote(5, 0, 0), ColNote::IsTotal), QStringLiteral("True"));
    EXPECT_EQ(NoteItem(cell.GetCellNote(5, 0, 0), ColNote::Align), QStringLiteral("2"));

    // A head cell bound to a unit field starts empty and names the field; fixed text stays.
    EXPECT_EQ(cell.GetCellString(1, 2, 0), QString());
    EXPECT_EQ(cell.GetCellNote(1, 2, 0), QStringLiteral("Name"));
    EXPECT_EQ(cell.GetCellString(4, 2, 0), QStringLiteral("单位：元"));
    EXPECT_EQ(cell.GetCellNote(4, 2, 0), QString());
    EXPECT_EQ(cell.GetCellString(3, 5, 0), QString());
    EXPECT_EQ(cell.GetCellNote(3, 5, 0), QStringLiteral("LinkPerson"));
    EXPECT_EQ(cell.GetCellString(1, 1, 0), QStringLiteral("行政单位住房补贴发放人员明细表"));

    // Read-only everywhere; written to the cache.
    for (int r = 1; r < cell.GetRowCount(0); ++r)
        for (int c = 1; c < cell.GetColumnCount(0); ++c)
            EXPECT_EQ(cell.GetCellInputType(c, r, 0), CellCode::InputReadOnly) << c << "," << r;
    // Here the path is spelled out instead of asked from ReportCacheFile, so a change to the
    // folder or the naming of cached layouts fails this test.
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("2008/Cell/2008_2_%1.rep").arg(id))));
}

TEST_F(TemplateTest, AFixedFormInDataModeCarriesCellNotesAndNumbersItsRows)
{
    const Form f = makeForm();
    TCell5 cell;
    int head, start, tail;
    ASSERT_TRUE(LoadReportToCell(cell, f.id, false, head, start, tail, nullptr, conn(), 0));
    EXPECT_EQ(std::tuple(start, tail), std::tuple(4, 8));
    // Unlike a list, a fixed form keeps its definition rows, since they are the rows to fill in: 4
    // to 7 are the form, 8 and 9 the tail, and row 0 makes ten.
    EXPECT_EQ(cell.GetRowCount(0), 10);
    EXPECT_EQ(cell.GetCellString(1, 7, 0), QStringLiteral("合计"));
    QStringList seq;
    for (int r = 4; r <= 7; ++r)
        seq << cell.GetCellString(2, r, 0);
    EXPECT_EQ(seq, QStringList({"1", "2", "3", "4"}));

    // 6-item notes; the in-report formula follows "||" as item 8 in cell references.
    EXPECT_EQ(cell.GetCellNote(3, 4, 0), QStringLiteral("1|False|0|%1||").arg(f.totalForm - 10));
    const QString total = cell.GetCellNote(4, 7, 0);
    // The stored terms name column jsj and rows 4 to 6; jsj is column 4 of the sheet, so they turn
    // into D4, D5 and D6.
    EXPECT_EQ(total, QStringLiteral("4|True|1|%1||||D4+D5+D6").arg(f.totalForm));
    EXPECT_EQ(NoteItem(cell.GetCellNote(4, 6, 0), CellNote::EditCondition), QStringLiteral("(IsAtBJ=True)"));
    // Data cells take their column's format from the row-0 note; every data cell is framed.
    EXPECT_EQ(cell.GetCellAlign(3, 5, 0), 2);
    EXPECT_EQ(cell.GetCellAlign(2, 5, 0), 4);
    for (int side = 0; side < 4; ++side)
        EXPECT_EQ(cell.GetCellBorder(4, 7, 0, side), 2) << side;
    EXPECT_EQ(cell.GetCellBorder(4, 8, 0, CellCode::Bottom), 0);
}

TEST_F(TemplateTest, AFixedFormInDesignModeIsColouredByEditingRule)
{
    const Form f = makeForm();
    // 预算数 of 合计 sums a column of a list across reports.
    const int list = makeStaffList();
    const int je = column(QStringLiteral("select Id from ReportCol where ReportId=? and FName='je'"), {list})[0].toInt();
    // The cell before the total, (3, 7), is switched to calculation type 2, a formula over other
    // reports. Its two terms then name the list as their source: one sums it with row -1, the
    // other takes its row 3 without a function.
    exec(QStringLiteral("update ReportForm set CanculateType=2 where Id=?"), {f.totalForm - 1});
    addCellTerm(f.id, f.totalForm - 1, 1, list, je, -1, QStringLiteral("+"), QStringLiteral("sum"));
    addCellTerm(f.id, f.totalForm - 1, 2, list, je, 3, QString());
    TCell5 cell;
    TFieldList fields;
    int head, start, tail;
    ASSERT_TRUE(LoadReportToCell(cell, f.id, true, head, start, tail, &fields, conn(), 0));
    // Cells hold a colour index, so it is turned back into a colour before it is compared.
    auto colour = [&](int c, int r) { return cell.IndexToColor(cell.GetCellBackColor(c, r, 0)); };
    EXPECT_EQ(colour(1, 5), DesignColour::Fixed);
    EXPECT_EQ(colour(2, 5), DesignColour::NoEdit);
    EXPECT_EQ(colour(3, 5), DesignColour::CanEdit);
    EXPECT_EQ(colour(4, 6), DesignColour::Condition);
    EXPECT_EQ(colour(4, 7), DesignColour::Formula);
    const QString tag = cell.GetCellNote(4, 7, 0);
    EXPECT_EQ(NoteItemCount(tag), 24);
    EXPECT_EQ(NoteItem(tag, ColTag::CellFormula), QStringLiteral("(jsj/决算数:4)+(jsj/决算数:5)+(jsj/决算数:6)"));
    EXPECT_EQ(NoteItem(tag, ColTag::Kind), QStringLiteral("DF"));
    EXPECT_EQ(NoteItem(cell.GetCellNote(3, 7, 0), ColTag::CellFormula),
              QStringLiteral("sum(je/补贴金额:-1:staff)+(je/补贴金额:3:staff)"));

    // In data mode a formula across reports keeps the plain six items.
    TCell5 data;
    ASSERT_TRUE(LoadReportToCell(data, f.id, false, head, start, tail, nullptr, conn(), 0));
    // There is no item 8 here: the sheet's references reach only its own cells, so terms over
    // another report cannot be written as D4+D5 is. Type 2 in item 3 is what still marks the cell
    // as calculated across reports.
    EXPECT_EQ(data.GetCellNote(3, 7, 0), QStringLiteral("4|True|2|%1||").arg(f.totalForm - 1));
    EXPECT_EQ(cell.GetCellString(1, 4, 0), QStringLiteral("一、住房公积金"));
}

TEST_F(TemplateTest, AFormWithoutAFreeTextColumnGetsNoSequenceNumbers)
{
    // The second argument leaves out the free-text column. The numbers 1 to 4 of the test before
    // depend on that column, so the same cells must now stay empty.
    const Form f = makeForm(QStringLiteral("form"), false);
    TCell5 cell;
    int head, start, tail;
    ASSERT_TRUE(LoadReportToCell(cell, f.id, false, head, start, tail, nullptr, conn(), 0));
    for (int r = 4; r <= 7; ++r)
        EXPECT_EQ(cell.GetCellString(2, r, 0), QString()) << r;
}

TEST_F(TemplateTest, ASecondDataDrawingComesFromTheCache)
{
    const int id = makeStaffList();
    TCell5 first;
    int head, start, tail;
    ASSERT_TRUE(LoadReportToCell(first, id, false, head, start, tail, nullptr, conn(), 0));
    // These updates change rows in place and leave the template's version as it was, so the cached
    // layout still counts as current and the old texts are expected below. Replacing the rows
    // under the same id is what makes a layout stale, as a later test shows.
    exec(QStringLiteral("update ReportHeadTail set ShowStr='改过的' where ReportId=? and Row=7"), {id});
    exec(QStringLiteral("update ReportCol set Caption='改过的' where ReportId=?"), {id});
    exec(QStringLiteral("update ReportM set PaperOrient=1 where Id=?"), {id});

    TCell5 second;
    // The target starts with 30 rows to show that reading the cache replaces the sheet's size and
    // does not just write into what is there.
    second.SetRowCount(30, 0);
    ASSERT_TRUE(LoadReportToCell(second, id, false, head, start, tail, nullptr, conn(), 0));
    EXPECT_EQ(second.GetRowCount(0), 7);
    EXPECT_EQ(second.GetCellString(1, 6, 0), QStringLiteral("说明：本表按人填列。"));
    EXPECT_EQ(NoteItem(second.GetCellNote(2, 0, 0), ColNote::Caption), QStringLiteral("姓名"));
    // The page setup is still the template's, and the head rows repeat.
    EXPECT_EQ(second.GetOrientation(0), 1);
    EXPECT_EQ(second.model()->sheet(0)->page.titleRowTo, 4);
}

TEST_F(TemplateTest, ATemplateWithoutPageSetupIsDrawnLandscape)
{
    const int id = makeStaffList();
    exec(QStringLiteral("update ReportM set PaperOrient=null where Id=?"), {id});
    for (const bool design : {true, false}) {
        SCOPED_TRACE(design);
        TCell5 cell;
        // Set to portrait first, so that the 1 read afterwards can only come from the drawing and
        // not from a new sheet's default.
        cell.SetOrientation(0, 0);
        int head, start, tail;
        ASSERT_TRUE(LoadReportToCell(cell, id, design, head, start, tail, nullptr, conn(), 0));
        EXPECT_EQ(cell.GetOrientation(0), 1);
    }
    // A stored portrait setting still holds.
    exec(QStringLiteral("update ReportM set PaperOrient=0 where Id=?"), {id});
    TCell5 cell;
    int head, start, tail;
    ASSERT_TRUE(LoadReportToCell(cell, id, true, head, start, tail, nullptr, conn(), 0));
    EXPECT_EQ(cell.GetOrientation(0), 0);
}

TEST_F(TemplateTest, ALayoutCachedFromAnotherStateOfTheTemplateIsDrawnAgain)
{
    const int id = makeStaffList();
    const QString cache = ReportCacheFile(Year, conn(), id);
    int head, start, tail;
    // Draws in data mode and returns the note under the list; drawing also writes the cache, so
    // each call can change what the next one reads. The text is stored for row 7 but read from row
    // 6, because the definition row is gone. EXPECT is used as ASSERT cannot stand in a lambda
    // that returns a value.
    const auto tailText = [&] {
        TCell5 cell;
        EXPECT_TRUE(LoadReportToCell(cell, id, false, head, start, tail, nullptr, conn(), 0));
        return cell.GetCellString(1, 6, 0);
    };
    ASSERT_EQ(tailText(), QStringLiteral("说明：本表按人填列。"));
    ASSERT_TRUE(QFile::exists(cache));
    const QString drawnFirst = TemplateVersion(db(), id);
    EXPECT_TRUE(ReportCacheIsCurrent(cache, drawnFirst));

    // The template's rows replaced under the same id, as a save or a receipt replaces them.
    exec(QStringLiteral("delete from ReportHeadTail where ReportId=? and Row=7"), {id});
    // The same place and size as the row deleted above, row 7 over columns 1 to 5, with another
    // text. The version must differ all the same, or the old layout would be drawn for good.
    addHead(id, {false, 1, 7, 5, 7, QStringLiteral("说明：新的说明。"), false, 1, QString(), 0, 9, 1});
    EXPECT_NE(TemplateVersion(db(), id), drawnFirst);
    EXPECT_EQ(tailText(), QStringLiteral("说明：新的说明。"));
    // ... and the layout drawn again is the one kept from now on.
    EXPECT_TRUE(ReportCacheIsCurrent(cache, TemplateVersion(db(), id)));
    EXPECT_FALSE(QFile::exists(PendingCacheFile(cache)));

    // A layout without a stamp (an older installation's, or one written halfway) is drawn again.
    {
        TCell5 other;
        other.SetRowCount(3, 0);
        other.SetColumnCount(3, 0);
        // Written straight over the cache file, past the code that adds the stamp. It is a
        // readable sheet of 3 by 3, so only the missing stamp can keep it from being drawn in
        // place of the template.
        ASSERT_EQ(other.SaveSheetFile(cache, 0), 1);
    }
    EXPECT_FALSE(ReportCacheIsCurrent(cache, TemplateVersion(db(), id)));
    EXPECT_EQ(tailText(), QStringLiteral("说明：新的说明。"));
    EXPECT_TRUE(ReportCacheIsCurrent(cache, TemplateVersion(db(), id)));

    // A template that is gone has no version: nothing of it is trusted.
    EXPECT_TRUE(TemplateVersion(db(), 9999).isEmpty());
    // The file is there and carries a stamp at this point, yet an empty version matches nothing.
    EXPECT_FALSE(ReportCacheIsCurrent(cache, QString()));
}

TEST_F(TemplateTest, AFailedStatementShowsItsBoxAndTheDrawingIsNotCached)
{
    const Form f = makeForm();
    // Dropped only after makeForm, which stores its total's terms. With the table gone, reading
    // the formulas fails while the other statements still work, so the drawing is incomplete but
    // not empty.
    exec(QStringLiteral("drop table FormCanculate"));
    TCell5 cell;
    int head, start, tail;
    EXPECT_FALSE(LoadReportToCell(cell, f.id, false, head, start, tail, nullptr, conn(), 0));
    // ASSERT, since the next line reads the first box and there would be none to read.
    ASSERT_FALSE(boxes.texts().isEmpty());
    EXPECT_TRUE(boxes.texts().at(0).startsWith(QStringLiteral("sql执行失败！\r"))) << boxes.texts().at(0).toStdString();
    // The drawing goes on with what it has ...
    EXPECT_EQ(cell.GetCellString(1, 7, 0), QStringLiteral("合计"));
    // ... and is never read back as if it were whole.
    EXPECT_FALSE(QFile::exists(ReportCacheFile(Year, conn(), f.id)));
}
