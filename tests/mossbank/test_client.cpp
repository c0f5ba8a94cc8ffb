/*
 * Runs the client update against a loopback stub and checks the files it leaves, the boxes it
 * shows and the count it returns. A test puts rows, a raw answer or delays into fixture fields,
 * which the stub's thread reads under a mutex for each request to /getDownFile. The outcome shows
 * in UFiles and in the two .rec lists of the host folder. Answers to questions have to be queued
 * before the run. Separate cases cover how a zip is cut into pieces, the progress window and a
 * call made while another is active.
 */
#include "MbSupport.h"
#include "mossbank/UntAppSvr.h"
#include "mossbank/ZipHelpers.h"
#include "mossbank/untMain.h"

#include <QDir>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QLabel>
#include <QProgressBar>
#include <QProcess>
#include <QRandomGenerator>
#include <mutex>

using namespace mbtest;
using mossbank::UpdaterRow;

namespace {

// A client with its application server on loopback serving the rows the test puts there.
class ClientTest : public MossbankTest
{
protected:
    void SetUp() override
    {
        MossbankTest::SetUp();
        m_scratch = home() + "scratch/";
        QDir().mkpath(m_scratch);
        // Runs on the stub's thread, hence the lock on everything the test methods change. A raw
        // answer that is not null takes precedence over the rows.
        server = std::make_unique<AppServerStub>([this](const QString &path) -> AppServerStub::Answer {
            std::lock_guard lock(m_mutex);
            if (path != "/getDownFile")
                return {404, "{}"};
            if (!m_rawAnswer.isNull())
                return {m_status, m_rawAnswer, m_delayMs, m_trickleMs};
            return {m_status, mossbank::WriteDownFileAnswer(m_rows), m_delayMs, m_trickleMs};
        });
        ASSERT_NE(server->port(), 0);
        // The .invalid name cannot resolve, so a served request shows that the IP entry was enough
        // to reach the stub.
        writeRegistry("appsvr/info", {{"HostName", "nosuchhost.invalid"}, {"IP", "127.0.0.1"},
                                      {"HostPort", QString::number(server->port())}});
    }
    void TearDown() override
    {
        // Joins the stub's thread while the mutex and the rows still exist; they are declared
        // after server and would otherwise be destroyed before it.
        server.reset();
        MossbankTest::TearDown();
    }

    QByteArray zipOf(const QString &name, const QByteArray &content)
    {
        const QString src = m_scratch + name;
        EXPECT_TRUE(writeFile(src, content));
        EXPECT_TRUE(mossbank::DoCompressFile(src, m_scratch + "z.zip"));
        return readFile(m_scratch + "z.zip");
    }
    UpdaterRow row(const QString &name, const QString &ver, const QByteArray &content)
    {
        return rowOfZip(name, ver, zipOf(name, content));
    }
    // The row's name is independent of the name inside the zip, which lets a test pair a bad name
    // with a good archive. filepos holds the number of pieces: 1 for a zip of 524287 bytes, 5 from
    // 524288.
    static UpdaterRow rowOfZip(const QString &name, const QString &ver, const QByteArray &zip)
    {
        UpdaterRow r;
        r.filename = name;
        r.filever = ver;
        const QList<QByteArray> pieces = mossbank::SplitPieces(zip);
        r.filepos = int(pieces.size());
        for (int i = 0; i < pieces.size(); ++i)
            r.data[i] = pieces[i];
        return r;
    }
    void serve(const QList<UpdaterRow> &rows)
    {
        std::lock_guard lock(m_mutex);
        m_rows = rows;
    }
    void slowDown(int delayMs, int trickleMs)
    {
        std::lock_guard lock(m_mutex);
        m_delayMs = delayMs;
        m_trickleMs = trickleMs;
    }
    // Once a body is set, serve() has no effect for the rest of the test, as no other helper makes
    // m_rawAnswer null again.
    void serveRaw(int status, const QByteArray &body)
    {
        std::lock_guard lock(m_mutex);
        m_status = status;
        m_rawAnswer = body;
    }
    // Line n of cltovl.rec is the version of the name in line n of cltofl.rec, so both lists must
    // have the same length.
    void writeRec(const QStringList &names, const QStringList &versions)
    {
        writeFile(home() + "cltofl.rec", mossbank::toGbk(names.join("\r\n") + "\r\n"));
        writeFile(home() + "cltovl.rec", mossbank::toGbk(versions.join("\r\n") + "\r\n"));
    }
    QStringList recLines(const QString &file)
    {
        return mossbank::fromGbk(readFile(home() + file)).split("\r\n", Qt::SkipEmptyParts);
    }
    // Runs the export; the boxes after the database test's own box (the registry names no
    // database here, so that box always comes first and the run goes on).
    bool run(int *count, QStringList *shown)
    {
        // Only the boxes are cleared, queued answers stay. After the run, boxes()[0] is the
        // database box and boxes()[1] the first one that follows it.
        boxes.clear();
        const bool ok = UpdateClientFiles(nullptr, &host, count);
        QStringList texts = boxes.texts();
        EXPECT_FALSE(texts.isEmpty());
        if (!texts.isEmpty()) {
            EXPECT_EQ(texts.first(), "数据库连接失败");
            EXPECT_EQ(boxes.boxes()[0].owner, nullptr);
            texts.removeFirst();
        }
        *shown = texts;
        EXPECT_EQ(mossbank::applicationWindow(), nullptr);
        return ok;
    }
    QStringList ufiles() const
    {
        return QDir(home() + "UFiles").entryList(QDir::Files, QDir::Name);
    }

    QWidget host;
    std::unique_ptr<AppServerStub> server;

private:
    QString m_scratch;
    std::mutex m_mutex;
    QList<UpdaterRow> m_rows;
    int m_status = 200;
    QByteArray m_rawAnswer;
    int m_delayMs = 0;
    int m_trickleMs = 0;
};

TEST_F(ClientTest, WithoutRecFilesEveryRowIsDownloaded)
{
    // Random bytes hardly compress, so the zip stays above 524288 bytes and is cut into five
    // pieces. The fixed seed gives the same data on every run.
    QByteArray big(700000, Qt::Uninitialized);
    QRandomGenerator gen(7);
    for (auto &c : big)
        c = char(gen.bounded(256));
    const UpdaterRow bigRow = row("big.dll", "3", big);
    ASSERT_EQ(bigRow.filepos, 5);
    serve({row("a.exe", "1.0", "AAA"), row("说明.txt", "2", "中文"), bigRow});
    int count = -1;
    QStringList shown;
    ASSERT_TRUE(run(&count, &shown));
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
    EXPECT_EQ(readFile(home() + "UFiles/a.exe"), "AAA");
    EXPECT_EQ(readFile(home() + "UFiles/说明.txt"), "中文");
    EXPECT_EQ(readFile(home() + "UFiles/big.dll"), big);
    EXPECT_EQ(recLines("cltofl.rec"), (QStringList{"a.exe", "说明.txt", "big.dll"}));
    EXPECT_EQ(recLines("cltovl.rec"), (QStringList{"1.0", "2", "3"}));
    EXPECT_TRUE(readFile(home() + "cltofl.rec").endsWith("big.dll\r\n"));
    EXPECT_TRUE(QDir(home() + "Temp").isEmpty());
}

TEST_F(ClientTest, OnlyChangedVersionsAreDownloaded)
{
    // same.dll agrees with the server and is skipped, and so is twice.dll, whose first recorded
    // version is 1. case.dll differs in letter case and new.dll in version, which makes two
    // downloads.
    writeRec({"same.dll", "case.dll", "new.dll", "twice.dll", "twice.dll"}, {"1.0", "1.0a", "1.0", "1", "2"});
    writeFile(home() + "UFiles/same.dll", "local same");
    writeFile(home() + "UFiles/twice.dll", "local twice");
    serve({row("same.dll", "1.0", "server same"), row("CASE.DLL", "1.0A", "case changed"),
           row("new.dll", "2.0", "new version"), row("twice.dll", "1", "server twice")});
    int count = -1;
    QStringList shown;
    ASSERT_TRUE(run(&count, &shown));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(readFile(home() + "UFiles/same.dll"), "local same");
    EXPECT_EQ(readFile(home() + "UFiles/twice.dll"), "local twice");  // first occurrence decides
    EXPECT_EQ(readFile(home() + "UFiles/CASE.DLL"), "case changed");
    EXPECT_EQ(readFile(home() + "UFiles/new.dll"), "new version");
    // The lists are rewritten from the server's rows: the second twice.dll line is gone, and the
    // server's spelling 1.0A is kept.
    EXPECT_EQ(recLines("cltovl.rec"), (QStringList{"1.0", "1.0A", "2.0", "1"}));

    // A second run finds nothing to do.
    ASSERT_TRUE(run(&count, &shown));
    EXPECT_EQ(count, 0);
}

TEST_F(ClientTest, AFileDroppedByTheServerStaysButLeavesTheRecFiles)
{
    writeRec({"keep.dll", "gone.dll"}, {"1", "1"});
    writeFile(home() + "UFiles/gone.dll", "old");
    serve({row("keep.dll", "1", "k")});
    int count = -1;
    QStringList shown;
    ASSERT_TRUE(run(&count, &shown));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(readFile(home() + "UFiles/gone.dll"), "old");
    EXPECT_EQ(recLines("cltofl.rec"), QStringList{"keep.dll"});
    EXPECT_EQ(recLines("cltovl.rec"), QStringList{"1"});
}

TEST_F(ClientTest, AnEmptyServerListLeavesTheRecFilesAlone)
{
    writeRec({"a.dll"}, {"1"});
    // Unlike a single dropped file, an empty list changes nothing. If it cleared the records, the
    // next full list would count every file as new.
    serve({});
    int count = -1;
    QStringList shown;
    ASSERT_TRUE(run(&count, &shown));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(recLines("cltofl.rec"), QStringList{"a.dll"});
}

TEST_F(ClientTest, NamesThatWouldLeaveTheFoldersAreRefused)
{
    writeRec({"a.dll"}, {"1"});
    for (const QString &bad : {QStringLiteral("../x"), QStringLiteral("..\\x"), QStringLiteral("sub/x"),
                               QStringLiteral(".."), QStringLiteral("")}) {
        // The archive holds a plain x, so only the row's name can cause the refusal. The good row
        // ahead of it does not save the run.
        serve({row("ok.dll", "1", "fine"), rowOfZip(bad, "1", zipOf("x", "evil"))});
        int count = 7;
        QStringList shown;
        EXPECT_FALSE(run(&count, &shown)) << bad.toStdString();
        EXPECT_EQ(shown, QStringList{"下载更新文件出错"}) << bad.toStdString();
        EXPECT_EQ(count, 7);
        EXPECT_FALSE(QFileInfo::exists(home() + "x"));
        EXPECT_FALSE(QFileInfo::exists(home() + "x.zip"));
        EXPECT_FALSE(QFileInfo::exists(home() + "Temp/sub"));
        EXPECT_EQ(recLines("cltofl.rec"), QStringList{"a.dll"});
    }
    EXPECT_EQ(boxes.boxes().back().owner, &host);
}

TEST_F(ClientTest, AnArchiveMemberThatWouldLeaveUFilesIsNotUnpacked)
{
    QProcess p;
    // Python writes the member name as given, with its ../ parts. The row itself is called
    // evil.txt, so the name check passes and the refusal comes from unpacking.
    p.start("python3", {"-c", "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\nz.writestr('../../evil.txt','x')\nz.close()",
                        home() + "scratch/evil.zip"});
    ASSERT_TRUE(p.waitForFinished());
    serve({rowOfZip("evil.txt", "1", readFile(home() + "scratch/evil.zip"))});
    int count = 0;
    QStringList shown;
    EXPECT_FALSE(run(&count, &shown));
    EXPECT_EQ(shown, QStringList{"解压文件出错"});
    // From UFiles, one step up is the host folder and two steps up its parent; both are checked.
    EXPECT_FALSE(QFileInfo::exists(home() + "evil.txt"));
    EXPECT_FALSE(QFileInfo::exists(home() + "../evil.txt"));
    EXPECT_FALSE(QFileInfo::exists(home() + "cltofl.rec"));
}

TEST_F(ClientTest, ManyChangedFilesAreCountedAsTheyAre)
{
    QList<UpdaterRow> rows;
    // There are no .rec files, so each of the 120 rows counts as changed.
    for (int i = 0; i < 120; ++i) {
        UpdaterRow r = rowOfZip(QStringLiteral("f%1.txt").arg(i), "1", zipOf(QStringLiteral("f%1.txt").arg(i), "x"));
        rows.append(r);
    }
    serve(rows);
    int count = -1;
    QStringList shown;
    ASSERT_TRUE(run(&count, &shown));
    EXPECT_EQ(count, 120);
    EXPECT_EQ(ufiles().size(), 120);
}

TEST_F(ClientTest, BadAnswersAreAFailedRequest)
{
    writeRec({"a.dll"}, {"1"});
    // A valid body, so in the first case only status 500 can make the request fail.
    const QByteArray good = mossbank::WriteDownFileAnswer({row("a.dll", "2", "x")});
    struct Case {
        int status;
        QByteArray body;
    } cases[] = {
        {500, good},
        {200, "not json"},
        {200, "{\"rows\": 5}"},
        {200, "{\"rows\": [{\"filename\": \"a.dll\", \"filever\": \"2\", \"FILEPOS\": 1, \"FileData1\": \"***\"}]}"},
        {200, "{\"rows\": [{\"filever\": \"2\", \"FILEPOS\": 1}]}"},
        // FILEPOS outside 0..5, far outside an int among them.
        {200, "{\"rows\": [{\"filename\": \"a.dll\", \"filever\": \"2\", \"FILEPOS\": 1e300}]}"},
        {200, "{\"rows\": [{\"filename\": \"a.dll\", \"filever\": \"2\", \"FILEPOS\": -3e12}]}"},
        {200, "{\"rows\": [{\"filename\": \"a.dll\", \"filever\": \"2\", \"FILEPOS\": 6}]}"},
    };
    for (const Case &c : cases) {
        serveRaw(c.status, c.body);
        int count = 0;
        QStringList shown;
        EXPECT_FALSE(run(&count, &shown)) << c.body.toStdString();
        EXPECT_EQ(shown, QStringList{"数据库连接失败"}) << c.body.toStdString();
    }
    EXPECT_EQ(recLines("cltovl.rec"), QStringList{"1"});
    EXPECT_TRUE(ufiles().isEmpty());
}

// The timeout limits silence only: an answer that trickles in is stopped by the deadline, one that is
// larger than any list of files needs by the size cap, a list of too many rows by the row cap.
TEST_F(ClientTest, SlowHugeOrEndlessAnswersAreAFailedRequest)
{
    writeRec({"a.dll"}, {"1"});
    serve({row("a.dll", "2", "x")});
    // The setting stays in force for the rest of the test, so the later steps also run under the
    // deadline of 2 s.
    writeLibrarySetting("AppServer/Deadline", 2);
    slowDown(0, 100);  // a byte every tenth of a second: never silent, far from done in 2 s
    int count = 0;
    QStringList shown;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(run(&count, &shown));
    EXPECT_EQ(shown, QStringList{"数据库连接失败"});
    EXPECT_LT(clock.elapsed(), 20000);
    // Full speed again, so that only the size cap can stop the next answer.
    slowDown(0, 0);

    // The 20000 random bytes below hardly compress, and Base64 turns them into about 26700
    // characters: over 4096, well under the later cap of 1048576.
    writeLibrarySetting("AppServer/MaxAnswerBytes", 4096);
    QByteArray big;
    QRandomGenerator gen(3);
    for (int i = 0; i < 20000; ++i)
        big += char(gen.bounded(256));
    serve({row("a.dll", "2", big)});
    EXPECT_FALSE(run(&count, &shown));
    EXPECT_EQ(shown, QStringList{"数据库连接失败"});
    writeLibrarySetting("AppServer/MaxAnswerBytes", 1 << 20);
    ASSERT_TRUE(run(&count, &shown));  // the same answer under a larger cap
    EXPECT_EQ(count, 1);

    // Three rows against a cap of two. The version 2 recorded by the good run before has to stay,
    // not 3.
    writeLibrarySetting("AppServer/MaxRows", 2);
    serve({row("a.dll", "3", "x"), row("b.dll", "1", "y"), row("c.dll", "1", "z")});
    EXPECT_FALSE(run(&count, &shown));
    EXPECT_EQ(shown, QStringList{"数据库连接失败"});
    EXPECT_EQ(recLines("cltovl.rec"), QStringList{"2"});
}

// The list files are GBK: a name it cannot hold would be written as "?" and fetched on every run.
TEST_F(ClientTest, NamesThatGbkCannotHoldAreRefused)
{
    EXPECT_TRUE(mossbank::IsGbkName(QStringLiteral("说明.txt")));
    EXPECT_FALSE(mossbank::IsGbkName(QStringLiteral("한국.dll")));
    // One name that cannot be stored refuses the whole list, ok.dll included, and no list file is
    // written.
    serve({row("ok.dll", "1", "fine"), row(QStringLiteral("한국.dll"), "1", "x")});
    int count = 7;
    QStringList shown;
    EXPECT_FALSE(run(&count, &shown));
    EXPECT_EQ(shown, QStringList{"下载更新文件出错"});
    EXPECT_FALSE(QFileInfo::exists(home() + "cltofl.rec"));
}

// A host that deletes its window while the run waits for the server: the progress window is the
// updater's, so the run goes on and finishes.
TEST_F(ClientTest, TheHostWindowMayGoAwayWhileTheRunWaits)
{
    serve({row("a.dll", "1", "AAA")});
    // The answer takes 1.5 s and the timer fires after 0.3 s, so the window is deleted in the
    // middle of the wait. This works because the run handles events while it waits.
    slowDown(1500, 0);
    auto *window = new QWidget;
    window->show();
    QPointer<QWidget> watched(window);
    QTimer::singleShot(300, qApp, [window] { delete window; });
    boxes.clear();
    int count = -1;
    EXPECT_TRUE(UpdateClientFiles(nullptr, window, &count));
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(count, 1);
    EXPECT_EQ(readFile(home() + "UFiles/a.dll"), "AAA");
    EXPECT_EQ(recLines("cltofl.rec"), QStringList{"a.dll"});
}

TEST_F(ClientTest, FieldNamesOfTheAnswerIgnoreLetterCase)
{
    const QByteArray zip = zipOf("a.dll", "payload");
    // Written by hand to choose the spelling of the keys; the other raw answers here use filename,
    // filever, FILEPOS and FileData1.
    serveRaw(200, "{\"rows\": [{\"FILENAME\": \"a.dll\", \"FileVer\": \"9\", \"filepos\": 1, \"filedata1\": \""
                      + zip.toBase64() + "\"}]}");
    int count = 0;
    QStringList shown;
    ASSERT_TRUE(run(&count, &shown));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(readFile(home() + "UFiles/a.dll"), "payload");
}

TEST_F(ClientTest, AServerThatIsNotRunningAsksWhetherToReconfigure)
{
    // freePort() gives a number that nobody listens on, so the connection is refused. The stub
    // still runs, but on another port.
    writeRegistry("appsvr/info", {{"IP", "127.0.0.1"}, {"HostPort", QString::number(freePort())}});
    int count = 5;
    QStringList shown;
    boxes.answer(false);
    // No: the library does not end its host, the call just fails.
    EXPECT_FALSE(run(&count, &shown));
    // Answering no shows the question alone, with no failure box after it.
    EXPECT_EQ(shown, QStringList{"应用服务器端的Borland Sorket Server 没有启动，是否重新配置应用服务器？"});
    EXPECT_EQ(boxes.boxes()[1].caption, "提示信息");
    EXPECT_TRUE(boxes.boxes()[1].yesNo);
    EXPECT_EQ(boxes.boxes()[1].owner, &host);

    // Answering yes ends in the failure box. One answer is queued, so a second question would fail
    // the test.
    boxes.answer(true);
    EXPECT_FALSE(run(&count, &shown));
    EXPECT_EQ(shown, (QStringList{"应用服务器端的Borland Sorket Server 没有启动，是否重新配置应用服务器？", "数据库连接失败"}));
    EXPECT_EQ(count, 5);
}

TEST_F(ClientTest, WithoutTheServerKeyTheRequestFails)
{
    // Takes away the entries SetUp wrote. The request fails before any connection, so the stub
    // counts none.
    QFile::remove(mossbank::registryLocation());
    int count = 0;
    QStringList shown;
    EXPECT_FALSE(run(&count, &shown));
    EXPECT_EQ(shown, QStringList{"数据库连接失败"});
    EXPECT_EQ(server->requests(), 0);
}

TEST_F(ClientTest, AnEmptyPortMeans211)
{
    writeRegistry("appsvr/info", {{"IP", "10.1.2.3"}, {"HostPort", ""}});
    mossbank::AppSvrInfo info;
    ASSERT_TRUE(mossbank::ReadAppSvrInfo(info));
    EXPECT_EQ(info.HostPort, "211");
    EXPECT_EQ(info.IP, "10.1.2.3");
}

TEST(PieceRule, ZipsFromHalfAMebibyteGoIntoFivePieces)
{
    // From 524288 bytes on, four pieces have size / 5 rounded down and the last takes the rest:
    // 524288 / 5 gives 104857, four of them make 419428, and 104860 remain. An empty zip still
    // gives one piece, of length 0.
    struct Case {
        qsizetype size;
        QList<qsizetype> pieces;
    } cases[] = {
        {0, {0}},
        {524287, {524287}},
        {524288, {104857, 104857, 104857, 104857, 104860}},
        {524290, {104858, 104858, 104858, 104858, 104858}},
        {1000004, {200000, 200000, 200000, 200000, 200004}},
    };
    for (const Case &c : cases) {
        QByteArray zip(c.size, Qt::Uninitialized);
        for (qsizetype i = 0; i < zip.size(); ++i)
            zip[i] = char(i * 7 + i / 251);
        const QList<QByteArray> pieces = mossbank::SplitPieces(zip);
        QList<qsizetype> sizes;
        for (const QByteArray &p : pieces)
            sizes << p.size();
        EXPECT_EQ(sizes, c.pieces) << c.size;
        EXPECT_EQ(pieces.join(), zip) << c.size;
    }
}

} // namespace

namespace {

TEST(ProgressForm, StartsWithItsTextsAndShowsFailure)
{
    QWidget owner;
    mossbank::TProgressForm p(&owner);
    EXPECT_EQ(p.objectName(), "UpdateProgress");
    EXPECT_EQ(p.windowTitle(), "");
    EXPECT_TRUE(p.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(p.size(), QSize(400, 145));
    EXPECT_EQ(p.lblMsg->text(), "总体状态");
    EXPECT_EQ(p.lblFileStep->text(), "文件进度");
    EXPECT_EQ(p.lblAllStep->text(), "总体文件进度");
    EXPECT_EQ(p.pbFileStep->geometry(), QRect(25, 64, 353, 9));
    EXPECT_EQ(p.pbAllStep->geometry(), QRect(25, 104, 353, 9));

    p.SetAllMax(3);
    p.StepAll();
    p.SetFileMax(5);
    p.StepFile();
    EXPECT_EQ(p.allBar().position, 1);
    EXPECT_EQ(p.allBar().max, 3);
    p.SetFileText("x");
    p.ShowFailure();
    EXPECT_EQ(p.lblMsg->text(), "设置更新文件错误");
    EXPECT_EQ(p.lblFileStep->text(), "");
    EXPECT_EQ(p.lblAllStep->text(), "");
    EXPECT_EQ(p.allBar().position, 0);
    EXPECT_EQ(p.allBar().max, 0);
    EXPECT_EQ(p.fileBar().position, 0);
}

TEST_F(ClientTest, ACallWhileAnotherRunsReturnsAtOnce)
{
    QWidget outerWindow, innerWindow;
    // The scope stands for a run in progress. Both functions have to return false without a box, a
    // request or a change of count, and leave the outer window in place.
    mossbank::HostWindowScope outer(&outerWindow);
    int count = 4;
    QStringList files, versions;
    EXPECT_FALSE(UpdateClientFiles(nullptr, &innerWindow, &count));
    EXPECT_FALSE(UpdateServerFiles(&files, &versions, nullptr, &innerWindow));
    EXPECT_EQ(count, 4);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(server->requests(), 0);
    EXPECT_EQ(mossbank::applicationWindow(), &outerWindow);
}

} // namespace
