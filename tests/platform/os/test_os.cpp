// Single instance with real second processes, and the clock that tests fix.
#include "platform/os/Clock.h"
#include "platform/os/SingleInstance.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

using varnolt::os::SingleInstance;

// Runs the probe program as a real child process, since a hold on the name must be seen across
// processes. A probe that fails to start is not reported here; it shows up as waitHeld() returning
// false or finish() returning -1.
class Probe
{
public:
    explicit Probe(const QString &folder)
    {
        m_p.start(QStringLiteral(ORLAVANE_PROBE), {folder});
        m_p.waitForStarted(10000);
    }
    // Kills a child that is still running, for instance after a failed ASSERT. The tests declare
    // their QTemporaryDir before the probes, so each probe is gone before the folder is removed.
    ~Probe()
    {
        if (m_p.state() != QProcess::NotRunning) {
            m_p.kill();
            m_p.waitForFinished(10000);
        }
    }
    // True once the probe says it holds the name.
    bool waitHeld()
    {
        // Loops until a whole line has arrived, as one read may bring only part of it. If the
        // process has ended or 10 seconds pass without output, a line already buffered still
        // counts.
        while (!m_p.canReadLine()) {
            if (m_p.state() == QProcess::NotRunning || !m_p.waitForReadyRead(10000))
                return m_p.canReadLine() && m_p.readLine().trimmed() == "held";
        }
        return m_p.readLine().trimmed() == "held";
    }
    // Waits for the end; the exit code, or -1 when it did not end or crashed.
    int finish(int ms = 10000)
    {
        if (!m_p.waitForFinished(ms) || m_p.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_p.exitCode();
    }
    // The probe's getchar() then sees the end of input, and the probe leaves its loop and returns
    // 0.
    void closeInput() { m_p.closeWriteChannel(); }
    // SIGKILL cannot be caught, so the probe gets no chance to release the name or run a
    // destructor.
    void crash()
    {
        ::kill(pid_t(m_p.processId()), SIGKILL);
        m_p.waitForFinished(10000);
    }
    QByteArray output() { return m_p.readAllStandardOutput() + m_p.readAllStandardError(); }

private:
    QProcess m_p;
};

TEST(SingleInstance, SecondProcessEndsAtOnceAndSilently)
{
    QTemporaryDir dir;
    Probe first(dir.path());
    ASSERT_TRUE(first.waitHeld());

    Probe second(dir.path());
    EXPECT_EQ(second.finish(), 3);
    EXPECT_TRUE(second.output().isEmpty());

    SingleInstance here(QStringLiteral("Orlavane"), dir.path());
    EXPECT_FALSE(here.acquire());
    EXPECT_FALSE(here.isHeld());

    first.closeInput();
    EXPECT_EQ(first.finish(), 0);
    // The same object that was refused above may ask again and succeeds once the first process has
    // ended.
    EXPECT_TRUE(here.acquire());
}

TEST(SingleInstance, ACrashedInstanceLeavesNoStaleName)
{
    QTemporaryDir dir;
    {
        Probe crashed(dir.path());
        ASSERT_TRUE(crashed.waitHeld());
        crashed.crash();
    }
    Probe next(dir.path());
    EXPECT_TRUE(next.waitHeld());
    next.closeInput();
    EXPECT_EQ(next.finish(), 0);
}

TEST(SingleInstance, HeldHereRefusesAnotherProcessUntilReleased)
{
    QTemporaryDir dir;
    SingleInstance here(QStringLiteral("Orlavane"), dir.path());
    ASSERT_TRUE(here.acquire());
    EXPECT_TRUE(here.acquire());  // asking again is harmless
    EXPECT_TRUE(here.lockFilePath().startsWith(dir.path()));
    {
        Probe other(dir.path());
        EXPECT_EQ(other.finish(), 3);
    }
    here.release();
    Probe other(dir.path());
    EXPECT_TRUE(other.waitHeld());
}

TEST(SingleInstance, FolderComesFromTheEnvironmentForTests)
{
    QTemporaryDir dir;
    // The environment belongs to the whole test process, so the variable is removed again below.
    // Otherwise later tests would inherit a folder that no longer exists.
    qputenv("VARNOLT_INSTANCE_DIR", dir.path().toLocal8Bit());
    EXPECT_EQ(SingleInstance::defaultFolder(), dir.path());
    SingleInstance a;
    EXPECT_EQ(a.lockFilePath(), dir.filePath("Orlavane.lock"));
    qunsetenv("VARNOLT_INSTANCE_DIR");
    EXPECT_FALSE(SingleInstance::defaultFolder().isEmpty());
}

TEST(Clock, FixedForTheLifetimeOfTheGuard)
{
    {
        // The fixed time holds only while this guard lives; after the inner scope the real date is
        // expected again.
        varnolt::os::FixedClock fixed(QDateTime(QDate(2007, 12, 31), QTime(23, 59)));
        EXPECT_EQ(varnolt::os::currentYear(), 2007);
        EXPECT_EQ(varnolt::os::today(), QDate(2007, 12, 31));
    }
    EXPECT_EQ(varnolt::os::today(), QDate::currentDate());
    qputenv("VARNOLT_NOW", "2009-05-01T10:00:00");
    EXPECT_EQ(varnolt::os::now(), QDateTime(QDate(2009, 5, 1), QTime(10, 0)));
    // The variable is changed within one process and the answer follows, so its value is not kept
    // from the first call. A text that is no date falls back to the real clock.
    qputenv("VARNOLT_NOW", "not a date");
    EXPECT_EQ(varnolt::os::today(), QDate::currentDate());
    qunsetenv("VARNOLT_NOW");
}

} // namespace
