// 数据接收: a pack written by our own sender in one program folder is received in another; units
// reconciled (new ones silently, conflicts refused before anything changes, the four-button
// question, 全部取消), the received rows replace the units' rows exactly once, and a failure at
// any statement leaves the system and both year databases as they were.
#include "ExchangeFixture.h"
#include "ReceiptState.h"

#include "core/UntShowProgress.h"
#include "entry/UntCheckReport.h"
#include "entry/UntCheckRules.h"
#include "exchange/UntPackData_Two.h"
#include "exchange/UntRecieveData_Two.h"
#include "platform/os/Shell.h"
#include "support/Screenshots.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QUrl>

using namespace xchg;

namespace {

// Columns that the tables of both templates share, spliced in as %1 by makeTemplates. The two
// flags default to 0, so a row inserted without naming them counts as neither sent nor received,
// and the tests can tell received rows by RecieveFlag=1.
const QString kCommon = QStringLiteral("Id INTEGER PRIMARY KEY AUTOINCREMENT, UnitId INTEGER, UnitCode VARCHAR(200), "
                                       "OutFlag INTEGER DEFAULT 0, RecieveFlag INTEGER DEFAULT 0, RowNum INTEGER");

// One row for addUnit. The tests fill it by position, so the order of the fields matters. The unit
// type comes last and has a default, which lets a case name it just when the type is what differs.
// A level of 1 is also what addUnit stores as IsDept.
struct UnitRow {
    QString code, parent;
    int level;
    bool leaf;
    QString name;
    QString type = QStringLiteral("行政单位");
};

// The sending office's units: a department with two leaf offices.
const QList<UnitRow> kSenderUnits{
    {QStringLiteral("01"), QString(), 1, false, QStringLiteral("某部")},
    {QStringLiteral("0101"), QStringLiteral("01"), 2, true, QStringLiteral("一处,\"东\"")},
    {QStringLiteral("0102"), QStringLiteral("01"), 2, true, QStringLiteral("二处")},
};

// Every table of a database file, schema and rows, as one text.
QString dumpDatabase(const QString &file)
{
    // A connection of its own reads the file as any other reader would, so the text shows what is
    // committed there and not what an open transaction of the office still holds.
    db::Connection c;
    if (!c.open(file))
        return QStringLiteral("cannot open ") + file;
    QString out;
    db::ResultSet tables;
    // The listing takes in indexes, triggers and SQLite's own sqlite_sequence as well as tables. A
    // leftover trigger or an AUTOINCREMENT counter that moved therefore shows as a difference,
    // even when the rows themselves are equal. Sorting by name keeps two dumps comparable.
    c.query(QStringLiteral("select name, sql from main.sqlite_master order by name"), tables);
    for (int i = 0; i < tables.rowCount(); ++i) {
        const QString name = tables.value(i, 0).toString();
        out += name + QLatin1Char(':') + db::textOf(tables.value(i, 1)) + QLatin1Char('\n');
        db::ResultSet rows;
        // An entry that cannot be selected from, such as an index, has no rows to add. Its name
        // and SQL are already in the text, so it is passed over without failing the dump.
        if (!c.query(QStringLiteral("select * from main.%1 order by rowid").arg(db::quoteIdent(name)), rows))
            continue;
        for (const QVariantList &r : rows.rows()) {
            QStringList fields;
            for (const QVariant &v : r)
                fields << db::textOf(v);
            out += QStringLiteral("  ") + fields.join(QLatin1Char('|')) + QLatin1Char('\n');
        }
    }
    return out;
}

// Two offices live side by side: the current one in svr and the other in parked. The inherited
// helpers and those below work on whichever is current, so the same call fills the sender or the
// receiver. SetUp ends at the receiver, and sendPack goes to the sender and comes back, so a test
// body can treat the receiver as its normal place.
class RecieveDataTest : public ExchangeTest
{
public:
    std::unique_ptr<test::ProgramFolder> senderHome;
    std::unique_ptr<TAppSvr> parked;  // the office that is not the current one
    // Tells which office svr holds. useSender and useReceiver check it, because one swap too many
    // would silently exchange the roles, and addUnit picks the address by it.
    bool atSender = false;
    QTemporaryDir transfer;            // where packs travel between the offices
    // Local paths that the code under test asked the shell to open, in order. Nothing is really
    // opened.
    QStringList opened;
    int staff = 0;
    tpl::TemplateTest::Form fixed;

    // The order matters: the receiver is filled first, while svr still holds it; then the second
    // office is opened into parked, made current and filled; last, the receiver becomes current
    // again.
    void SetUp() override
    {
        ExchangeTest::SetUp();
        // The handler captures this fixture, so TearDown has to take it out again before the
        // object goes away. Returning true reports the file as opened.
        os::setShellOpenHandler([this](const QUrl &u) {
            opened << u.toLocalFile();
            return true;
        });
        makeTemplates();
        // The receiver knows one duty while the sender below has two. A receipt must therefore add
        // exactly one entry and leave the shared one single.
        svr->Conn(0).execOrThrow(QStringLiteral("insert into Duty (D_Name, issys) values ('处长',0)"));

        senderHome = std::make_unique<test::ProgramFolder>();
        // The environment has to name the folder of the office in svr, which is still the
        // receiver's here. useSender switches both together a little later.
        qputenv("VARNOLT_HOME", home.path().toLocal8Bit());
        parked = openOffice(senderHome->path());
        useSender();
        makeTemplates();
        svr->Conn(0).execOrThrow(QStringLiteral("insert into Duty (D_Name, issys) values ('处长',0), ('科长',0)"));
        for (const UnitRow &u : kSenderUnits)
            addUnit(u);
        // The first number ends in the check character X, and its 15-digit form is 110105491231002
        // (the century and the check character dropped), which the test of a possible same person
        // enters locally. The third person has no duty, which covers an empty quoted column.
        addPerson("0101", QStringLiteral("张三"), QStringLiteral("11010519491231002X"), QStringLiteral("处长"), 100.5);
        addPerson("0101", QStringLiteral("李四"), QStringLiteral("110105196001010011"), QStringLiteral("科长"), 20);
        addPerson("0102", QStringLiteral("王五"), QStringLiteral("110105197002020013"), QString(), 0.25);
        // The fourth value is the total row and agrees with the others, 10 + 20 + 30 = 60, so the
        // check of the received data finds nothing to report on the form.
        for (const char *unit : {"0101", "0102"})
            addFormRows(unit, {10, 20, 30, 60});
        useReceiver();
    }
    void TearDown() override
    {
        // A test that stopped early may still be at the sender. The base class must find its own
        // office in svr, so the offices are swapped back before it cleans up.
        if (atSender)
            useReceiver();
        // The sender's databases are closed here, ahead of the removal of their folder at the end
        // of this method.
        parked.reset();
        os::setShellOpenHandler({});
        ExchangeTest::TearDown();
        senderHome.reset();
    }

    // The year of an office in `folder`, made as the fixture makes its own.
    std::unique_ptr<TAppSvr> openOffice(const QString &folder)
    {
        auto office = std::make_unique<TAppSvr>();
        const QString sysFile = folder + QStringLiteral("System_Dazodad.mdb");
        // EXPECT is used throughout because an ASSERT cannot stand in a function that returns a
        // value. Connection 0 is the system database; 1 and 2 follow in the loop.
        EXPECT_TRUE(office->ConnectDB(sysFile, QStringLiteral("admin"), QString(), 0));
        for (int kind : {1, 2}) {
            // For 2008 this gives 2008Y_Dazodad.mdb for kind 1 and 2008J_Dazodad.mdb for kind 2,
            // both copied from the folder's template database.
            const QString file = folder + QStringLiteral("%1%2_Dazodad.mdb").arg(Year).arg(kind == 1 ? "Y" : "J");
            EXPECT_TRUE(QFile::copy(folder + QStringLiteral("Tem_Dazodad.mdb"), file));
            // QFile::copy carries the permissions of its source along, so a read-only template
            // would give a year database that cannot be written.
            QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::WriteOwner);
            // These tables stay in the system file and are linked into the year file under the
            // same names, so both year databases see one Unit and one Duty. The links are made
            // before the year file is connected.
            for (const char *t : {"Users", "Dept", "Duty", "Unit", "StandardDuty", "Years", "ImportSet", "SelCondition",
                                  "SelCon_rel", "SelCon_Con", "TotalAnalyse", "TotalAnalyse_rel", "TotalAnalyse_Con"})
                office->LinkTable(sysFile, file, QLatin1String(t), QLatin1String(t));
            EXPECT_TRUE(office->ConnectDB(file, QStringLiteral("admin"), QString(), kind));
        }
        QDir().mkpath(folder + QString::number(Year));
        return office;
    }
    // Makes the parked office current. The owner, the global pointer and the environment have to
    // change together, or code under test would reach one office's databases and the other's
    // folder. `folder` must belong to the office that becomes current. A reference obtained from
    // svr or db() before the swap still points into the office that is now parked.
    void swapOffices(const QString &folder)
    {
        std::swap(svr, parked);
        AppSvr = svr.get();
        qputenv("VARNOLT_HOME", folder.toLocal8Bit());
    }
    // The assertion leaves just this helper, not the calling test: a second call in a row records
    // a failure and keeps the offices as they are.
    void useSender()
    {
        ASSERT_FALSE(atSender);
        swapOffices(senderHome->path());
        atSender = true;
    }
    void useReceiver()
    {
        ASSERT_TRUE(atSender);
        swapOffices(home.path());
        atSender = false;
    }

    // The same templates in both offices: a staff list whose duty column quotes Duty, and a
    // fixed form whose total sums its rows.
    void makeTemplates()
    {
        // SetUp runs this once for each office, and `staff` and `fixed` keep the ids of the last
        // run, the sender's. Tests also use them at the receiver, which works as long as both
        // offices create the same templates in the same order.
        staff = addTemplate(QStringLiteral("staff"), 1, 8, 6, 5, 6, QStringLiteral("人员表"));
        addColumn(staff, {QStringLiteral("xm"), 2, 20, QStringLiteral("姓名"), 1});
        addColumn(staff, {QStringLiteral("sfzh"), 2, 30, QStringLiteral("身份证号码"), 2, true});
        addColumn(staff, {QStringLiteral("zw"), 2, 20, QStringLiteral("职务"), 3, false, false, 1, false, true, false,
                          0, 0, QStringLiteral("Duty"), QStringLiteral("D_Name")});
        addColumn(staff, {QStringLiteral("je"), 4, 0, QStringLiteral("金额"), 4});
        exec(QStringLiteral("create table staff2008 (%1, xm VARCHAR(20), sfzh VARCHAR(30), zw VARCHAR(20), je REAL)")
                 .arg(kCommon));
        fixed = makeForm(QStringLiteral("form"));
        exec(QStringLiteral("create table form2008 (%1, xm VARCHAR(40), hc VARCHAR(10), ysj REAL, jsj REAL)").arg(kCommon));
        // Marks both templates as applied. Their data tables are created by hand above, so no
        // apply step runs here. A receipt refuses a pack table whose template lacks this mark, as
        // the test that clears it for the form shows.
        exec(QStringLiteral("update ReportM set IsApply=1"));
    }
    // Adds a unit to the current office and returns its new Id. The department code is fixed at
    // '01', and the address depends on the office, so that a test can see whether a receipt took
    // over the contact fields or left the local ones.
    int addUnit(const UnitRow &u, int year = Year)
    {
        svr->Conn(0).execOrThrow(
            QStringLiteral("insert into Unit (CurYear, Dept_Code, UnitTypeCode, UnitTypeName, UnitCode, ParenCode, IsDept, "
                           "IsLeaf, IDClass, Name, Benelux, Address, IsAtBJ) values (?,'01','01',?,?,?,?,?,?,?,?,?,1)"),
            {year, u.type, u.code, u.parent, u.level == 1, u.leaf, u.level, u.name, u.name,
             atSender ? QStringLiteral("北京,西城\"区\"") : QStringLiteral("旧地址")});
        // Read straight after the insert on the same connection, since another insert there would
        // replace the value.
        return int(svr->Conn(0).lastInsertId());
    }
    // Looks up the current office's own id for a code, within the fixture's year. Ids belong to an
    // office, so expected rows are built from this lookup and not from the sender's ids.
    int unitId(const QString &code)
    {
        return svr->Conn(0)
            .queryOrThrow(QStringLiteral("select Id from Unit where CurYear=? and UnitCode=?"), {Year, code})
            .value(0, 0)
            .toInt();
    }
    // Enters a row for a unit that must already be in the current office. With `recieved` at 1 the
    // row passes for one from an earlier receipt, which makes the overwrite question use its
    // "already received" wording instead of the one for data entered here.
    void addPerson(const char *unit, const QString &name, const QString &id, const QString &duty, double je,
                   int recieved = 0)
    {
        exec(QStringLiteral("insert into staff2008 (UnitId, UnitCode, RecieveFlag, xm, sfzh, zw, je) values "
                            "(?,?,?,?,?,?,?)"),
             {unitId(QLatin1String(unit)), QLatin1String(unit), recieved, name, id, duty, je});
    }
    // Writes the form's four fixed rows under RowNum 4 to 7, with `done` as their jsj values, so
    // the list must hold at least four. Row 7 is the total row: {10, 20, 30, 60} gives 4:10, 5:20,
    // 6:30 and 7:60.
    void addFormRows(const char *unit, const QList<double> &done)
    {
        for (int r = 0; r < 4; ++r)
            exec(QStringLiteral("insert into form2008 (UnitId, UnitCode, RowNum, xm, ysj, jsj) values (?,?,?,?,?,?)"),
                 {unitId(QLatin1String(unit)), QLatin1String(unit), 4 + r, QStringLiteral("项"), 1.0, done.at(r)});
    }

    // 数据上报 of `code` at the sender; the pack is carried to the transfer folder.
    QString sendPack(const QString &code, bool again = false)
    {
        // The caller has to be at the receiver, and is there again on return. Anything to be
        // packed must be entered at the sender before this call.
        useSender();
        QString carried;
        {
            // The inner block destroys the form while the sender is still current, before the
            // offices are swapped under it.
            TfrmPackData_two f;
            f.show();
            QTreeWidgetItem *node = f.FindUnitNode(code);
            EXPECT_NE(node, nullptr);
            f.tvPackData->setCurrentItem(node);
            f.chkOpenDir->setChecked(false);
            if (again)
                boxes.answerYes(2);  // the pack on disk, and the rows sent before
            f.tBtnExportClick();
            EXPECT_EQ(boxes.lastText(), QStringLiteral("上报信息打包完毕!"));
            carried = transfer.filePath(QFileInfo(f.TargetFile()).fileName());
            // QFile::copy does not overwrite, so the pack carried by an earlier call under the
            // same name has to go first.
            QFile::remove(carried);
            EXPECT_TRUE(QFile::copy(f.TargetFile(), carried));
        }
        // Drops the sender's messages, so that a test that looks at the texts after a receipt sees
        // just what the receiver showed.
        boxes.clear();
        useReceiver();
        return carried;
    }
    // Every receipt gets a new form, so nothing carries over from one run to the next. The call
    // goes straight to the import and passes by the button with its own checks, which
    // FormEntryChecks covers.
    bool receive(const QString &pack)
    {
        TfrmRecieveData_two f;
        return f.ImportReportPack(pack);
    }

    // The three files as one text, so a single comparison notices a change in the system database
    // or in either year database.
    QString dumpAll() { return dumpDatabase(sys()) + dumpDatabase(yearFile(1)) + dumpDatabase(yearFile(2)); }
    // The received rows of a table as "<UnitCode>|<columns>|<UnitId>|<OutFlag>|<RecieveFlag>" in id order.
    QStringList staffRows()
    {
        // In SQLite, joining with || gives null as soon as one part is null, so the duty, which
        // may be missing, is wrapped in ifnull. Numbers of the REAL column come out with a decimal
        // part: 20 reads as 20.0.
        return column(QStringLiteral("select UnitCode||'|'||xm||'|'||sfzh||'|'||ifnull(zw,'')||'|'||je||'|'||UnitId||'|'||"
                                     "OutFlag||'|'||RecieveFlag from staff2008 order by Id"));
    }
    QStringList workTablesLeft()
    {
        // Looks for leftovers by the endings that work tables carry. SQLite's LIKE ignores the
        // case of ASCII letters, so the spelling of the ending makes no difference.
        return column(QStringLiteral("select name from sqlite_master where type='table' and (name like '%tmp' or "
                                     "name like '%copy')"));
    }
};

// ---------------------------------------------------------------- the road

TEST_F(RecieveDataTest, OurPackIsReceivedIntoAnotherProgramFolderOnceEvenTwice)
{
    // With no units at the receiver, everything in the pack is new, and the receipt must finish
    // without a question: the single message below is the closing one.
    const QString pack = sendPack(QStringLiteral("01"));
    ASSERT_TRUE(receive(pack));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("数据导入结束!")});

    // Units arrive with this year and the receiver's own ids; the duty dictionary gains 科长.
    EXPECT_EQ(column(QStringLiteral("select UnitCode||'|'||Name||'|'||IsLeaf||'|'||CurYear||'|'||Address from Unit "
                                    "order by UnitCode")),
              (QStringList{QStringLiteral("01|某部|0|2008|北京,西城\"区\""),
                           QStringLiteral("0101|一处,\"东\"|1|2008|北京,西城\"区\""),
                           QStringLiteral("0102|二处|1|2008|北京,西城\"区\"")}));
    EXPECT_EQ(column(QStringLiteral("select D_Name from Duty order by D_Code")),
              (QStringList{QStringLiteral("处长"), QStringLiteral("科长")}));
    // Fetched after the receipt, because the receiver gives the units its own ids. The rows must
    // point at these ids and not at the ones they had at the sender.
    const QString u1 = QString::number(unitId(QStringLiteral("0101"))), u2 = QString::number(unitId(QStringLiteral("0102")));
    // The last two fields are OutFlag 0 and RecieveFlag 1: the row counts as received here and not
    // as sent on, even though the sender has just sent it.
    const QStringList expected{QStringLiteral("0101|张三|11010519491231002X|处长|100.5|%1|0|1").arg(u1),
                               QStringLiteral("0101|李四|110105196001010011|科长|20.0|%1|0|1").arg(u1),
                               QStringLiteral("0102|王五|110105197002020013||0.25|%1|0|1").arg(u2)};
    EXPECT_EQ(staffRows(), expected);
    EXPECT_EQ(column(QStringLiteral("select UnitCode||'|'||RowNum||'|'||jsj||'|'||RecieveFlag from form2008 "
                                    "where RowNum=7 order by Id")),
              (QStringList{QStringLiteral("0101|7|60.0|1"), QStringLiteral("0102|7|60.0|1")}));
    EXPECT_TRUE(workTablesLeft().isEmpty());
    // Nothing but the pack stays in its folder; no check report for clean data.
    EXPECT_EQ(QDir(transfer.path()).entryList(QDir::Files), QStringList{QFileInfo(pack).fileName()});
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("Error/[01某部]错误的接收数据.txt"))));

    // The second receipt of the same pack asks once (全部覆盖) and leaves one copy of each row.
    boxes.clear();
    // One answer covers both leaf units. 0101 asks, and 0102, which has received data too, is then
    // overwritten without a question of its own.
    boxes.answerOverwrite(ui::Answer::YesToAll);
    ASSERT_TRUE(receive(pack));
    EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("当前单位已经接收过上报单位[一处,\"东\"0101]的数据,是否覆盖?"),
                                          QStringLiteral("数据导入结束!")}));
    EXPECT_EQ(boxes.boxes().front().caption, QStringLiteral("确认"));
    // The same text as after the first receipt also proves that the units kept their ids, since
    // UnitId is part of each row. Two units with four form rows make the 8 below.
    EXPECT_EQ(staffRows(), expected);
    EXPECT_EQ(count(QStringLiteral("select count(*) from form2008")), 8);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Unit")), 3);
}

TEST_F(RecieveDataTest, PackRezippedByInfoZipIsReceivedLikeOurs)
{
    const QString pack = sendPack(QStringLiteral("01"));
    QTemporaryDir peer;
    // Unpacks with the command-line tool and packs again, so the receiver meets an archive whose
    // headers and compression come from another writer. The test needs unzip and zip on the
    // machine.
    ProcResult r = run(QStringLiteral("unzip"), {QStringLiteral("-P"), secrets::packArchivePassword(), QStringLiteral("-o"),
                                                 pack, QStringLiteral("-d"), peer.path()});
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    const QString rezipped = transfer.filePath(QStringLiteral("peer.RAR"));
    // With -j the members are stored without their folder, directly under the names they had in
    // our pack. The full paths added below therefore leave no trace in the archive.
    QStringList args{QStringLiteral("-q"), QStringLiteral("-j"), QStringLiteral("-P"), secrets::packArchivePassword(),
                     rezipped};
    for (const QString &f : QDir(peer.path()).entryList(QDir::Files))
        args << peer.filePath(f);
    r = run(QStringLiteral("zip"), args);
    ASSERT_EQ(r.code, 0) << r.out.toStdString();

    ASSERT_TRUE(receive(rezipped));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("数据导入结束!")});
    EXPECT_EQ(count(QStringLiteral("select count(*) from staff2008 where RecieveFlag=1")), 3);
    EXPECT_EQ(count(QStringLiteral("select count(*) from form2008 where RecieveFlag=1")), 8);
}

TEST_F(RecieveDataTest, AHostilePackIsRefusedWithTheFirstCheckAndChangesNothing)
{
    const QString sound = sendPack(QStringLiteral("01"));
    // A peer's archive that also carries a file of the program folder: refused with the index.
    const QString foreign = transfer.filePath(QStringLiteral("foreign.RAR"));
    // The extra member goes into a copy, because the unchanged pack is needed for the second half
    // of the test.
    ASSERT_TRUE(QFile::copy(sound, foreign));
    QTemporaryDir extra;
    QFile ini(extra.filePath(QStringLiteral("Varnolt.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Hostile]\r\nKey=1\r\n");
    ini.close();
    // Given an existing archive, zip adds the file to it and leaves the other members in place, so
    // the pack is complete apart from the one foreign member.
    ProcResult r = run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-j"), QStringLiteral("-P"),
                                               secrets::packArchivePassword(), foreign, ini.fileName()});
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    // Taken after sending and before the first refusal. The same text serves both halves, so the
    // second comparison also covers anything the first attempt might have left.
    const QString before = dumpAll();
    EXPECT_FALSE(receive(foreign));
    EXPECT_EQ(boxes.texts(), QStringList{PackText::NotDataPack});
    EXPECT_EQ(dumpAll(), before);

    // A sound pack whose tables inflate past what this installation takes: refused while
    // extracting, once, and no unscrambling failure is reported for tables never extracted.
    TPackLimits small;
    // 64 bytes is far below what the tables inflate to, so the limit is met during extraction
    // although the pack itself is sound.
    small.memberBytes = 64;
    small.totalBytes = 64;
    SetPackLimits(small);
    boxes.clear();
    EXPECT_FALSE(receive(sound));
    // The limits apply to the whole process. They are put back before the first assertion that
    // could end the test, so that later tests run with the normal ones.
    SetPackLimits(TPackLimits());
    // The list must not be empty for first() to be valid below. Other messages may follow the
    // refusal, so the first one is checked and the unscrambling failure is ruled out separately.
    ASSERT_FALSE(boxes.texts().isEmpty());
    EXPECT_EQ(boxes.texts().first(), PackText::NotDataPack);
    EXPECT_FALSE(boxes.texts().contains(PackText::UnscrambleFailed)) << boxes.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dumpAll(), before);
    EXPECT_TRUE(workTablesLeft().isEmpty());
}

// ---------------------------------------------------------------- the form

TEST_F(RecieveDataTest, FormEntryChecks)
{
    TfrmRecieveData_two f;
    f.show();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("数据接收"));
    EXPECT_EQ(f.Label1->text(), QStringLiteral("决算数据接收"));
    EXPECT_EQ(f.lbl1->text(), QStringLiteral("接收文件路径："));
    EXPECT_EQ(f.WorkFolder(), yearFolder());

    // No file: the message, then the open dialog (cancelled here).
    boxes.answerFile(QString());
    // The used-up answer proves that the file dialog really came after the message. Its empty path
    // stands for a cancelled dialog.
    f.tBtnImportClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("报表文件没找到,请先指定文件!")});
    EXPECT_TRUE(boxes.allAnswersUsed());

    // The dialog's file becomes the pack; a year without templates of the kind is refused.
    const QString pack = sendPack(QStringLiteral("01"));
    // The form stays open while sendPack swaps the offices away and back, so it works with the
    // receiver again from here on.
    boxes.answerFile(pack);
    f.btnBrowsClick();
    EXPECT_EQ(f.PackPath(), pack);
    EXPECT_EQ(f.edtZipPath->text(), QDir::toNativeSeparators(pack));
    // Turns every template into one of another kind, leaving the year with none of the kind being
    // received. The refusal must come before any unit is written, hence the count of 0.
    exec(QStringLiteral("update ReportM set BudgetType=1"));
    boxes.clear();
    f.tBtnImportClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("本年还没有决算表,请先接收表样!")});
    EXPECT_EQ(count(QStringLiteral("select count(*) from Unit")), 0);

    // Through the button: the progress window is up while the run goes, the form is usable after.
    exec(QStringLiteral("update ReportM set BudgetType=2"));
    boxes.clear();
    f.tBtnImportClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("数据导入结束!")});
    EXPECT_TRUE(f.isEnabled());
    // The progress window's global pointer is null again once the run is over, so no window is
    // left behind to keep the form covered.
    EXPECT_EQ(frmShowProgress, nullptr);
    EXPECT_EQ(count(QStringLiteral("select count(*) from staff2008")), 3);
}

TEST_F(RecieveDataTest, PackOfAnotherKindOrYearIsRefusedWithoutChange)
{
    const QString pack = sendPack(QStringLiteral("01"));
    const QString before = dumpAll();
    // Kind and year are global settings. One is changed at a time and put back before the next, so
    // each refusal has a single cause and the message shows which check spoke.
    BudgetKind = 0;
    EXPECT_FALSE(receive(pack));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("接收的报表数据是决算表,请重新设置!")});
    BudgetKind = 1;
    CurYear = 2009;
    boxes.clear();
    EXPECT_FALSE(receive(pack));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("不是本年报来的数据,请重新指定文件!")});
    CurYear = Year;
    EXPECT_EQ(dumpAll(), before);
}

// ---------------------------------------------------------------- reconciliation

TEST_F(RecieveDataTest, ExistingLeafWithoutDataIsAcceptedSilentlyAndKeepsItsName)
{
    // The parent and one leaf exist with the same names and no data rows, so nothing can be lost
    // by taking them over and no question is due. 0102 is missing and arrives as new, which makes
    // 3 units in the end.
    addUnit({QStringLiteral("01"), QString(), 1, false, QStringLiteral("某部")});
    const int local = addUnit({QStringLiteral("0101"), QStringLiteral("01"), 2, true, QStringLiteral("一处,\"东\"")});
    const QString pack = sendPack(QStringLiteral("01"));
    ASSERT_TRUE(receive(pack));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("数据导入结束!")});
    // Its contact fields come from the pack, its id stays; the rows point at it.
    EXPECT_EQ(value(QStringLiteral("select Address from Unit where Id=?"), {local}), QStringLiteral("北京,西城\"区\""));
    // Both persons of 0101 hang on the id the unit had before the receipt, so the unit was updated
    // in place and not deleted and added again.
    EXPECT_EQ(count(QStringLiteral("select count(*) from staff2008 where UnitId=?"), {local}), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Unit")), 3);
}

TEST_F(RecieveDataTest, SkipAllAtTheFirstQuestionDropsEveryLaterExistingLeaf)
{
    addUnit({QStringLiteral("01"), QString(), 1, false, QStringLiteral("某部")});
    addUnit({QStringLiteral("0101"), QStringLiteral("01"), 2, true, QStringLiteral("一处,\"东\"")});
    addUnit({QStringLiteral("0102"), QStringLiteral("01"), 2, true, QStringLiteral("二处")});
    addPerson("0101", QStringLiteral("本地"), QStringLiteral("110105198001010016"), QString(), 1);
    // 0102 has no data here, and is dropped all the same.
    const QString pack = sendPack(QStringLiteral("01"));
    // 0101 has a local row and asks. On its own, 0102 would be accepted silently, but this answer
    // holds for the existing leaves that follow as well, so it gets neither rows nor the sender's
    // address.
    boxes.answerOverwrite(ui::Answer::NoToAll);
    ASSERT_TRUE(receive(pack));
    EXPECT_EQ(boxes.texts(),
              (QStringList{QStringLiteral("接收上报单位[一处,\"东\"0101]的数据,\r将会覆盖已接收单位[一处,\"东\"0101]的数据,是否覆盖?"),
                           QStringLiteral("数据导入结束!")}));
    EXPECT_EQ(column(QStringLiteral("select xm from staff2008 order by Id")), QStringList{QStringLiteral("本地")});
    EXPECT_EQ(count(QStringLiteral("select count(*) from form2008")), 0);
    EXPECT_EQ(value(QStringLiteral("select Address from Unit where UnitCode='0102'")), QStringLiteral("旧地址"));
}

TEST_F(RecieveDataTest, OverwriteOneSkipAnother)
{
    addUnit({QStringLiteral("01"), QString(), 1, false, QStringLiteral("某部")});
    addUnit({QStringLiteral("0101"), QStringLiteral("01"), 2, true, QStringLiteral("一处,\"东\"")});
    addUnit({QStringLiteral("0102"), QStringLiteral("01"), 2, true, QStringLiteral("二处")});
    addPerson("0101", QStringLiteral("本地一"), QStringLiteral("110105198001010016"), QString(), 1);
    // The last argument marks this row as received earlier. That is why the second question
    // differs in wording from the first one, which concerns data entered here.
    addPerson("0102", QStringLiteral("收到二"), QStringLiteral("110105198101010011"), QString(), 1, 1);
    const QString pack = sendPack(QStringLiteral("01"));
    // The answers are used in the order of the questions, which follows the unit codes: Yes
    // belongs to 0101 and No to 0102.
    boxes.answerOverwrite(ui::Answer::Yes);
    boxes.answerOverwrite(ui::Answer::No);
    ASSERT_TRUE(receive(pack));
    EXPECT_EQ(boxes.texts().value(1), QStringLiteral("当前单位已经接收过上报单位[二处0102]的数据,是否覆盖?"));
    // The row of 0102 kept its old id and so comes first. The row of 0101 was deleted and its
    // replacements got higher ids, since AUTOINCREMENT does not hand out a used one again.
    EXPECT_EQ(column(QStringLiteral("select UnitCode||xm from staff2008 order by Id")),
              (QStringList{QStringLiteral("0102收到二"), QStringLiteral("0101张三"), QStringLiteral("0101李四")}));
}

// Conflicts stop the receipt before anything changes, with their message and then the failure.
TEST_F(RecieveDataTest, ConflictsStopBeforeAnythingChanges)
{
    struct Case {
        const char *what;
        QList<UnitRow> local;
        bool localData;  // a row of 01 in the staff list
        QString message;
    };
    // The local unit of each case agrees with the sender's except in one respect: the type, the
    // leaf flag, the name of a leaf, or a leaf with data where the pack has a non-leaf. A single
    // conflict per case makes the expected message unambiguous.
    const QList<Case> cases{
        {"unit type",
         {{QStringLiteral("0101"), QStringLiteral("01"), 2, true, QStringLiteral("一处,\"东\""), QStringLiteral("事业单位")}},
         false,
         QStringLiteral("上报单位[一处,\"东\"0101(行政单位)]与接收单位[一处,\"东\"0101(事业单位)]单位性质不同!无法接收数据!")},
        {"leaf over non-leaf",
         {{QStringLiteral("0101"), QStringLiteral("01"), 2, false, QStringLiteral("一处,\"东\"")}},
         false,
         QStringLiteral("上报单位[一处,\"东\"0101]与接收单位[一处,\"东\"0101]级次不同!无法接收数据!")},
        {"leaf of another name",
         {{QStringLiteral("0102"), QStringLiteral("01"), 2, true, QStringLiteral("三处")}},
         false,
         QStringLiteral("上报单位[二处0102]与接收单位[三处0102]编码一样,但是名称不同,不允许导入数据,请核实!")},
        {"non-leaf over a leaf with data",
         {{QStringLiteral("01"), QString(), 1, true, QStringLiteral("某部")}},
         true,
         QStringLiteral("上报单位[某部01]与接收单位[某部01]编码冲突,请调整!")},
    };
    // One pack serves all cases, since a refused receipt leaves the file as it was.
    const QString pack = sendPack(QStringLiteral("01"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case entered, so that its local unit cannot cause the next
        // conflict.
        svr->Conn(0).execOrThrow(QStringLiteral("delete from Unit"));
        exec(QStringLiteral("delete from staff2008"));
        for (const UnitRow &u : c.local)
            addUnit(u);
        if (c.localData)
            addPerson("01", QStringLiteral("本地"), QStringLiteral("110105198001010016"), QString(), 1);
        // Taken after the local unit and its row are in place, so that the comparison measures the
        // receipt alone.
        const QString before = dumpAll();
        boxes.clear();
        EXPECT_FALSE(receive(pack));
        EXPECT_EQ(boxes.texts(), (QStringList{c.message, err(QStringLiteral("数据导入失败!"))}));
        EXPECT_EQ(dumpAll(), before);
    }
}

TEST_F(RecieveDataTest, NonLeafOverALocalLeafWithoutDataBecomesNonLeafInThisYearOnly)
{
    addUnit({QStringLiteral("01"), QString(), 1, true, QStringLiteral("某部")});
    // The same code in the previous year. Units are kept per year, and the change to non-leaf must
    // stay within the year being received: 2007 keeps 1 while 2008 goes to 0.
    addUnit({QStringLiteral("01"), QString(), 1, true, QStringLiteral("某部")}, Year - 1);
    const QString pack = sendPack(QStringLiteral("01"));
    ASSERT_TRUE(receive(pack));
    EXPECT_EQ(column(QStringLiteral("select CurYear||':'||IsLeaf from Unit where UnitCode='01' order by CurYear")),
              (QStringList{QStringLiteral("2007:1"), QStringLiteral("2008:0")}));
}

TEST_F(RecieveDataTest, NamesDifferOnANonLeafUnit)
{
    const QString pack = sendPack(QStringLiteral("01"));
    // The unit differs in name and is not a leaf, so the user decides. Yes keeps the local name
    // and receives the three persons; No stops the receipt with nothing received. The local name
    // survives either way.
    for (const bool keepLocal : {true, false}) {
        SCOPED_TRACE(keepLocal);
        svr->Conn(0).execOrThrow(QStringLiteral("delete from Unit"));
        exec(QStringLiteral("delete from staff2008"));
        addUnit({QStringLiteral("01"), QString(), 1, false, QStringLiteral("本部")});
        boxes.clear();
        keepLocal ? boxes.answerYes() : boxes.answerNo();
        EXPECT_EQ(receive(pack), keepLocal);
        EXPECT_EQ(boxes.boxes().front().caption, QStringLiteral("确认"));
        EXPECT_EQ(boxes.texts().front(),
                  QStringLiteral("上报单位[某部01]与接收单位[本部01]名称不同,是否以接收单位名称为准?\r"
                                 "若不以接收单位名称为准,则中止导入数据!"));
        EXPECT_EQ(value(QStringLiteral("select Name from Unit where UnitCode='01'")), QStringLiteral("本部"));
        EXPECT_EQ(count(QStringLiteral("select count(*) from staff2008")), keepLocal ? 3 : 0);
    }
}

TEST_F(RecieveDataTest, CheckReportIsNamedAfterTheHighestUnitAndStopsTheReceipt)
{
    // A unit outside the pack holds 张三's number here: the received data repeats it.
    addUnit({QStringLiteral("02"), QString(), 1, true, QStringLiteral("别部")});
    // The number equals one in the pack but belongs to a unit the pack does not touch, so the
    // repetition appears between received rows and rows that stay.
    addPerson("02", QStringLiteral("张三"), QStringLiteral("11010519491231002X"), QString(), 1);
    const QString pack = sendPack(QStringLiteral("0101"));  // carries its ancestor 01
    const QString before = dumpAll();
    EXPECT_FALSE(receive(pack));
    // The pack was made for 0101, yet the file carries the name of 01, the highest unit the pack
    // brings along.
    const QString file = home.file(QStringLiteral("Error/[01某部]错误的接收数据.txt"));
    EXPECT_EQ(opened, QStringList{file});
    // Both sections list the pair: two equal 18-digit numbers are a repetition and also match as a
    // possible same person. The file is in GBK with CR LF line ends, so it is decoded before the
    // comparison.
    EXPECT_EQ(fromGbk(readAll(file)), QStringLiteral("★以下身份证号码重复:\r\n\r\n"
                                                     "0101 一处,\"东\",张三,11010519491231002X\r\n"
                                                     "02 别部,张三,11010519491231002X\r\n"
                                                     "\r\n★以下15位和18位身份证可能为同一人,但不是必需条件,可以忽略！\r\n\r\n"
                                                     "0101 一处,\"东\",张三,11010519491231002X\r\n"
                                                     "02 别部,张三,11010519491231002X\r\n"));
    EXPECT_EQ(boxes.texts(), QStringList{err(QStringLiteral("数据导入失败!"))});
    EXPECT_EQ(dumpAll(), before);
}

TEST_F(RecieveDataTest, PossibleSamePersonAsksWhetherToGoOn)
{
    addUnit({QStringLiteral("02"), QString(), 1, true, QStringLiteral("别部")});
    // The 15-digit form of the number that a person in the pack carries with 18 digits. This is a
    // likely match and not a certain one, so the receipt asks instead of stopping.
    addPerson("02", QStringLiteral("张三"), QStringLiteral("110105491231002"), QString(), 1);
    const QString pack = sendPack(QStringLiteral("01"));
    // Refusing comes first, because it leaves the single local row in place and the second round
    // starts from the same state. Going on then gives 1 + 3 = 4 rows.
    for (const bool goOn : {false, true}) {
        SCOPED_TRACE(goOn);
        boxes.clear();
        goOn ? boxes.answerYes() : boxes.answerNo();
        EXPECT_EQ(receive(pack), goOn);
        EXPECT_EQ(boxes.texts().front(), QStringLiteral("接收的数据可能存在重复的人！是否继续接收?"));
        EXPECT_EQ(boxes.boxes().front().caption, QStringLiteral("提示消息"));
        EXPECT_EQ(count(QStringLiteral("select count(*) from staff2008")), goOn ? 4 : 1);
    }
}

// A writer without row numbers: the fixed form's rows are numbered from its first fixed row.
TEST_F(RecieveDataTest, FixedRowsOfAPackWithoutRowNumAreNumberedHere)
{
    // The sender's table is built anew without RowNum, with the values 10, 20, 30 and 60 in
    // insertion order. With no number in the pack, that order is all the receiver has to go by.
    useSender();
    exec(QStringLiteral("drop table form2008"));
    exec(QStringLiteral("create table form2008 (Id INTEGER PRIMARY KEY AUTOINCREMENT, UnitId INTEGER, UnitCode "
                        "VARCHAR(200), OutFlag INTEGER DEFAULT 0, RecieveFlag INTEGER DEFAULT 0, xm VARCHAR(40), "
                        "hc VARCHAR(10), ysj REAL, jsj REAL)"));
    for (const char *unit : {"0101", "0102"})
        for (int r = 0; r < 4; ++r)
            exec(QStringLiteral("insert into form2008 (UnitId, UnitCode, xm, ysj, jsj) values (?,?,?,1,?)"),
                 {unitId(QLatin1String(unit)), QLatin1String(unit), QStringLiteral("项"), r == 3 ? 60 : 10 * (r + 1)});
    // sendPack expects to start from the receiver and goes to the sender itself.
    useReceiver();
    const QString pack = sendPack(QStringLiteral("01"));
    ASSERT_TRUE(receive(pack));
    // The numbering starts again for each unit: the four rows of 0101 become 4 to 7, and so do
    // those of 0102. The total of 60 lands on row 7, where the form expects it.
    EXPECT_EQ(column(QStringLiteral("select UnitCode||':'||RowNum||':'||jsj from form2008 order by Id")),
              (QStringList{QStringLiteral("0101:4:10.0"), QStringLiteral("0101:5:20.0"), QStringLiteral("0101:6:30.0"),
                           QStringLiteral("0101:7:60.0"), QStringLiteral("0102:4:10.0"), QStringLiteral("0102:5:20.0"),
                           QStringLiteral("0102:6:30.0"), QStringLiteral("0102:7:60.0")}));
}

// The two mends of the 2007 attachment forms touch only the received department's units, only in
// 2007, and not at all when the pack names no department.
TEST_F(RecieveDataTest, FixupsOf2007)
{
    struct Case {
        int year;
        QString dept;
        QStringList one, four;  // UnitCode:RowNum:value after the receipt
    };
    // What both tables hold before the receipt, and still hold when no mend applies. Unit 0201
    // stands for another department and must keep its values in every case.
    const QStringList untouchedOne{QStringLiteral("0101:10:5.0"), QStringLiteral("0101:11:5.0"),
                                   QStringLiteral("0201:11:5.0")};
    const QStringList untouchedFour{QStringLiteral("0101:13:9.0"), QStringLiteral("0201:13:9.0")};
    // In the first case row 11 of 0101 goes from 5 to 0 while row 10 stays, and in the other table
    // c of row 13 becomes d + e, 1 + 2 = 3, instead of 9. The second case has the right year but
    // no department, the third a department but another year. The last case also leaves CurYear at
    // 2008.
    const QList<Case> cases{
        {2007, QStringLiteral("01"),
         {QStringLiteral("0101:10:5.0"), QStringLiteral("0101:11:0.0"), QStringLiteral("0201:11:5.0")},
         {QStringLiteral("0101:13:3.0"), QStringLiteral("0201:13:9.0")}},
        {2007, QString(), untouchedOne, untouchedFour},
        {2008, QStringLiteral("01"), untouchedOne, untouchedFour},
    };
    bool sent = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.year);
        SCOPED_TRACE(c.dept.toStdString());
        // Set before sending, so that the pack is made for this year and the receiver accepts it
        // as its own.
        CurYear = c.year;
        useSender();
        // The 2007 units are added once. The second case of that year finds them and must not add
        // them twice.
        if (c.year == 2007 && !svr->Conn(0).queryOrThrow(QStringLiteral("select 1 from Unit where CurYear=2007")).rowCount())
            for (const UnitRow &u : kSenderUnits)
                addUnit(u, 2007);
        // The department is changed on the sender's units, from where it travels in the pack. An
        // empty text gives a pack that names no department.
        svr->Conn(0).execOrThrow(QStringLiteral("update Unit set Dept_Code=?"), {c.dept});
        useReceiver();
        // From the second case on, sendPack also has to answer the questions about a repeated
        // sending.
        const QString pack = sendPack(QStringLiteral("01"), sent);
        sent = true;
        // With no units left here they all arrive as new, so the receipt runs through without a
        // question that the test would have to answer.
        svr->Conn(0).execOrThrow(QStringLiteral("delete from Unit"));
        // Both tables are built anew for each case, because a mend changes their values. They are
        // not among the sender's templates, so the receipt itself brings no rows for them and any
        // change comes from the mends.
        exec(QStringLiteral("drop table if exists fujianone2007"));
        exec(QStringLiteral("drop table if exists fujianfour2007"));
        exec(QStringLiteral("create table fujianone2007 (Id INTEGER PRIMARY KEY, UnitCode TEXT, RowNum INTEGER, "
                            "czapzfgqzzch REAL)"));
        exec(QStringLiteral("insert into fujianone2007 (UnitCode, RowNum, czapzfgqzzch) values ('0101',10,5), "
                            "('0101',11,5), ('0201',11,5)"));
        exec(QStringLiteral("create table fujianfour2007 (Id INTEGER PRIMARY KEY, UnitCode TEXT, rownum INTEGER, c REAL, "
                            "d REAL, e REAL)"));
        exec(QStringLiteral("insert into fujianfour2007 (UnitCode, rownum, c, d, e) values ('0101',13,9,1,2), "
                            "('0201',13,9,1,2)"));
        boxes.clear();
        ASSERT_TRUE(receive(pack)) << boxes.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(column(QStringLiteral("select UnitCode||':'||RowNum||':'||czapzfgqzzch from fujianone2007 order by Id")),
                  c.one);
        EXPECT_EQ(column(QStringLiteral("select UnitCode||':'||rownum||':'||c from fujianfour2007 order by Id")), c.four);
    }
}

// Codes and names come from another installation: they are bound, never pasted into a statement.
TEST_F(RecieveDataTest, UnitCodesAndNamesWithQuotesAreBound)
{
    // The apostrophe in the code would end a pasted text literal early, and the name would then
    // close the statement and delete the units. As bound values both are plain text and must come
    // back unchanged.
    const UnitRow odd{QStringLiteral("01'9"), QStringLiteral("01"), 2, true,
                      QStringLiteral("三处'); delete from Unit; --")};
    useSender();
    addUnit(odd);
    addPerson("01'9", QStringLiteral("赵六"), QStringLiteral("110105197503030012"), QString(), 5);
    useReceiver();
    const QString pack = sendPack(QStringLiteral("01"));
    // The first round adds the unit and its row. The second finds both and goes through the paths
    // that look up, update and delete by code, where the quote could do harm again. The counts
    // stay at 4 units and 4 persons.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        boxes.clear();
        if (round == 1)
            boxes.answerOverwrite(ui::Answer::YesToAll);
        ASSERT_TRUE(receive(pack)) << boxes.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(count(QStringLiteral("select count(*) from Unit")), 4);
        EXPECT_EQ(value(QStringLiteral("select Name from Unit where UnitCode=?"), {odd.code}), odd.name);
        EXPECT_EQ(column(QStringLiteral("select xm from staff2008 where UnitCode=?"), {odd.code}),
                  QStringList{QStringLiteral("赵六")});
        EXPECT_EQ(count(QStringLiteral("select count(*) from staff2008")), 4);
    }
}

// ---------------------------------------------------------------- all or nothing

// A statement that fails anywhere in the run (a trigger makes it fail) leaves the system database
// and both year databases exactly as they were: no duty, unit or row half-written, no work table.
TEST_F(RecieveDataTest, FailingStatementLeavesAllThreeDatabasesUnchanged)
{
    struct Case {
        const char *what;
        bool system;  // the trigger lives in the system database
        const char *trigger;
    };
    // The local data entered below makes every trigger fire: the pack has a duty and a unit (0102)
    // that are new here, units 01 and 0101 to update, a local row of 0101 to clear, and rows for
    // both tables.
    const QList<Case> cases{
        {"new duty", true, "before insert on Duty"},
        {"new unit", true, "before insert on Unit"},
        {"unit update", true, "before update on Unit"},
        {"clearing rows", false, "before delete on staff2008"},
        {"list rows", false, "before insert on staff2008"},
        {"form rows", false, "before insert on form2008"},
    };
    addUnit({QStringLiteral("01"), QString(), 1, false, QStringLiteral("某部")});
    addUnit({QStringLiteral("0101"), QStringLiteral("01"), 2, true, QStringLiteral("一处,\"东\"")});
    addPerson("0101", QStringLiteral("本地"), QStringLiteral("110105198001010016"), QString(), 1);
    const QString pack = sendPack(QStringLiteral("01"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        db::Connection &target = c.system ? svr->Conn(0) : db();
        // The trigger raises an error on the first matching statement, so the run breaks at a
        // chosen kind of write, after whatever came before it has already been done.
        ASSERT_TRUE(target.exec(QStringLiteral("create trigger failing %1 begin select raise(abort, 'failing'); end")
                                    .arg(QLatin1String(c.trigger))))
            << target.lastError().toStdString();
        db().refreshLinks();
        // The trigger itself is part of the dump, so this has to follow its creation; otherwise
        // the comparison would fail on the trigger and not on the receipt.
        const QString before = dumpAll();
        boxes.clear();
        boxes.answerOverwrite(ui::Answer::Yes);
        EXPECT_FALSE(receive(pack));
        EXPECT_EQ(boxes.texts().last(), err(QStringLiteral("数据导入失败!")));
        EXPECT_EQ(dumpAll(), before);
        // An ASSERT, since a trigger that stayed behind would make the following cases fail at the
        // wrong statement.
        ASSERT_TRUE(target.exec(QStringLiteral("drop trigger failing")));
    }
    // With no trigger left the same receipt goes through, which shows that the failures above came
    // from the triggers. The local row is replaced: two persons in 0101 and one in 0102 make 3.
    boxes.clear();
    boxes.answerOverwrite(ui::Answer::Yes);
    EXPECT_TRUE(receive(pack));
    EXPECT_EQ(count(QStringLiteral("select count(*) from staff2008")), 3);
}

// ---------------------------------------------------------------- failure at every statement, kill -9

// Whichever statement of the run fails (the commit included), the receipt says so and nothing is
// half-written: the three databases, the folders and every drawing are as they were. Then the run
// that no failure stops receives the pack.
void FailEveryStatementInTurn(RecieveDataTest &t, const QString &pack, bool answerOverwrite)
{
    TemplateDrawings();  // the layouts are cached before anything is compared
    const ReceiptState before = CaptureReceiptState(t.home.path());
    int k = 1;
    // Each round fails one statement further on, and the first round in which no failure was
    // injected has run past the last statement. A receipt of 60 statements, say, fails for k = 1
    // to 60 and completes at k = 61.
    for (;; ++k) {
        ASSERT_LT(k, 20000) << "the receipt never finished";
        t.boxes.clear();
        // A run that fails before the question leaves its answer unused, and that answer then
        // serves the next run. Adding one each time would pile up answers and upset the final
        // check that all are used.
        if (answerOverwrite && t.boxes.allAnswersUsed())
            t.boxes.answerOverwrite(ui::Answer::Yes);
        db::testhook::FailStatementAt(k);
        const bool received = t.receive(pack);
        const bool injected = db::testhook::FailureInjected();
        const std::string failed = std::to_string(k) + " (" + db::testhook::InjectedStatement().toStdString() + ")";
        // Switches the injection off before anything else touches the databases, so that capturing
        // the state cannot meet the failure. Whether it struck, and where, has been read above.
        db::testhook::FailStatementAt(0);
        if (!injected) {
            ASSERT_TRUE(received);
            break;
        }
        ASSERT_FALSE(received) << "statement " << failed << " failed and the receipt reported success";
        ASSERT_FALSE(t.boxes.texts().isEmpty()) << failed;
        EXPECT_EQ(t.boxes.lastText(), err(RecieveDataText::Failed)) << failed;
        // An open transaction could hide unfinished writes from the comparison and would block
        // later runs, so all three connections are checked before the state is captured.
        for (int i = 0; i <= 2; ++i)
            EXPECT_FALSE(t.svr->Conn(i).inTransaction()) << "connection " << i << " after " << failed;
        const ReceiptState after = CaptureReceiptState(t.home.path());
        // An ASSERT, because the rounds that follow would start from a changed state and their
        // results would mean nothing.
        ASSERT_TRUE(after == before) << "after failing statement " << failed << ": "
                                     << after.differenceFrom(before).toStdString();
    }
    // Guards against a loop that ended at once because the injection did not work: the receipt
    // must have had well over a handful of statements to fail.
    EXPECT_GT(k, 50) << k;
    EXPECT_EQ(t.boxes.lastText(), RecieveDataText::Imported);
    EXPECT_TRUE(t.boxes.allAnswersUsed());
    // The two persons from the pack are all that 0101 holds. In the run over local data, this also
    // shows that the row entered here was replaced.
    EXPECT_EQ(t.column(QStringLiteral("select xm from staff2008 where UnitCode='0101' order by Id")),
              (QStringList{QStringLiteral("张三"), QStringLiteral("李四")}));
}

TEST_F(RecieveDataTest, FailingAtEveryStatementOfAReceiptOfNewUnitsLeavesEverythingAsItWas)
{
    // All units are new to the receiver, so no question comes up and no answer is needed.
    FailEveryStatementInTurn(*this, sendPack(QStringLiteral("01")), false);
}

// Units updated, rows of data entered here replaced, the overwrite question answered.
TEST_F(RecieveDataTest, FailingAtEveryStatementOfAReceiptOverLocalDataLeavesEverythingAsItWas)
{
    addUnit({QStringLiteral("01"), QString(), 1, false, QStringLiteral("某部")});
    addUnit({QStringLiteral("0101"), QStringLiteral("01"), 2, true, QStringLiteral("一处,\"东\"")});
    addPerson("0101", QStringLiteral("本地"), QStringLiteral("110105198001010016"), QString(), 1);
    FailEveryStatementInTurn(*this, sendPack(QStringLiteral("01")), true);
}

// kill -9 in the middle of a real receipt (receipt_child) of a pack of 20,000 persons, at several
// moments: each database whole, and the three holding their before or their after.
TEST_F(RecieveDataTest, AReceiptKilledAtAnyMomentLeavesItsBeforeOrItsAfter)
{
    useSender();
    {
        // A single transaction for the 20,000 inserts spares a commit per row, which would
        // dominate the running time.
        db::Transaction tx(db());
        const QDate born(1950, 1, 1);
        for (int i = 0; i < 20000; ++i) {
            // Gives distinct numbers: 999 serials per birth date, then the next day. For i = 1000
            // the date is 1950-01-02 and the serial 1000 % 999 + 1 = 2, which makes
            // 110105500102002 before the conversion to 18 digits. Repeated numbers would make the
            // check stop the receipt.
            const QString id15 = QStringLiteral("110105") + born.addDays(i / 999).toString(QStringLiteral("yyMMdd")) +
                                 QStringLiteral("%1").arg(i % 999 + 1, 3, 10, QLatin1Char('0'));
            // Odd numbers go to 0101 and even ones to 0102, so the receipt is large for both
            // units.
            addPerson(i % 2 ? "0101" : "0102", QStringLiteral("人%1").arg(i), Id15To18(id15), QStringLiteral("科长"), i);
        }
        tx.commit();
    }
    useReceiver();
    const QString pack = sendPack(QStringLiteral("01"));
    // The receipt runs in a process of its own, so everything it needs is handed over as text: the
    // kind of receipt, the pack, the year with its id, and the connection.
    KillReceiptAtManyMoments(home.path(), svr,
                             {QStringLiteral("data"), pack, QString::number(Year), QString::number(YearId),
                              QString::number(conn())});
}

TEST_F(RecieveDataTest, PackTableThatIsNotAReportHereChangesNothing)
{
    const QString pack = sendPack(QStringLiteral("01"));
    // The pack still carries the form's table, but here its template is no longer applied. The
    // whole receipt is refused, including the staff list that would fit.
    exec(QStringLiteral("update ReportM set IsApply=0 where Id=?"), {fixed.id});
    const QString before = dumpAll();
    EXPECT_FALSE(receive(pack));
    EXPECT_EQ(boxes.texts(), QStringList{err(QStringLiteral("数据导入失败!"))});
    EXPECT_EQ(dumpAll(), before);
}

TEST_F(RecieveDataTest, Screenshot)
{
    const QString dir = test::screenshotDir();
    // No folder means there is no display to draw on, so the test is reported as skipped and not
    // as passed.
    if (dir.isEmpty())
        GTEST_SKIP() << "no display";
    TfrmRecieveData_two f;
    f.show();
    // The path is just shown in the form and nothing is received, so the file need not exist.
    f.SetPackPath(transfer.filePath(QStringLiteral("2008住房改革支出决算报表[01 某部].RAR")));
    test::settle(300);
    EXPECT_TRUE(test::saveScreen(f, dir, QStringLiteral("recievedata")));
}

}  // namespace
