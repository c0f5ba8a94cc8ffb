// 表样接收 and the login's silent receipt: templates replaced, renumbered, applied and re-pointed;
// a failure anywhere leaves the year as it was; packs zipped by Info-ZIP read like our own.
#include "ExchangeFixture.h"

#include "base/UntLogin.h"
#include "exchange/UntPackStyle.h"
#include "exchange/UntRecieveStyle.h"
#include "platform/cell/TCell5.h"
#include "templates/UntApplyReport.h"
#include "templates/UntTemplateTables.h"

#include <QLabel>
#include <QLineEdit>

using namespace xchg;

namespace {

// Shared ground for the receipt tests. The ids kept here belong to the sender's templates, and a
// receipt numbers templates afresh, so after one the tests look templates up by caption or by the
// expected new number.
class RecieveTest : public ExchangeTest
{
public:
    int staff = 0, other = 0;
    int staffAmount = 0;  // staff's column je
    tpl::TemplateTest::Form form;
    // Id of the ReportForm cell in the plan column of the fourth fixed row. makeSenderTemplates
    // turns it into the cell that quotes other reports.
    int crossForm = 0;

    // The sender's year: a staff list, a fixed form whose total cell sums the list's amounts
    // across reports, and one cell quoting a template that the pack does not carry.
    void makeSenderTemplates()
    {
        staff = makeStaffList();
        staffAmount = value(QStringLiteral("select Id from ReportCol where ReportId=? and FName='je'"), {staff}).toInt();
        form = makeForm();
        crossForm = value(QStringLiteral("select Id from ReportForm where ReportId=? and ColId=? and RowId=?"),
                          {form.id, form.planCol, form.rowIds[3]})
                        .toInt();
        // CanculateType 2 marks a cell whose terms reach into other reports; the cells of type 1
        // stay within their own. The tests query the two kinds apart, because different ids have
        // to be re-pointed in them.
        exec(QStringLiteral("update ReportForm set IsCanculate=1, CanculateType=2 where Id=?"), {crossForm});
        // The term quotes a whole column: its row is -1 and the method is sum. A receipt must
        // change the report and column numbers but leave the -1 alone, since it names no row.
        addCellTerm(form.id, crossForm, 1, staff, staffAmount, -1, QStringLiteral("+"), QStringLiteral("sum"));
        // No template here has the id 999, so a receipt finds no new number for this term and must
        // hand its three numbers on unchanged.
        addCellTerm(form.id, crossForm, 2, 999, 4242, 7, QString());
        // This sets the flag alone and makes no data tables. It is enough to bring up the form's
        // question; a test that needs real tables calls apply.
        exec(QStringLiteral("update ReportM set IsApply=1"));
        exec(QStringLiteral("insert into ImportSet values (?,?,?,?,?,?,?,?)"),
             {Year, 2, "staff2008", "xm", Year - 1, 2, "staff2007", "xm"});
        // Texts with what the text tables must carry through: separators, quotes, a line break.
        exec(QStringLiteral("update ReportHeadTail set ShowStr=? where ReportId=? and HeadOrTail=0 and Row=7"),
             {kAwkwardText, staff});
    }
    static inline const QString kAwkwardText = QStringLiteral("说明：\r\n本表按\"人\"填列,单位：元");
    // The path is put together afresh at each call from conn(), so a test that switches the kind
    // of work has to keep the path beforehand.
    QString pack() const { return yearFolder() + TemplatePackName(Year, conn()); }
    void writePack(const QList<int> &ids)
    {
        // A failed ASSERT in a void helper leaves the helper, not the test. The test then runs on
        // without a pack, so the first failure reported is the one to read.
        ASSERT_EQ(WriteTemplatePack(ids, conn(), yearFolder(), pack()), TPackStylesResult::Packed);
    }
    // Applies a template for real: data table, cached layout, IsApply.
    void apply(int id)
    {
        TCell5 cell;
        QString why;
        ASSERT_TRUE(ApplyReport(id, cell, ReportCacheFile(Year, conn(), id), conn(), &why)) << why.toStdString();
    }
    // Whatever describes the year's templates, for before/after comparisons.
    QStringList yearState()
    {
        // The result is one string per row, prefixed with its table's name, followed by the list
        // of tables. Rows inside the applied data tables and the cached layout files are not part
        // of it; a test that cares about those compares them separately.
        QStringList s;
        for (const char *t : {"ReportM", "ReportHiddenField", "ReportRowCol", "ReportHeadTail", "ReportCol",
                              "ReportQuate", "ReportFiexedRow", "ReportForm", "ColCanculate", "FormCanculate",
                              "ImportSet"}) {
            // Ordering by rowid makes two snapshots comparable line by line. It also means that
            // rows put back in another order count as a change.
            const db::ResultSet r = db().queryOrThrow(QStringLiteral("select * from %1 order by rowid").arg(t));
            for (int i = 0; i < r.rowCount(); ++i) {
                QStringList row;
                for (int c = 0; c < r.columnCount(); ++c)
                    row << db::textOf(r.value(i, c));
                s << QLatin1String(t) + QLatin1Char(':') + row.join(QLatin1Char(','));
            }
        }
        // The table names show up a data table that was created or dropped, which the template
        // rows alone would not reveal.
        s << db().tables(false).join(QLatin1Char(','));
        return s;
    }
    // Tables whose names end in tmp, in either case, are the receipt's intermediate ones. The list
    // must be empty afterwards, whether the receipt succeeded or failed.
    QStringList workTables()
    {
        QStringList out;
        for (const QString &t : db().tables(false))
            if (t.endsWith(QLatin1String("tmp"), Qt::CaseInsensitive))
                out << t;
        return out;
    }
    // Receives through the form, answering the questions given.
    void receiveWithForm(const QString &file)
    {
        // A new form is made for each receipt, so no path chosen earlier carries over. The caller
        // queues the yes or no answer beforehand if the question is expected.
        TfrmRecieveStyle f;
        f.show();
        // The file answer has to be queued before the browse click, because the click opens the
        // dialog and takes the answer at once.
        boxes.answerFile(file);
        f.btnBrowsClick();
        f.tBtnImportClick();
    }
};

}  // namespace

TEST_F(RecieveTest, ReceiptReplacesTheYearsTemplatesRenumbersAndAppliesThem)
{
    makeSenderTemplates();
    writePack({staff, form.id});
    // A template of another year keeps its id; the received ones are numbered above it.
    exec(QStringLiteral("insert into ReportM (Id, YearId, Caption, BudgetType, TableName) values (50, 7, 'older', 2, "
                        "'older2001')"));
    // Changed after the pack was written, so finding xm in this column again later shows that the
    // row came from the pack.
    exec(QStringLiteral("update ImportSet set AimColName='changed'"));

    // Applied templates are there, so the form asks first.
    boxes.answerNo();
    receiveWithForm(pack());
    EXPECT_EQ(boxes.texts(), QStringList({RecieveStyleText::ReplaceQuestion}));
    boxes.clear();
    boxes.answerYes();
    receiveWithForm(pack());
    EXPECT_EQ(boxes.texts(), QStringList({RecieveStyleText::ReplaceQuestion, RecieveStyleText::Imported}));

    // The highest id left once the year's own templates are gone is 50, so the two received ones
    // become 51 and 52. Both are applied on arrival and neither is marked as packed.
    EXPECT_EQ(column(QStringLiteral("select Id || ':' || Caption || ':' || IsApply || ':' || IsPack from ReportM "
                                    "where YearId=1 order by Id")),
              QStringList({"51:staff:1:0", "52:form:1:0"}));
    EXPECT_TRUE(db().tableExists(QStringLiteral("staff2008")));
    EXPECT_TRUE(db().tableExists(QStringLiteral("form2008")));
    // The layout files go by the new ids. A file written under the sender's number would not be
    // found here.
    EXPECT_TRUE(QFile::exists(ReportCacheFile(Year, 2, 51)));
    EXPECT_TRUE(QFile::exists(ReportCacheFile(Year, 2, 52)));
    EXPECT_EQ(count(QStringLiteral("select count(*) from ReportCol where ReportId=51")), 5);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ReportCol where ReportId in (?,?)"), {staff, form.id}), 0);
    // The join goes through the column's id, so the count is 1 only if the quote follows its
    // column to the new number.
    EXPECT_EQ(count(QStringLiteral("select count(*) from ReportQuate q join ReportCol c on c.Id=q.ColId "
                                   "where q.ReportId=51 and c.FName='zw'")),
              1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ReportFiexedRow r join ReportCol c on c.Id=r.ColId "
                                   "where r.ReportId=52 and c.ReportId=52 and c.FName='xm'")),
              4);
    // A cell drops out of this join if either its column or its row was left on an old id, so the
    // full 12 shows that both were re-pointed together.
    EXPECT_EQ(count(QStringLiteral("select count(*) from ReportForm f join ReportCol c on c.Id=f.ColId "
                                   "join ReportFiexedRow r on r.RowId=f.RowId where f.ReportId=52 and c.ReportId=52 "
                                   "and r.ReportId=52")),
              12);
    // The formula within the report points at the new column and rows.
    EXPECT_EQ(column(QStringLiteral("select r.RowNum || c.FName || t.Method from FormCanculate t "
                                    "join ReportCol c on c.Id=t.QuateColId join ReportFiexedRow r on r.RowId=t.QuateRowId "
                                    "join ReportForm f on f.Id=t.FormId where t.CurReportId=52 and f.CanculateType=1 "
                                    "order by t.SeqNum")),
              QStringList({"4jsj+", "5jsj+", "6jsj"}));
    // Across reports: the quoted template of the pack now under its new id and column; the one
    // the pack did not carry keeps what it was received with.
    const int newAmount = value(QStringLiteral("select Id from ReportCol where ReportId=51 and FName='je'")).toInt();
    // The first term goes from the staff list's old id to 51 and from its old amount column to the
    // new one, keeping -1 and sum. The second stays 999, 4242 and 7.
    EXPECT_EQ(column(QStringLiteral("select t.QuateReportId || ':' || t.QuateColId || ':' || t.QuateRowId || ':' || "
                                    "t.SingleMethod from FormCanculate t join ReportForm f on f.Id=t.FormId "
                                    "where t.CurReportId=52 and f.CanculateType=2 order by t.SeqNum")),
              QStringList({QStringLiteral("51:%1:-1:sum").arg(newAmount), QStringLiteral("999:4242:7:")}));
    EXPECT_EQ(value(QStringLiteral("select ShowStr from ReportHeadTail where ReportId=51 and HeadOrTail=0 and Row=7")),
              kAwkwardText);
    EXPECT_EQ(column(QStringLiteral("select AimColName from ImportSet where AimYear=2008 and AimDataType=2")),
              QStringList({"xm"}));
    EXPECT_TRUE(workTables().isEmpty()) << workTables().join(',').toStdString();
    // The pack is the one file left in the folder, so whatever was unpacked or written on the way
    // has been removed.
    EXPECT_EQ(QDir(yearFolder()).entryList(QDir::Files), QStringList({TemplatePackName(Year, 2)}));
    EXPECT_EQ(ReadIniValue(QStringLiteral("LastLoadMess"), QStringLiteral("LastBudget")), QStringLiteral("1"));

    // A second receipt leaves one set, numbered again from the highest remaining id.
    boxes.clear();
    boxes.answerYes();
    receiveWithForm(pack());
    EXPECT_EQ(boxes.lastText(), RecieveStyleText::Imported);
    // The year's 51 and 52 are removed before numbering starts, so the highest id is 50 again and
    // the same two numbers come back. Numbering before the removal would give 53 and 54.
    EXPECT_EQ(column(QStringLiteral("select Id from ReportM where YearId=1 order by Id")), QStringList({"51", "52"}));
    // Five columns for the staff list and four for the form. Columns left over from the first
    // receipt would raise this to 18.
    EXPECT_EQ(count(QStringLiteral("select count(*) from ReportCol")), 5 + 4);
}

// Guards the re-pointing of quotes when old and new ids overlap. Alpha goes from 1 to 2 and beta
// from 2 to 3, so 2 is both an old and a new number.
TEST_F(RecieveTest, MutualQuotesAcrossThePackAreEachRepointedOnce)
{
    // Two fixed forms, each with a cell quoting the other's 决算数 column.
    const tpl::TemplateTest::Form a = makeForm(QStringLiteral("alpha"));
    const tpl::TemplateTest::Form b = makeForm(QStringLiteral("beta"));
    // The overlap depends on these exact ids, so the test stops here if the fixture numbers
    // differently.
    ASSERT_EQ(a.id, 1);
    ASSERT_EQ(b.id, 2);
    // Turns the plan cell of a form's first row into a cross-report cell and returns its id, ready
    // to take a term.
    auto crossCell = [&](const tpl::TemplateTest::Form &f) {
        const int id = value(QStringLiteral("select Id from ReportForm where ReportId=? and ColId=? and RowId=?"),
                             {f.id, f.planCol, f.rowIds[0]})
                           .toInt();
        exec(QStringLiteral("update ReportForm set IsCanculate=1, CanculateType=2, EditType=4 where Id=?"), {id});
        return id;
    };
    addCellTerm(a.id, crossCell(a), 1, b.id, b.doneCol, 5, QString());
    addCellTerm(b.id, crossCell(b), 1, a.id, a.doneCol, 6, QString());
    exec(QStringLiteral("update ReportM set IsApply=1"));
    writePack({a.id, b.id});

    // The senders have to go first so that id 1 is free for the older template below.
    for (int id : {a.id, b.id})
        DeleteStyle(db(), id, 2);
    // With 1 as the highest id, the received templates start at 2. Updating quotes in place, first
    // 1 to 2 and then 2 to 3, would carry a quote of alpha on to beta; this numbering brings such
    // a mistake to light.
    exec(QStringLiteral("insert into ReportM (Id, YearId, Caption, BudgetType, TableName) values (1, 7, 'older', 2, "
                        "'older2001')"));
    TCell5 cell;
    ASSERT_TRUE(ImportStylePack(pack(), TemplatePackTables(), 2, cell));
    ASSERT_EQ(column(QStringLiteral("select Id || Caption from ReportM where YearId=1 order by Id")),
              QStringList({"2alpha", "3beta"}));
    // The column ids are read back by template and field name, so the expectation does not depend
    // on how columns are numbered.
    const QString aDone = value(QStringLiteral("select Id from ReportCol where ReportId=2 and FName='jsj'"));
    const QString bDone = value(QStringLiteral("select Id from ReportCol where ReportId=3 and FName='jsj'"));
    EXPECT_EQ(column(QStringLiteral("select CurReportId || '>' || QuateReportId || ':' || QuateColId || ':' || "
                                    "QuateRowId from FormCanculate where QuateReportId<>0 order by CurReportId")),
              QStringList({QStringLiteral("2>3:%1:5").arg(bDone), QStringLiteral("3>2:%1:6").arg(aDone)}));
}

TEST_F(RecieveTest, AFailedReceiptLeavesTheYearAsItWas)
{
    // The pack carries a template whose data table cannot be made (a column name with a blank).
    makeSenderTemplates();
    // The name is spoiled just while the pack is written and put right afterwards. The pack is
    // then bad while the year itself stays applicable.
    exec(QStringLiteral("update ReportCol set FName='bad name' where ReportId=? and FName='zw'"), {staff});
    writePack({staff, form.id});
    exec(QStringLiteral("update ReportCol set FName='zw' where ReportId=? and FName='bad name'"), {staff});
    // The flags set by makeSenderTemplates have no tables behind them. They are cleared so that
    // the two calls below apply the templates properly and there is real data to lose.
    exec(QStringLiteral("update ReportM set IsApply=0"));
    apply(staff);
    apply(form.id);
    // A row of entered data, which yearState does not read. It would vanish if the failed receipt
    // left a newly made staff2008 in place of the old one.
    exec(QStringLiteral("insert into staff2008 (UnitId, UnitCode, xm) values (1, '001', '张三')"));
    const QStringList before = yearState();
    const QByteArray cache = readAll(ReportCacheFile(Year, 2, staff));

    boxes.answerYes();
    receiveWithForm(pack());
    // The question is answered with yes, so the failure comes after the replacement has been
    // allowed, and one error box is all that follows.
    EXPECT_EQ(boxes.texts(), QStringList({RecieveStyleText::ReplaceQuestion, err(RecieveStyleText::ImportFailed)}));
    EXPECT_EQ(boxes.boxes().back().caption, QStringLiteral("错误信息"));
    EXPECT_EQ(yearState(), before);
    EXPECT_EQ(column(QStringLiteral("select xm from staff2008")), QStringList({"张三"}));
    // Compared byte by byte, because a layout rebuilt or overwritten during the attempt would not
    // show in the database.
    EXPECT_EQ(readAll(ReportCacheFile(Year, 2, staff)), cache);
    EXPECT_TRUE(workTables().isEmpty());
    EXPECT_EQ(QDir(yearFolder()).entryList(QDir::Files), QStringList({TemplatePackName(Year, 2)}));
}

TEST_F(RecieveTest, PacksZippedByInfoZipAreReadAndAHostileColumnNameIsRefused)
{
    makeSenderTemplates();
    writePack({staff, form.id});
    const QString plain = home.file(QStringLiteral("plain"));
    // This test needs the unzip and zip programs on the machine. The -o option overwrites without
    // asking, so the run cannot stop at a prompt.
    ASSERT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-P"), secrets::packArchivePassword(), QStringLiteral("-o"),
                                            pack(), QStringLiteral("-d"), plain})
                  .code,
              0);
    QStringList members;
    for (const QString &t : TemplatePackTables())
        members << t + QStringLiteral(".TXT");
    members << QStringLiteral("schema.ini");
    // Zips the members from inside their folder, so the archive holds bare names without a path.
    auto infoZip = [&](const QString &target) {
        // zip updates an archive that already exists, so the old one is removed to make the second
        // call start from nothing.
        QFile::remove(target);
        const ProcResult r = run(QStringLiteral("zip"), QStringList({QStringLiteral("-q"), QStringLiteral("-9"),
                                                                     QStringLiteral("-P"), secrets::packArchivePassword(),
                                                                     target}) + members,
                                 plain);
        ASSERT_EQ(r.code, 0) << r.out.toStdString();
    };

    // Info-ZIP's archive of our members receives like our own.
    const QString peer = home.file(QStringLiteral("peer.RAR"));
    infoZip(peer);
    TCell5 cell;
    const QStringList tables = ReadStylePackInfo(peer, 2);
    // The table list read from the archive must be complete before it is passed on, since the
    // import works from that list.
    ASSERT_EQ(tables, TemplatePackTables());
    ASSERT_TRUE(ImportStylePack(peer, tables, 2, cell));
    EXPECT_EQ(count(QStringLiteral("select count(*) from ReportM where YearId=1 and IsApply=1")), 2);

    // A column layout that tries to smuggle a statement in is refused before any DDL runs.
    const QString ini = plain + QStringLiteral("/schema.ini");
    QByteArray text = readAll(ini);
    // replace does nothing when the text is not found. Without this check a changed layout line
    // would leave the pack intact and the refusal below would fail for a misleading reason.
    ASSERT_TRUE(text.contains("Col3=Caption Text Width 30"));
    text.replace("Col3=Caption Text Width 30", "Col3=Caption\" TEXT); DROP TABLE ReportCol; -- Text");
    writeAll(ini, text);
    infoZip(peer);
    // Taken after the successful receipt above, so the state to be kept is that of the received
    // templates, not the sender's.
    const QStringList before = yearState();
    boxes.clear();
    ASSERT_FALSE(ImportStylePack(peer, ReadStylePackInfo(peer, 2), 2, cell));
    EXPECT_EQ(boxes.texts(), QStringList({err(RecieveStyleText::ImportFailed)}));
    EXPECT_EQ(yearState(), before);
    EXPECT_TRUE(db().tableExists(QStringLiteral("ReportCol")));
}

TEST_F(RecieveTest, AMemberThatWasNeverScrambledFailsTheReceipt)
{
    makeSenderTemplates();
    writePack({staff, form.id});
    const QString plain = home.file(QStringLiteral("plain"));
    ASSERT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-P"), secrets::packArchivePassword(), QStringLiteral("-o"),
                                            pack(), QStringLiteral("-d"), plain})
                  .code,
              0);
    // A text table as plain text, as a writer that forgot to scramble it would leave it: its lines
    // unscramble to blank lines, which do not fit the table's layout.
    writeAll(plain + QStringLiteral("/ReportCol.TXT"), "Id,ReportId,FName\r\n1,1,\"xm\"\r\n");
    const QString bad = home.file(QStringLiteral("bad.RAR"));
    // The list of members is built by a lambda called on the spot. The archive is sound and
    // complete; one member's content alone is wrong.
    makeArchive(bad, [&] {
        QList<QPair<QString, QByteArray>> members;
        for (const QString &t : TemplatePackTables())
            members.append({t + QStringLiteral(".TXT"), readAll(plain + QLatin1Char('/') + t + QStringLiteral(".TXT"))});
        members.append({QStringLiteral("schema.ini"), readAll(plain + QStringLiteral("/schema.ini"))});
        return members;
    }());
    const QStringList before = yearState();
    TCell5 cell;
    const QStringList tables = ReadStylePackInfo(bad, 2);
    // All 11 tables are still listed, so reading the pack's contents does not notice the bad
    // member and the failure belongs to the import.
    ASSERT_EQ(tables.size(), 11);
    EXPECT_FALSE(ImportStylePack(bad, tables, 2, cell));
    EXPECT_EQ(boxes.texts(), QStringList({err(RecieveStyleText::ImportFailed)}));
    EXPECT_EQ(yearState(), before);
    // This looks at the top level of the home folder, so the members unzipped into plain do not
    // count. Other files may stay there; a leftover table text or schema.ini may not.
    QStringList left = QDir(home.path()).entryList(QDir::Files);
    left.removeAll(QStringLiteral("bad.RAR"));
    for (const QString &f : left)
        EXPECT_FALSE(f.endsWith(QLatin1String(".TXT")) || f.compare("schema.ini", Qt::CaseInsensitive) == 0)
            << f.toStdString();
}

TEST_F(RecieveTest, FormRefusalsComeBeforeAnyChange)
{
    makeSenderTemplates();
    writePack({staff, form.id});
    // Kept now because BudgetKind changes further down, while the test goes on offering this same
    // pack.
    const QString finalPack = pack();
    const QStringList before = yearState();

    TfrmRecieveStyle f;
    f.show();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("表样接收"));
    EXPECT_EQ(f.Label1->text(), QStringLiteral("接收决算表样"));
    // Before a choice is made the path is the year's folder, not a file. That is why importing
    // straight away reports that no pack was found.
    EXPECT_EQ(f.PackPath(), yearFolder());
    EXPECT_EQ(f.edtZipPath->text(), QDir::toNativeSeparators(yearFolder()));

    // No file chosen yet: the message, then the dialog (cancelled here).
    boxes.answerFile(QString());
    f.tBtnImportClick();
    EXPECT_EQ(boxes.texts(), QStringList({RecieveStyleText::PackNotFound}));
    // The file dialog is the last box opened but adds nothing to texts(), which still holds the
    // one message.
    EXPECT_EQ(boxes.boxes().back().kind, test::ScriptedDialogs::Kind::OpenFile);

    // Declining the question changes nothing.
    boxes.clear();
    boxes.answerFile(finalPack);
    f.btnBrowsClick();
    EXPECT_EQ(f.PackPath(), finalPack);
    boxes.answerNo();
    f.tBtnImportClick();
    EXPECT_EQ(boxes.texts(), QStringList({RecieveStyleText::ReplaceQuestion}));
    EXPECT_EQ(yearState(), before);

    // A pack of the other kind is refused with what it holds.
    boxes.clear();
    BudgetKind = 0;
    // The form is already on screen, so FormShow is called by hand after the switch to budget
    // work.
    f.FormShow();
    boxes.answerFile(finalPack);
    f.btnBrowsClick();
    f.tBtnImportClick();
    // The refusal comes without the replace question, so the pack's kind is checked before the
    // user is asked to give anything up.
    EXPECT_EQ(boxes.texts(), QStringList({PackText::TemplateIsFinal}));

    // Budget work in a year without a budget database.
    boxes.clear();
    BudgetDBFile.clear();
    f.tBtnImportClick();
    // The final pack is still the chosen file, yet the message is about the database. That check
    // therefore comes before the one on the pack's kind.
    EXPECT_EQ(boxes.texts(), QStringList({RecieveStyleText::NoBudgetDatabase(Year)}));
    // The kind is put back so that the state is read under the same conditions as the first
    // snapshot.
    BudgetKind = 1;
    EXPECT_EQ(yearState(), before);
}

// The question protects applied templates, so a year whose flags are all 0 is replaced without it.
TEST_F(RecieveTest, NeverAppliedTemplatesGoWithoutAQuestion)
{
    makeSenderTemplates();
    writePack({staff, form.id});
    exec(QStringLiteral("update ReportM set IsApply=0"));
    // Added after the pack was written. It disappears all the same, because a receipt replaces the
    // year's whole set and does not merge by caption.
    const int draft = addTemplate(QStringLiteral("draft"), 2);
    receiveWithForm(pack());
    EXPECT_EQ(boxes.texts(), QStringList({RecieveStyleText::Imported}));
    EXPECT_EQ(count(QStringLiteral("select count(*) from ReportM where Id=?"), {draft}), 0);
    EXPECT_EQ(column(QStringLiteral("select Caption from ReportM order by Id")), QStringList({"staff", "form"}));
}

// ---------------------------------------------------------------- the login

namespace {

// Runs the login's receipt against the same sender templates, but as budget work, where the
// connection number is 1 instead of 2.
class LoginReceiptTest : public RecieveTest
{
public:
    void SetUp() override
    {
        RecieveTest::SetUp();
        // Set after the base SetUp and before any pack is written, so the helpers that use conn()
        // work on the budget side.
        BudgetKind = 0;  // the login's receipt is for budget work
        InstallLoginTemplateReceipt();
    }
    void TearDown() override
    {
        // The hook outlives a single dialog. Clearing it keeps the receipt from running in later
        // tests that log in.
        SetReceiveYearTemplatesHook({});
        RecieveTest::TearDown();
    }
    // The budget pack of the year, written from templates that then leave the year.
    void budgetPackInYearFolder()
    {
        makeSenderTemplates();
        writePack({staff, form.id});
        // The ids are fetched in full before the first deletion, so the loop does not read a table
        // it is changing.
        const db::ResultSet ids = db().queryOrThrow(QStringLiteral("select Id from ReportM"));
        for (int i = 0; i < ids.rowCount(); ++i)
            DeleteStyle(db(), ids.value(i, 0).toInt(), 1);
        boxes.clear();
    }
    void login()
    {
        // The routine is called directly without showing the dialog, so no user or password is
        // needed.
        TFrmLogin dlg;
        dlg.ReceiveYearTemplates();
    }
};

}  // namespace

TEST_F(LoginReceiptTest, AYearWithoutAppliedTemplatesReceivesSilently)
{
    budgetPackInYearFolder();
    WriteIniValue(QStringLiteral("LastLoadMess"), QStringLiteral("LastBudget"), QStringLiteral("1"));
    // Both the stored setting and the running kind start on the wrong side, so the two zeros
    // expected below can come only from the login itself.
    BudgetKind = 1;
    login();
    EXPECT_EQ(boxes.texts(), QStringList({RecieveStyleText::LoginImported(Year)}));
    EXPECT_EQ(column(QStringLiteral("select Caption || IsApply from ReportM where YearId=1 and BudgetType=1 order by Id")),
              QStringList({"staff1", "form1"}));
    EXPECT_EQ(BudgetKind, 0);
    EXPECT_EQ(ReadIniValue(QStringLiteral("LastLoadMess"), QStringLiteral("LastBudget")), QStringLiteral("0"));

    // Already applied: the pack is still checked, nothing is received, nothing is said.
    const QStringList before = yearState();
    boxes.clear();
    login();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(yearState(), before);
}

TEST_F(LoginReceiptTest, AMissingPackIsAskedForAtEveryLogin)
{
    budgetPackInYearFolder();
    const QString moved = home.file(QStringLiteral("elsewhere.RAR"));
    // The pack is moved, not deleted, so the same file can be offered through the dialog later.
    ASSERT_TRUE(QFile::rename(pack(), moved));

    // Cancelled: the routine ends without a further message.
    boxes.answerFile(QString());
    login();
    EXPECT_EQ(boxes.texts(), QStringList({RecieveStyleText::LoginPackNotFound(Year)}));
    EXPECT_EQ(boxes.boxes().back().kind, test::ScriptedDialogs::Kind::OpenFile);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ReportM")), 0);

    // Chosen: received from there.
    boxes.clear();
    boxes.answerFile(moved);
    login();
    EXPECT_EQ(boxes.texts(),
              QStringList({RecieveStyleText::LoginPackNotFound(Year), RecieveStyleText::LoginImported(Year)}));
    EXPECT_EQ(count(QStringLiteral("select count(*) from ReportM where IsApply=1")), 2);

    // Even with the templates applied the box and the dialog come at the next login.
    boxes.clear();
    boxes.answerFile(QString());
    // The search for the pack comes before the look at applied templates, so a missing pack is
    // reported although there is nothing to receive.
    login();
    EXPECT_EQ(boxes.texts(), QStringList({RecieveStyleText::LoginPackNotFound(Year)}));
}

TEST_F(LoginReceiptTest, AYearWithoutBudgetDatabaseSaysSo)
{
    budgetPackInYearFolder();
    // The pack is still in its folder, so the single message shows that the login stops at the
    // missing database before it turns to the pack.
    BudgetDBFile.clear();
    login();
    EXPECT_EQ(boxes.texts(), QStringList({RecieveStyleText::LoginNoDatabase(Year)}));
}
