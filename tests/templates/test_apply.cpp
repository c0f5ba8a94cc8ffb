/*
 * Checks what applying a template leaves behind, namely a data table, the applied mark and a
 * cached layout, and that cancelling takes all of it away again. The fixture writes the template
 * rows, select() draws them into the designer grid, and the button handlers get that selection,
 * with their questions answered from the queues. Some tests call ApplyReport and
 * CancelAppliedReports directly to get at the reason text or to run inside a transaction. Refused
 * and failed runs are checked on the same three traces, which must be as they were or gone.
 */
#include "TemplateFixture.h"

#include "templates/UntApplyReport.h"
#include "templates/UntLoadReport.h"
#include "templates/UntNoteCodec.h"
#include "templates/UntTemplateTables.h"

#include <QFileInfo>

using namespace tpl;

namespace {

class ApplyTest : public TemplateTest
{
public:
    // The selection points at `designer`, so it may be used only while the test object lives;
    // `tmpCell` is the second grid the apply calls are given.
    TCell5 designer, tmpCell;

    // The selection as the designer holds it after drawing the template in design mode.
    TApplySelection select(int id, bool applied = false)
    {
        int head, start, tail;
        TFieldList fields;
        // The designer draws in its view state, where the grid is read-only.
        designer.setWorkbookReadonly(true);
        // Draws in design mode into the one shared designer, so a second call replaces the grid
        // that an earlier selection points at. The first definition row comes back in `start`.
        EXPECT_TRUE(LoadReportToCell(designer, id, true, head, start, tail, &fields, conn(), 0));
        TApplySelection s;
        s.reportId = id;
        s.repType = value(QStringLiteral("select RepType from ReportM where Id=?"), {id}).toInt();
        s.isApplied = applied;
        s.startRow = start;
        s.grid = &designer;
        return s;
    }
    // Follows BudgetKind at the moment of the call, so for a template of the other kind the path
    // must be asked for while BudgetKind is switched.
    QString cache(int id) const { return ReportCacheFile(Year, BudgetKind + 1, id); }
    // Read as a column, the flag comes back as the text "True"; joined into a string inside SQL it
    // shows as 0 or 1.
    bool applied(int id) { return value(QStringLiteral("select IsApply from ReportM where Id=?"), {id}) == "True"; }
};

}  // namespace

TEST_F(ApplyTest, TheRefusalsComeInTheirOrderAndChangeNothing)
{
    const Form form = makeForm();
    const int list = makeStaffList();

    // Already applied comes first, before the unsaved edits.
    {
        // Both reasons to refuse hold at once here, so the first text shows which check comes
        // first. Clearing isApplied then lets the second one through.
        TApplySelection s = select(form.id, true);
        s.editState = true;
        // select() left the grid read-only; it has to be writable for the edit to count as a
        // modification.
        designer.setWorkbookReadonly(false);
        designer.SetCellString(2, 1, 0, QStringLiteral("x"));
        ASSERT_EQ(designer.GetModified(), 1);
        EXPECT_EQ(TbtnApplyClick(s, tmpCell), ApplyOutcome::Refused);
        s.isApplied = false;
        EXPECT_EQ(TbtnApplyClick(s, tmpCell), ApplyOutcome::Refused);
        designer.setWorkbookReadonly(true);
    }
    // No report columns at all.
    {
        TApplySelection s = select(list);
        // The count includes column 0, so 1 leaves no report column.
        designer.SetColumnCount(1, 0);
        EXPECT_EQ(TbtnApplyClick(s, tmpCell), ApplyOutcome::Refused);
    }
    // Column 2 of three without a definition: named, and its definition cell selected.
    {
        TApplySelection s = select(list);
        // Four columns with column 0 counted, so columns 1 to 3 remain. A column's definition is
        // kept in the note of its cell in the start row, and emptying that note makes column 2
        // undefined.
        designer.SetColumnCount(4, 0);
        designer.SetCellNote(2, s.startRow, 0, QString());
        // Puts the cursor elsewhere first, so finding it on column 2 afterwards proves that the
        // refusal moved it.
        designer.MoveToCell(1, 1, 0);
        EXPECT_EQ(TbtnApplyClick(s, tmpCell), ApplyOutcome::Refused);
        EXPECT_EQ(std::tuple(designer.GetCurrentColumn(0), designer.GetCurrentRow(0)), std::tuple(2, s.startRow));
    }
    // A fixed form whose columns are all defined, none of them fixed.
    {
        TApplySelection s = select(form.id);
        // Only the one item in each note is changed and the rest of the definition stays, so the
        // check for undefined columns passes and the missing fixed column is what refuses.
        for (int c = 1; c < designer.GetColumnCount(0); ++c) {
            QString tag = designer.GetCellNote(c, s.startRow, 0);
            SetNoteItem(tag, ColTag::IsFiexedCol, QStringLiteral("False"));
            designer.SetCellNote(c, s.startRow, 0, tag);
        }
        EXPECT_EQ(TbtnApplyClick(s, tmpCell), ApplyOutcome::Refused);
    }
    // Five refusals in the order of the blocks above; the first block gives two of them.
    EXPECT_EQ(boxes.texts(), QStringList({ApplyText::AlreadyApplied, ApplyText::EditUnsaved, ApplyText::NoColumns,
                                          QStringLiteral("第2列没有设定数据列，无法应用表样！"),
                                          QStringLiteral("当前行列固定表没有固定列，无法应用表样！")}));
    for (const auto &b : boxes.boxes())
        EXPECT_EQ(b.caption, QStringLiteral("提示信息"));
    EXPECT_FALSE(applied(form.id));
    EXPECT_FALSE(applied(list));
    // The applied marks, the table and the cache are looked at only after all the refusals, so a
    // trace left by any of them would show.
    EXPECT_FALSE(db().tableExists(QStringLiteral("form2008")));
    EXPECT_FALSE(QFile::exists(cache(form.id)));
}

TEST_F(ApplyTest, AnUnchangedTemplateInTheEditStateIsApplied)
{
    const Form form = makeForm();
    TApplySelection s = select(form.id);
    // The edit state alone does not refuse; it takes a modified grid as well, which the first test
    // has and this one has not.
    s.editState = true;
    designer.setWorkbookReadonly(false);
    ASSERT_EQ(designer.GetModified(), 0);
    EXPECT_EQ(TbtnApplyClick(s, tmpCell), ApplyOutcome::Applied);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.lastText().toStdString();
    EXPECT_TRUE(applied(form.id));
    EXPECT_TRUE(db().tableExists(QStringLiteral("form2008")));
    // Skips the six system columns; the template's own follow in the order of their column
    // numbers.
    EXPECT_EQ(db().columnNames(QStringLiteral("form2008")).mid(6), QStringList({"xm", "hc", "ysj", "jsj"}));

    // The cached layout is the data-mode drawing; data entry draws from it.
    ASSERT_TRUE(QFile::exists(cache(form.id)));
    TCell5 entry;
    int head, start, tail;
    // Changes the template behind the cache. Row 7 still reading 合计 below shows that the data-mode
    // drawing came from the cached file and not from the tables.
    exec(QStringLiteral("update ReportFiexedRow set ShowStr='changed' where ReportId=?"), {form.id});
    ASSERT_TRUE(LoadReportToCell(entry, form.id, false, head, start, tail, nullptr, conn(), 0));
    EXPECT_EQ(entry.GetCellString(1, 7, 0), QStringLiteral("合计"));
    // The terms are stored as column and row ids. Here they have become cell names: the fourth
    // column is D and the three row ids are rows 4, 5 and 6.
    EXPECT_EQ(NoteItem(entry.GetCellNote(4, 7, 0), CellNote::Formula), QStringLiteral("D4+D5+D6"));
}

TEST_F(ApplyTest, AFailedCreateLeavesTheTemplateUnapplied)
{
    const struct {
        const char *name;
        // Gets the test object as an argument because the lambdas capture nothing; the number is
        // the id of the template to spoil.
        std::function<void(ApplyTest &, int)> spoil;
        bool tableAfter;  // a table of that name exists afterwards (it was there before)
    } cases[] = {
        {"the table exists", [](ApplyTest &t, int) { t.exec(QStringLiteral("create table staff2008 (x)")); }, true},
        // The table is made, then the last index fails: nothing of it may stay.
        {"the last index fails",
         [](ApplyTest &t, int) {
             // An index name can be used only once in a database, so giving it to an unrelated
             // table makes the later creation fail.
             t.exec(QStringLiteral("create table other (x)"));
             t.exec(QStringLiteral("create index staff2008_Index2 on other (x)"));
         },
         false},
        {"a column name from a pack", [](ApplyTest &t, int id) {
             // The name closes its quotes and carries a second statement. ReportM still being
             // there at the end of the loop shows that the statement was not run.
             t.exec(QStringLiteral("update ReportCol set FName='x\"); drop table ReportM; --' where ReportId=? and "
                                   "ColNum=2"),
                    {id});
         }, false},
        {"a table name from a pack", [](ApplyTest &t, int id) {
             t.exec(QStringLiteral("update ReportM set TableName='staff2008 (x); drop table ReportM' where Id=?"), {id});
         }, false},
        {"a system column named twice",
         [](ApplyTest &t, int id) { t.exec(QStringLiteral("update ReportCol set FName='UnitId' where ReportId=? and ColNum=2"), {id}); },
         false},
        {"a text length out of range",
         [](ApplyTest &t, int id) { t.exec(QStringLiteral("update ReportCol set SizeNum=0 where ReportId=? and ColNum=2"), {id}); },
         false},
        {"a date without a style",
         [](ApplyTest &t, int id) {
             t.exec(QStringLiteral("update ReportCol set FieldType=7, DateStyle=0 where ReportId=? and ColNum=2"), {id});
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run on the same databases, so what the last one left must go first: case one
        // leaves staff2008, case two leaves the table whose index blocks the name.
        exec(QStringLiteral("drop table if exists staff2008"));
        exec(QStringLiteral("drop table if exists other"));
        exec(QStringLiteral("delete from ReportM"));
        const int id = makeStaffList();
        // An old cache of this id must not survive a failed application either.
        QDir().mkpath(QFileInfo(cache(id)).absolutePath());
        QFile old(cache(id));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.close();
        // Comes before select(), so the template is already spoiled when it is drawn and applied.
        c.spoil(*this, id);
        // Emptied for each case, since exactly one box is expected from it.
        boxes.clear();

        EXPECT_EQ(TbtnApplyClick(select(id), tmpCell), ApplyOutcome::Failed);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].caption, QStringLiteral("错误信息"));
        EXPECT_TRUE(boxes.lastText().startsWith(QStringLiteral("\r应用表样失败！"))) << boxes.lastText().toStdString();
        EXPECT_TRUE(db().tableExists(QStringLiteral("ReportM")));
        EXPECT_FALSE(applied(id));
        // In the first case the table was there before and must not be dropped; in the others none
        // may be left over.
        EXPECT_EQ(db().tableExists(QStringLiteral("staff2008")), c.tableAfter);
        EXPECT_FALSE(QFile::exists(cache(id)));
    }
}

TEST_F(ApplyTest, ApplyingAgainReplacesTheOldCache)
{
    const int id = makeStaffList();
    QString reason;
    ASSERT_TRUE(ApplyReport(id, tmpCell, cache(id), conn(), &reason)) << reason.toStdString();
    QList<int> cancelled;
    // The application is taken back before the template is changed, which is the way a user gets
    // from one application to the next.
    ASSERT_TRUE(CancelAppliedReports(conn(), Year, YearId, &cancelled, &reason)) << reason.toStdString();
    exec(QStringLiteral("update ReportHeadTail set ShowStr='新说明' where ReportId=? and Row=7"), {id});
    ASSERT_TRUE(ApplyReport(id, tmpCell, cache(id), conn(), &reason)) << reason.toStdString();

    TCell5 entry;
    int head, start, tail;
    ASSERT_TRUE(LoadReportToCell(entry, id, false, head, start, tail, nullptr, conn(), 0));
    // The note is row 7 of the template but row 6 in data mode, where this list is drawn one row
    // shorter above its tail. The new text shows that the second application wrote the cache
    // afresh.
    EXPECT_EQ(entry.GetCellString(1, 6, 0), QStringLiteral("新说明"));
}

TEST_F(ApplyTest, CancellingAsksOnceOrTwiceAndNoStops)
{
    const int id = makeStaffList();
    QString reason;
    ASSERT_TRUE(ApplyReport(id, tmpCell, cache(id), conn(), &reason)) << reason.toStdString();

    // Three calls give four questions. "False" brings only the cancel question. "true" brings the
    // packed question first, answered yes, and then the cancel question, answered no. "TRUE" stops
    // at the packed question, and also shows that the case of the flag does not matter.
    boxes.answerNo();
    EXPECT_FALSE(TbtnCancelApplyClick(QStringLiteral("False"), nullptr));
    boxes.answerYes();
    boxes.answerNo();
    EXPECT_FALSE(TbtnCancelApplyClick(QStringLiteral("true"), nullptr));
    boxes.answerNo();
    EXPECT_FALSE(TbtnCancelApplyClick(QStringLiteral("TRUE"), nullptr));
    EXPECT_EQ(boxes.texts(), QStringList({ApplyText::CancelQuestion, ApplyText::PackedQuestion, ApplyText::CancelQuestion,
                                          ApplyText::PackedQuestion}));
    for (const auto &b : boxes.boxes())
        EXPECT_EQ(b.caption, QStringLiteral("提示信息"));
    EXPECT_TRUE(ApplyText::CancelQuestion.startsWith(QStringLiteral("当前操作将删除所有表样录入的数据。\r\n")));
    // Every run above was stopped by a No, so the application must be untouched.
    EXPECT_TRUE(applied(id));
    EXPECT_TRUE(db().tableExists(QStringLiteral("staff2008")));
}

TEST_F(ApplyTest, CancellingRemovesEveryApplicationOfTheYearAndKindAndWhatDependsOnIt)
{
    const int a = makeStaffList(QStringLiteral("staffone"));
    const int b = makeForm(QStringLiteral("formone")).id;
    const int packedOnly = makeStaffList(QStringLiteral("stafftwo"));
    QString reason;
    for (int id : {a, b})
        ASSERT_TRUE(ApplyReport(id, tmpCell, cache(id), conn(), &reason)) << reason.toStdString();
    // One applied template and one that was never applied are both marked as packed. The cancel
    // must clear the mark only on the applied one, which is why "stafftwo 0 1" is expected below.
    exec(QStringLiteral("update ReportM set IsPack=1 where Id in (?,?)"), {a, packedOnly});
    // The other kind's templates of the year stay applied.
    BudgetKind = 0;
    // With BudgetKind 0 the fixture's helpers work on connection 1, so this template, its table
    // and its cache belong to the budget. BudgetKind has to be back at 1 before the cancel, which
    // takes its kind from the global.
    const int budget = makeStaffList(QStringLiteral("budget"));
    ASSERT_TRUE(ApplyReport(budget, tmpCell, cache(budget), 1, &reason)) << reason.toStdString();
    BudgetKind = 1;

    // The rows that depend on an application live in the system database, so they are written and
    // counted on connection 0.
    db::Connection &s = svr->Conn(0);
    auto sys = [&](const QString &sql, const QVariantList &p = {}) { ASSERT_TRUE(s.exec(sql, p)) << s.lastError().toStdString(); };
    // The text is put straight after "from", so a caller may add a where clause to the table name.
    auto count = [&](const QString &table) {
        db::ResultSet r;
        EXPECT_TRUE(s.query(QStringLiteral("select count(*) from ") + table, r));
        return r.value(0, 0).toInt();
    };
    // One row matches year and kind, one differs in the kind and one in the year. Exactly the
    // first may go, which leaves the 2 expected below.
    sys(QStringLiteral("insert into ImportSet (AimYear, AimDataType, AimRepTab) values (2008,2,'a'),(2008,1,'b'),(2009,2,'c')"));
    sys(QStringLiteral("insert into SelCondition (Id, CurYear, BudgetType) values (1,2008,2),(2,2008,1),(3,2007,2)"));
    // Condition 1 is the one to go and has two rows here, so 2 of the 4 must stay; of the three
    // rows in the next table 2 stay.
    sys(QStringLiteral("insert into SelCon_rel (SearchId, SeqNum) values (1,1),(1,2),(2,1),(3,1)"));
    sys(QStringLiteral("insert into SelCon_Con (SearchId, SeqNum) values (1,1),(2,1),(3,1)"));
    sys(QStringLiteral("insert into TotalAnalyse (Id, CurYear) values (1,2008),(2,2008),(3,2007)"));
    // Analysis 1 covers this year's final accounts and the year 2; analysis 2 the budget only.
    sys(QStringLiteral("insert into TotalAnalyse_rel (Id, AnalyseId, YearId, BudgetType) values "
                       "(10,1,1,2),(11,1,2,2),(12,2,1,1),(13,3,2,2)"));
    // ResultId repeats the ids of the rows above. Removing analysis 1 takes 10 and 11 and keeps 12
    // and 13.
    sys(QStringLiteral("insert into TotalAnalyse_Con (ResultId, AnalyseId, SeqNum) values (10,1,1),(11,1,1),(12,2,1),(13,3,1)"));

    // Two answers, because the "True" passed next brings the packed question as well as the cancel
    // question.
    boxes.answerYes(2);
    QList<int> cancelled;
    ASSERT_TRUE(TbtnCancelApplyClick(QStringLiteral("True"), &cancelled));
    // In the order of their ids, and without the third template, which was packed but not applied.
    EXPECT_EQ(cancelled, QList<int>({a, b}));
    EXPECT_EQ(boxes.texts().size(), 2);

    EXPECT_FALSE(db().tableExists(QStringLiteral("staffone2008")));
    EXPECT_FALSE(db().tableExists(QStringLiteral("formone2008")));
    EXPECT_EQ(column(QStringLiteral("select Caption || ' ' || IsApply || ' ' || IsPack from ReportM order by Id")),
              QStringList({"staffone 0 0", "formone 0 0", "stafftwo 0 1"}));
    EXPECT_FALSE(QFile::exists(cache(a)));
    EXPECT_TRUE(svr->Conn(1).tableExists(QStringLiteral("budget2008")));
    // The kind is given outright, as cache() would now build the path for kind 2.
    EXPECT_TRUE(QFile::exists(ReportCacheFile(Year, 1, budget)));

    EXPECT_EQ(count(QStringLiteral("ImportSet")), 2);
    EXPECT_EQ(count(QStringLiteral("ImportSet where AimYear=2008 and AimDataType=2")), 0);
    EXPECT_EQ(count(QStringLiteral("SelCondition where Id=1")), 0);
    EXPECT_EQ(count(QStringLiteral("SelCondition")), 2);
    EXPECT_EQ(count(QStringLiteral("SelCon_rel")), 2);
    EXPECT_EQ(count(QStringLiteral("SelCon_Con")), 2);
    EXPECT_EQ(count(QStringLiteral("TotalAnalyse where Id=1")), 0);
    EXPECT_EQ(count(QStringLiteral("TotalAnalyse")), 2);
    // The rows of analysis 1 in the other year go with it.
    EXPECT_EQ(count(QStringLiteral("TotalAnalyse_rel where AnalyseId=1")), 0);
    EXPECT_EQ(count(QStringLiteral("TotalAnalyse_rel")), 2);
    EXPECT_EQ(count(QStringLiteral("TotalAnalyse_Con where AnalyseId=1")), 0);
    EXPECT_EQ(count(QStringLiteral("TotalAnalyse_Con")), 2);
}

TEST_F(ApplyTest, AFailedCancelChangesNothing)
{
    const int id = makeStaffList();
    QString reason;
    ASSERT_TRUE(ApplyReport(id, tmpCell, cache(id), conn(), &reason)) << reason.toStdString();
    svr->Conn(0).exec(QStringLiteral("insert into ImportSet (AimYear, AimDataType) values (2008,2)"));
    // The last statement of the cancel fails.
    db::Connection &s = svr->Conn(0);
    // Year id 1 and kind 2 are those being cancelled, so the cancel has to try to delete this row,
    // and the trigger then aborts the statement.
    ASSERT_TRUE(s.exec(QStringLiteral("insert into TotalAnalyse_rel (Id, AnalyseId, YearId, BudgetType) values (1,1,1,2)")));
    ASSERT_TRUE(s.exec(QStringLiteral("create trigger keep before delete on TotalAnalyse_rel "
                                      "begin select raise(abort, 'kept'); end")));

    boxes.answerYes();
    EXPECT_FALSE(TbtnCancelApplyClick(QStringLiteral("False"), nullptr));
    // The question and then the error; with the flag at "False" there is no packed question.
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[1].caption, QStringLiteral("错误信息"));
    EXPECT_TRUE(boxes.lastText().startsWith(QStringLiteral("\r取消应用表样失败！"))) << boxes.lastText().toStdString();
    EXPECT_TRUE(applied(id));
    EXPECT_TRUE(db().tableExists(QStringLiteral("staff2008")));
    // Asked on the year's connection, through the link to the system table. The row still being
    // there shows that the deletes in the system tables were undone as well.
    EXPECT_EQ(value(QStringLiteral("select count(*) from ImportSet")), QStringLiteral("1"));
    // A deleted file cannot be rolled back, so this holds only if the cache is removed after the
    // database work has succeeded.
    EXPECT_TRUE(QFile::exists(cache(id)));
}

TEST_F(ApplyTest, InsideTheCallersTransactionAFailureUndoesOnlyItsOwnPart)
{
    const int good = makeStaffList(QStringLiteral("staffone"));
    const int bad = makeStaffList(QStringLiteral("stafftwo"));
    exec(QStringLiteral("create table other (x)"));
    // Takes the name of an index that the second template needs, so its application fails after
    // its table has been made.
    exec(QStringLiteral("create index stafftwo2008_Index2 on other (x)"));
    QString reason;
    ASSERT_TRUE(db().begin());
    // The caller's own change, made before both applications, to show below that the failing one
    // does not undo it.
    exec(QStringLiteral("update ReportM set Remark='received' where Id in (?,?)"), {good, bad});
    EXPECT_TRUE(ApplyReport(good, tmpCell, cache(good), conn(), &reason)) << reason.toStdString();
    EXPECT_FALSE(ApplyReport(bad, tmpCell, cache(bad), conn(), &reason));
    // The failure must leave the caller's transaction open, so that the caller decides about the
    // rest.
    ASSERT_TRUE(db().inTransaction());
    EXPECT_FALSE(db().tableExists(QStringLiteral("stafftwo2008")));
    EXPECT_FALSE(applied(bad));
    EXPECT_TRUE(applied(good));
    EXPECT_EQ(value(QStringLiteral("select count(*) from ReportM where Remark='received'")), QStringLiteral("2"));
    // The caller's rollback takes the successful application with it.
    ASSERT_TRUE(db().rollback());
    // The table and the applied mark were still part of the open transaction, so a successful
    // ApplyReport has not committed them by itself.
    EXPECT_FALSE(db().tableExists(QStringLiteral("staffone2008")));
    EXPECT_FALSE(applied(good));
}
