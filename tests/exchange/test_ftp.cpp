// FTP传输 against a real pyftpdlib server on loopback: log-in and anonymous log-in, listings in
// the Unix and the DOS style, folder changes, uploads, and an upload broken off half-way that
// leaves the server's earlier copy.
#include "MailServers.h"

#include "core/UntPublic.h"
#include "exchange/UntFTP.h"
#include "platform/net/FtpClient.h"
#include "support/LoginState.h"
#include "support/ProgramFolder.h"
#include "support/ScriptedDialogs.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QToolButton>
#include <QTreeWidget>

using namespace varnolt;
using xchg::LoopbackServer;

namespace {

// An unreadable file gives an empty array, so comparisons with a pack's bytes also fail when the
// upload never arrived.
QByteArray readAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Used for both sides of a transfer, the local pack and the server's folder. The file is closed on
// return, so the server or the form can read it whole right afterwards.
void writeAll(const QString &file, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

TEST(FtpListing, UnixAndDosLines)
{
    // Unix lines without a year are dated against this moment. Jan 2 07:05 is already past and
    // becomes 2026, while Dec 25 23:59 would lie ahead and becomes 2025.
    const QDateTime now(QDate(2026, 12, 19), QTime(8, 0));
    // Eleven lines here and the GBK one below make twelve; the "total" line and the garbage line
    // yield no entry, which leaves the ten wanted. The old.txt line ends in a bare line feed, so
    // both line endings must work.
    const QByteArray listing =
        "total 12\r\n"
        "drwxr-xr-x   2 budget   office       4096 Dec 18 09:30 2008\r\n"
        "-rw-r--r--   1 budget   office     123456 Mar  4  2025 2008年预算表样.RAR\r\n"
        "-rw-r--r--   1 budget   office         10 Dec 25 23:59 name with  two blanks.txt\r\n"
        "-rw-r--r--   1 ftp          77 Jan  2 07:05 nogroup.rar\r\n"
        "lrwxrwxrwx   1 root     root          7 Dec  1 10:00 latest -> 2008\r\n"
        "drwxr-xr-x   2 budget   office       4096 Dec 18 09:30 .\r\n"
        "12-18-26  09:30AM       <DIR>          上报\r\n"
        "12-18-2026  01:05PM                 2048 data pack.RAR\r\n"
        "01-02-99  12:10AM                    5 old.txt\n"
        "garbage line\r\n";
    // The other names are UTF-8, so one listing mixes two encodings and the parser cannot settle
    // on one for the whole reply.
    QByteArray gbkLine = "-rw-r--r--   1 u        g              3 Dec 18 09:30 ";
    gbkLine += QStringEncoder("GBK").encode(QStringLiteral("决算.RAR"));
    const QList<net::FtpEntry> e = net::ParseFtpListing(listing + gbkLine + "\r\n", now);
    struct Want {
        const char *name;
        bool dir;
        qint64 size;
        const char *when;
        const char *owner;
    };
    const Want want[] = {
        {"2008", true, 4096, "2026/12/18 09:30", "budget"},
        {"2008年预算表样.RAR", false, 123456, "2025/03/04 00:00", "budget"},
        {"name with  two blanks.txt", false, 10, "2025/12/25 23:59", "budget"},  // ahead of today: last year
        {"nogroup.rar", false, 77, "2026/01/02 07:05", "ftp"},
        {"latest", false, 7, "2026/12/01 10:00", "root"},
        {".", true, 4096, "2026/12/18 09:30", "budget"},
        {"上报", true, 0, "2026/12/18 09:30", ""},
        {"data pack.RAR", false, 2048, "2026/12/18 13:05", ""},
        {"old.txt", false, 5, "1999/01/02 00:10", ""},
        {"决算.RAR", false, 3, "2026/12/18 09:30", "u"},
    };
    // ASSERT and not EXPECT, because the loop indexes want by the number of parsed entries and
    // would run past its end if there were more.
    ASSERT_EQ(e.size(), int(std::size(want)));
    for (int i = 0; i < e.size(); ++i) {
        EXPECT_EQ(e[i].name, QString::fromUtf8(want[i].name)) << i;
        EXPECT_EQ(e[i].isDir, want[i].dir) << want[i].name;
        EXPECT_EQ(e[i].size, want[i].size) << want[i].name;
        EXPECT_EQ(e[i].modified.toString(QStringLiteral("yyyy/MM/dd hh:mm")), QString::fromUtf8(want[i].when)) << want[i].name;
        EXPECT_EQ(e[i].owner, QString::fromUtf8(want[i].owner)) << want[i].name;
    }
}

// Each row is folder, step, result. Going up stops at the root, so /a with ../../.. gives /. An
// absolute step replaces the folder, and a "." part or a closing slash drops out.
TEST(FtpListing, Paths)
{
    const char *const cases[][3] = {
        {"/", "/", "/"},       {"/", "..", "/"},        {"/a/b", "..", "/a"}, {"/a", "b", "/a/b"},
        {"/a", "/x/y", "/x/y"}, {"/a", "../../..", "/"}, {"/a", "./b/", "/a/b"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(net::FtpJoinPath(QString::fromUtf8(c[0]), QString::fromUtf8(c[1])), QString::fromUtf8(c[2]))
            << c[0] << " + " << c[1];
}

// The form is declared after the server and so is destroyed first, while the server object still
// exists. Each test calls start itself, because the server's options differ.
class FtpFormTest : public ::testing::Test
{
public:
    test::ProgramFolder home;
    test::ScriptedDialogs boxes;
    LoopbackServer server;
    TfrmFTP form;
    // Large enough to pass the 50000 given to --fail-after in the broken upload; tests replace it
    // to send other content.
    QByteArray pack = QByteArray(200000, 'p');

    void SetUp() override { CurYear = 2008; }
    void TearDown() override { test::resetLoginState(); }
    // The server's folder is filled before it starts. The fields are set after FormShow, so
    // nothing it loads can overwrite them, and the port is read once the server has started.
    // Five-second timeouts keep a silent server from holding up the run.
    void start(const QStringList &args)
    {
        QDir().mkpath(server.folder() + QStringLiteral("上报/2008"));
        writeAll(server.folder() + QStringLiteral("readme.txt"), "hello");
        ASSERT_TRUE(server.start("ftp_server.py", args));
        form.FormShow();
        form.edtServer->setText(QStringLiteral("127.0.0.1"));
        form.edtPort->setText(QString::number(server.port));
        form.Client().ConnectTimeoutMs = 5000;
        form.Client().StallTimeoutMs = 5000;
    }
    // One "name|size|type" string per row; a folder has no size and reads like 上报||文件文件夹. Rows are
    // sorted by character code, so the order on screen is not tested and ASCII names come before
    // Chinese ones.
    QStringList shown() const
    {
        QStringList rows;
        for (int i = 0; i < form.lvFile->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *it = form.lvFile->topLevelItem(i);
            rows << QStringLiteral("%1|%2|%3").arg(it->text(0), it->text(1), it->text(2));
        }
        rows.sort();
        return rows;
    }
    // Each call writes the current pack to the file again, even when the caller just wants the
    // path. To send new content under the same name, change pack and call this once more.
    QString localPack(const QString &name = QStringLiteral("2008年预算数据.RAR"))
    {
        const QString path = home.file(QStringLiteral("2008/") + name);
        writeAll(path, pack);
        return path;
    }
};

TEST_F(FtpFormTest, LogInBrowseAndUpload)
{
    start({QStringLiteral("--user"), QStringLiteral("clerk:pw 1")});
    EXPECT_FALSE(form.tBtnUpLoad->isEnabled());
    // The blanks around the name must be trimmed: the server knows "clerk", and the ini file is
    // checked for that form below.
    form.edtUser->setText(QStringLiteral(" clerk "));
    form.edtPassword->setText(QStringLiteral("pw 1"));
    form.tBtnTestNetClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("FTP服务器连接成功！")});
    EXPECT_TRUE(form.IsConnected());
    EXPECT_TRUE(form.tBtnUpLoad->isEnabled());
    EXPECT_TRUE(form.edtFile->isEnabled());
    EXPECT_EQ(form.edtCurrentDir->text(), QStringLiteral("/"));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("readme.txt|5|其它类型"), QStringLiteral("上报||文件文件夹")}));
    EXPECT_EQ(ReadIniValue(QStringLiteral("FTP SETUP"), QStringLiteral("FTP")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ReadIniValue(QStringLiteral("FTP SETUP"), QStringLiteral("USERNAME")), QStringLiteral("clerk"));
    // Server and user are remembered, but the password must not be in the ini file as plain text.
    EXPECT_FALSE(readAll(home.file(QStringLiteral("Varnolt.ini"))).contains("pw 1"));

    // Into a folder and back; a file entry opens nothing.
    form.lvFileDblClick(form.lvFile->findItems(QStringLiteral("readme.txt"), Qt::MatchExactly).value(0));
    EXPECT_EQ(form.edtCurrentDir->text(), QStringLiteral("/"));
    // The item is looked up by its exact name in the first column; a name that is not shown gives
    // a null pointer instead of an item.
    form.lvFileDblClick(form.lvFile->findItems(QStringLiteral("上报"), Qt::MatchExactly).value(0));
    EXPECT_EQ(form.edtCurrentDir->text(), QStringLiteral("/上报"));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("2008||文件文件夹")});

    // Upload into the folder shown.
    boxes.clear();
    // The file answer must be queued before btnFileClick, which asks for the file to send.
    boxes.answerFile(localPack());
    form.btnFileClick();
    form.tBtnUpLoadClick();
    const QString typed = QDir::toNativeSeparators(localPack());
    EXPECT_EQ(boxes.texts(), QStringList{typed + QStringLiteral("上传成功！")});
    EXPECT_EQ(readAll(server.folder() + QStringLiteral("上报/2008年预算数据.RAR")), pack);
    // The new row appears without another log-in or folder change, so the upload refreshes the
    // list itself.
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("2008||文件文件夹"), QStringLiteral("2008年预算数据.RAR|200000|其它类型")}));

    // The same name again: No leaves the server's file, Yes replaces it.
    boxes.clear();
    // Old and new content differ in length as well as in bytes, so the size alone tells whether
    // the server's file was replaced.
    pack = QByteArray(1000, 'n');
    localPack();
    boxes.answerNo();
    form.tBtnUpLoadClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("文件已经存在，是否覆盖？")});
    EXPECT_EQ(boxes.boxes().front().caption, QStringLiteral("提示"));
    EXPECT_EQ(readAll(server.folder() + QStringLiteral("上报/2008年预算数据.RAR")).size(), 200000);
    boxes.clear();
    boxes.answerYes();
    form.tBtnUpLoadClick();
    EXPECT_EQ(boxes.lastText(), typed + QStringLiteral("上传成功！"));
    EXPECT_EQ(readAll(server.folder() + QStringLiteral("上报/2008年预算数据.RAR")), pack);

    // Up to the root, where the file lands directly under it.
    form.sbtnUpClick();
    EXPECT_EQ(form.edtCurrentDir->text(), QStringLiteral("/"));
    // A second step up at the root must stay at "/" and not produce an empty path.
    form.sbtnUpClick();
    EXPECT_EQ(form.edtCurrentDir->text(), QStringLiteral("/"));
    boxes.clear();
    // No answer is queued: the root does not hold this name yet, so no overwrite question is due.
    form.tBtnUpLoadClick();
    EXPECT_EQ(readAll(server.folder() + QStringLiteral("2008年预算数据.RAR")), pack);
    QStringList files = QDir(server.folder()).entryList(QDir::Files);
    files.sort();
    // The exact list also shows that the upload left no temporary file in the root.
    EXPECT_EQ(files, (QStringList{QStringLiteral("2008年预算数据.RAR"), QStringLiteral("readme.txt")}));

    // 重填 forgets the password and the listing, keeps server and user.
    form.tBtnCancel->trigger();
    EXPECT_EQ(form.edtPassword->text(), QString());
    EXPECT_EQ(form.edtServer->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(form.edtUser->text(), QStringLiteral("clerk"));
    EXPECT_EQ(form.lvFile->topLevelItemCount(), 0);
    EXPECT_FALSE(form.edtFile->isEnabled());
}

TEST_F(FtpFormTest, AnonymousAndRefusedLogIns)
{
    start({QStringLiteral("--anonymous"), QStringLiteral("--user"), QStringLiteral("clerk:pw")});
    // The user field is still empty, which selects the anonymous log-in: the form fills in
    // Anonymous and drops the typed password.
    form.edtPassword->setText(QStringLiteral("ignored"));
    form.tBtnTestNetClick();
    EXPECT_EQ(form.edtUser->text(), QStringLiteral("Anonymous"));
    EXPECT_EQ(form.edtPassword->text(), QString());
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("FTP服务器连接成功！")});
    EXPECT_EQ(form.lvFile->topLevelItemCount(), 2);

    boxes.clear();
    form.edtUser->setText(QStringLiteral("clerk"));
    // This log-in fails after a good one, so the checks below prove that the old folder, listing
    // and connected state are cleared and not left on screen.
    form.edtPassword->setText(QStringLiteral("wrong"));
    form.tBtnTestNetClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("FTP服务器连接失败！")});
    EXPECT_FALSE(form.IsConnected());
    EXPECT_FALSE(form.tBtnUpLoad->isEnabled());
    EXPECT_EQ(form.edtCurrentDir->text(), QString());
    EXPECT_EQ(form.lvFile->topLevelItemCount(), 0);

    // Uploading tests the connection first, and stops there.
    boxes.clear();
    // The button is disabled, so its handler is called directly. One box means that the failed
    // connection ended the upload before any question about files.
    form.tBtnUpLoadClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("FTP服务器连接失败！")});

    boxes.clear();
    form.edtServer->setText(QStringLiteral(" "));
    form.tBtnTestNetClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("未指定FTP服务器地址！")});

    // Nothing listens: the same box, and no hang.
    boxes.clear();
    form.edtServer->setText(QStringLiteral("127.0.0.1"));
    // Port 1 on loopback is expected to have no listener.
    form.edtPort->setText(QStringLiteral("1"));
    form.tBtnTestNetClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("FTP服务器连接失败！")});
}

TEST_F(FtpFormTest, DosListingsAndAMissingFile)
{
    // The same folder served in DOS style must give the same rows as the Unix style does in the
    // log-in test.
    start({QStringLiteral("--dos"), QStringLiteral("--user"), QStringLiteral("clerk:pw")});
    form.edtUser->setText(QStringLiteral("clerk"));
    form.edtPassword->setText(QStringLiteral("pw"));
    form.tBtnTestNetClick();
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("readme.txt|5|其它类型"), QStringLiteral("上报||文件文件夹")}));
    form.lvFileDblClick(form.lvFile->findItems(QStringLiteral("上报"), Qt::MatchExactly).value(0));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("2008||文件文件夹")});
    // The two view choices exclude each other: mmPP hides column 1, which holds the sizes, and
    // mmXX brings it back.
    form.mmPPClick();
    EXPECT_TRUE(form.mmPP->isChecked());
    EXPECT_FALSE(form.mmXX->isChecked());
    EXPECT_TRUE(form.lvFile->isColumnHidden(1));
    form.mmXXClick();
    EXPECT_FALSE(form.lvFile->isColumnHidden(1));

    boxes.clear();
    // The connection is up here, so the missing file is what stops the upload.
    form.tBtnUpLoadClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("请选择要上传的文件！")});
}

// The pack of 200000 bytes exceeds the 50000 limit and fails, while the five bytes of "small" stay
// under it. The one server thus covers both the failure and the retry.
TEST_F(FtpFormTest, AnUploadBrokenOffLeavesTheServersCopy)
{
    start({QStringLiteral("--fail-after"), QStringLiteral("50000"), QStringLiteral("--user"), QStringLiteral("clerk:pw")});
    const QByteArray old = "the copy the server had";
    // The old copy is there before the log-in, so the form sees the name and asks before
    // overwriting.
    writeAll(server.folder() + QStringLiteral("2008年预算数据.RAR"), old);
    form.edtUser->setText(QStringLiteral("clerk"));
    form.edtPassword->setText(QStringLiteral("pw"));
    form.tBtnTestNetClick();
    boxes.clear();
    boxes.answerYes();
    form.edtFile->setText(localPack());
    form.tBtnUpLoadClick();
    EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("文件已经存在，是否覆盖？"), localPack() + QStringLiteral("上传失败！")}));
    EXPECT_EQ(readAll(server.folder() + QStringLiteral("2008年预算数据.RAR")), old);
    // The star after RAR would also show a partial upload kept under a longer name; the old file
    // must be the sole match.
    EXPECT_EQ(QDir(server.folder()).entryList({QStringLiteral("*.RAR*")}, QDir::Files),
              QStringList{QStringLiteral("2008年预算数据.RAR")});
    // The form still allows uploading after the failure, so the retry below needs no new log-in by
    // the test.
    EXPECT_TRUE(form.tBtnUpLoad->isEnabled());

    // A small file gets through whole.
    boxes.clear();
    pack = "small";
    localPack();
    // The question comes again, because the failed upload left the old file under that name.
    boxes.answerYes();
    form.tBtnUpLoadClick();
    EXPECT_EQ(boxes.lastText(), localPack() + QStringLiteral("上传成功！"));
    EXPECT_EQ(readAll(server.folder() + QStringLiteral("2008年预算数据.RAR")), QByteArray("small"));
}

}  // namespace
