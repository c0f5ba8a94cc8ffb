// 数据库备份 and 数据库还原: the archive Info-ZIP reads, a round trip byte for byte, and a damaged
// archive that restores nothing.
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "exchange/UntPackDatabase.h"
#include "exchange/UntRecoverDatabase.h"
#include "platform/os/Clock.h"
#include "support/LoginState.h"
#include "support/ProgramFolder.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

using namespace varnolt;

namespace {

// A file that is missing or cannot be opened reads as an empty array, the same as an empty file.
// Comparing with known non-empty bytes therefore also proves that the file exists.
QByteArray readAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Missing folders are made first, so a test can write into back/ before any backup has created it.
// A failed ASSERT leaves just this helper; the calling test runs on.
void writeAll(const QString &file, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Returns what Info-ZIP's unzip writes to standard output; its error text is dropped. If the
// program cannot start, or writes nothing, the result is empty and a comparison with expected
// content fails.
QByteArray unzip(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), args);
    p.waitForFinished(20000);
    return p.readAllStandardOutput();
}

// Members are destroyed in reverse order, so svr and its open connection go before boxes and home.
// Keep svr declared after home, because its system database is opened from that folder.
class BackupTest : public ::testing::Test
{
public:
    test::ProgramFolder home;
    test::ScriptedDialogs boxes;
    std::unique_ptr<TAppSvr> svr;
    // The default archive name carries this time down to the hour: 2026-12-18 09:30 gives
    // backVarnolt2026121809, without the minutes.
    os::FixedClock clock{QDateTime(QDate(2026, 12, 18), QTime(9, 30))};
    QByteArray database;

    // Tests reach the server through the global AppSvr, so it is set before any form is made. A
    // failed ASSERT here makes gtest skip the test body but still run TearDown.
    void SetUp() override
    {
        svr = std::make_unique<TAppSvr>();
        AppSvr = svr.get();
        ASSERT_TRUE(svr->ConnectDB(home.file(QStringLiteral("System_Dazodad.mdb")), QStringLiteral("admin"), {}, 0));
        // Bytes of every value, so that a text-mode slip anywhere would show.
        database.resize(300000);
        for (int i = 0; i < database.size(); ++i)
            database[i] = char(QRandomGenerator::global()->bounded(256));
        writeAll(db(), database);
    }
    void TearDown() override
    {
        // The global is cleared while svr still exists, since fixture members are destroyed after
        // TearDown. No later test finds a pointer to a dead server.
        AppSvr = nullptr;
        test::resetLoginState();
    }
    QString db() const { return home.file(QStringLiteral("Varnolt.mdb")); }
    QString back(const QString &name) const { return home.file(QStringLiteral("back/") + name); }
    // Lists plain files by name, which the two-file comparison relies on. A folder that does not
    // exist gives an empty list.
    QStringList backFolder() const { return QDir(home.file(QStringLiteral("back"))).entryList(QDir::Files); }
    // An empty target keeps whatever path FormShow put into the form, which is how the default
    // name is tested. Answers to questions must be queued in boxes before the call, because the
    // click runs to its end inside it.
    void backUpTo(const QString &target)
    {
        TfrmPackDatabase form;
        form.FormShow();
        if (!target.isEmpty())
            form.edtPath->setText(QDir::toNativeSeparators(target));
        form.tBtnBackupClick();
    }
    void restoreFrom(const QString &archive)
    {
        TfrmRecoverDatabase form;
        form.FormShow();
        form.edtFile->setText(archive);
        form.tbnRecoverClick();
    }
};

TEST_F(BackupTest, BackupThenRestoreGivesTheDatabaseBackByteForByte)
{
    // This leftover has the very name the backup gives its archive member. The backup must get
    // past it, and the folder check below expects it to be gone.
    writeAll(home.file(QStringLiteral("back/backVarnolt2026121809.bak")), "left by a failed run");
    backUpTo(QString());
    const QString archive = back(QStringLiteral("backVarnolt2026121809.RAR"));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("数据库备份成功！")});
    EXPECT_EQ(backFolder(), QStringList{QStringLiteral("backVarnolt2026121809.RAR")});
    EXPECT_EQ(ReadIniValue(QStringLiteral("Back File"), QStringLiteral("path")), QDir::toNativeSeparators(archive));
    // One member, named like the archive, that Info-ZIP reads back as the database.
    EXPECT_EQ(unzip({QStringLiteral("-Z1"), archive}), QByteArray("backVarnolt2026121809.bak\n"));
    // The option -p writes the bare bytes of the members, so equality covers content and length
    // together.
    EXPECT_EQ(unzip({QStringLiteral("-p"), archive}), database);
    EXPECT_TRUE(QString::fromLatin1(unzip({QStringLiteral("-Zv"), archive}))
                    .contains(QRegularExpression(QStringLiteral("compression method: +deflated"))));

    // The live database is changed first; otherwise a restore that did nothing would pass the byte
    // comparison.
    writeAll(db(), "changed since");
    boxes.clear();
    boxes.answerYes();
    TfrmRecoverDatabase form;
    form.FormShow();
    // No path is typed here: the new form already shows the archive that the backup recorded under
    // "Back File".
    EXPECT_EQ(form.edtFile->text(), QDir::toNativeSeparators(archive));
    form.tbnRecoverClick();
    EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("确认要还原数据库吗？选择是，将会覆盖现有的数据库！"),
                                          QStringLiteral("数据库还原成功！")}));
    EXPECT_EQ(readAll(db()), database);
    EXPECT_TRUE(svr->ADOConn.isOpen());
    EXPECT_EQ(backFolder(), QStringList{QStringLiteral("backVarnolt2026121809.RAR")});
    // The trailing star would also list a side file such as Varnolt.mdb with something appended,
    // so the restore must leave none next to the database.
    EXPECT_EQ(QDir(home.path()).entryList({QStringLiteral("Varnolt.mdb*")}, QDir::Files),
              QStringList{QStringLiteral("Varnolt.mdb")});
}

// An extension of rar in either case is kept as typed, a missing one is added, and another one is
// replaced. Just the last suffix counts: /x/a.b.zip becomes /x/a.b.rar. Backslashes come out as
// slashes.
TEST_F(BackupTest, ArchiveNames)
{
    const struct {
        const char *target, *archive;
    } cases[] = {
        {"/x/a.RAR", "/x/a.RAR"},
        {"/x/a.rar", "/x/a.rar"},
        {"/x/a", "/x/a.rar"},
        {"/x/a.zip", "/x/a.rar"},
        {"/x/a.b.zip", "/x/a.b.rar"},
        {"\\x\\a", "/x/a.rar"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BackupArchiveName(QString::fromUtf8(c.target)), QString::fromUtf8(c.archive)) << c.target;
}

TEST_F(BackupTest, BackupQuestionsAndFailures)
{
    // No extension: the archive gets ".rar", and that is the file the question is about.
    backUpTo(back(QStringLiteral("mine")));
    EXPECT_EQ(backFolder(), QStringList{QStringLiteral("mine.rar")});
    EXPECT_EQ(unzip({QStringLiteral("-p"), back(QStringLiteral("mine.rar"))}), database);

    boxes.clear();
    writeAll(back(QStringLiteral("old.RAR")), "an earlier backup");
    boxes.answerNo();
    backUpTo(back(QStringLiteral("old.RAR")));
    // After No the question is the sole box: neither success nor failure is reported, and the old
    // file keeps its bytes.
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("文件已经存在，是否覆盖！")});
    EXPECT_EQ(boxes.boxes().front().caption, QStringLiteral("提示信息"));
    EXPECT_EQ(readAll(back(QStringLiteral("old.RAR"))), QByteArray("an earlier backup"));
    boxes.answerYes();
    backUpTo(back(QStringLiteral("old.RAR")));
    EXPECT_EQ(unzip({QStringLiteral("-p"), back(QStringLiteral("old.RAR"))}), database);

    // Without the legacy database the backup fails and the earlier archive stays.
    boxes.clear();
    // With the source gone, Yes to overwriting must not cost the user the old archive. The folder
    // list below also shows that no half-made file stays behind.
    QFile::remove(db());
    boxes.answerYes();
    backUpTo(back(QStringLiteral("old.RAR")));
    EXPECT_EQ(boxes.lastText(), QStringLiteral("\r数据库备份失败！请稍后再试。"));
    EXPECT_EQ(unzip({QStringLiteral("-p"), back(QStringLiteral("old.RAR"))}), database);
    EXPECT_EQ(backFolder(), (QStringList{QStringLiteral("mine.rar"), QStringLiteral("old.RAR")}));
    EXPECT_TRUE(svr->ADOConn.isOpen());
    EXPECT_FALSE(svr->ADOConn.inTransaction());

    boxes.clear();
    TfrmPackDatabase form;
    // FormShow is skipped, so no default path is filled in; a path of blanks counts as none.
    form.edtPath->setText(QStringLiteral("  "));
    form.tBtnBackupClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("请选择备份路径！")});
}

TEST_F(BackupTest, DamagedOrForeignArchivesRestoreNothing)
{
    ASSERT_TRUE(BackupDatabaseFile(db(), back(QStringLiteral("good.RAR"))));
    const QByteArray good = readAll(back(QStringLiteral("good.RAR")));
    QByteArray flipped = good;
    // XOR with 0x55 changes the byte whatever its value. Random data hardly shrinks, so the middle
    // of the archive lies in the compressed data and not in a header.
    flipped[good.size() / 2] = char(flipped[good.size() / 2] ^ 0x55);
    writeAll(back(QStringLiteral("flipped.RAR")), flipped);
    // A zip keeps its central directory at the end, so the front half has lost it.
    writeAll(back(QStringLiteral("cut.RAR")), good.left(good.size() / 2));
    writeAll(back(QStringLiteral("empty.RAR")), QByteArray());
    writeAll(back(QStringLiteral("text.RAR")), "not an archive");
    for (const char *name : {"flipped.RAR", "cut.RAR", "empty.RAR", "text.RAR"}) {
        boxes.clear();
        boxes.answerYes();
        restoreFrom(back(QString::fromUtf8(name)));
        EXPECT_EQ(boxes.lastText(), QStringLiteral("\r数据库还原失败！请稍后再试。")) << name;
        EXPECT_EQ(readAll(db()), database) << name;
        EXPECT_TRUE(svr->ADOConn.isOpen()) << name;
    }
    // The wide pattern also catches temporary files that four failed restores could have left
    // under the database's name.
    EXPECT_EQ(QDir(home.path()).entryList({QStringLiteral("Varnolt*")}, QDir::Files),
              (QStringList{QStringLiteral("Varnolt.ini"), QStringLiteral("Varnolt.mdb")}));

    // The first file of the archive comes back, whatever it is called.
    QProcess zip;
    writeAll(home.file(QStringLiteral("other.dat")), "another database");
    zip.setWorkingDirectory(home.path());
    // Running zip inside the folder stores the member as plain other.dat, without a path.
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), back(QStringLiteral("foreign.zip")), QStringLiteral("other.dat")});
    ASSERT_TRUE(zip.waitForFinished(20000));
    ASSERT_TRUE(RestoreDatabaseFile(back(QStringLiteral("foreign.zip")), db()));
    EXPECT_EQ(readAll(db()), QByteArray("another database"));
}

TEST_F(BackupTest, RestoreQuestionsAndChecks)
{
    boxes.answerNo();
    // The file does not exist, yet No gives one box in all: the question comes before any check of
    // the path.
    restoreFrom(QStringLiteral("whatever"));
    EXPECT_EQ(boxes.texts().size(), 1);
    boxes.clear();
    boxes.answerYes();
    restoreFrom(QStringLiteral(" "));
    EXPECT_EQ(boxes.lastText(), QStringLiteral("请选择还原文件！"));
    boxes.answerYes();
    restoreFrom(QDir::toNativeSeparators(back(QStringLiteral("none.RAR"))));
    // Boxes were not cleared since the blank path, so the newest text is the one compared.
    EXPECT_EQ(boxes.lastText(), QStringLiteral("还原文件不存在，请重新选择！"));
    EXPECT_EQ(readAll(db()), database);
}

}  // namespace
