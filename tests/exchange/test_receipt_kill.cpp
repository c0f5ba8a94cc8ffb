// kill -9 in the middle of a real receipt (receipt_child, a process of its own) at several
// moments: afterwards every database passes SQLite's integrity check and holds either what it held
// before or what the finished receipt gives (all of them the same one), and every template draws
// as it did before, or as the finished receipt draws it.
#include "ExchangeFixture.h"
#include "ReceiptState.h"

#include "exchange/UntPackStyle.h"
#include "exchange/UntRecieveStyle.h"
#include "templates/UntApplyReport.h"

#include <QElapsedTimer>
#include <QProcess>

#include <csignal>

using namespace xchg;

namespace {

void copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QFileInfo &e : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = QDir(to).filePath(e.fileName());
        if (e.isDir())
            copyTree(e.filePath(), target);
        else
            QFile::copy(e.filePath(), target);
    }
}

void emptyFolder(const QString &folder)
{
    for (const QFileInfo &e : QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (e.isDir())
            QDir(e.filePath()).removeRecursively();
        else
            QFile::remove(e.filePath());
    }
}

struct ChildRun {
    bool started = false;  // the receipt itself had begun
    bool killed = false;
    int code = -1;
    qint64 ms = 0;  // from the start of the receipt to its end or the kill
    QByteArray out;
};

class ReceiptKillTest : public ExchangeTest
{
public:
    QTemporaryDir stash;

    void disconnect()
    {
        svr.reset();
        AppSvr = nullptr;
    }
    void reconnect()
    {
        svr = std::make_unique<TAppSvr>();
        AppSvr = svr.get();
        ASSERT_TRUE(svr->ConnectDB(sys(), QStringLiteral("admin"), QString(), 0));
        ASSERT_TRUE(svr->ConnectDB(yearFile(1), QStringLiteral("admin"), QString(), 1));
        ASSERT_TRUE(svr->ConnectDB(yearFile(2), QStringLiteral("admin"), QString(), 2));
    }
    void saveFolder() { copyTree(home.path(), stash.path()); }
    void restoreFolder()
    {
        emptyFolder(home.path());
        copyTree(stash.path(), home.path());
    }

    // Starts the child on the program folder; kills it `killAfter` ms after the receipt began
    // (never when negative).
    ChildRun runChild(const QStringList &args, qint64 killAfter)
    {
        ChildRun r;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VARNOLT_HOME"), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(RECEIPT_CHILD), args);
        if (!p.waitForStarted(20000))
            return r;
        QElapsedTimer clock;
        while (!r.out.contains("receiving") && p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(100);
            r.out += p.readAll();
        }
        clock.start();
        r.started = r.out.contains("receiving");
        if (killAfter >= 0 && !p.waitForFinished(int(killAfter))) {
            ::kill(pid_t(p.processId()), SIGKILL);
            r.killed = true;
        }
        p.waitForFinished(180000);
        r.ms = clock.elapsed();
        r.out += p.readAll();
        if (!r.killed && p.exitStatus() == QProcess::NormalExit)
            r.code = p.exitCode();
        return r;
    }

    QString dbState(const ReceiptState &s) const { return (s.system + s.budget + s.final).join(QLatin1Char('\n')); }
};

}  // namespace

TEST_F(ReceiptKillTest, ATemplateReceiptKilledAtAnyMomentLeavesItsBeforeOrItsAfter)
{
    // The year holds 24 applied templates with cached layouts (ids 1 to 24); the pack carries the
    // issuing office's versions of them, drawn differently, which the receipt puts under the
    // same ids.
    QList<int> ids;
    for (char c = 'a'; c < 'a' + 12; ++c) {
        ids << makeStaffList(QStringLiteral("list") + QLatin1Char(c));
        ids << makeForm(QStringLiteral("form") + QLatin1Char(c)).id;
    }
    exec(QStringLiteral("update ReportM set ShowStr=ShowStr || '（下发）', IsApply=1"));
    const QString pack = yearFolder() + TemplatePackName(Year, conn());
    ASSERT_EQ(WriteTemplatePack(ids, conn(), yearFolder(), pack), TPackStylesResult::Packed);
    exec(QStringLiteral("update ReportM set ShowStr=replace(ShowStr, '（下发）', ''), IsApply=0, IsPack=0"));
    for (int id : ids) {
        TCell5 cell;
        QString why;
        ASSERT_TRUE(ApplyReport(id, cell, ReportCacheFile(Year, conn(), id), conn(), &why)) << why.toStdString();
    }
    exec(QStringLiteral("insert into lista2008 (UnitId, UnitCode, xm) values (1, '001', '张三')"));
    TemplateDrawings();
    const ReceiptState before = CaptureReceiptState(home.path());
    const QStringList args = {QStringLiteral("template"), pack, QString::number(Year), QString::number(YearId),
                              QString::number(conn())};
    disconnect();
    saveFolder();

    // The whole receipt once: what it gives and how long it takes.
    const ChildRun full = runChild(args, -1);
    ASSERT_EQ(full.code, 0) << full.out.toStdString();
    reconnect();
    const ReceiptState after = CaptureReceiptState(home.path());
    ASSERT_NE(dbState(after), dbState(before));
    ASSERT_NE(after.drawings, before.drawings);
    disconnect();

    int beforeSeen = 0, afterSeen = 0;
    for (const double at : {0.0, 0.05, 0.15, 0.3, 0.45, 0.6, 0.75, 0.85, 0.92, 0.97, 1.0, 1.1, 1.5, 3.0}) {
        SCOPED_TRACE(at);
        restoreFolder();
        const ChildRun r = runChild(args, qint64(at * double(full.ms)));
        ASSERT_TRUE(r.started) << r.out.toStdString();
        for (const QString &file : {sys(), yearFile(1), yearFile(2)})
            EXPECT_EQ(IntegrityOf(file), QStringLiteral("ok")) << file.toStdString();
        reconnect();
        const ReceiptState s = CaptureReceiptState(home.path());
        disconnect();
        if (dbState(s) == dbState(before)) {
            ++beforeSeen;
            EXPECT_TRUE(s.drawings == before.drawings) << "killed after " << r.ms << " ms: "
                                                       << s.differenceFrom(before).toStdString();
        } else {
            ++afterSeen;
            EXPECT_EQ(dbState(s), dbState(after)) << "killed after " << r.ms << " ms: half a receipt: "
                                                  << s.differenceFrom(after).toStdString();
            EXPECT_TRUE(s.drawings == after.drawings) << "killed after " << r.ms << " ms: "
                                                      << s.differenceFrom(after).toStdString();
        }
    }
    RecordProperty("receipt_ms", int(full.ms));
    // Kills came both before and after the commit.
    EXPECT_GT(beforeSeen, 0);
    EXPECT_GT(afterSeen, 0);
}
