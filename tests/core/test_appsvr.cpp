/*
 * Runs the data module TAppSvr on real database files in a temporary program folder and checks
 * what ends up in them. The fixture sets up the folder, the scripted message boxes and a module,
 * to which the global AppSvr points. A test first binds files to connection indexes 0 to 3 with
 * ConnectDB, or lets DataModuleCreate do the whole start, and then works through those indexes.
 * Index 0 serves the system database, 1 and 2 the year databases, whose shared tables are links
 * into the system file. Committed results are often read back through a separate connection.
 */
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "support/ProgramFolder.h"
#include "support/ScriptedDialogs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

using namespace varnolt;

namespace {

// Returns the first column of the first row. A failing query marks the test as failed with its SQL
// text, but the test goes on.
QVariant scalar(db::Connection &c, const QString &sql, const QVariantList &params = {})
{
    db::ResultSet r;
    EXPECT_TRUE(c.query(sql, r, params)) << c.lastError().toStdString() << " / " << sql.toStdString();
    return r.value(0, 0);
}

// Opens a connection of its own, so it sees what has been committed to the file and not what a
// module connection still has pending.
QVariant scalarIn(const QString &file, const QString &sql)
{
    db::Connection c;
    EXPECT_TRUE(c.open(file)) << file.toStdString();
    return scalar(c, sql);
}

// The values pass through textOf, so null comes out as an empty string and a yes/no column as
// "True" or "False".
QStringList column(db::Connection &c, const QString &sql)
{
    db::ResultSet r;
    EXPECT_TRUE(c.query(sql, r)) << c.lastError().toStdString();
    QStringList out;
    for (int i = 0; i < r.rowCount(); ++i)
        out << db::textOf(r.value(i, 0));
    return out;
}

// Hash of the file's bytes, for showing that a run left it untouched. A file that cannot be read
// gives an empty array.
QByteArray digest(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The assertions need a function returning void, and a failed one leaves only this function. The
// connection closes at the end, before the module opens the same file.
void runScript(const QString &file, const QString &script)
{
    db::Connection c;
    ASSERT_TRUE(c.open(file)) << file.toStdString();
    ASSERT_TRUE(c.execScript(script)) << c.lastError().toStdString();
}

// The shipped program folder, the scripted message boxes and a data module of its own.
class AppSvrTest : public ::testing::Test
{
protected:
    // Declared before the module, so it is destroyed after it and the folder outlives the open
    // connections.
    test::ProgramFolder home;
    test::ScriptedDialogs boxes;
    std::unique_ptr<TAppSvr> svr;

    QString sys() const { return home.file(QStringLiteral("System_Dazodad.mdb")); }

    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(sys()));
        // These are process-wide flags, so values from an earlier test have to be reset.
        StartCancelled = 0;
        DBConnected = 0;
        svr = std::make_unique<TAppSvr>();
        // The global is a plain pointer and the fixture owns the module. A test that builds a new
        // module must set it again.
        AppSvr = svr.get();
    }
    void TearDown() override { svr.reset(); }

    // A year database as year creation makes it: a copy of the template with the shared links.
    QString makeYear(const QString &name)
    {
        const QString file = home.file(name);
        EXPECT_TRUE(QFile::copy(home.file(QStringLiteral("Tem_Dazodad.mdb")), file));
        // QFile::copy carries the permissions over, and a read-only template would give a year
        // database that cannot be written.
        QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::WriteOwner);
        // These six tables live in the system file. The year database reaches them under the same
        // names.
        for (const char *t : {"Users", "Dept", "Duty", "Unit", "StandardDuty", "Years"})
            svr->LinkTable(sys(), file, QLatin1String(t), QLatin1String(t));
        return file;
    }
};

} // namespace

// ---- Statement helpers ---------------------------------------------------------------------------

TEST_F(AppSvrTest, HelpersShowTheFailureBoxOnlyWhereTheirContractSaysSo)
{
    ASSERT_TRUE(svr->ConnectDB(sys(), QStringLiteral("admin"), QStringLiteral("pw"), 0));
    const QString bad = QStringLiteral("select * from NoSuchTable");
    const QString failure = QStringLiteral("sql执行失败！\rselect * from NoSuchTable");

    // Starts from 99 so that the -1 is known to come from the failed call.
    int count = 99;
    EXPECT_FALSE(svr->QueryRecordCount(bad, count, 0));
    EXPECT_EQ(count, -1);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, QStringLiteral("提示信息"));
    EXPECT_EQ(boxes.boxes()[0].text, failure);
    boxes.clear();

    // A failed query also clears the value passed in, so an old result cannot be mistaken for a
    // new one.
    QVariant v = 5;
    EXPECT_FALSE(svr->QueryFirstValue(bad, v, 0));
    EXPECT_TRUE(v.isNull());
    EXPECT_EQ(boxes.texts(), QStringList({failure}));
    boxes.clear();

    TAdoQuery own(0);
    EXPECT_FALSE(svr->OpenQuery(bad, own));
    EXPECT_EQ(boxes.texts(), QStringList({failure}));
    boxes.clear();

    // Silent ones.
    EXPECT_FALSE(svr->ExecSQL(QStringLiteral("delete from NoSuchTable"), 0));
    EXPECT_THROW(svr->ExecOrThrow(QStringLiteral("delete from NoSuchTable"), 0), db::DbError);
    v = 5;
    // Finding no row is a success. The value then is an invalid QVariant, which tells it from the
    // failure above only together with the return value.
    EXPECT_TRUE(svr->QueryFirstValue(QStringLiteral("select name from Users where name='nobody'"), v, 0));
    EXPECT_TRUE(v.isNull());
    EXPECT_FALSE(v.isValid());
    EXPECT_TRUE(boxes.boxes().empty());

    // And the successful paths.
    EXPECT_TRUE(svr->QueryRecordCount(QStringLiteral("select * from Users"), count, 0));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(svr->AdoQryCommon.RecordCount(), 2);  // stays open until the next routine
    // Parameters are bound by position to the question marks.
    EXPECT_TRUE(svr->QueryFirstValue(QStringLiteral("select name from Users where id=?"), v, 0, {2}));
    EXPECT_EQ(v.toString(), QStringLiteral("USER"));
    EXPECT_TRUE(svr->OpenQuery(QStringLiteral("select * from Users order by id"), own));
    ASSERT_EQ(own.RecordCount(), 2);
    QStringList names;
    for (own.First(); !own.Eof(); own.Next())
        names << own.FieldByName(QStringLiteral("NAME")).toString();
    EXPECT_EQ(names, QStringList({"ADMIN", "USER"}));
    EXPECT_TRUE(svr->ExecSQL(QStringLiteral("update Users set User_identity=? where id=1"), 0, {QStringLiteral("x")}));
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(AppSvrTest, ConnectDBRefusesAMissingFileAndKeepsThePasswordOutOfTheConnectionString)
{
    // Emptied first, so that the two refused calls can be seen to leave it alone.
    CurConnString.clear();
    EXPECT_FALSE(svr->ConnectDB(home.file(QStringLiteral("none.mdb")), QStringLiteral("admin"), QStringLiteral("pw"), 0));
    // SQLite creates a file that does not exist when opening it in its usual mode. A wrong path
    // must not leave an empty database behind.
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("none.mdb"))));
    // Valid indexes run from 0 to 3, so 4 is refused even though the file is good.
    EXPECT_FALSE(svr->ConnectDB(sys(), QStringLiteral("admin"), QStringLiteral("pw"), 4));
    EXPECT_TRUE(CurConnString.isEmpty());
    ASSERT_TRUE(svr->ConnectDB(sys(), QStringLiteral("admin"), QStringLiteral("secretpw"), 3));
    EXPECT_EQ(db::dataSourceOf(CurConnString), sys());
    // The password is accepted as an argument but must not show up in the global connection
    // string.
    EXPECT_FALSE(CurConnString.contains(QStringLiteral("secretpw")));
    EXPECT_TRUE(svr->ADOConn_tmp.isOpen());
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(AppSvrTest, AnIndexOutsideTheFourConnectionsLeavesTheSharedStatementWhereItWas)
{
    // ReportM in the copied template has no rows, hence the count of 0 below.
    const QString year = makeYear(QStringLiteral("2008J_Dazodad.mdb"));
    ASSERT_TRUE(svr->ConnectDB(sys(), QStringLiteral("admin"), QString(), 0));
    ASSERT_TRUE(svr->ConnectDB(year, QStringLiteral("admin"), QString(), 2));
    int count = 0;
    ASSERT_TRUE(svr->QueryRecordCount(QStringLiteral("select * from ReportM"), count, 2));
    // Still bound to connection 2: the year's own table answers.
    EXPECT_TRUE(svr->QueryRecordCount(QStringLiteral("select * from ReportM"), count, 7));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(svr->AdoQryCommon.ConnIndex(), 2);
    // Both ends of the range are tried, and the loop makes sure that no other connection was used
    // in their place.
    EXPECT_FALSE(svr->BeginTransaction(-1));
    EXPECT_FALSE(svr->BeginTransaction(4));
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(svr->Conn(i).inTransaction());
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(AppSvrTest, EndTransactionOutsideATransactionDoesNothing)
{
    ASSERT_TRUE(svr->ConnectDB(sys(), QStringLiteral("admin"), QString(), 0));
    ASSERT_TRUE(svr->ExecSQL(QStringLiteral("update Users set User_identity='a'"), 0));
    // The update was committed on its own as no transaction was open. Ending one now reports
    // false, and asking for a rollback does not take the update back.
    EXPECT_FALSE(svr->EndTransaction(true, 0));
    EXPECT_FALSE(svr->EndTransaction(false, 0));
    EXPECT_FALSE(svr->EndTransaction(true, 1));  // a connection that is not even open
    EXPECT_EQ(scalar(svr->ADOConn, QStringLiteral("select count(*) from Users where User_identity='a'")).toInt(), 2);

    ASSERT_TRUE(svr->BeginTransaction(0));
    // The refused second call leaves the first transaction running, so the rollback below undoes
    // 'b' and both users show 'a' again.
    EXPECT_FALSE(svr->BeginTransaction(0));  // nothing nests
    ASSERT_TRUE(svr->ExecSQL(QStringLiteral("update Users set User_identity='b'"), 0));
    svr->EndTransaction(false, 0);
    EXPECT_EQ(scalar(svr->ADOConn, QStringLiteral("select count(*) from Users where User_identity='a'")).toInt(), 2);
    ASSERT_TRUE(svr->BeginTransaction(0));
    ASSERT_TRUE(svr->ExecSQL(QStringLiteral("update Users set User_identity='c'"), 0));
    EXPECT_TRUE(svr->EndTransaction(true, 0));
    // Read through a separate connection, which proves that 'c' reached the file.
    EXPECT_EQ(scalarIn(sys(), QStringLiteral("select count(*) from Users where User_identity='c'")).toInt(), 2);
    EXPECT_TRUE(boxes.boxes().empty());
}

// ---- Links -------------------------------------------------------------------------------------------

TEST_F(AppSvrTest, ALinkedTableIsReadAndWrittenThroughAYearConnection)
{
    const QString year = makeYear(QStringLiteral("2008Y_Dazodad.mdb"));
    ASSERT_TRUE(svr->ConnectDB(sys(), QStringLiteral("admin"), QString(), 0));
    ASSERT_TRUE(svr->ConnectDB(year, QStringLiteral("admin"), QString(), 1));
    // Unit is a link in the year database, so an insert, update or delete on connection 1 changes
    // the system file and shows on connection 0.
    ASSERT_TRUE(svr->ExecSQL(QStringLiteral("insert into Unit (CurYear, UnitCode, Name) values (2008, ?, ?)"), 1,
                             {QStringLiteral("101"), QStringLiteral("国务院办公厅")}));
    int count = 0;
    ASSERT_TRUE(svr->QueryRecordCount(QStringLiteral("select * from Unit"), count, 1));
    EXPECT_EQ(count, 1);
    // The system database holds the row.
    QVariant name;
    ASSERT_TRUE(svr->QueryFirstValue(QStringLiteral("select Name from Unit where UnitCode='101'"), name, 0));
    EXPECT_EQ(name.toString(), QStringLiteral("国务院办公厅"));
    ASSERT_TRUE(svr->ExecSQL(QStringLiteral("update Unit set Name='x' where UnitCode='101'"), 1));
    ASSERT_TRUE(svr->QueryFirstValue(QStringLiteral("select Name from Unit"), name, 0));
    EXPECT_EQ(name.toString(), QStringLiteral("x"));
    ASSERT_TRUE(svr->ExecSQL(QStringLiteral("delete from Unit"), 1));
    ASSERT_TRUE(svr->QueryRecordCount(QStringLiteral("select * from Unit"), count, 0));
    EXPECT_EQ(count, 0);
    // Yes/no columns read as booleans through the link too.
    ASSERT_TRUE(svr->ExecSQL(QStringLiteral("insert into Duty (D_Name, issys) values ('处长', ?)"), 1, {true}));
    TAdoQuery q(1);
    ASSERT_TRUE(svr->OpenQuery(QStringLiteral("select * from Duty"), q));
    // The boolean type of the column has to survive the link, or the text would be the stored
    // number.
    EXPECT_EQ(q.FieldAsString(QStringLiteral("issys")), QStringLiteral("True"));
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(AppSvrTest, LinkTableRaisesOnAnExistingNameAndOpenConnectionsSeeANewLinkAtOnce)
{
    const QString year = makeYear(QStringLiteral("2008J_Dazodad.mdb"));
    // The comparison ignores case: makeYear has linked Unit already, so "UNIT" is taken.
    EXPECT_THROW(svr->LinkTable(sys(), year, QStringLiteral("Unit"), QStringLiteral("UNIT")), db::DbError);
    ASSERT_TRUE(svr->ConnectDB(sys(), QStringLiteral("admin"), QString(), 0));
    ASSERT_TRUE(svr->ConnectDB(year, QStringLiteral("admin"), QString(), 2));
    // The template has no Province table. After the link is made the answer turns to true, so
    // links count as tables here.
    EXPECT_FALSE(svr->HasProvinceTable(year));
    ASSERT_TRUE(svr->ExecSQL(QStringLiteral("Create Table Province ( ProCode varchar(10) Primary Key, ProName varchar(50) Not Null )"), 0));
    ASSERT_TRUE(svr->ExecSQL(QStringLiteral("insert into Province values ('110000', '北京市')"), 0));
    // Both files are open on connections 0 and 2 at this moment. The query on connection 2 works
    // without reconnecting.
    svr->LinkTable(sys(), year, QStringLiteral("Province"), QStringLiteral("Province"));
    EXPECT_TRUE(svr->HasProvinceTable(year));
    QVariant v;
    ASSERT_TRUE(svr->QueryFirstValue(QStringLiteral("select ProName from Province where ProCode='110000'"), v, 2));
    EXPECT_EQ(v.toString(), QStringLiteral("北京市"));
    // A file that does not exist is answered with false and no exception.
    EXPECT_FALSE(svr->HasProvinceTable(home.file(QStringLiteral("none.mdb"))));
}

TEST_F(AppSvrTest, AUnitOfWorkOnAYearConnectionCoversTheSystemFileAndFailsAsAWhole)
{
    // Saving a report writes the year's table and the shared duty list: one transaction on the
    // year connection, each statement checked, a failure in the last one rolls back both files.
    const QString year = makeYear(QStringLiteral("2008J_Dazodad.mdb"));
    ASSERT_TRUE(svr->ConnectDB(sys(), QStringLiteral("admin"), QString(), 0));
    ASSERT_TRUE(svr->ConnectDB(year, QStringLiteral("admin"), QString(), 2));
    // Begun on the year connection alone. Duty is a link into the system file, and its insert
    // belongs to the same transaction.
    ASSERT_TRUE(svr->BeginTransaction(2));
    bool ok = true;
    try {
        svr->ExecOrThrow(QStringLiteral("insert into ReportM (YearId, Caption, TableName) values (1, 'a', 'aJ2008')"), 2);
        svr->ExecOrThrow(QStringLiteral("insert into Duty (D_Name) values (?)"), 2, {QStringLiteral("新职务")});
        svr->ExecOrThrow(QStringLiteral("insert into NoSuchTable values (1)"), 2);
    } catch (const db::DbError &e) {
        ok = false;
        // The exception carries the failing statement, so a caller can report which step went
        // wrong.
        EXPECT_EQ(e.statement(), QStringLiteral("insert into NoSuchTable values (1)"));
    }
    EXPECT_FALSE(ok);
    // The exception does not roll back by itself; the caller has to end the transaction. Both
    // files are then read through fresh connections.
    svr->EndTransaction(false, 2);
    EXPECT_EQ(scalarIn(year, QStringLiteral("select count(*) from ReportM")).toInt(), 0);
    EXPECT_EQ(scalarIn(sys(), QStringLiteral("select count(*) from Duty where D_Name='新职务'")).toInt(), 0);

    // The same two inserts without the failing third one, to show that a commit also covers both
    // files.
    ASSERT_TRUE(svr->BeginTransaction(2));
    svr->ExecOrThrow(QStringLiteral("insert into ReportM (YearId, Caption, TableName) values (1, 'a', 'aJ2008')"), 2);
    svr->ExecOrThrow(QStringLiteral("insert into Duty (D_Name) values (?)"), 2, {QStringLiteral("新职务")});
    ASSERT_TRUE(svr->EndTransaction(true, 2));
    EXPECT_EQ(scalarIn(year, QStringLiteral("select count(*) from ReportM")).toInt(), 1);
    EXPECT_EQ(scalarIn(sys(), QStringLiteral("select count(*) from Duty where D_Name='新职务'")).toInt(), 1);
    EXPECT_TRUE(boxes.boxes().empty());
}

// ---- Renumbering -------------------------------------------------------------------------------------

TEST_F(AppSvrTest, RenumberRowsNumbersEachUnitFromTheTemplatesFirstFixedRow)
{
    const QString year = makeYear(QStringLiteral("2008J_Dazodad.mdb"));
    // Template 5 has the fixed rows 8 and 7, stored out of order, so numbering starts at 7. The
    // row 2 belongs to template 6 and must not count. Unit 001 has a gap between the ids 11 and
    // 13, and unit 003 starts with a number of its own, 99.
    runScript(year, QStringLiteral(
                        "insert into ReportM (Id, YearId, RepType, TableName) values (5, 1, 0, 'gudingJ2008');"
                        "insert into ReportFiexedRow (ColId, ReportId, ShowStr, RowNum) values (1, 5, 'a', 8), (1, 5, 'b', 7), (1, 6, 'c', 2);"
                        "create table gudingJ2008 (UnitId integer, UnitCode varchar, Id integer primary key, RowNum integer);"
                        "insert into gudingJ2008 values (1, '001', 10, null), (1, '001', 11, null), (1, '001', 13, null),"
                        " (2, '002', 20, null), (2, '002', 21, null), (3, '003', 30, 99);"
                        "create table unittmp (unitcode varchar);"
                        "insert into unittmp values ('002');"));
    ASSERT_TRUE(svr->ConnectDB(year, QStringLiteral("admin"), QString(), 1));
    // The second argument is SQL text naming the units to number. With just 002 in the helper
    // table, ids 20 and 21 become 7 and 8 while the nulls of 001 and the 99 of 003 stay.
    ASSERT_TRUE(svr->RenumberRows(5, QStringLiteral("(select unitcode from unittmp)"), 1));
    EXPECT_EQ(column(svr->ADOConn_Yu, QStringLiteral("select RowNum from gudingJ2008 order by Id")),
              QStringList({"", "", "", "7", "8", "99"}));
    // An empty filter takes in every unit. Each number is the first fixed row plus the distance
    // from the unit's lowest id: for 001 the ids 10, 11 and 13 give 7, 8 and 7 + 3 = 10. The 99 of
    // unit 003 is overwritten with 7.
    ASSERT_TRUE(svr->RenumberRows(5, QString(), 1));
    // One number per id step: the gap after id 11 stays a gap.
    EXPECT_EQ(column(svr->ADOConn_Yu, QStringLiteral("select RowNum from gudingJ2008 order by Id")),
              QStringList({"7", "8", "10", "7", "8", "7"}));
    EXPECT_FALSE(svr->RenumberRows(42, QString(), 1));  // no such template
    EXPECT_TRUE(boxes.boxes().empty());
}

// ---- Start-up ----------------------------------------------------------------------------------------

TEST(AppSvrStart, AMissingSystemDatabaseEndsTheStart)
{
    // With false the folder is set up without the system database.
    test::ProgramFolder home(false);
    test::ScriptedDialogs boxes;
    TAppSvr svr;
    StartCancelled = 0;
    // DataModuleCreate returns false and sets StartCancelled, which together stop the program. The
    // last line resets the flag for later tests.
    EXPECT_FALSE(svr.DataModuleCreate());
    EXPECT_EQ(StartCancelled, 1);
    EXPECT_EQ(DBConnected, 0);
    EXPECT_EQ(boxes.texts(), QStringList({"没有找到数据库，请检查系统是否安装完整！"}));
    StartCancelled = 0;
}

TEST(AppSvrStart, AnUnopenableSystemDatabaseIsReportedAndTheStartGoesOn)
{
    test::ProgramFolder home(false);
    test::ScriptedDialogs boxes;
    QFile junk(home.file(QStringLiteral("System_Dazodad.mdb")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 2048 bytes without a SQLite header: the file exists but cannot be opened as a database.
    junk.write(QByteArray(2048, '\x7f'));
    junk.close();
    TAppSvr svr;
    StartCancelled = 0;
    // Unlike a file that is not there, this one does not cancel the start. DBConnected stays 0,
    // and that is how later code can tell.
    EXPECT_TRUE(svr.DataModuleCreate());
    EXPECT_EQ(StartCancelled, 0);
    EXPECT_EQ(DBConnected, 0);
    EXPECT_EQ(boxes.texts(), QStringList({"数据库连接失败，请检查系统是否安装完整！"}));
}

TEST_F(AppSvrTest, UpgradeUnitTableKeepsTheRuleWhenProCodeExistsAndAddsBothOtherwise)
{
    // The column Unit.ProCode decides whether the upgrade runs. With it, the user's own rule 2222
    // is kept; without it, the column is added and the rule becomes 3333333.
    const struct {
        bool hasProCode;
        const char *ruleAfter;
    } cases[] = {{true, "2222"}, {false, "3333333"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hasProCode);
        // The module goes first, so that no connection holds the file while it is replaced.
        svr.reset();
        QFile::remove(sys());
        ASSERT_TRUE(QFile::copy(test::builtProgramDir() + QStringLiteral("System_Dazodad.mdb"), sys()));
        QFile::setPermissions(sys(), QFile::permissions(sys()) | QFileDevice::WriteOwner);
        // A changed rule, an unrelated option and one unit. The last two must come through the
        // upgrade in either case.
        runScript(sys(), QStringLiteral("update Options set Sys_Value='2222' where Sys_Code='01';"
                                        "insert into Options (Sys_Code, Sys_Name, Sys_Value) values ('02', 'other', 'keep');"
                                        "insert into Unit (CurYear, UnitCode, Name) values (2008, '101', 'u');")
                             + (c.hasProCode ? QString() : QStringLiteral("alter table Unit drop column ProCode;")));
        svr = std::make_unique<TAppSvr>();
        AppSvr = svr.get();
        ASSERT_TRUE(svr->DataModuleCreate());
        EXPECT_EQ(DBConnected, 1);
        EXPECT_TRUE(svr->ADOConn.columnExists(QStringLiteral("Unit"), QStringLiteral("ProCode")));
        // The upgrade must have finished its transaction, or the reads through separate
        // connections below would miss its changes.
        EXPECT_FALSE(svr->ADOConn.inTransaction());
        EXPECT_EQ(scalarIn(sys(), QStringLiteral("select Sys_Value from Options where Sys_Code='01'")).toString(),
                  QString::fromLatin1(c.ruleAfter));
        EXPECT_EQ(scalarIn(sys(), QStringLiteral("select Sys_Value from Options where Sys_Code='02'")).toString(),
                  QStringLiteral("keep"));
        EXPECT_EQ(scalarIn(sys(), QStringLiteral("select Name from Unit where UnitCode='101'")).toString(), QStringLiteral("u"));
        EXPECT_TRUE(boxes.boxes().empty());
    }
}

// ---- The one-time migration of the legacy single database ------------------------------------------

namespace {

// The legacy single database of the earlier version: the template tables with the 2006 templates,
// its own user, unit and duty tables and the six attachment tables of 2006.
QString legacyScript(bool emptyUsers)
{
    // This runs on a copy of the year template, which already has ReportM and ReportFiexedRow. The
    // data holds its edge cases on purpose: department 1 has another name than the shipped one and
    // 50 exists only here, some duty names are malformed, and fujianone has ids 1 to 3 for one
    // unit and 4 and 5 for the other, so numbering has to restart.
    QString s = QStringLiteral(R"(
create table Users (id integer primary key, name varchar(50), pass varchar(255), User_identity varchar(50));
create table Dept (ID integer primary key, dept_code varchar(50), dept_name varchar(100));
insert into Dept values (1, '101', '旧部委'), (50, '150', '只在旧库的部委');
create table Duty (D_Code integer primary key autoincrement, D_Name varchar(20), issys BOOLEAN);
insert into Duty (D_Name, issys) values ('处长', 1), ('x1abc', 0), ('X2', 0), ('-abc', 0), ('2006年', 0), ('', 0), ('科员', 0), ('xa', 0);
create table Unit (Id integer primary key autoincrement, CurYear integer, UnitCode varchar(200), ParenCode varchar(200),
                   Name varchar(100), IsLeaf BOOLEAN, IsAtBJ BOOLEAN);
insert into Unit (CurYear, UnitCode, ParenCode, Name, IsLeaf, IsAtBJ) values
    (2006, '001', '001', '旧单位甲', 0, 1), (2006, '001001', '001', '旧单位乙', 1, 0), (2006, '002', '002', '旧单位丙', 1, 1);
create table StandardDuty (SD_Code integer primary key, SD_Name varchar(20));
insert into StandardDuty values (1, '正部'), (2, '副部');
create table Years (id integer primary key autoincrement, CurYear integer, path varchar(255));
insert into Years values (1, 2006, '2006\');
insert into ReportM (Id, YearId, Caption, RepType, TableName) values
    (1, 1, 'fujianone', 0, 'fujianoneJ2006'), (2, 1, 'fujiantwo', 1, 'fujiantwoJ2006'), (3, 1, 'fujianthree', 1, 'fujianthreeJ2006'),
    (4, 1, 'fujianfour', 0, 'fujianfourJ2006'), (5, 1, 'fujianfive', 1, 'fujianfiveJ2006'), (6, 1, 'fujiansix', 1, 'fujiansixJ2006');
insert into ReportFiexedRow (ColId, ReportId, ShowStr, RowNum) values (1, 1, '一', 6), (1, 1, '二', 7), (1, 1, '三', 8), (1, 4, '一', 5);
create table fujianoneJ2006 (UnitId integer, UnitCode varchar, Id integer, aa double);
insert into fujianoneJ2006 values (2, '001001', 1, 1.5), (2, '001001', 2, 2), (2, '001001', 3, 3), (3, '002', 4, 4), (3, '002', 5, 5);
create table fujiantwoJ2006 (UnitId integer, UnitCode varchar, Id integer, cc varchar, dd varchar, ee varchar);
insert into fujiantwoJ2006 values (2, '001001', 1, '110101200601010011', 'x1abc', '正部'), (2, '001001', 2, '', '处长', ''), (2, '001001', 3, '', null, '');
create table fujianthreeJ2006 (UnitId integer, UnitCode varchar, Id integer, cc varchar, dd varchar, ee varchar);
insert into fujianthreeJ2006 values (3, '002', 1, '', '-ABC', '');
create table fujianfourJ2006 (UnitId integer, UnitCode varchar, Id integer);
insert into fujianfourJ2006 values (3, '002', 7);
create table fujianfiveJ2006 (UnitId integer, UnitCode varchar, Id integer);
create table fujiansixJ2006 (UnitId integer, UnitCode varchar, Id integer);
)");
    // When asked for no users, the table still exists and is merely empty. That is a different
    // case from a table that is absent.
    if (!emptyUsers)
        s += QStringLiteral("insert into Users values (1, 'ADMIN', 'A1B2', '发文'), (2, 'USER', '', ''), (3, 'OLD', 'FF', '');");
    return s;
}

} // namespace

// Prepares a legacy file for the migration that DataModuleCreate carries out. The inherited SetUp
// only builds the module, so a test can arrange the files first and then start it.
class MigrationTest : public AppSvrTest
{
protected:
    QString legacy() const { return home.file(QStringLiteral("Varnolt.mdb")); }
    QString old2006() const { return home.file(QStringLiteral("2006J_Dazodad.mdb")); }

    void makeLegacy(bool emptyUsers = false, const QString &extra = QString())
    {
        // The extra statements run after the legacy script, so they can add to its tables or drop
        // them.
        ASSERT_TRUE(QFile::copy(home.file(QStringLiteral("Tem_Dazodad.mdb")), legacy()));
        QFile::setPermissions(legacy(), QFile::permissions(legacy()) | QFileDevice::WriteOwner);
        runScript(legacy(), legacyScript(emptyUsers) + extra);
    }
    // Working copies and SQLite journals that would remain if the migration did not tidy up,
    // whether it succeeds or fails.
    QStringList leftovers() const
    {
        return QDir(home.path()).entryList({QStringLiteral("*.migrating*"), QStringLiteral("*-journal")}, QDir::Files);
    }
};

TEST_F(MigrationTest, TheLegacyDatabaseBecomesThe2006DatabaseWithLinksAndNumberedRows)
{
    makeLegacy();
    ASSERT_TRUE(svr->DataModuleCreate());
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(DBConnected, 1);
    // The legacy file is gone because its content now is the 2006 final-accounts database.
    EXPECT_FALSE(QFile::exists(legacy()));
    ASSERT_TRUE(QFile::exists(old2006()));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();

    db::Connection s;
    ASSERT_TRUE(s.open(sys()));
    // The system database took the legacy users, units, duties and standard duties.
    EXPECT_EQ(column(s, QStringLiteral("select name || ':' || pass from Users order by id")),
              QStringList({"ADMIN:A1B2", "USER:", "OLD:FF"}));
    EXPECT_EQ(column(s, QStringLiteral("select UnitCode from Unit order by Id")), QStringList({"001", "001001", "002"}));
    EXPECT_EQ(column(s, QStringLiteral("select IsAtBJ from Unit order by Id")), QStringList({"True", "False", "True"}));
    EXPECT_EQ(column(s, QStringLiteral("select SD_Name from StandardDuty order by SD_Code")), QStringList({"正部", "副部"}));
    // Malformed duty names survive only where a 2006 attachment uses them (compared without case).
    EXPECT_EQ(column(s, QStringLiteral("select D_Name from Duty order by D_Code")),
              QStringList({"处长", "x1abc", "-abc", "科员", "xa"}));
    // Nothing the legacy file alone knew was dropped, and its year can be opened.
    EXPECT_EQ(column(s, QStringLiteral("select dept_name from Dept where ID in (1, 50) order by ID")),
              QStringList({"国务院办公厅", "只在旧库的部委"}));
    EXPECT_EQ(column(s, QStringLiteral("select id || ':' || CurYear || ':' || path from Years")), QStringList({"1:2006:2006\\"}));
    // Without this row the year could not be opened, as it ties 2006 to its file. DataType 2
    // stands for the final accounts.
    EXPECT_EQ(column(s, QStringLiteral("select DataType || ':' || DataPath from OperationDatabase where CurYear=2006")),
              QStringList({"2:2006J_Dazodad.mdb"}));
    // The temporary links of the system database are gone.
    EXPECT_TRUE(s.links().isEmpty());
    EXPECT_FALSE(s.tableExists(QStringLiteral("Users1")));
    EXPECT_TRUE(s.columnExists(QStringLiteral("Unit"), QStringLiteral("ProCode")));

    // The 2006 database reaches the shared tables through links under their own names.
    ASSERT_TRUE(svr->ConnectDB(old2006(), QStringLiteral("admin"), QString(), 2));
    db::Connection &o = svr->ADOConn_Jue;
    QStringList linkNames;
    for (const db::Link &l : o.links()) {
        // Each link keeps the shared table's own name and stores the system file by its bare name,
        // without a folder.
        EXPECT_EQ(l.remoteTable, l.linkName);
        EXPECT_EQ(l.sourceFile, QStringLiteral("System_Dazodad.mdb"));
        linkNames << l.linkName;
    }
    EXPECT_EQ(linkNames, QStringList({"Users", "Dept", "Duty", "Unit", "StandardDuty", "Years", "ImportSet", "SelCondition",
                                      "SelCon_rel", "SelCon_Con", "TotalAnalyse", "TotalAnalyse_rel", "TotalAnalyse_Con"}));
    // Users is no longer a table of this file. The legacy copy had to be dropped before a link
    // could take its name, and the counts below are answered by the system database.
    EXPECT_FALSE(o.tables(false).contains(QStringLiteral("Users"), Qt::CaseInsensitive));
    EXPECT_EQ(scalar(o, QStringLiteral("select count(*) from Users")).toInt(), 3);
    EXPECT_EQ(scalar(o, QStringLiteral("select count(*) from Unit")).toInt(), 3);
    // Fixed-row forms numbered per unit from the first fixed row; list forms untouched.
    EXPECT_EQ(column(o, QStringLiteral("select UnitCode || ':' || RowNum from fujianoneJ2006 order by Id")),
              QStringList({"001001:6", "001001:7", "001001:8", "002:6", "002:7"}));
    EXPECT_EQ(column(o, QStringLiteral("select RowNum from fujianfourJ2006")), QStringList({"5"}));
    // A list form gets no RowNum column, although all six templates, list forms included, get the
    // hidden-field entry for it.
    EXPECT_FALSE(o.columnExists(QStringLiteral("fujiantwoJ2006"), QStringLiteral("RowNum")));
    EXPECT_EQ(column(o, QStringLiteral("select ReportId from ReportHiddenField where FName='RowNum' and Remark='行号' order by ReportId")),
              QStringList({"1", "2", "3", "4", "5", "6"}));
    // The indexes of the attachment tables, named with their table.
    EXPECT_EQ(column(o, QStringLiteral("select name from sqlite_master where type='index' and tbl_name='fujiantwoJ2006' order by name")),
              QStringList({"fujiantwoJ2006_DutyIndex", "fujiantwoJ2006_IdCardIndex", "fujiantwoJ2006_SDutyIndex",
                           "fujiantwoJ2006_id", "fujiantwoJ2006_unitcodeIndex", "fujiantwoJ2006_unitidIndex"}));
    EXPECT_EQ(scalar(o, QStringLiteral("select \"unique\" from pragma_index_list('fujianoneJ2006') where name='fujianoneJ2006_id'")).toInt(), 1);

    // The migration runs once: a second start changes nothing.
    const QByteArray before = digest(old2006());
    svr = std::make_unique<TAppSvr>();
    AppSvr = svr.get();
    ASSERT_TRUE(svr->DataModuleCreate());
    EXPECT_EQ(digest(old2006()), before);
}

TEST_F(MigrationTest, ALegacyFileBesideAnExisting2006DatabaseIsLeftAlone)
{
    makeLegacy();
    // An existing 2006 database tells the start not to migrate. Going on would overwrite data that
    // is already in use.
    const QString other = makeYear(QStringLiteral("2006J_Dazodad.mdb"));
    const QByteArray legacyBefore = digest(legacy()), oldBefore = digest(other);
    ASSERT_TRUE(svr->DataModuleCreate());
    EXPECT_EQ(digest(legacy()), legacyBefore);
    EXPECT_EQ(digest(other), oldBefore);
    // The shipped users and an empty unit table show that nothing was copied from the legacy file.
    EXPECT_EQ(column(svr->ADOConn, QStringLiteral("select name from Users order by id")), QStringList({"ADMIN", "USER"}));
    EXPECT_EQ(scalar(svr->ADOConn, QStringLiteral("select count(*) from Unit")).toInt(), 0);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(MigrationTest, AFailurePartWayLeavesBothFilesAsTheyWereAndTheNextStartTriesAgain)
{
    // A table of the legacy file stands where the migration must create a link (the links come
    // after the copies and the drops): creating it fails.
    makeLegacy(false, QStringLiteral("create table ImportSet (Id integer);"));
    // Taken before the start, to prove that the rollback restores both files to the byte.
    const QByteArray legacyBefore = digest(legacy()), sysBefore = digest(sys());
    ASSERT_TRUE(svr->DataModuleCreate());
    // A failed migration does not stop the program or show a box: it connects with the shipped
    // data and tries again next time.
    EXPECT_EQ(DBConnected, 1);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(digest(legacy()), legacyBefore);
    EXPECT_EQ(digest(sys()), sysBefore);
    EXPECT_FALSE(QFile::exists(old2006()));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    EXPECT_EQ(column(svr->ADOConn, QStringLiteral("select name from Users order by id")), QStringList({"ADMIN", "USER"}));
    // The temporary links, the transaction and the attached working copy must all be gone from the
    // connection, since the program goes on using it.
    EXPECT_TRUE(svr->ADOConn.links().isEmpty());
    EXPECT_FALSE(svr->ADOConn.inTransaction());
    EXPECT_TRUE(svr->ADOConn.aliasOf(home.file(QStringLiteral("2006J_Dazodad.mdb.migrating"))).isEmpty());

    // Once the obstacle is gone, the next start migrates.
    svr.reset();
    runScript(legacy(), QStringLiteral("drop table ImportSet;"));
    svr = std::make_unique<TAppSvr>();
    AppSvr = svr.get();
    ASSERT_TRUE(svr->DataModuleCreate());
    EXPECT_TRUE(QFile::exists(old2006()));
    EXPECT_FALSE(QFile::exists(legacy()));
    // The third user comes from the legacy file, so the retry carried out the full copy.
    EXPECT_EQ(column(svr->ADOConn, QStringLiteral("select name from Users order by id")), QStringList({"ADMIN", "USER", "OLD"}));
}

TEST_F(MigrationTest, ALegacyTableMissingAbortsBeforeAnythingIsDropped)
{
    // The other legacy tables are intact. The migration needs all of its source tables, and one
    // that is absent must stop it before it changes anything.
    makeLegacy(false, QStringLiteral("drop table StandardDuty;"));
    const QByteArray legacyBefore = digest(legacy()), sysBefore = digest(sys());
    ASSERT_TRUE(svr->DataModuleCreate());
    EXPECT_EQ(digest(legacy()), legacyBefore);
    EXPECT_EQ(digest(sys()), sysBefore);
    EXPECT_FALSE(QFile::exists(old2006()));
    // The eleven shipped standard duties are still there; the legacy script would have brought
    // two.
    EXPECT_EQ(scalar(svr->ADOConn, QStringLiteral("select count(*) from StandardDuty")).toInt(), 11);
}

TEST_F(MigrationTest, AnEmptyLegacyUserTableKeepsTheShippedUsers)
{
    makeLegacy(true);
    ASSERT_TRUE(svr->DataModuleCreate());
    ASSERT_TRUE(QFile::exists(old2006()));
    // Copying an empty user table would leave no user at all, so the shipped ones stay. The rest
    // of the migration goes ahead, as the three units show.
    EXPECT_EQ(column(svr->ADOConn, QStringLiteral("select name from Users order by id")), QStringList({"ADMIN", "USER"}));
    EXPECT_EQ(scalar(svr->ADOConn, QStringLiteral("select count(*) from Unit")).toInt(), 3);
}

TEST_F(AppSvrTest, DatabaseSettingsSaveThePathAndUserButNeverThePassword)
{
    ASSERT_TRUE(QFile::exists(home.file(QStringLiteral("Varnolt.ini"))));
    // A password is stored first so that the save below has something it could overwrite.
    WriteIniValue(QStringLiteral("DataBaseMess"), QStringLiteral("DbPass"), QStringLiteral("stored"));
    // The path has backslashes and Chinese characters, which must come back unchanged from the ini
    // file.
    svr->SaveDBConfig(QStringLiteral("D:\\数据\\a.mdb"), QStringLiteral("admin2"), QStringLiteral("typed"));
    QString path, user, password;
    svr->LoadDBConfig(path, user, password);
    EXPECT_EQ(path, QStringLiteral("D:\\数据\\a.mdb"));
    EXPECT_EQ(user, QStringLiteral("admin2"));
    // Loading returns the earlier stored value, so the typed password was not written and the old
    // entry was not cleared either.
    EXPECT_EQ(password, QStringLiteral("stored"));
    // Saving the database settings must leave the other sections of the ini file as they were.
    EXPECT_EQ(ReadIniValue(QStringLiteral("LastLoadMess"), QStringLiteral("LastUsers")), QStringLiteral("USER"));
}
