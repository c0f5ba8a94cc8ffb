// Business years, the unit-code rule, provinces and passwords over a fresh program folder.
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "core/UntScramble.h"
#include "core/UntPassword.h"
#include "core/UntSession.h"
#include "platform/db/Database.h"
#include "support/LoginState.h"
#include "support/ProgramFolder.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <gtest/gtest.h>

#include <memory>

using varnolt::db::Connection;
using varnolt::test::ProgramFolder;
using varnolt::test::resetLoginState;
using varnolt::test::ScriptedDialogs;

namespace {

// Thirteen shared tables that a year database reaches through links. Province is left out because
// it depends on Province.txt, so tests append it where they expect it; 13 + 1 gives the 14 links
// checked by number further down.
const QStringList kShared{"Users",      "Dept",         "Duty",             "Unit",            "StandardDuty",
                          "Years",      "ImportSet",    "SelCondition",     "SelCon_rel",      "SelCon_Con",
                          "TotalAnalyse", "TotalAnalyse_rel", "TotalAnalyse_Con"};

// Opens the file through a connection of its own, so the result shows what is stored in the file
// and does not depend on which year AppSvr has open. The names are sorted because the order in
// which links are listed is not part of what is tested.
QStringList linkNames(const QString &file)
{
    Connection c;
    EXPECT_TRUE(c.open(file)) << file.toStdString();
    QStringList names;
    for (const auto &l : c.links())
        names << l.linkName;
    names.sort(Qt::CaseInsensitive);
    return names;
}

// Uses the same case-insensitive order as linkNames, so the two lists can be compared position by
// position. Only the ordering ignores case; the comparison itself still requires exact spelling.
// The list is taken by value, which leaves the caller's copy as it was.
QStringList sorted(QStringList l)
{
    l.sort(Qt::CaseInsensitive);
    return l;
}

// Gives each test its own program folder and a TAppSvr started on it. The code under test works
// through globals (AppSvr, CurYear, BudgetDBFile and others), so the fixture resets them on both
// sides of a test. Connection 0 is the system database, 1 the budget file (2008Y) and 2 the final
// accounts file (2008J).
class Session : public ::testing::Test
{
public:
    void SetUp() override
    {
        // The globals outlive a single test, so they are reset before the server is built on them.
        resetLoginState();
        svr = std::make_unique<TAppSvr>();
        // The global only borrows the object; svr owns it.
        AppSvr = svr.get();
        ASSERT_TRUE(AppSvr->DataModuleCreate());
        ASSERT_EQ(DBConnected, 1);
        // Drops whatever start-up may have shown, so that a test sees only the dialogs it caused
        // itself.
        dialogs.clear();
    }
    void TearDown() override
    {
        // The global is cleared before the object goes, so it does not point at a destroyed server
        // in between.
        AppSvr = nullptr;
        svr.reset();
        resetLoginState();
    }

    // Returns the first column of the first row as a number, so it also serves to fetch an id. No
    // row gives -1, which cannot be mistaken for a count of 0.
    int count(const QString &sql, const QVariantList &params = {})
    {
        varnolt::db::ResultSet r;
        EXPECT_TRUE(AppSvr->Conn(0).query(sql, r, params)) << sql.toStdString();
        return r.isEmpty() ? -1 : r.value(0, 0).toInt();
    }
    QString file(const QString &name) const { return folder.file(name); }

    // Declared first and therefore destroyed last: the folder has to outlast the server that has
    // files open in it.
    ProgramFolder folder;
    ScriptedDialogs dialogs;
    std::unique_ptr<TAppSvr> svr;
};

TEST_F(Session, CreatingAYearMakesBothDatabasesRowsAndLinks)
{
    ASSERT_TRUE(CreateYear(2008)) << dialogs.texts().join('|').toStdString();
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();

    EXPECT_TRUE(QFileInfo(file("2008")).isDir());
    EXPECT_TRUE(QFileInfo::exists(file("2008Y_Dazodad.mdb")));
    EXPECT_TRUE(QFileInfo::exists(file("2008J_Dazodad.mdb")));
    // The C++ escape puts one backslash into the statement: the stored path is the year followed
    // by a single backslash, the same text that CurYearPath must hold.
    EXPECT_EQ(count("select count(*) from Years where CurYear=2008 and path='2008\\'"), 1);
    EXPECT_EQ(count("select count(*) from OperationDatabase where CurYear=2008 and DataType=1 and DataPath='2008Y_Dazodad.mdb'"), 1);
    EXPECT_EQ(count("select count(*) from OperationDatabase where CurYear=2008 and DataType=2 and DataPath='2008J_Dazodad.mdb'"), 1);

    QStringList expected = kShared;
    expected << "Province";
    EXPECT_EQ(linkNames(file("2008Y_Dazodad.mdb")), sorted(expected));
    EXPECT_EQ(linkNames(file("2008J_Dazodad.mdb")), sorted(expected));

    // The year is open: both connections reach the shared tables through their links.
    EXPECT_EQ(CurYear, 2008);
    // CurYearId is the id of the Years row, not the year number.
    EXPECT_EQ(CurYearId, count("select id from Years where CurYear=2008"));
    EXPECT_EQ(CurYearPath, QStringLiteral("2008\\"));
    EXPECT_EQ(BudgetDBFile, QStringLiteral("2008Y_Dazodad.mdb"));
    EXPECT_EQ(FinalDBFile, QStringLiteral("2008J_Dazodad.mdb"));
    for (int conn : {1, 2}) {
        // Starts at -1 so that a call which succeeds without setting the count cannot pass.
        int users = -1;
        ASSERT_TRUE(AppSvr->QueryRecordCount("select * from Users", users, conn));
        EXPECT_EQ(users, 2) << conn;
        int provinces = -1;
        ASSERT_TRUE(AppSvr->QueryRecordCount("select * from Province where ProCode='110000' and ProName='北京市'",
                                             provinces, conn));
        EXPECT_EQ(provinces, 1);
    }
    EXPECT_EQ(ReadIniValue("LastLoadMess", "LastYear"), QStringLiteral("2008"));
}

TEST_F(Session, Year2007HasOnlyTheFinalAccountsDatabase)
{
    ASSERT_TRUE(CreateYear(2007));
    EXPECT_FALSE(QFileInfo::exists(file("2007Y_Dazodad.mdb")));
    // One row in all, together with one row of DataType 2 below, proves that no budget row was
    // written.
    EXPECT_EQ(count("select count(*) from OperationDatabase where CurYear=2007"), 1);
    EXPECT_EQ(count("select count(*) from OperationDatabase where CurYear=2007 and DataType=2"), 1);
    QStringList expected = kShared;
    expected << "Province";
    EXPECT_EQ(linkNames(file("2007J_Dazodad.mdb")), sorted(expected));
    EXPECT_TRUE(BudgetDBFile.isEmpty());
    EXPECT_FALSE(AppSvr->Conn(1).isOpen());
    EXPECT_TRUE(AppSvr->Conn(2).isOpen());
}

// A failure part-way takes back everything the attempt made, so that the next attempt works.
TEST_F(Session, FailurePartWayLeavesNothingAndASecondTryWorks)
{
    // Pairs a way to make CreateYear(2009) fail with the step that lifts the obstacle. The
    // functions get the fixture as a parameter because the table's lambdas capture nothing.
    struct Case {
        const char *name;
        std::function<void(Session &)> breakIt;
        std::function<void(Session &)> mendIt;
    };
    // The two cases fail at different points. In the first, a directory already bears the name of
    // the final accounts file, so no file can be written there; in the second, a trigger refuses
    // the Years row.
    const Case cases[] = {
        {"final file cannot be written",
         [](Session &s) { ASSERT_TRUE(QDir().mkpath(s.file("2009J_Dazodad.mdb"))); },
         [](Session &s) { ASSERT_TRUE(QDir(s.file("2009J_Dazodad.mdb")).removeRecursively()); }},
        {"Years row refused",
         [](Session &) {
             ASSERT_TRUE(AppSvr->ExecSQL("create trigger NoYear before insert on Years when new.CurYear=2009 "
                                         "begin select raise(abort, 'refused'); end",
                                         0));
         },
         [](Session &) { ASSERT_TRUE(AppSvr->ExecSQL("drop trigger NoYear", 0)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.breakIt(*this);
        dialogs.clear();
        EXPECT_FALSE(CreateYear(2009));
        EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("\r创建2009年度失败！")});
        // The 2009J name is not checked here, because in the first case the test itself put a
        // directory there, which mendIt removes.
        EXPECT_FALSE(QFileInfo::exists(file("2009Y_Dazodad.mdb")));
        EXPECT_FALSE(QFileInfo::exists(file("2009")));
        EXPECT_EQ(count("select count(*) from Years where CurYear=2009"), 0);
        EXPECT_EQ(count("select count(*) from OperationDatabase where CurYear=2009"), 0);
        EXPECT_FALSE(YearExists(2009));

        c.mendIt(*this);
        dialogs.clear();
        ASSERT_TRUE(CreateYear(2009)) << dialogs.texts().join('|').toStdString();
        // Exactly two, one for each database: a row left over from the failed attempt would raise
        // the number.
        EXPECT_EQ(count("select count(*) from OperationDatabase where CurYear=2009"), 2);
        EXPECT_EQ(linkNames(file("2009J_Dazodad.mdb")).size(), 14);

        // Start again for the next case.
        AppSvr->Conn(1).close();
        AppSvr->Conn(2).close();
        AppSvr->ExecSQL("delete from Years where CurYear=2009", 0);
        AppSvr->ExecSQL("delete from OperationDatabase where CurYear=2009", 0);
        // The files go only after connections 1 and 2 are closed, since an open database file
        // cannot be deleted on every platform.
        QFile::remove(file("2009Y_Dazodad.mdb"));
        QFile::remove(file("2009J_Dazodad.mdb"));
        QDir(file("2009")).removeRecursively();
    }
}

TEST_F(Session, MissingTemplateStopsCreationWithItsMessage)
{
    ASSERT_TRUE(QFile::remove(file("Tem_Dazodad.mdb")));
    EXPECT_FALSE(CreateYear(2010));
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("\r模板数据库不存在,请核实!Tem_Dazodad.mdb")});
    EXPECT_EQ(dialogs.boxes().front().caption, QStringLiteral("错误信息"));
    EXPECT_FALSE(QFileInfo::exists(file("2010")));
    EXPECT_FALSE(YearExists(2010));
}

TEST_F(Session, AnExistingYearFileIsKeptAndGetsItsLinks)
{
    // A file left behind (for instance restored by hand) keeps its data.
    ASSERT_TRUE(QFile::copy(file("Tem_Dazodad.mdb"), file("2011J_Dazodad.mdb")));
    {
        Connection c;
        ASSERT_TRUE(c.open(file("2011J_Dazodad.mdb")));
        // The template has no table Keep, so finding its row afterwards proves that CreateYear did
        // not copy the template over the file.
        ASSERT_TRUE(c.exec("create table Keep (x integer)"));
        ASSERT_TRUE(c.exec("insert into Keep values (7)"));
    }
    ASSERT_TRUE(CreateYear(2011)) << dialogs.texts().join('|').toStdString();
    Connection c;
    ASSERT_TRUE(c.open(file("2011J_Dazodad.mdb")));
    varnolt::db::ResultSet r;
    ASSERT_TRUE(c.query("select x from Keep", r));
    EXPECT_EQ(r.value(0, 0).toInt(), 7);
    EXPECT_EQ(linkNames(file("2011J_Dazodad.mdb")).size(), 14);
}

TEST_F(Session, OpenYearWithoutDatabasesClosesBothConnections)
{
    ASSERT_TRUE(CreateYear(2008));
    ASSERT_TRUE(AppSvr->Conn(1).isOpen());
    // Adds a year that has a Years row but no OperationDatabase rows, so there is no file to open
    // for it.
    ASSERT_TRUE(AppSvr->ExecSQL("insert into Years (CurYear, path) values (2030, '2030\\')", 0));

    EXPECT_TRUE(OpenYear(2030));
    EXPECT_EQ(CurYear, 2030);
    EXPECT_GT(CurYearId, 0);
    EXPECT_TRUE(BudgetDBFile.isEmpty());
    EXPECT_TRUE(FinalDBFile.isEmpty());
    // Nothing may go on reading or writing 2008 while the session says 2030.
    EXPECT_FALSE(AppSvr->Conn(1).isOpen());
    EXPECT_FALSE(AppSvr->Conn(2).isOpen());

    // 2040 has not even a Years row. OpenYear still reports success, but the id becomes 0 and the
    // path empty instead of keeping the values of 2030.
    EXPECT_TRUE(OpenYear(2040));
    EXPECT_EQ(CurYearId, 0);
    EXPECT_TRUE(CurYearPath.isEmpty());
    EXPECT_TRUE(dialogs.texts().isEmpty());
}

TEST_F(Session, OpenYearWhoseDatabaseIsMissingFails)
{
    ASSERT_TRUE(CreateYear(2008));
    // Registers a budget file that does not exist on disk. Unlike a year with no registered
    // database, this makes OpenYear fail, and connection 1 must not stay on the 2008 file.
    ASSERT_TRUE(AppSvr->ExecSQL("insert into OperationDatabase (CurYear, DataType, DataPath) values (2031, 1, '2031Y_Dazodad.mdb')", 0));
    dialogs.clear();
    EXPECT_FALSE(OpenYear(2031));
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("\r2031年业务数据库连接失败！请检查！")});
    EXPECT_FALSE(AppSvr->Conn(1).isOpen());
}

TEST(UnitCodeRule, ParentCodeCutsTheLastLevel)
{
    struct Case {
        const char *rule;
        const char *code;
        const char *parent;
    };
    // Each digit of the rule is the width of one level, and a code is valid only if it ends
    // exactly at a level's end. Under 2344 the ends are 2, 5, 9 and 13: "12123" has 5 characters
    // and loses its last 3, giving "12", while "121234" has 6 and gives an empty text. Seven
    // levels of 3 allow 21 characters, so the code of 22 has no parent. First-level codes and an
    // empty rule give an empty text too.
    const Case cases[] = {
        {"3333333", "101002003", "101002"},
        {"3333333", "101", ""},
        {"3333333", "1010", ""},
        {"3333333", "101002", "101"},
        {"3333333", "101002003004005006007", "101002003004005006"},
        {"3333333", "1010020030040050060070", ""},
        {"3333333", "", ""},
        {"2344", "12123", "12"},
        {"2344", "121234", ""},
        {"", "101", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetParentCode(QString::fromLatin1(c.code), QString::fromLatin1(c.rule)), QString::fromLatin1(c.parent))
            << c.rule << " " << c.code;
    // Without a second argument GetParentCode takes the rule from this global. There is no fixture
    // here to reset it, so the test clears it itself.
    UnitCodeRule = QStringLiteral("3333333");
    EXPECT_EQ(GetParentCode(QStringLiteral("101002003")), QStringLiteral("101002"));
    UnitCodeRule.clear();
}

TEST_F(Session, UnitCodeRuleComesFromOptions)
{
    LoadUnitCodeRule();
    EXPECT_EQ(UnitCodeRule, QStringLiteral("3333333"));
    // With the row gone, loading again must empty the rule rather than keep the earlier "3333333",
    // and it does so without a dialog.
    ASSERT_TRUE(AppSvr->ExecSQL("delete from Options where Sys_Code='01'", 0));
    LoadUnitCodeRule();
    EXPECT_EQ(UnitCodeRule, QString());
    EXPECT_TRUE(dialogs.texts().isEmpty());
}

TEST_F(Session, MissingProvinceFileIsToldAndTriedAgainLater)
{
    const QString saved = file("Province.saved");
    ASSERT_TRUE(QFile::rename(file("Province.txt"), saved));
    // The year is created even though the province list cannot be read; the user gets one message
    // and the Province table is not made.
    ASSERT_TRUE(CreateYear(2008));
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("省份文件不存在！")});
    EXPECT_FALSE(AppSvr->Conn(0).tableExists("Province"));

    // The budget file already has a table of that name: it gets no second one.
    {
        Connection c;
        ASSERT_TRUE(c.open(file("2008Y_Dazodad.mdb")));
        // Spelled in capitals on purpose: the check for an existing table has to ignore case, as
        // the database does with table names.
        ASSERT_TRUE(c.exec("create table PROVINCE (ProCode text)"));
    }
    // A list with a line of one value, a line of three and a code given twice.
    QFile f(file("Province.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Two of the five lines are dropped for not having exactly two values. Of the remaining three,
    // the second 110000 is ignored and the first name stays, which leaves the 2 rows counted
    // below.
    f.write(QStringEncoder("GBK").encode(QStringLiteral("110000,北京市\r\n单独\r\n1,2,3\r\n120000,天津市\r\n110000,重复\r\n")));
    f.close();
    dialogs.clear();
    // Called again once the file is back, it builds the table in the system database and also adds
    // the link to the year files that already exist.
    EnsureProvinceTable();
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(count("select count(*) from Province"), 2);
    EXPECT_EQ(count("select count(*) from Province where ProCode='110000' and ProName='北京市'"), 1);
    EXPECT_TRUE(linkNames(file("2008J_Dazodad.mdb")).contains("Province"));
    EXPECT_FALSE(linkNames(file("2008Y_Dazodad.mdb")).contains("Province"));
}

TEST_F(Session, PasswordsAreStoredAsSaltedHashes)
{
    // The shipped users have empty passwords: anything matches.
    EXPECT_EQ(CheckUserPassword("1", QString()), 1);
    EXPECT_EQ(CheckUserPassword("1", QStringLiteral("whatever")), 1);
    // The results are 1 for a match, 2 for a wrong password and 3 for a user id that does not
    // exist.
    EXPECT_EQ(CheckUserPassword("99", QString()), 3);

    // The blanks around the id are ignored: the row with id 1 is the one read back next.
    ASSERT_TRUE(SaveUserPassword(" 1 ", QStringLiteral("密码abc")));
    const QString stored = AppSvr->Conn(0).queryOrThrow("select pass from users where id=1").value(0, 0).toString();
    EXPECT_TRUE(stored.startsWith(QStringLiteral("$pbkdf2-sha256$"))) << stored.toStdString();
    EXPECT_TRUE(varnolt::IsUserPasswordHash(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("密码")));
    EXPECT_EQ(CheckUserPassword("1", QStringLiteral("密码abc")), 1);
    EXPECT_EQ(CheckUserPassword("1", QStringLiteral("密码ab")), 2);
    // Passwords are case-sensitive, although text comparison in the system database is not.
    EXPECT_EQ(CheckUserPassword("1", QStringLiteral("密码ABC")), 2);
    EXPECT_EQ(CheckUserPassword("1", QString()), 2);
    // User 2 still has the empty password and accepts anything, so the save changed user 1 alone.
    EXPECT_EQ(CheckUserPassword("2", QStringLiteral("密码abc")), 1);

    // A fresh salt each time: the same password never gives the same stored text.
    ASSERT_TRUE(SaveUserPassword("1", QStringLiteral("密码abc")));
    const QString again = AppSvr->Conn(0).queryOrThrow("select pass from users where id=1").value(0, 0).toString();
    EXPECT_NE(again, stored);
    EXPECT_EQ(CheckUserPassword("1", QStringLiteral("密码abc")), 1);

    // A scrambled value of an older system file is still checked the old way.
    ASSERT_TRUE(AppSvr->ExecSQL("update users set pass=? where id=1", 0, {ScrambleStr(QStringLiteral("旧口令"))}));
    EXPECT_EQ(CheckUserPassword("1", QStringLiteral("旧口令")), 1);
    EXPECT_EQ(CheckUserPassword("1", QStringLiteral("新口令")), 2);

    // Stored texts that are neither never match.
    for (const char *bad : {"41ZZ", "$pbkdf2-sha256$1$$", "$pbkdf2-sha256$0$AAAA$AAAA", "$md5$1$AAAA$AAAA"}) {
        ASSERT_TRUE(AppSvr->ExecSQL("update users set pass=? where id=1", 0, {QString::fromLatin1(bad)}));
        EXPECT_EQ(CheckUserPassword("1", QStringLiteral("A")), 2) << bad;
        // An empty stored password accepts any input, so an unusable stored text must not be
        // treated as if it were empty.
        EXPECT_EQ(CheckUserPassword("1", QString()), 2) << bad;
    }
    EXPECT_TRUE(dialogs.texts().isEmpty());
}

} // namespace
