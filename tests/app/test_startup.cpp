// The start-up of the real program, run as a separate process in a fresh program folder.
#include "support/ProgramFolder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace varnolt;

namespace {

// The name is appended directly, so the folder string must already end in a separator.
QString programFile() { return test::builtProgramDir() + QStringLiteral("Varnolt"); }

// The lines a run's automation file lists under [seen] (every window it showed).
QStringList seenWindows(const QString &file)
{
    QFile f(file);
    // A file that does not exist yet counts as nothing seen, which lets a caller poll before the
    // program has written it.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The marker must match a whole line, and everything after it is taken, so [seen] has to be
    // the last section. With the lines "[seen]", "A", "B", at is 0 and mid(1) gives A and B.
    const qsizetype at = lines.indexOf(QStringLiteral("[seen]"));
    return at < 0 ? QStringList() : lines.mid(at + 1);
}

// Polls every 50 ms and tests the condition before the clock, so one that already holds returns at
// once. The sleep runs no event loop, so the condition must depend on something outside this
// thread, such as a file written by another process.
bool waitFor(const std::function<bool()> &condition, int ms = 15000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// Owns one run of the program: the constructor starts it with its settings passed through the
// environment, and the destructor ends it, so a test left early by a failed ASSERT leaves no
// process behind.
class ProgramRun
{
public:
    ProgramRun(const QString &home, const QString &instanceDir, const QString &automationFile, bool closeBoxes)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VARNOLT_HOME"), home);
        // Runs given the same instance folder compete for one name, while runs with different
        // folders do not disturb each other.
        env.insert(QStringLiteral("VARNOLT_INSTANCE_DIR"), instanceDir);
        env.insert(QStringLiteral("VARNOLT_AUTOMATION"), automationFile);
        // With "0" a message box stays open and keeps the process alive, as the second-instance
        // test needs; with "1" a run can get past its boxes unattended.
        env.insert(QStringLiteral("VARNOLT_AUTOMATION_CLOSE_BOXES"), closeBoxes ? "1" : "0");
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setProgram(programFile());
        process.start();
        process.waitForStarted(10000);
    }
    ~ProgramRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            // Waiting after the kill makes sure the process is gone before the temporary folders,
            // declared earlier in the tests and so destroyed later, are removed.
            process.waitForFinished(5000);
        }
    }
    QProcess process;
};

TEST(Startup, MissingSystemDatabaseEndsWithItsMessageBeforeAnyWindow)
{
    test::ProgramFolder home(false);
    // Start-up gives the ini and the legacy database the archive attribute: writable again.
    const QString ini = home.file(QStringLiteral("Varnolt.ini"));
    const QString legacy = home.file(QStringLiteral("Varnolt.mdb"));
    QFile::copy(test::builtProgramDir() + QStringLiteral("Varnolt.ini"), ini);
    QFile::copy(test::builtProgramDir() + QStringLiteral("Tem_Dazodad.mdb"), legacy);
    // Both copies are made read-only first; otherwise the permission check at the end could pass
    // without the program having done anything.
    for (const QString &f : {ini, legacy})
        QFile::setPermissions(f, QFile::ReadOwner | QFile::ReadGroup);
    QTemporaryDir instances;
    const QString automation = home.file(QStringLiteral("windows.txt"));
    ProgramRun run(home.path(), instances.path(), automation, true);
    ASSERT_TRUE(run.process.waitForFinished(20000));
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), 0);
    // The entire list is compared, so any further window would fail the test. A message box is
    // listed as its title, a tab and its text.
    EXPECT_EQ(seenWindows(automation),
              QStringList({QStringLiteral("提示信息\t没有找到数据库，请检查系统是否安装完整！")}));
    for (const QString &f : {ini, legacy})
        EXPECT_TRUE(QFileInfo(f).permissions() & QFile::WriteOwner) << f.toStdString();
}

TEST(Startup, UnopenableSystemDatabaseGoesOnToTheLogin)
{
    test::ProgramFolder home(false);
    QFile::copy(test::builtProgramDir() + QStringLiteral("Varnolt.ini"), home.file(QStringLiteral("Varnolt.ini")));
    {
        // The inner block closes the file, so all 4096 bytes are written before the program
        // starts. The database then exists but cannot be opened, which leads to a different
        // message from that of a missing one.
        QFile junk(home.file(QStringLiteral("System_Dazodad.mdb")));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
    }
    QTemporaryDir instances;
    const QString automation = home.file(QStringLiteral("windows.txt"));
    ProgramRun run(home.path(), instances.path(), automation, true);
    // The login window keeps the program running, so the test waits for its title instead of for
    // the process to end; the destructor of run stops it.
    ASSERT_TRUE(waitFor([&] { return seenWindows(automation).contains(QStringLiteral("用户登录")); }))
        << seenWindows(automation).join(QLatin1Char('\n')).toStdString();
    const QStringList seen = seenWindows(automation);
    EXPECT_EQ(seen.value(0), QStringLiteral("提示信息\t数据库连接失败，请检查系统是否安装完整！"));
    // contains compares whole entries, so this rules out a window titled exactly Varnolt, not a
    // longer entry with that word in it.
    EXPECT_FALSE(seen.contains(QStringLiteral("Varnolt")));
}

TEST(Startup, SecondInstanceEndsAtOnceAndSilently)
{
    // The first instance waits at a message box, holding the name.
    test::ProgramFolder home(false);
    QTemporaryDir instances;
    const QString firstFile = home.file(QStringLiteral("first.txt"));
    ProgramRun first(home.path(), instances.path(), firstFile, false);
    // A first entry shows that the first program has reached its box and holds the name; starting
    // the second sooner would leave open which one wins.
    ASSERT_TRUE(waitFor([&] { return !seenWindows(firstFile).isEmpty(); }));

    // A separate program folder leaves the instance folder as the only thing the two runs share.
    test::ProgramFolder otherHome(false);
    const QString secondFile = otherHome.file(QStringLiteral("second.txt"));
    ProgramRun second(otherHome.path(), instances.path(), secondFile, true);
    ASSERT_TRUE(second.process.waitForFinished(10000));
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(secondFile));  // it showed nothing at all
    EXPECT_EQ(first.process.state(), QProcess::Running);

    // Once the first has ended, the name is free again.
    first.process.kill();
    // The third run may start only when the first process is really gone, or the name could still
    // be taken.
    first.process.waitForFinished(5000);
    // The file name can be used again because the second run never created it, so the entries read
    // below are the third run's own.
    ProgramRun third(otherHome.path(), instances.path(), secondFile, true);
    ASSERT_TRUE(third.process.waitForFinished(20000));
    EXPECT_EQ(seenWindows(secondFile),
              QStringList({QStringLiteral("提示信息\t没有找到数据库，请检查系统是否安装完整！")}));
}

} // namespace
