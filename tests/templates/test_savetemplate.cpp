/*
 * Draws templates into a grid in design mode, edits cell texts and notes, saves them and compares
 * the database tables and the grid with what is expected. The usual path is draw, which fills a
 * grid and builds the TTemplateGrid that points at it, then a change to a cell's note, then
 * CheckFormulas or SaveTemplate. A save gives columns, fixed rows and form cells new ids, so
 * snapshot and maskIds hide ids where two states are compared, and tests about the ids themselves
 * query them afresh. The fixture's grid and fields are shared by the draws that name no others, so
 * a later draw replaces what an earlier one left there.
 */
#include "TemplateFixture.h"

#include "templates/UntLoadReport.h"
#include "templates/UntNoteCodec.h"
#include "templates/UntSaveTemplate.h"

using namespace tpl;

namespace {

// Holds one default grid and field list for tests that work on a single template at a time. Tests
// that compare several drawings pass their own to draw.
class SaveTest : public TemplateTest
{
public:
    TCell5 grid;
    TFieldList fields;

    // The template drawn in design mode, as the designer holds it in its edit state.
    TTemplateGrid draw(int id, TCell5 *into = nullptr, TFieldList *list = nullptr)
    {
        TCell5 &cell = into ? *into : grid;
        TFieldList &f = list ? *list : fields;
        // The list is emptied first so that it describes this drawing alone, even when the same
        // list served an earlier one.
        f.clear();
        int head, start, tail;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a function that returns one. A failed load is therefore recorded and the
        // function carries on.
        EXPECT_TRUE(LoadReportToCell(cell, id, true, head, start, tail, &f, conn(), 0));
        TTemplateGrid g;
        g.reportId = id;
        // The type and the total column are read from ReportM because LoadReportToCell hands back
        // only the region rows. The head row it reports is not carried in the TTemplateGrid.
        g.repType = value(QStringLiteral("select RepType from ReportM where Id=?"), {id}).toInt();
        g.startRow = start;
        g.tailRow = tail;
        g.totalShowCol = value(QStringLiteral("select TotalShowCol from ReportM where Id=?"), {id}).toInt();
        g.connIndex = conn();
        g.yearId = YearId;
        // A plain pointer: the grid must outlive the returned value, and drawing another template
        // into the same grid changes what this TTemplateGrid will save.
        g.cell = &cell;
        g.sheet = 0;
        return g;
    }

    int count(const QString &table, const QString &where, int id)
    {
        // Table and column names cannot be bound as parameters, so they are put into the text; the
        // id is bound.
        return value(QStringLiteral("select count(*) from %1 where %2=?").arg(table, where), {id}).toInt();
    }
    int columnIdOf(int id, const QString &fname)
    {
        // The result holds until the template's next save, which gives its columns new ids. Tests
        // that save call this again afterwards.
        return value(QStringLiteral("select Id from ReportCol where ReportId=? and FName=?"), {id, fname}).toInt();
    }

    // Everything the tables hold of a template, with every id replaced by what it stands for
    // (columns by their grid column, fixed rows by their grid row), so two saves compare.
    QStringList snapshot(int id)
    {
        // Each line starts with a prefix for its table, so a test can filter out one kind, such as
        // "FC:" for the formula terms of form cells.
        QStringList out;
        out << QStringLiteral("M:") +
                   column(QStringLiteral("select RowNum||','||ColNum||','||StartRow||','||TailRow||','||TotalShowCol "
                                         "from ReportM where Id=?"),
                          {id})
                       .join(';');
        out << column(QStringLiteral("select 'RC:'||RowOrCol||','||Seq||','||HeiOrWid from ReportRowCol where ReportId=? "
                                     "order by RowOrCol, Seq"),
                      {id});
        // In SQLite, joining text with a null gives null, which would lose the whole line. The
        // nullable fields therefore go through ifnull and read as empty.
        out << column(QStringLiteral("select 'HT:'||HeadOrTail||','||Col||','||Row||','||StartCol||','||StartRow||','||"
                                     "EndCol||','||EndRow||','||IsTitle||','||ShowType||','||ifnull(AssociateField,'')||','"
                                     "||ifnull(ShowStr,'')||','||Font||','||FontStyle||','||FontSize||','||Align||','||"
                                     "ifnull(LineType,'')||','||LineSize||','||CellTextStyle from ReportHeadTail "
                                     "where ReportId=? order by HeadOrTail, Col, Row"),
                      {id});
        out << column(QStringLiteral("select 'C:'||ColNum||','||FName||','||FieldType||','||SizeNum||','||DateStyle||','||"
                                     "Caption||','||IsCheckOnce||','||IsFiexedCol||','||EditType||','||IsCanculate||','||"
                                     "IsQuate||','||IsTotal||','||Font||','||FontStyle||','||FontSize||','||Align "
                                     "from ReportCol where ReportId=? order by ColNum"),
                      {id});
        // The column is found by an inner join, so a quote whose ColId matches no column gives no
        // line at all. A broken reference shows up as a missing line when two snapshots are
        // compared.
        out << column(QStringLiteral("select 'Q:'||c.ColNum||','||q.TableName||','||q.FName from ReportQuate q, ReportCol c "
                                     "where q.ReportId=? and c.Id=q.ColId order by c.ColNum"),
                      {id});
        // Joins ReportCol twice, once for the computed column and once for the column the term
        // names, so both ends of the term appear as grid columns.
        out << column(QStringLiteral("select 'CC:'||c.ColNum||','||t.SeqNum||','||s.ColNum||','||t.Method "
                                     "from ColCanculate t, ReportCol c, ReportCol s where t.ReportId=? and c.Id=t.ColId "
                                     "and s.Id=t.ChoiceCol order by c.ColNum, t.SeqNum"),
                      {id});
        out << column(QStringLiteral("select 'FR:'||c.ColNum||','||r.RowNum||','||r.ShowStr from ReportFiexedRow r, "
                                     "ReportCol c where r.ReportId=? and c.Id=r.ColId order by r.RowNum"),
                      {id});
        out << column(QStringLiteral("select 'F:'||c.ColNum||','||r.RowNum||','||f.EditType||','||ifnull(f.EditCondition,'')"
                                     "||','||ifnull(f.ShowStr,'')||','||f.IsCanculate||','||f.CanculateType "
                                     "from ReportForm f, ReportCol c, ReportFiexedRow r where f.ReportId=? and "
                                     "c.Id=f.ColId and r.RowId=f.RowId order by c.ColNum, r.RowNum"),
                      {id});
        // QuateRowId means two things. With QuateReportId 0 it is a row id of this template and is
        // turned into its grid row through the left join; otherwise no row is joined and ifnull
        // shows the stored value, which is already a row number, or -1 for a list. QuateReportId
        // itself stays as it is, since a save keeps the template's own id.
        out << column(QStringLiteral("select 'FC:'||c.ColNum||','||r.RowNum||','||t.SeqNum||','||t.QuateReportId||','||"
                                     "q.ColNum||','||ifnull(qr.RowNum, t.QuateRowId)||','||ifnull(t.SingleMethod,'')||','||"
                                     "ifnull(t.Method,'') from FormCanculate t join ReportForm f on f.Id=t.FormId "
                                     "join ReportCol c on c.Id=f.ColId join ReportFiexedRow r on r.RowId=f.RowId "
                                     "join ReportCol q on q.Id=t.QuateColId left join ReportFiexedRow qr on "
                                     "t.QuateReportId=0 and qr.RowId=t.QuateRowId where t.CurReportId=? "
                                     "order by c.ColNum, r.RowNum, t.SeqNum"),
                      {id});
        return out;
    }
};

// A note with its ids masked: they change with every save.
QString maskIds(QString note)
{
    // The first item of a note names its kind. For H, D and DF the second item is an id; notes of
    // other kinds pass through unchanged.
    const QString kind = NoteItem(note, 1);
    if (kind == QLatin1String("H") || kind == QLatin1String("D") || kind == QLatin1String("DF"))
        SetNoteItem(note, 2, QStringLiteral("#"));
    // A plain column tag ends at item 17, so a longer DF note also has the items of a form cell,
    // among them that cell's own id.
    if (kind == QLatin1String("DF") && NoteItemCount(note) > 17)
        SetNoteItem(note, ColTag::FormId, QStringLiteral("#"));
    return note;
}

// Turns a grid into text lines, first its size, row heights and column widths, then one line per
// cell, so that two grids compare as string lists and a failure shows the differing cell. With
// notes false the note field stays empty and just the look is compared.
QStringList describe(const TCell5 &c, bool notes = true)
{
    QStringList out;
    const int rows = c.GetRowCount(0), cols = c.GetColumnCount(0);
    out << QStringLiteral("%1x%2").arg(rows).arg(cols);
    for (int r = 0; r < rows; ++r)
        out << QStringLiteral("h%1=%2").arg(r).arg(c.GetRowHeight(r, 0));
    for (int col = 0; col < cols; ++col)
        out << QStringLiteral("w%1=%2").arg(col).arg(c.GetColumnWidth(col, 0));
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < cols; ++col) {
            int c1, r1, c2, r2;
            c.GetMergedRange(col, r, 0, c1, r1, c2, r2);
            // Each arg call fills the lowest-numbered marker still left, so the calls must stay in
            // the order of the markers. Text and note go in through one call, which fills %3 and
            // %4 together. The background is written as a colour name, so two grids that number
            // the same colour differently still match.
            out << QStringLiteral("%1,%2:%3|%4|%5/%6/%7/%8|%9|b%10%11%12%13|m%14,%15,%16,%17|bg%18")
                       .arg(col)
                       .arg(r)
                       .arg(c.GetCellString(col, r, 0), notes ? maskIds(c.GetCellNote(col, r, 0)) : QString())
                       .arg(c.GetCellFontIndex(col, r, 0))
                       .arg(c.GetCellFontStyle(col, r, 0))
                       .arg(c.GetCellFontSize(col, r, 0))
                       .arg(c.GetCellAlign(col, r, 0))
                       .arg(c.GetCellTextStyle(col, r, 0))
                       .arg(c.GetCellBorder(col, r, 0, 0))
                       .arg(c.GetCellBorder(col, r, 0, 1))
                       .arg(c.GetCellBorder(col, r, 0, 2))
                       .arg(c.GetCellBorder(col, r, 0, 3))
                       .arg(c1)
                       .arg(r1)
                       .arg(c2)
                       .arg(r2)
                       .arg(c.IndexToColor(c.GetCellBackColor(col, r, 0)).name());
        }
    return out;
}

}  // namespace

TEST_F(SaveTest, ACoverSavesItsSizesAndEveryCellAsAHeadCellAndNothingElse)
{
    // Type 2 is a cover. The counts 5 and 4 include row 0 and column 0, so the cells lie in rows 1
    // to 4 and columns 1 to 3.
    const int id = addTemplate(QStringLiteral("cover"), 2, 5, 4);
    TTemplateGrid g = draw(id);
    // A cover has no data region, which the load reports as start row -1. The save below has to
    // write that -1 back unchanged.
    ASSERT_EQ(g.startRow, -1);
    grid.SetCellString(1, 2, 0, QStringLiteral("二〇〇八年度"));
    // Merges columns 1 to 3 of row 3.
    grid.MergeRange(1, 3, 3, 3, 0);
    grid.SetRowHeight(1, 2, 40, 0);
    ASSERT_TRUE(SaveTemplate(g));

    // Rows 1 to 5 and columns 1 to 4 (the counts, as a new template's sizes run).
    EXPECT_EQ(column(QStringLiteral("select count(*) from ReportRowCol where ReportId=? group by RowOrCol order by RowOrCol"),
                     {id}),
              QStringList({"5", "4"}));
    // RowOrCol 1 marks row heights, which is why the five rows come before the four columns in the
    // grouped counts above.
    EXPECT_EQ(value(QStringLiteral("select HeiOrWid from ReportRowCol where ReportId=? and RowOrCol=1 and Seq=2"), {id}),
              "40");
    // Rows 1..4 by columns 1..3: 12 cells, all in the head; the merged row 3 keeps all three of
    // its cells (they lie in the merge's first row).
    EXPECT_EQ(count(QStringLiteral("ReportHeadTail"), QStringLiteral("ReportId"), id), 12);
    EXPECT_EQ(value(QStringLiteral("select count(*) from ReportHeadTail where ReportId=? and HeadOrTail=0"), {id}), "0");
    EXPECT_EQ(value(QStringLiteral("select ShowStr from ReportHeadTail where ReportId=? and Col=1 and Row=2"), {id}),
              QStringLiteral("二〇〇八年度"));
    EXPECT_EQ(column(QStringLiteral("select EndCol from ReportHeadTail where ReportId=? and Row=3 order by Col"), {id}),
              QStringList({"3", "3", "3"}));
    for (const char *t : {"ReportCol", "ReportQuate", "ColCanculate", "ReportFiexedRow", "ReportForm"})
        EXPECT_EQ(count(QLatin1String(t), QStringLiteral("ReportId"), id), 0) << t;
    EXPECT_EQ(value(QStringLiteral("select StartRow||','||TailRow||','||RowNum||','||ColNum from ReportM where Id=?"),
                    {id}),
              "-1,-1,5,4");
}

TEST_F(SaveTest, AMergedTitleOverFiveColumnsIsStoredAsFiveRowsWithTheRange)
{
    const int id = makeStaffList();
    ASSERT_TRUE(SaveTemplate(draw(id)));
    // Each of the five cells stores the whole range, columns 1 to 5 of row 1. IsTitle is 1 only on
    // the first cell, so the title can be told from the cells it covers.
    EXPECT_EQ(column(QStringLiteral("select Col||':'||StartCol||','||StartRow||','||EndCol||','||EndRow||','||IsTitle "
                                    "from ReportHeadTail where ReportId=? and Row=1 order by Col"),
                     {id}),
              QStringList({"1:1,1,5,1,1", "2:1,1,5,1,0", "3:1,1,5,1,0", "4:1,1,5,1,0", "5:1,1,5,1,0"}));
    // The bound unit field keeps its field; the framed captions keep their four sides.
    EXPECT_EQ(value(QStringLiteral("select AssociateField||','||ShowType||','||ShowStr from ReportHeadTail "
                                   "where ReportId=? and Col=1 and Row=2"),
                    {id}),
              "Name,2,H");
    EXPECT_EQ(value(QStringLiteral("select LineType||','||LineSize from ReportHeadTail where ReportId=? and Col=2 and Row=4"),
                    {id}),
              "0|1|2|3,2");
}

TEST_F(SaveTest, TheFormulaCheckNamesTheFirstFaultyCell)
{
    const int list = makeStaffList();
    TTemplateGrid g = draw(list);
    // The unedited list passes, so the failures in the loop come from the formula put in there.
    ASSERT_TRUE(CheckFormulas(g, fields));

    // A computed column without a formula, and one naming a column the list does not hold.
    const struct {
        // A term is written (field:caption) and both parts must match one column: (je:金额) fails
        // although je exists, because its caption is 补贴金额. A trailing operator with no term after
        // it fails as well.
        QString formula;
        bool passes;
    } listCases[] = {
        {QString(), false},
        {QStringLiteral("(je:补贴金额)"), true},
        {QStringLiteral("(je:补贴金额)+(xh:序号)"), true},
        {QStringLiteral("(je:金额)"), false},
        {QStringLiteral("(je:补贴金额)+"), false},
        {QStringLiteral("(nosuch:补贴金额)"), false},
    };
    // Each round overwrites the same two items of the same tag, so nothing of the previous formula
    // is left over.
    for (const auto &c : listCases) {
        QString tag = grid.GetCellNote(3, g.startRow, 0);
        SetNoteItem(tag, ColTag::IsCanculate, QStringLiteral("True"));
        SetNoteItem(tag, ColTag::Formula, c.formula);
        grid.SetCellNote(3, g.startRow, 0, tag);
        // Message texts add up over calls. Without the clear, the second failing case would find
        // two messages where exactly one is expected.
        boxes.clear();
        EXPECT_EQ(CheckFormulas(g, fields), c.passes) << c.formula.toStdString();
        if (!c.passes)
            EXPECT_EQ(boxes.texts(), QStringList({QStringLiteral("第5行第3列公式设置有误!")}));
    }

    // Fixed table: an in-report formula must name data rows (4 to 7); cross-report ones pass here.
    const Form form = makeForm();
    TFieldList formFields;
    TCell5 formGrid;
    // The form goes into its own grid and list, so the list template drawn above stays in the
    // shared ones.
    TTemplateGrid fg = draw(form.id, &formGrid, &formFields);
    // The 合计 cell of 预算数 is computed but has no terms yet.
    boxes.clear();
    EXPECT_FALSE(CheckFormulas(fg, formFields));
    EXPECT_EQ(boxes.texts(), QStringList({QStringLiteral("第7行第3列公式设置有误!")}));
    {
        // The total cell in row 7 needs a valid formula first. The check covers the whole grid, so
        // with this cell still faulty no case below could pass.
        QString total = formGrid.GetCellNote(3, 7, 0);
        SetNoteItem(total, ColTag::CellFormula, QStringLiteral("(ysj/预算数:4)+(ysj/预算数:5)"));
        formGrid.SetCellNote(3, 7, 0, total);
    }
    ASSERT_TRUE(CheckFormulas(fg, formFields));
    const struct {
        // A term is (field/caption:row). With kind 1 the row must be a data row of this form, so 7
        // passes while 8 and 3 fail on either side of the range and x is no number. Kind 2 adds
        // the source template as a third part, and here row 30 and an unknown source both pass.
        QString formula;
        QString kind;
        bool passes;
    } cellCases[] = {
        {QStringLiteral("(ysj/预算数:4)+(ysj/预算数:7)"), "1", true},
        {QStringLiteral("(ysj/预算数:4)+(ysj/预算数:8)"), "1", false},
        {QStringLiteral("(ysj/预算数:3)"), "1", false},
        {QStringLiteral("(ysj/预算数:x)"), "1", false},
        {QString(), "1", false},
        {QStringLiteral("(ysj/预算数:30:other)"), "2", true},
    };
    for (const auto &c : cellCases) {
        QString tag = formGrid.GetCellNote(4, 6, 0);
        // The cell items are set by position, so the note must already be a full cell tag and not
        // a bare column tag.
        ASSERT_GT(NoteItemCount(tag), 22);
        SetNoteItem(tag, ColTag::CellEditType, QStringLiteral("4"));
        SetNoteItem(tag, ColTag::CellIsCanculate, QStringLiteral("True"));
        SetNoteItem(tag, ColTag::CanculateType, c.kind);
        SetNoteItem(tag, ColTag::CellFormula, c.formula);
        formGrid.SetCellNote(4, 6, 0, tag);
        boxes.clear();
        EXPECT_EQ(CheckFormulas(fg, formFields), c.passes) << c.formula.toStdString();
        if (!c.passes)
            EXPECT_EQ(boxes.texts(), QStringList({QStringLiteral("第6行第4列公式设置有误!")}));
    }
}

TEST_F(SaveTest, SavedAndDrawnAgainTheTemplateIsTheSame)
{
    const Form form = makeForm();
    const int list = makeStaffList();
    // A computed list column, to carry a column formula through.
    {
        // Runs in its own scope and saves before the loop, which then draws the list from the
        // tables with the formula in it. Field type 4 is the numeric type that a computed column
        // gets here.
        TTemplateGrid g = draw(list);
        QString tag = grid.GetCellNote(1, g.startRow, 0);
        SetNoteItem(tag, ColTag::FieldType, QStringLiteral("4"));
        SetNoteItem(tag, ColTag::IsCanculate, QStringLiteral("True"));
        SetNoteItem(tag, ColTag::EditType, QStringLiteral("0"));
        SetNoteItem(tag, ColTag::Formula, QStringLiteral("(je:补贴金额)+(je:补贴金额)"));
        grid.SetCellNote(1, g.startRow, 0, tag);
        ASSERT_TRUE(SaveTemplate(g));
    }
    for (int id : {form.id, list}) {
        // The first save stores every cell of the regions as the grid holds it; from then on a
        // save and a drawing give back exactly what was there.
        TCell5 first, second, third;
        TFieldList f1, f2, f3;
        TTemplateGrid g = draw(id, &first, &f1);
        // Taken without notes, since the first save may fill in notes that the first drawing
        // lacked. The stricter comparison with notes starts from the second drawing.
        const QStringList looks = describe(first, false);
        ASSERT_TRUE(SaveTemplate(g));
        const QStringList stored = snapshot(id);
        // From here g points at the second grid, so the next save writes what was drawn from the
        // tables and not the grid that was saved before.
        g = draw(id, &second, &f2);
        EXPECT_EQ(describe(second, false), looks) << id;
        const QStringList drawn = describe(second);
        ASSERT_TRUE(SaveTemplate(g));
        // Saving an unchanged drawing must give the same rows. The ids do differ, and snapshot
        // leaves them out.
        EXPECT_EQ(snapshot(id), stored) << id;
        draw(id, &third, &f3);
        EXPECT_EQ(describe(third), drawn) << id;
        // Fatal, because the loop below indexes both lists by the first one's count.
        ASSERT_EQ(f1.count(), f3.count());
        for (int i = 0; i < f1.count(); ++i)
            EXPECT_EQ(f1.items()[i].key, f3.items()[i].key);
    }
    // The ids are new ones; the saved grid already carries them.
    EXPECT_EQ(value(QStringLiteral("select count(*) from ReportCol where Id=?"), {form.fixedCol}), "0");
    // One row for each term of the formula: je is named twice, so two rows, even though both terms
    // point at the same column.
    EXPECT_EQ(value(QStringLiteral("select count(*) from ColCanculate where ReportId=?"), {list}), "2");
}

TEST_F(SaveTest, AFixedTableWritesItsRowsCellsAndFormulasFromTheGrid)
{
    const Form form = makeForm();
    TTemplateGrid g = draw(form.id);
    // Settings on the 预算数 cell of row 5: conditional with a check formula over rows 4 and 6.
    QString tag = grid.GetCellNote(3, 5, 0);
    SetNoteItem(tag, ColTag::CellEditType, QStringLiteral("3"));
    SetNoteItem(tag, ColTag::EditCondition, QStringLiteral("(IsAtBJ=True)"));
    SetNoteItem(tag, ColTag::CellIsCanculate, QStringLiteral("True"));
    SetNoteItem(tag, ColTag::CanculateType, QStringLiteral("1"));
    SetNoteItem(tag, ColTag::CellFormula, QStringLiteral("(ysj/预算数:4)-(jsj/决算数:6)"));
    grid.SetCellNote(3, 5, 0, tag);
    grid.SetCellString(1, 6, 0, QStringLiteral("三、其他补贴"));
    // The 预算数 total in row 7 is marked as computed but has no terms. CheckFormulas refuses such a
    // cell, while SaveTemplate accepts it and writes no term rows, so no line for 3,7 appears
    // below.
    ASSERT_TRUE(SaveTemplate(g));

    EXPECT_EQ(column(QStringLiteral("select RowNum||':'||ShowStr from ReportFiexedRow where ReportId=? order by RowNum"),
                     {form.id}),
              QStringList({QStringLiteral("4:一、住房公积金"), QStringLiteral("5:二、提租补贴"),
                           QStringLiteral("6:三、其他补贴"), QStringLiteral("7:合计")}));
    // Three non-fixed columns by four rows.
    EXPECT_EQ(count(QStringLiteral("ReportForm"), QStringLiteral("ReportId"), form.id), 12);
    const QStringList terms = snapshot(form.id).filter(QStringLiteral("FC:"));
    // Read a line as column, row, term number, source template, source column, source row, single
    // method, operator. In FC:3,5,1,0,3,4,,- the first term of cell 3,5 takes column 3 of row 4 in
    // this same form (0) and is followed by a minus. The last term of a formula has an empty
    // operator.
    EXPECT_EQ(terms, QStringList({"FC:3,5,1,0,3,4,,-", "FC:3,5,2,0,4,6,,", "FC:4,7,1,0,4,4,,+", "FC:4,7,2,0,4,5,,+",
                                  "FC:4,7,3,0,4,6,,"}));
    // The grid's fixed column ends with the new row ids; the column tags carry the new column ids.
    const int rowId = value(QStringLiteral("select RowId from ReportFiexedRow where ReportId=? and RowNum=5"), {form.id}).toInt();
    const QString fixedNote = grid.GetCellNote(1, 5, 0);
    // The row id is the last item of the note, so it is found by the item count and not by a fixed
    // position.
    EXPECT_EQ(NoteItem(fixedNote, NoteItemCount(fixedNote)), QString::number(rowId));
    EXPECT_EQ(NoteInt(grid.GetCellNote(3, 4, 0), ColTag::ColId), columnIdOf(form.id, QStringLiteral("ysj")));
}

TEST_F(SaveTest, QuotesOfOtherTemplatesFollowTheSavedColumnsToTheirNewIds)
{
    const int list = makeStaffList();
    const Form source = makeForm(QStringLiteral("source"));
    // A fixed form summing the list's amounts and quoting the source form's 决算数 of row 4.
    const Form quoting = makeForm(QStringLiteral("quoting"));
    // Remembered before the save, to show later that the id changed and that the quoting term
    // moved with it.
    const int jeOld = columnIdOf(list, QStringLiteral("je"));
    const int planForm = value(QStringLiteral("select Id from ReportForm where ReportId=? and ColId=? and RowId=?"),
                               {quoting.id, quoting.planCol, quoting.rowIds[0]})
                             .toInt();
    // CanculateType 2 marks a formula over other templates. The two terms that follow cover both
    // kinds of source, a list and a fixed form.
    exec(QStringLiteral("update ReportForm set EditType=4, IsCanculate=1, CanculateType=2 where Id=?"), {planForm});
    // A list has no fixed rows to name, so its term uses row -1 and the method sum. The next term
    // names row 4 of the source form by its number, not by its id, so a save of that form need not
    // change it.
    addCellTerm(quoting.id, planForm, 1, list, jeOld, -1, QStringLiteral("+"), QStringLiteral("sum"));
    addCellTerm(quoting.id, planForm, 2, source.id, source.doneCol, 4, QString());

    // Only the two sources are saved here. The quoting form is not touched, so planForm is still a
    // valid id in the query below, and any change in its terms comes from saving the sources.
    ASSERT_TRUE(SaveTemplate(draw(list)));
    ASSERT_TRUE(SaveTemplate(draw(source.id)));
    const int jeNew = columnIdOf(list, QStringLiteral("je"));
    const int doneNew = columnIdOf(source.id, QStringLiteral("jsj"));
    // If the ids had stayed the same, the checks below would pass without anything having been
    // updated, so both differences are required first.
    ASSERT_NE(jeNew, jeOld);
    ASSERT_NE(doneNew, source.doneCol);
    EXPECT_EQ(column(QStringLiteral("select QuateReportId||','||QuateColId||','||QuateRowId from FormCanculate "
                                    "where FormId=? order by SeqNum"),
                     {planForm}),
              QStringList({QStringLiteral("%1,%2,-1").arg(list).arg(jeNew),
                           QStringLiteral("%1,%2,4").arg(source.id).arg(doneNew)}));

    // The quoting form's own cross-report formula, drawn and saved, still names the same columns.
    ASSERT_TRUE(SaveTemplate(draw(quoting.id)));
    // Saving the quoting form gave its cells new ids, so planForm can no longer be used. The cell
    // is found through its column's field name instead.
    EXPECT_EQ(column(QStringLiteral("select t.QuateReportId||','||t.QuateColId||','||t.QuateRowId||','||t.SingleMethod "
                                    "from FormCanculate t, ReportForm f, ReportCol c where t.CurReportId=? and "
                                    "f.Id=t.FormId and c.Id=f.ColId and c.FName='ysj' order by t.SeqNum"),
                     {quoting.id}),
              QStringList({QStringLiteral("%1,%2,-1,sum").arg(list).arg(jeNew),
                           QStringLiteral("%1,%2,4,").arg(source.id).arg(doneNew)}));
}

TEST_F(SaveTest, AFailedStatementWritesNothingAndGivesTheGridBack)
{
    const Form form = makeForm();
    TTemplateGrid g = draw(form.id);
    const QStringList before = snapshot(form.id);
    const QStringList drawn = describe(grid);
    // snapshot hides ids, so it would look the same if the columns had been deleted and written
    // again. The id list shows that the old rows themselves are still there.
    const QStringList colIds = column(QStringLiteral("select Id from ReportCol where ReportId=? order by Id"), {form.id});
    // The last writer's statement fails.
    exec(QStringLiteral("create trigger failTerms before insert on FormCanculate begin select raise(abort, 'disk'); end"));

    QString reason;
    // By the time the trigger fires, other tables have been written, so the unchanged snapshot
    // shows that those writes were rolled back too. The grid is compared as well, since a
    // successful save writes new ids into its notes.
    EXPECT_FALSE(SaveTemplate(g, &reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("disk"))) << reason.toStdString();
    EXPECT_EQ(snapshot(form.id), before);
    EXPECT_EQ(column(QStringLiteral("select Id from ReportCol where ReportId=? order by Id"), {form.id}), colIds);
    EXPECT_EQ(describe(grid), drawn);

    // The command says so.
    EXPECT_FALSE(SaveTemplateWithProgress(g));
    // One box after two failed saves: SaveTemplate reports through its reason argument alone, and
    // SaveTemplateWithProgress is what shows the message.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, QStringLiteral("错误信息"));
    EXPECT_TRUE(boxes.boxes()[0].text.contains(SaveText::Failed));
}

TEST_F(SaveTest, AFormulaNamingAMissingColumnOrSourceFailsTheSave)
{
    const Form form = makeForm();
    TTemplateGrid g = draw(form.id);
    QString tag = grid.GetCellNote(3, 5, 0);
    SetNoteItem(tag, ColTag::CellEditType, QStringLiteral("4"));
    SetNoteItem(tag, ColTag::CellIsCanculate, QStringLiteral("True"));
    SetNoteItem(tag, ColTag::CanculateType, QStringLiteral("2"));
    // Here sum is the single method, -1 the row and nosuch the source template. The formula check
    // lets an unknown source pass for kind 2, so the save is the step that has to find it.
    SetNoteItem(tag, ColTag::CellFormula, QStringLiteral("sum(je/补贴金额:-1:nosuch)"));
    grid.SetCellNote(3, 5, 0, tag);
    const QStringList before = snapshot(form.id);
    QString reason;
    EXPECT_FALSE(SaveTemplate(g, &reason));
    // The reason names the source that was not found, so a user can tell which formula part to
    // correct.
    EXPECT_TRUE(reason.contains(QStringLiteral("nosuch")));
    EXPECT_EQ(snapshot(form.id), before);
}

TEST(SaveTags, DefaultCellItemsCompleteAColumnTag)
{
    // A column tag of 17 items, the last one being 0.
    const QString colTag = QStringLiteral("DF|7|jsj|4|0|决算数|False|False|1|False|False|False|4||||0");
    const QString cellTag = DefaultFormCellTag(colTag);
    // The added text starts with a separator and holds seven of them, so it adds seven items: 17
    // become 24, the last of which is a single space and not empty.
    EXPECT_EQ(cellTag, colTag + QStringLiteral("||1|||False|0| "));
    EXPECT_EQ(NoteItemCount(cellTag), 24);
    EXPECT_EQ(NoteItem(cellTag, 24), QStringLiteral(" "));
    // A tag that has cell settings gets them reset in place.
    QString set = cellTag;
    SetNoteItem(set, ColTag::CellEditType, QStringLiteral("4"));
    SetNoteItem(set, ColTag::CellFormula, QStringLiteral("(a/b:4)"));
    const QString reset = DefaultFormCellTag(set);
    EXPECT_EQ(NoteItem(reset, ColTag::CellEditType), QStringLiteral("1"));
    EXPECT_EQ(NoteItem(reset, ColTag::CellFormula), QString());
    // CompleteCellTag leaves a full tag as it is, settings included, while DefaultFormCellTag puts
    // the cell items back to their defaults. Swapping the two would lose a cell's formula or keep
    // an old one.
    EXPECT_EQ(CompleteCellTag(set), set);
}
