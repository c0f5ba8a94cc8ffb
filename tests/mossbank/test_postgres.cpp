// The updater against a real PostgreSQL server, reached through its ODBC driver, started by the test
// in a temporary folder on a loopback port. The registry names an Oracle data source; the library
// setting Odbc/OracleDriver names the PostgreSQL driver instead, and libpq takes the server's address
// from PGHOST/PGPORT/PGDATABASE (the driver leaves the Oracle data source aside).
#include "MbSupport.h"
#include "mossbank/DBConnection.h"
#include "mossbank/UntAppSvr.h"
#include "mossbank/ZipHelpers.h"
#include "mossbank/untDBConfig.h"
#include "mossbank/untMain.h"

#include <QLineEdit>

#include <QDir>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace mbtest;
using mossbank::UpdaterRow;

namespace {

// One server runs for the whole suite, while SetUp drops and recreates the Updater table, so no
// test sees rows of another. Tests publish through the library's exports and read back over a
// separate connection, which shows only what was committed.
class PgTest : public MossbankTest
{
protected:
    // A failed start only leaves s_ready false and the reason in s_why. SetUp then reports that
    // reason for each test instead of letting it run without a server.
    static void SetUpTestSuite()
    {
        s_server = new PgServer;
        if (!s_server->start(&s_why, &s_skipped))
            return;
        // libpq reads these variables when it connects, so they must be set before the first
        // connection is opened.
        qputenv("PGHOST", "127.0.0.1");
        qputenv("PGPORT", QByteArray::number(s_server->port()));
        qputenv("PGDATABASE", "postgres");
        s_ready = true;
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override
    {
        // scripts/setup installs the server: without it these tests fail rather than pass unseen.
        ASSERT_TRUE(s_ready) << s_why.toStdString() << (s_skipped ? " (run scripts/setup)" : "");
        MossbankTest::SetUp();
        writeLibrarySetting("Odbc/OracleDriver", kPgDriver);
        writeRegistry("", {{"ServerName", "budget-test"}, {"UserName", PgServer::kUser},
                           {"password", PgServer::kPassword}});
        // exec() connects with m_info, so the record is read before the table is made. It also
        // keeps the working login when a test later writes a wrong password to the registry, and
        // the table can still be inspected then.
        ASSERT_TRUE(mossbank::ReadRegCntInfo(m_info));
        // The serial Id records the order of insertion, which readRows sorts by. The 20 characters
        // of FileVer are the limit that a later test exceeds on purpose to make the server refuse
        // a row.
        exec({"DROP TABLE IF EXISTS Updater",
              "CREATE TABLE Updater (Id serial PRIMARY KEY, FileName varchar(255), FileVer varchar(20), "
              "FilePos integer, FileData1 bytea, FileData2 bytea, FileData3 bytea, FileData4 bytea, FileData5 bytea)"});
    }

    // Opens a connection of its own for the list and stops at the first statement that fails, with
    // the server's error text. The assertions leave only this helper, not the calling test.
    void exec(const QStringList &statements)
    {
        mossbank::DbConnection conn;
        ASSERT_TRUE(conn.open(m_info)) << conn.db().lastError().text().toStdString();
        for (const QString &s : statements) {
            QSqlQuery q(conn.db());
            ASSERT_TRUE(q.exec(s)) << s.toStdString() << ": " << q.lastError().text().toStdString();
        }
    }

    // The rows of Updater in the order they were written, as an application server reads them.
    static QList<UpdaterRow> readRows(const mossbank::TDBCntInfo &info)
    {
        // A failed connection or query also answers an empty list and does not fail the test by
        // itself.
        QList<UpdaterRow> rows;
        mossbank::DbConnection conn;
        if (!conn.open(info))
            return rows;
        // Declared after the connection and therefore destroyed before it, as Qt wants queries
        // gone before their connection is removed.
        QSqlQuery q(conn.db());
        q.setForwardOnly(true);
        if (!q.exec("SELECT FileName, FileVer, FilePos, FileData1, FileData2, FileData3, FileData4, FileData5 "
                    "FROM Updater ORDER BY Id"))
            return rows;
        while (q.next()) {
            UpdaterRow r;
            r.filename = q.value(0).toString();
            r.filever = q.value(1).toString();
            r.filepos = q.value(2).toInt();
            // Columns 3 to 7 are FileData1 to FileData5 and fill data[0] to data[4].
            for (int i = 0; i < 5; ++i)
                r.data[i] = q.value(3 + i).toByteArray();
            rows.append(r);
        }
        return rows;
    }

    // Random bytes hardly compress, so the size of a zip follows the size of its content closely.
    // The fixed seed gives the same bytes for the same length on each run.
    static QByteArray noise(qsizetype n, quint32 seed)
    {
        QByteArray b(n, Qt::Uninitialized);
        QRandomGenerator gen(seed);
        for (auto &c : b)
            c = char(gen.bounded(256));
        return b;
    }
    // A file whose zip (as the updater makes it) is exactly zipSize bytes.
    QString fileWithZipOf(const QString &name, qsizetype zipSize)
    {
        const QString path = home() + "src/" + name;
        // Starts with as many bytes as the zip should have and corrects by the difference. If the
        // zip came out 150 bytes too large, the next try would use 150 bytes less. The real file
        // name is used throughout, because the archive stores it and its length counts towards the
        // size.
        qsizetype n = zipSize;
        for (int i = 0; i < 20; ++i) {
            writeFile(path, noise(n, quint32(zipSize)));
            mossbank::DoCompressFile(path, home() + "probe.zip");
            const qsizetype got = QFileInfo(home() + "probe.zip").size();
            if (got == zipSize)
                return path;
            n += zipSize - got;
        }
        // The function returns a value, so a fatal assertion cannot be used here; the failure is
        // recorded and the path returned all the same.
        ADD_FAILURE() << "no file gives a zip of " << zipSize << " bytes";
        return path;
    }
    bool publish(const QStringList &files, const QStringList &versions)
    {
        // The export takes pointers to changeable lists, so it gets copies. Clearing the boxes
        // first means that they show this run only.
        QStringList f = files, v = versions;
        boxes.clear();
        return UpdateServerFiles(&f, &v, nullptr, &host);
    }
    QStringList names(const QList<UpdaterRow> &rows)
    {
        QStringList out;
        for (const auto &r : rows)
            out << r.filename + "@" + r.filever;
        return out;
    }

    static inline PgServer *s_server = nullptr;
    static inline QString s_why;
    static inline bool s_skipped = false;
    // Set last, once the server is up and the environment points to it.
    static inline bool s_ready = false;
    mossbank::TDBCntInfo m_info;
    QWidget host;
};

TEST_F(PgTest, TestConnectionOpensTheServerAndFailsWithAWrongPassword)
{
    EXPECT_TRUE(TestConnection());
    EXPECT_TRUE(boxes.boxes().empty());
    // TestConnection reads the registry again on each call, so changing the password there is
    // enough to make the second call fail.
    writeRegistry("", {{"password", "wrong"}});
    EXPECT_FALSE(TestConnection());
    EXPECT_EQ(boxes.texts(), QStringList{"数据库连接失败"});
}

TEST_F(PgTest, TheSettingsDialogTestsTheTypedConnection)
{
    // The values are typed but never saved, so the test button must use the fields themselves. The
    // type stays at Oracle, whose driver setting names the PostgreSQL driver here.
    mossbank::TFrmDBConfig dlg;
    dlg.show();
    dlg.edtDBName->setText("budget-test");
    dlg.edtUserName->setText(PgServer::kUser);
    dlg.edtPassword->setText(PgServer::kPassword);
    dlg.btnTestClick();
    EXPECT_EQ(boxes.texts(), QStringList{"数据库连接成功！"});
    EXPECT_EQ(boxes.boxes()[0].caption, "提示信息");
    EXPECT_EQ(boxes.boxes()[0].owner, &dlg);
}

TEST_F(PgTest, PublishingStoresEachZipWholeOrInFivePieces)
{
    // The two sizes lie on either side of the limit of 512 KiB, which is 524288 bytes. A zip below
    // it is stored in one piece, and from exactly that size on it is split into five.
    const QString small = fileWithZipOf("small.dll", 524287);
    const QString large = fileWithZipOf("large.dll", 524288);
    ASSERT_TRUE(writeFile(home() + "src/tiny.txt", "tiny"));
    ASSERT_TRUE(publish({small, large, home() + "src/tiny.txt"}, {"1.0", "2.0", "3"})) << boxes.texts().join('|').toStdString();
    EXPECT_TRUE(boxes.boxes().empty());

    const QList<UpdaterRow> rows = readRows(m_info);
    ASSERT_EQ(names(rows), (QStringList{"small.dll@1.0", "large.dll@2.0", "tiny.txt@3"}));
    EXPECT_EQ(rows[0].filepos, 1);
    EXPECT_EQ(rows[0].data[0].size(), 524287);
    for (int i = 1; i < 5; ++i)
        EXPECT_TRUE(rows[0].data[i].isEmpty());
    // A fifth of 524288 is 104857.6, rounded down to 104857 for the first four pieces. The last
    // takes the rest, 524288 - 419428 = 104860 bytes, so nothing is lost to rounding.
    EXPECT_EQ(rows[1].filepos, 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rows[1].data[i].size(), 104857);
    EXPECT_EQ(rows[1].data[4].size(), 524288 - 4 * 104857);

    // Joined in order the pieces are the zip, and it unpacks to the file.
    for (const UpdaterRow &r : rows) {
        // FilePos says how many data columns to join: 1 for the small files and 5 for the large
        // one.
        QByteArray zip;
        for (int i = 0; i < r.filepos; ++i)
            zip += r.data[i];
        ASSERT_TRUE(writeFile(home() + "back.zip", zip));
        ASSERT_TRUE(mossbank::DoDecompressFile(home() + "back.zip", home() + "back"));
        EXPECT_EQ(readFile(home() + "back/" + r.filename), readFile(home() + "src/" + r.filename)) << r.filename.toStdString();
    }
    // The zips made on the way to the database must not stay behind in the Temp folder.
    EXPECT_TRUE(QDir(home() + "Temp").isEmpty());
}

TEST_F(PgTest, AFailedPublishingRunLeavesTheEarlierRows)
{
    writeFile(home() + "src/a.dll", "a");
    writeFile(home() + "src/b.dll", "b");
    // This first run leaves the row a.dll@1, which both failing runs below must leave untouched.
    ASSERT_TRUE(publish({home() + "src/a.dll"}, {"1"}));
    struct Case {
        QStringList files, versions;
        QString message;
    } cases[] = {
        {{home() + "src/b.dll", home() + "src/missing.dll"}, {"2", "2"}, "压缩文件出错"},
        // A version longer than its column makes the server refuse the row.
        {{home() + "src/b.dll", home() + "src/a.dll"}, {"2", QString(40, '9')}, "更新文件出错"},
    };
    // In both cases b.dll is good and comes first, and the second file fails. The table must still
    // hold just a.dll@1 afterwards, so neither the removal of old rows nor the storing of b.dll
    // may take effect unless the whole run succeeds.
    for (const Case &c : cases) {
        EXPECT_FALSE(publish(c.files, c.versions));
        EXPECT_EQ(boxes.texts(), QStringList{c.message});
        EXPECT_EQ(boxes.boxes()[0].caption, "错误信息");
        EXPECT_EQ(boxes.boxes()[0].owner, &host);
        EXPECT_EQ(names(readRows(m_info)), QStringList{"a.dll@1"});
    }
    EXPECT_EQ(mossbank::applicationWindow(), nullptr);

    // An empty list empties the table.
    EXPECT_TRUE(publish({}, {}));
    // The empty list is a valid run, not an error: it succeeds and removes the earlier row.
    EXPECT_TRUE(readRows(m_info).isEmpty());
}

TEST_F(PgTest, WithoutTheDatabaseNothingIsPublished)
{
    writeFile(home() + "src/a.dll", "a");
    ASSERT_TRUE(publish({home() + "src/a.dll"}, {"1"}));
    writeRegistry("", {{"password", "wrong"}});
    EXPECT_FALSE(publish({home() + "src/a.dll"}, {"2"}));
    // The connection test's own box, then the export's.
    EXPECT_EQ(boxes.texts(), (QStringList{"数据库连接失败", "数据库连接失败"}));
    EXPECT_EQ(boxes.boxes()[0].owner, nullptr);
    EXPECT_EQ(boxes.boxes()[1].owner, &host);
    // readRows uses the login kept in m_info, so it can look at the table although the registry
    // now holds a wrong password.
    EXPECT_EQ(names(readRows(m_info)), QStringList{"a.dll@1"});
}

TEST_F(PgTest, PublishedFilesReachTheClientThroughTheApplicationServer)
{
    // At 600000 bytes the zip is above the splitting limit, so the client has to put a file
    // together from five pieces as well as handle whole ones.
    const QString big = fileWithZipOf("big.dll", 600000);
    ASSERT_TRUE(writeFile(home() + "src/预算.txt", "第一版"));
    ASSERT_TRUE(writeFile(home() + "src/app.exe", QByteArray(100000, 'e')));
    ASSERT_TRUE(publish({big, home() + "src/预算.txt", home() + "src/app.exe"}, {"1", "1", "1"}));

    // The application server reads the table afresh for every request.
    const mossbank::TDBCntInfo info = m_info;
    // The handler holds its own copy of the login and does not reach into the fixture. A path
    // other than /getDownFile gets a 404.
    AppServerStub appServer([info](const QString &path) -> AppServerStub::Answer {
        if (path != "/getDownFile")
            return {404, {}};
        return {200, mossbank::WriteDownFileAnswer(readRows(info))};
    });
    // The port is known only once the stub exists, so the registry entry that leads the client to
    // it is written afterwards.
    writeRegistry("appsvr/info", {{"HostName", "127.0.0.1"}, {"HostPort", QString::number(appServer.port())}});

    // Starts at -1, which cannot be a number of files, so the 3 below must come from the call.
    int count = -1;
    ASSERT_TRUE(UpdateClientFiles(nullptr, &host, &count)) << boxes.texts().join('|').toStdString();
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(count, 3);
    for (const QString &name : {QStringLiteral("big.dll"), QStringLiteral("预算.txt"), QStringLiteral("app.exe")})
        EXPECT_EQ(readFile(home() + "UFiles/" + name), readFile(home() + "src/" + name)) << name.toStdString();

    ASSERT_TRUE(writeFile(home() + "src/预算.txt", "第二版"));
    // All three files are published again, but only the text file has a new version. The client
    // must go by the version and fetch that one alone, hence a count of 1.
    ASSERT_TRUE(publish({big, home() + "src/预算.txt", home() + "src/app.exe"}, {"1", "2", "1"}));
    ASSERT_TRUE(UpdateClientFiles(nullptr, &host, &count));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(readFile(home() + "UFiles/预算.txt"), "第二版");
    // Each of the two client updates makes a single request, however many files it brings.
    EXPECT_EQ(appServer.requests(), 2);
}

} // namespace
