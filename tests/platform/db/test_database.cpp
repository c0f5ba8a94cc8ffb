/*
 * Checks the SQLite layer in varnolt::db against real files, covering opening, typed values,
 * errors, transactions, links to tables in other files, work over two files, Jet-style SQL, kept
 * statements, an injected-failure hook and row streaming. Fixture tests start from two freshly
 * scripted files, one with seeded Unit and Users rows and one with an empty ReportM table, and
 * their expected counts build on those seeds. Many open a second connection to the same file,
 * because locks and committed data can only be judged from outside the connection under test.
 * Expectations run in order within a test, so later counts depend on earlier statements.
 */
#include "platform/db/Database.h"
#include "support/ProgramFolder.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace varnolt;
using db::Connection;

namespace {

// A fresh SQLite file built from a script.
QString makeDb(const QString &file, const QString &script)
{
    // Passing true to open lets it create the file, which the default refuses to do. The checks
    // are EXPECT and not ASSERT because googletest's fatal assertions need a function returning
    // void. The connection is local, so the callers open the file anew.
    Connection c;
    EXPECT_TRUE(c.open(file, true)) << c.lastError().toStdString();
    EXPECT_TRUE(c.execScript(script)) << c.lastError().toStdString();
    return file;
}

// Returns the first column of the first row. A query that yields no rows gives a null QVariant,
// which toInt() turns into 0, so a failing statement is reported by the expectation here with its
// SQL text and not only by the caller's comparison.
QVariant scalar(Connection &c, const QString &sql, const QVariantList &params = {})
{
    db::ResultSet r;
    EXPECT_TRUE(c.query(sql, r, params)) << c.lastError().toStdString() << " / " << sql.toStdString();
    return r.value(0, 0);
}

class DbTest : public ::testing::Test
{
protected:
    // Must stay declared before sys and year, since members are initialised in declaration order
    // and both paths are built by calling home.file().
    test::ProgramFolder home{false};
    QString sys = home.file(QStringLiteral("System_Dazodad.mdb"));
    QString year = home.file(QStringLiteral("2008J_Dazodad.mdb"));

    void SetUp() override
    {
        // Later counts start from one Unit row and two Users rows. The nocase collation on the
        // name column is also relied on, because a later update finds 'USER' by comparing with
        // 'user'.
        makeDb(sys, QStringLiteral(
                        "create table Unit (Id integer primary key autoincrement, UnitCode text collate nocase, Name text);"
                        "insert into Unit (UnitCode, Name) values ('001', '甲单位');"
                        "create table Users (id integer primary key, name text collate nocase, pass text);"
                        "insert into Users values (1, 'ADMIN', ''), (2, 'USER', '');"));
        // ReportM starts empty, so a count of 0 after a rollback means that nothing was kept.
        makeDb(year, QStringLiteral("create table ReportM (Id integer primary key, TableName text);"));
    }
};

} // namespace

TEST_F(DbTest, OpenRefusesMissingFilesAndFilesThatAreNoDatabase)
{
    Connection c;
    EXPECT_FALSE(c.open(home.file(QStringLiteral("nothing.mdb"))));
    // A refused open must not leave an empty file behind, as SQLite can create a missing file when
    // it opens one.
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("nothing.mdb"))));
    QFile junk(home.file(QStringLiteral("junk.mdb")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // SQLite does not read the header until the file is first used, so open has to touch the
    // content to notice the junk. The file needs some bytes, because SQLite accepts an empty file
    // as an empty database.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    EXPECT_FALSE(c.open(junk.fileName()));
    EXPECT_FALSE(c.isOpen());
    EXPECT_FALSE(c.lastError().isEmpty());
}

TEST_F(DbTest, ParametersAndValuesKeepTheirTypes)
{
    Connection c;
    ASSERT_TRUE(c.open(year));
    ASSERT_TRUE(c.exec(QStringLiteral("create table T (s text, i integer, d double, n text, b integer, x blob)")));
    // One value for each storage class. The blob is given its length of 3 explicitly, since a
    // length taken from the C string would stop at the leading zero byte.
    ASSERT_TRUE(c.exec(QStringLiteral("insert into T values (?,?,?,?,?,?)"),
                       {QStringLiteral("它's"), 42, 2.5, QVariant(), true, QByteArray("\0\1\2", 3)}));
    db::ResultSet r;
    ASSERT_TRUE(c.query(QStringLiteral("select * from T"), r));
    ASSERT_EQ(r.rowCount(), 1);
    EXPECT_EQ(r.columnNames(), QStringList({"s", "i", "d", "n", "b", "x"}));
    // Column names are matched without regard to case, so "S" finds the column s.
    EXPECT_EQ(r.value(0, QStringLiteral("S")).toString(), QStringLiteral("它's"));
    // SQLite integers are 64 bits wide, so the int 42 that was bound comes back as a LongLong.
    EXPECT_EQ(r.value(0, QStringLiteral("i")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(r.value(0, QStringLiteral("i")).toInt(), 42);
    EXPECT_DOUBLE_EQ(r.value(0, QStringLiteral("D")).toDouble(), 2.5);
    EXPECT_TRUE(r.value(0, QStringLiteral("n")).isNull());
    // The column is declared integer, so the bound true returns as the number 1. Only a column
    // declared boolean is read back as a bool.
    EXPECT_EQ(r.value(0, QStringLiteral("b")).toInt(), 1);
    EXPECT_EQ(r.value(0, QStringLiteral("x")).toByteArray(), QByteArray("\0\1\2", 3));
    EXPECT_EQ(r.fieldIndex(QStringLiteral("X")), 5);
    EXPECT_EQ(r.fieldIndex(QStringLiteral("missing")), -1);
    EXPECT_TRUE(r.value(0, QStringLiteral("missing")).isNull());
    // The result has a single row, so row 7 is out of range. That gives a null value and no
    // failure, just as an unknown column name does.
    EXPECT_TRUE(r.value(7, 0).isNull());
}

TEST_F(DbTest, FailuresCarryTheStatementAndSQLitesMessage)
{
    Connection c;
    ASSERT_TRUE(c.open(year));
    const QString bad = QStringLiteral("select * from NoSuchTable");
    db::ResultSet r;
    EXPECT_FALSE(c.query(bad, r));
    EXPECT_EQ(c.lastStatement(), bad);
    EXPECT_TRUE(c.lastError().contains(QStringLiteral("no such table"))) << c.lastError().toStdString();
    // Written out as try and catch because the exception's statement and message are inspected,
    // which EXPECT_THROW does not allow. FAIL() returns from the test and does not throw, so the
    // handler cannot swallow it.
    try {
        c.execOrThrow(QStringLiteral("insert into NoSuchTable values (1)"));
        FAIL() << "no exception";
    } catch (const db::DbError &e) {
        EXPECT_EQ(e.statement(), QStringLiteral("insert into NoSuchTable values (1)"));
        EXPECT_TRUE(e.message().contains(QStringLiteral("no such table")));
    }
    // Two statements in one call are refused rather than half run.
    EXPECT_FALSE(c.exec(QStringLiteral("insert into ReportM values (1,'a'); insert into ReportM values (2,'b')")));
    // A count of 0 shows that the first insert did not run either, so the refusal comes before
    // execution.
    EXPECT_EQ(scalar(c, QStringLiteral("select count(*) from ReportM")).toInt(), 0);
}

TEST_F(DbTest, AQueryHoldsNoLockOnceItHasReturned)
{
    Connection reader, writer;
    ASSERT_TRUE(reader.open(sys));
    ASSERT_TRUE(writer.open(sys));
    db::ResultSet r;
    // The result set is still alive while the writer commits. In SQLite's rollback journal mode an
    // unfinished read keeps a shared lock that blocks another connection's commit, so query has to
    // read its rows and release the statement before it returns.
    ASSERT_TRUE(reader.query(QStringLiteral("select * from Unit"), r));
    ASSERT_TRUE(writer.begin());
    ASSERT_TRUE(writer.exec(QStringLiteral("insert into Unit (UnitCode, Name) values ('002', 'b')")));
    EXPECT_TRUE(writer.commit()) << writer.lastError().toStdString();
    EXPECT_EQ(scalar(reader, QStringLiteral("select count(*) from Unit")).toInt(), 2);
}

TEST_F(DbTest, TransactionGuardRollsBackUnlessCommitted)
{
    Connection c;
    ASSERT_TRUE(c.open(year));
    {
        // The inner block exists to end the guard's life. Leaving it without commit() makes the
        // destructor roll back.
        db::Transaction t(c);
        EXPECT_TRUE(c.inTransaction());
        c.execOrThrow(QStringLiteral("insert into ReportM values (1, 'a')"));
    }
    EXPECT_FALSE(c.inTransaction());
    EXPECT_EQ(scalar(c, QStringLiteral("select count(*) from ReportM")).toInt(), 0);
    {
        db::Transaction t(c);
        // Uses id 1 again on purpose: had the first insert survived, this one would break the
        // primary key and throw.
        c.execOrThrow(QStringLiteral("insert into ReportM values (1, 'a')"));
        t.commit();
    }
    EXPECT_EQ(scalar(c, QStringLiteral("select count(*) from ReportM")).toInt(), 1);
    EXPECT_TRUE(c.rollback());  // outside a transaction: nothing to do
    // Unlike rollback, a commit outside a transaction reports failure.
    EXPECT_FALSE(c.commit());
}

TEST_F(DbTest, ALinkIsReadAndWrittenThroughItsNameAndRemovedWithoutTheRemoteTable)
{
    {
        // This connection lives only in the inner block, so everything after it depends on the
        // link as stored in the year file and not on what the creating connection remembers.
        Connection y;
        ASSERT_TRUE(y.open(year));
        y.createLink(QStringLiteral("Unit"), sys, QStringLiteral("Unit"));
        // Usable at once on the connection that made it.
        EXPECT_EQ(scalar(y, QStringLiteral("select Name from unit where UnitCode='001'")).toString(), QStringLiteral("甲单位"));
    }
    // The catalogue stores the source relative to the program folder.
    Connection raw;
    ASSERT_TRUE(raw.open(year));
    ASSERT_EQ(raw.links().size(), 1);
    EXPECT_EQ(raw.links().at(0).sourceFile, QStringLiteral("System_Dazodad.mdb"));

    Connection y;
    ASSERT_TRUE(y.open(year));
    // A link answers the catalogue calls like a local table, here with the link and column names
    // in other letter case than they were created with.
    EXPECT_TRUE(y.tableExists(QStringLiteral("UNIT")));
    EXPECT_TRUE(y.tables().contains(QStringLiteral("Unit")));
    EXPECT_TRUE(y.columnExists(QStringLiteral("unit"), QStringLiteral("unitcode")));
    ASSERT_TRUE(y.exec(QStringLiteral("insert into Unit (UnitCode, Name) values (?, ?)"), {QStringLiteral("002"), QStringLiteral("乙")}));
    ASSERT_TRUE(y.exec(QStringLiteral("update Unit set Name=? where UnitCode='001'"), {QStringLiteral("甲")}));
    // Writes inside a transaction of the year connection reach the system file when committed.
    ASSERT_TRUE(y.begin());
    ASSERT_TRUE(y.exec(QStringLiteral("delete from Unit where UnitCode='002'")));
    ASSERT_TRUE(y.commit());

    Connection s;
    ASSERT_TRUE(s.open(sys));
    // The system file began with '001'. The insert through the link added '002', the transaction
    // deleted it again, and the update renamed '001', so one row named 甲 remains.
    EXPECT_EQ(scalar(s, QStringLiteral("select count(*) from Unit")).toInt(), 1);
    EXPECT_EQ(scalar(s, QStringLiteral("select Name from Unit")).toString(), QStringLiteral("甲"));

    // The design of a linked table cannot change through its link.
    EXPECT_FALSE(y.exec(QStringLiteral("alter table Unit add Extra text")));
    EXPECT_FALSE(s.columnExists(QStringLiteral("Unit"), QStringLiteral("Extra")));
    // A second link of the same name is refused.
    EXPECT_THROW(y.createLink(QStringLiteral("unit"), sys, QStringLiteral("Unit")), db::DbError);
    // A link name may not hide a local table, and the table it points at must exist in the source
    // file. Both cases throw here, as the duplicate name does.
    EXPECT_THROW(y.createLink(QStringLiteral("ReportM"), sys, QStringLiteral("Unit")), db::DbError);
    EXPECT_THROW(y.createLink(QStringLiteral("Nope"), sys, QStringLiteral("NoSuchTable")), db::DbError);

    // Dropping the link leaves the system's table alone.
    EXPECT_TRUE(y.exec(QStringLiteral("drop table Unit")));
    EXPECT_FALSE(y.tableExists(QStringLiteral("Unit")));
    EXPECT_TRUE(s.tableExists(QStringLiteral("Unit")));
    EXPECT_EQ(scalar(s, QStringLiteral("select count(*) from Unit")).toInt(), 1);
}

TEST_F(DbTest, ALinkUnderAnotherNameReadsAndWritesTheRemoteTable)
{
    Connection y;
    ASSERT_TRUE(y.open(year));
    // The local name differs from the remote one, so statements that name Users1 must reach Users
    // in the other file.
    y.createLink(QStringLiteral("Users1"), sys, QStringLiteral("Users"));
    EXPECT_EQ(y.columnNames(QStringLiteral("users1")), QStringList({"id", "name", "pass"}));
    EXPECT_EQ(scalar(y, QStringLiteral("select count(*) from Users1")).toInt(), 2);
    ASSERT_TRUE(y.exec(QStringLiteral("insert into Users1 (id, name, pass) values (3, 'X', '')"))) << y.lastError().toStdString();
    // The condition qualifies the column with the link's own name, which must still resolve when
    // the write goes to the remote table. 'user' matches 'USER' through the column's nocase
    // collation.
    ASSERT_TRUE(y.exec(QStringLiteral("update Users1 set pass='p' where Users1.name='user'"))) << y.lastError().toStdString();
    ASSERT_TRUE(y.exec(QStringLiteral("delete from Users1 where id=1"))) << y.lastError().toStdString();
    // Linking under another name does not make the remote name visible as well.
    EXPECT_FALSE(y.tableExists(QStringLiteral("Users")));

    // Seen again after reopening.
    y.close();
    ASSERT_TRUE(y.open(year));
    db::ResultSet r;
    ASSERT_TRUE(y.query(QStringLiteral("select id, name, pass from Users1 order by id"), r));
    // Ids 1 and 2 were seeded, 3 was inserted and 1 deleted. Row 0 is therefore id 2 with its
    // changed pass, and row 1 is id 3.
    ASSERT_EQ(r.rowCount(), 2);
    EXPECT_EQ(r.value(0, 1).toString(), QStringLiteral("USER"));
    EXPECT_EQ(r.value(0, 2).toString(), QStringLiteral("p"));
    EXPECT_EQ(r.value(1, 1).toString(), QStringLiteral("X"));
    EXPECT_TRUE(y.dropTable(QStringLiteral("USERS1")));
    EXPECT_FALSE(y.tableExists(QStringLiteral("Users1")));
    Connection s;
    ASSERT_TRUE(s.open(sys));
    // The two remaining rows are still in the system file after the link was dropped, so
    // dropTable() on a link does not touch its source.
    EXPECT_EQ(scalar(s, QStringLiteral("select count(*) from Users")).toInt(), 2);
}

TEST_F(DbTest, ALinkToAMissingFileLeavesTheDatabaseUsable)
{
    const QString other = makeDb(home.file(QStringLiteral("other.mdb")), QStringLiteral("create table Dept (ID integer);"));
    {
        Connection y;
        ASSERT_TRUE(y.open(year));
        y.createLink(QStringLiteral("Dept"), other, QStringLiteral("Dept"));
    }
    // Removed only after the linking connection has gone out of scope, so the next open meets a
    // link whose source no longer exists.
    ASSERT_TRUE(QFile::remove(other));
    Connection y;
    ASSERT_TRUE(y.open(year));
    // The link is recorded in the year file, so its name is still reported. Only reading through
    // it fails, and ReportM stays readable.
    EXPECT_TRUE(y.tableExists(QStringLiteral("Dept")));
    db::ResultSet r;
    EXPECT_FALSE(y.query(QStringLiteral("select * from Dept"), r));
    EXPECT_TRUE(y.query(QStringLiteral("select * from ReportM"), r));
    // Neither opening the year file nor the failed read may recreate the missing source as an
    // empty database.
    EXPECT_FALSE(QFile::exists(other));
}

TEST_F(DbTest, CatalogueCalls)
{
    Connection c;
    ASSERT_TRUE(c.open(year));
    EXPECT_TRUE(c.createTable(QStringLiteral("UnitTmp"), QStringLiteral("UnitCode varchar(200), Name varchar")));
    // Table names are compared without case, so this counts as a duplicate and the existing table
    // keeps its two columns.
    EXPECT_FALSE(c.createTable(QStringLiteral("unittmp"), QStringLiteral("x integer")));
    EXPECT_TRUE(c.tableExists(QStringLiteral("UNITTMP")));
    // The list is compared whole, so an internal table showing up in it would fail here.
    EXPECT_EQ(c.tables(), QStringList({"ReportM", "UnitTmp"}));
    const auto cols = c.columns(QStringLiteral("unittmp"));
    ASSERT_EQ(cols.size(), 2);
    EXPECT_EQ(cols.at(0).name, QStringLiteral("UnitCode"));
    // The type is the text from the declaration, length included, although SQLite itself does not
    // enforce that length.
    EXPECT_EQ(cols.at(0).type, QStringLiteral("varchar(200)"));
    EXPECT_TRUE(c.columnExists(QStringLiteral("UnitTmp"), QStringLiteral("NAME")));
    EXPECT_FALSE(c.columnExists(QStringLiteral("UnitTmp"), QStringLiteral("Other")));
    EXPECT_TRUE(c.dropTable(QStringLiteral("unitTmp")));
    EXPECT_FALSE(c.tableExists(QStringLiteral("UnitTmp")));
    EXPECT_FALSE(c.dropTable(QStringLiteral("UnitTmp")));
}

TEST_F(DbTest, AUnitOfWorkOverTwoFilesIsAllOrNothing)
{
    Connection c;
    ASSERT_TRUE(c.open(sys));
    // Qualified with main so that the count is taken from the system file, whatever else is
    // attached to the connection.
    const auto unitCount = [&] { return scalar(c, QStringLiteral("select count(*) from main.Unit")).toInt(); };
    const auto reportCount = [&] {
        // Opens its own connection on each call, so it sees only what was really committed to the
        // year file.
        Connection y;
        EXPECT_TRUE(y.open(year));
        return scalar(y, QStringLiteral("select count(*) from ReportM")).toInt();
    };
    {
        // The map gives the alias under which the second file is reached, so both inserts run on
        // one connection and share one transaction.
        db::UnitOfWork w(c, {{QStringLiteral("yr"), year}});
        w.exec(QStringLiteral("insert into Unit (UnitCode, Name) values ('009', 'x')"));
        w.exec(QStringLiteral("insert into yr.ReportM values (1, 'a')"));
        // The failed statement comes after two successful inserts into two different files. Both
        // must disappear, which the counts of 1 and 0 below confirm.
        EXPECT_THROW(w.exec(QStringLiteral("insert into yr.NoSuchTable values (1)")), db::DbError);
        // not committed: the destructor rolls back
    }
    EXPECT_EQ(unitCount(), 1);
    EXPECT_EQ(reportCount(), 0);
    // The alias must be released when the unit of work ends. The next block uses yr again for the
    // same file.
    EXPECT_TRUE(c.aliasOf(year).isEmpty());
    {
        db::UnitOfWork w(c, {{QStringLiteral("yr"), year}});
        w.exec(QStringLiteral("insert into Unit (UnitCode, Name) values ('009', 'x')"));
        w.exec(QStringLiteral("insert into yr.ReportM values (1, 'a')"));
        w.commit();
    }
    EXPECT_EQ(unitCount(), 2);
    EXPECT_EQ(reportCount(), 1);
}

TEST(DbNames, OnlyLettersAndTheYearDigitsPass)
{
    // A name passes as plain ASCII letters, or as letters followed by a four-digit year and an
    // optional tmp suffix. So "fujianoneJ2006" passes, while "ab200" has too few digits, "2008"
    // has no letters and "staff2008tmpx" goes on after the suffix.
    const struct {
        const char *name;
        bool ok;
    } cases[] = {
        {"nnnfujianoneone", true}, {"nnnfujianoneone2008", true}, {"RowNum", true}, {"fujianoneJ2006", true},
        {"", false},               {"a1", false},                 {"ab200", false}, {"a b", false},
        {"x;drop", false},         {"名称", false},               {"2008", false},  {"a\"b", false},
        // A received report table's work table keeps the year digits before its suffix.
        {"staff2008tmp", true},    {"staff2008Tmp", true},        {"a1tmp", false}, {"staff2008tmpx", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(db::isValidName(QString::fromUtf8(c.name)), c.ok) << c.name;
    // The delimiter is doubled inside the quoted text, so a"b becomes "a""b" and cannot end the
    // identifier early. Literals do the same with single quotes.
    EXPECT_EQ(db::quoteIdent(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
    EXPECT_EQ(db::quoteLiteral(QStringLiteral("o'k")), QStringLiteral("'o''k'"));
}

TEST(DbJet, TranslationQuotesOnlyTheCallsSQLiteCannotParse)
{
    // A word such as left is quoted only where an opening parenthesis follows, with or without a
    // space, which makes SQLite read it as a function name. The join keyword, the postfix isnull
    // operator, strings, quoted or bracketed names, comments and a name after a dot must come
    // through unchanged.
    const struct {
        const char *in, *out;
    } cases[] = {
        {"select left(dd,1) from t", "select \"left\"(dd,1) from t"},
        {"select RIGHT (a, 2), IsNull(b)", "select \"RIGHT\" (a, 2), \"IsNull\"(b)"},
        {"select * from a left join b on a.x=b.x", "select * from a left join b on a.x=b.x"},
        {"select 'left(' || \"left\" from t where x isnull", "select 'left(' || \"left\" from t where x isnull"},
        {"select [left](1) -- left(x)", "select [left](1) -- left(x)"},
        {"select t.left(1)", "select t.left(1)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(db::translateJet(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(DbJet, FunctionsAnswerAsJetDoes)
{
    Connection c;
    ASSERT_TRUE(c.open(QStringLiteral(":memory:"), true));
    // The type of the expected value selects the comparison in the loop below, so 12.0 is checked
    // as a double and 1 as an integer. Positions in mid count characters from 1, so mid('科员x1', 2,
    // 2) gives 员x. val skips blanks between digits and stops at the first other character, so ' 1
    // 2.5x' gives 12.5.
    const struct {
        const char *expr;
        QVariant expected;
    } cases[] = {
        {"isnull(null)", 1},
        {"isnull('')", 0},
        {"IsNumeric('12.5')", 1},
        {"IsNumeric(' -3 ')", 1},
        {"IsNumeric('1e3')", 1},
        {"IsNumeric('12a')", 0},
        {"IsNumeric('')", 0},
        {"IsNumeric('-')", 0},
        {"IsNumeric(null)", 0},
        {"IsNumeric(7)", 1},
        {"LCase('AbC')", QStringLiteral("abc")},
        {"UCase('aBc')", QStringLiteral("ABC")},
        {"mid('科员x1', 2, 2)", QStringLiteral("员x")},
        {"mid('abcdef', 3)", QStringLiteral("cdef")},
        {"left('abc', 2)", QStringLiteral("ab")},
        {"left('abc', 9)", QStringLiteral("abc")},
        {"right('abc', 2)", QStringLiteral("bc")},
        {"len('处长')", 2},
        {"trim('  a ')", QStringLiteral("a")},
        {"cstr(12)", QStringLiteral("12")},
        {"cstr(2.5)", QStringLiteral("2.5")},
        {"val('12abc')", 12.0},
        {"val(' 1 2.5x')", 12.5},
        {"val('abc')", 0.0},
        {"iif(1=1, 'y', 'n')", QStringLiteral("y")},
        {"iif(isnull(null), 1, 2)", 1},
        {"LCase(null) is null", 1},
    };
    for (const auto &cs : cases) {
        // The expressions go through the ordinary query call, so calls like left(...) and
        // isnull(...) also depend on the translation being applied there.
        const QVariant v = scalar(c, QStringLiteral("select ") + QString::fromUtf8(cs.expr));
        if (cs.expected.typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(v.toDouble(), cs.expected.toDouble()) << cs.expr;
        else if (cs.expected.typeId() == QMetaType::Int)
            EXPECT_EQ(v.toInt(), cs.expected.toInt()) << cs.expr;
        else
            EXPECT_EQ(v.toString(), cs.expected.toString()) << cs.expr;
    }
}

TEST(DbConnectionString, NamesTheFileAndNeverAPassword)
{
    const QString s = db::connectionString(QStringLiteral("/p/System_Dazodad.mdb"), QStringLiteral("admin"));
    // The path must survive the round trip, so a caller can recover the file from the string
    // alone.
    EXPECT_EQ(db::dataSourceOf(s), QStringLiteral("/p/System_Dazodad.mdb"));
    EXPECT_FALSE(s.contains(QStringLiteral("Password"), Qt::CaseInsensitive));
}

TEST_F(DbTest, YesNoColumnsReadAsBooleansAndWriteAsTrueFalseText)
{
    Connection c;
    ASSERT_TRUE(c.open(year));
    ASSERT_TRUE(c.exec(QStringLiteral("create table B (f BOOLEAN, n integer)")));
    // Column n fixes the order of the rows read below: 0 is stored as 0, 1 as the bound true, 2 as
    // -1 and 3 as null. A null stays null and does not turn into False.
    ASSERT_TRUE(c.exec(QStringLiteral("insert into B values (?, 1), (0, 0), (-1, 2), (null, 3)"), {true}));
    db::ResultSet r;
    ASSERT_TRUE(c.query(QStringLiteral("select f, n, f + 0 as sum from B order by n"), r));
    EXPECT_EQ(r.value(0, 0).typeId(), QMetaType::Bool);
    EXPECT_EQ(db::textOf(r.value(0, 0)), QStringLiteral("False"));
    EXPECT_EQ(db::textOf(r.value(1, 0)), QStringLiteral("True"));
    EXPECT_EQ(db::textOf(r.value(2, 0)), QStringLiteral("True"));  // any non-zero
    EXPECT_TRUE(r.value(3, 0).isNull());
    EXPECT_EQ(r.value(1, 1).typeId(), QMetaType::LongLong);  // numbers stay numbers
    EXPECT_EQ(r.value(1, 2).typeId(), QMetaType::LongLong);  // an expression has no declared type
    EXPECT_EQ(db::textOf(QVariant(2.5)), QStringLiteral("2.5"));
    EXPECT_EQ(db::textOf(QVariant()), QString());
}

TEST_F(DbTest, ALinkMadeInsideARolledBackTransactionLeavesNoTrace)
{
    Connection y;
    ASSERT_TRUE(y.open(year));
    // Attached before the transaction starts, so the alias s is still there after the rollback for
    // the final count.
    ASSERT_TRUE(y.attach(sys, QStringLiteral("s")));
    {
        db::Transaction t(y);
        y.createLink(QStringLiteral("Users1"), sys, QStringLiteral("Users"));
        EXPECT_EQ(scalar(y, QStringLiteral("select count(*) from Users1")).toInt(), 2);
    }
    // The guard undid the link. The name must be gone from the catalogue and also from whatever
    // the connection keeps about links, or the insert below would still reach the remote Users.
    EXPECT_FALSE(y.tableExists(QStringLiteral("Users1")));
    EXPECT_FALSE(y.exec(QStringLiteral("insert into Users1 (id, name) values (9, 'Z')")));
    EXPECT_EQ(scalar(y, QStringLiteral("select count(*) from s.Users")).toInt(), 2);
}

// Statements stay prepared between calls; each case runs one statement text again after something
// that a statement prepared earlier must not miss.
TEST_F(DbTest, AStatementRunAgainSeesWhatChangedSinceItsLastRun)
{
    Connection c, other;
    ASSERT_TRUE(c.open(year));
    ASSERT_TRUE(other.open(year));
    ASSERT_TRUE(c.exec(QStringLiteral("create table T (a integer, b text)")));
    const QString insert = QStringLiteral("insert into T (a, b) values (?, ?)");
    const QString select = QStringLiteral("select * from T order by rowid");
    db::ResultSet r;

    // Values bound in one run never reach the next: a parameter left out is Null.
    ASSERT_TRUE(c.exec(insert, {1, QStringLiteral("x")}));
    // One value for two placeholders. SQLite keeps bindings across a reset, so without clearing
    // them the 'x' of the first run would appear again in b.
    ASSERT_TRUE(c.exec(insert, {2}));
    ASSERT_TRUE(c.query(select, r));
    ASSERT_EQ(r.rowCount(), 2);
    EXPECT_TRUE(r.value(1, 1).isNull());

    // A failed run leaves the statement usable.
    ASSERT_TRUE(c.exec(QStringLiteral("create unique index TA on T (a)")));
    // The unique index makes a second a=1 fail. The same statement text must then work for a=3, so
    // the failed run has to be reset.
    EXPECT_FALSE(c.exec(insert, {1, QStringLiteral("dup")}));
    EXPECT_TRUE(c.lastError().contains(QStringLiteral("UNIQUE"))) << c.lastError().toStdString();
    EXPECT_TRUE(c.exec(insert, {3, QStringLiteral("z")})) << c.lastError().toStdString();

    // The schema changed on this connection, and on another one.
    ASSERT_TRUE(c.exec(QStringLiteral("alter table T add column d double")));
    // The star has to be expanded again, as a column list fixed at the first run would miss d.
    ASSERT_TRUE(c.query(select, r));
    EXPECT_EQ(r.columnNames(), QStringList({"a", "b", "d"}));
    ASSERT_TRUE(other.exec(QStringLiteral("alter table T add column e text")));
    ASSERT_TRUE(c.query(select, r));
    EXPECT_EQ(r.columnNames(), QStringList({"a", "b", "d", "e"}));

    // A temporary view of the same name now comes first.
    ASSERT_TRUE(c.exec(QStringLiteral("create temp view T as select 9 as v")));
    ASSERT_TRUE(c.query(QStringLiteral("select * from T"), r));
    EXPECT_EQ(r.columnNames(), QStringList({"v"}));
    ASSERT_TRUE(c.exec(QStringLiteral("drop view temp.T")));
    ASSERT_TRUE(c.query(QStringLiteral("select * from T"), r));
    EXPECT_EQ(r.columnCount(), 4);

    // A table made inside a rolled-back transaction is gone for statements kept from inside it.
    ASSERT_TRUE(c.begin());
    ASSERT_TRUE(c.exec(QStringLiteral("create table Gone (x integer)")));
    ASSERT_TRUE(c.exec(QStringLiteral("insert into Gone values (?)"), {1}));
    ASSERT_TRUE(c.rollback());
    // Same text as the insert that worked inside the transaction. It must now fail because its
    // table was rolled back.
    EXPECT_FALSE(c.exec(QStringLiteral("insert into Gone values (?)"), {1}));
    EXPECT_TRUE(c.lastError().contains(QStringLiteral("no such table"))) << c.lastError().toStdString();

    // Another file attached under an alias a kept statement named before.
    const QString a = makeDb(home.file(QStringLiteral("a.mdb")), QStringLiteral("create table R (n integer); insert into R values (1);"));
    const QString b = makeDb(home.file(QStringLiteral("b.mdb")), QStringLiteral("create table R (n integer); insert into R values (2);"));
    ASSERT_TRUE(c.attach(a, QStringLiteral("x")));
    EXPECT_EQ(scalar(c, QStringLiteral("select n from x.R")).toInt(), 1);
    // SQLite refuses to detach a file that an unfinished statement is still reading, so the kept
    // select must not stand in the way.
    ASSERT_TRUE(c.detach(QStringLiteral("x")));
    EXPECT_FALSE(c.query(QStringLiteral("select n from x.R"), r));
    ASSERT_TRUE(c.attach(b, QStringLiteral("x")));
    // The same text gave 1 from the first file. Getting 2 proves that the statement now reads the
    // second file.
    EXPECT_EQ(scalar(c, QStringLiteral("select n from x.R")).toInt(), 2);
    ASSERT_TRUE(c.detach(QStringLiteral("x")));

    // After close, no kept statement holds the file: another handle may take it exclusively.
    EXPECT_EQ(scalar(c, QStringLiteral("select count(*) from T")).toInt(), 3);
    c.close();
    EXPECT_TRUE(other.exec(QStringLiteral("begin exclusive"))) << other.lastError().toStdString();
    // The transaction was begun with plain SQL and not with begin(), yet commit() accepts it, so
    // the transaction state cannot come only from calls to begin().
    EXPECT_TRUE(other.commit());
    ASSERT_TRUE(c.open(year));
    EXPECT_EQ(scalar(c, QStringLiteral("select count(*) from T")).toInt(), 3);
}

// A statement kept after a read holds no lock, even when the read failed half-way.
TEST_F(DbTest, AKeptStatementHoldsNoLockBetweenRuns)
{
    Connection reader, writer;
    ASSERT_TRUE(reader.open(sys));
    ASSERT_TRUE(writer.open(sys));
    // The smallest 64-bit integer has no positive counterpart, so abs() of it makes SQLite raise
    // an overflow error. The part over Unit is valid by itself, as abs() of a non-numeric text
    // gives 0.0.
    const QString failing = QStringLiteral("select abs(Name) from Unit union all select abs(-9223372036854775807 - 1)");
    // The second round runs the statements kept from the first. Each round commits one row with
    // the code 0 or 1, which brings the seeded single row to three.
    for (int i = 0; i < 2; ++i) {
        db::ResultSet r;
        EXPECT_FALSE(reader.query(failing, r));
        ASSERT_TRUE(reader.query(QStringLiteral("select * from Unit"), r));
        ASSERT_TRUE(writer.begin());
        ASSERT_TRUE(writer.exec(QStringLiteral("insert into Unit (UnitCode, Name) values (?, 'b')"), {i}));
        EXPECT_TRUE(writer.commit()) << writer.lastError().toStdString();
    }
    EXPECT_EQ(scalar(reader, QStringLiteral("select count(*) from Unit")).toInt(), 3);
}

TEST_F(DbTest, TheFailureHookFailsTheKthStatementOnceOverEveryConnection)
{
    Connection a, b;
    ASSERT_TRUE(a.open(sys));
    ASSERT_TRUE(b.open(year));
    const auto units = [&] { return scalar(a, QStringLiteral("select count(*) from Unit")).toInt(); };

    // Counted across connections: the third statement is b's second.
    db::testhook::FailStatementAt(3);
    EXPECT_TRUE(a.exec(QStringLiteral("insert into Unit (UnitCode, Name) values ('002', 'b')")));
    EXPECT_TRUE(b.exec(QStringLiteral("insert into ReportM values (1, 'a')")));
    EXPECT_FALSE(db::testhook::FailureInjected());
    EXPECT_FALSE(b.exec(QStringLiteral("insert into ReportM values (2, 'b')")));
    EXPECT_TRUE(db::testhook::FailureInjected());
    EXPECT_EQ(b.lastError(), db::testhook::InjectedFailureMessage());
    EXPECT_EQ(b.lastStatement(), QStringLiteral("insert into ReportM values (2, 'b')"));
    // Once only: the same statement now runs.
    EXPECT_TRUE(b.exec(QStringLiteral("insert into ReportM values (2, 'b')")));
    // One seeded row and a's insert make 2, so the injected failure on b left a's work alone.
    EXPECT_EQ(units(), 2);

    // A commit that fails leaves nothing of its transaction, and the guard reports it.
    {
        db::Transaction tx(a);
        a.execOrThrow(QStringLiteral("insert into Unit (UnitCode, Name) values ('003', 'c')"));
        // Set only after the transaction was begun and the insert has run, so that the commit is
        // the next statement counted.
        db::testhook::FailStatementAt(1);
        EXPECT_THROW(tx.commit(), db::DbError);
    }
    // The failed commit must not leave the transaction open, or later statements on a would
    // silently join it.
    EXPECT_FALSE(a.inTransaction());
    EXPECT_EQ(units(), 2);

    // Streamed queries and scripts count as one statement each; 0 turns the hook off.
    db::testhook::FailStatementAt(1);
    EXPECT_FALSE(a.queryEach(QStringLiteral("select * from Unit"), [](const QVariantList &) {}));
    // The hook fires once, so it has to be set again before every failure that is wanted.
    db::testhook::FailStatementAt(1);
    EXPECT_FALSE(a.execScript(QStringLiteral("insert into Unit (UnitCode) values ('004');")));
    db::testhook::FailStatementAt(2);
    db::testhook::FailStatementAt(0);
    // Three statements run past the second position that was set and then cancelled. The flag was
    // true earlier in this test, so setting the hook also clears it.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(a.exec(QStringLiteral("select 1")));
    EXPECT_FALSE(db::testhook::FailureInjected());
}

TEST_F(DbTest, RowsStreamOneAtATimeAndAnExceptionReleasesTheStatement)
{
    Connection c, writer;
    ASSERT_TRUE(c.open(sys));
    ASSERT_TRUE(writer.open(sys));
    ASSERT_TRUE(c.exec(QStringLiteral("create table S (n integer, t text, b boolean)")));
    // b is i % 2, so rows 1, 3 and 5 are true and rows 2 and 4 false. With n>=2 the query yields
    // four rows, the first false and the last true.
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(c.exec(QStringLiteral("insert into S values (?,?,?)"), {i, QStringLiteral("行%1").arg(i), i % 2}));
    const QString sql = QStringLiteral("select n, t, b from S where n>=? order by n");
    QList<QVariantList> seen;
    ASSERT_TRUE(c.queryEach(sql, [&](const QVariantList &row) { seen << row; }, {2}));
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen.first(), (QVariantList{qlonglong(2), QStringLiteral("行2"), false}));  // read as ResultSet reads
    EXPECT_EQ(seen.last().at(2), QVariant(true));

    // A failure of the receiver ends the run; the statement holds no lock afterwards.
    int calls = 0;
    // Five rows match, but the receiver throws on the second. The exception must reach the caller,
    // and no further row may be delivered.
    EXPECT_THROW(c.queryEach(sql, [&](const QVariantList &) { if (++calls == 2) throw db::DbError(QStringLiteral("满")); }, {1}),
                 db::DbError);
    EXPECT_EQ(calls, 2);
    // The write comes from another connection, so it would be blocked if the interrupted read
    // still held its lock.
    ASSERT_TRUE(writer.exec(QStringLiteral("insert into S values (9, 'w', 0)"))) << writer.lastError().toStdString();
    seen.clear();
    // Runs the interrupted statement's text again with a new value. It finds exactly the row the
    // writer has just added, so neither the old position nor the old parameter is left over.
    ASSERT_TRUE(c.queryEach(sql, [&](const QVariantList &row) { seen << row; }, {9}));
    EXPECT_EQ(seen.size(), 1);

    EXPECT_FALSE(c.queryEach(QStringLiteral("select * from NoSuchTable"), [](const QVariantList &) {}));
    // The same error surfaces in two ways: queryEach returns false, and queryEachOrThrow raises
    // DbError.
    EXPECT_THROW(c.queryEachOrThrow(QStringLiteral("select * from NoSuchTable"), [](const QVariantList &) {}), db::DbError);
}
