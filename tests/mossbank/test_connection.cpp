/*
 * Checks how a TDBCntInfo record is turned into an ODBC connection string, read from the registry
 * or Config.dat, and edited and saved through the settings dialog. Data runs both ways: a stored
 * record fills caller buffers or dialog fields, and btnOkClick writes the fields back as a file.
 * The tests share the fixture's home() folder, the library settings and the recorder named boxes,
 * which collects message boxes and supplies the answers to questions. Answers must therefore be
 * set before the call that asks, and the recorder cleared before a second run is counted.
 */
#include "MbSupport.h"
#include "mossbank/DBConnection.h"
#include "mossbank/untDBConfig.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QTimer>
#include <cstring>

using namespace mbtest;
using mossbank::TDBCntInfo;

namespace {

class ConnectionTest : public MossbankTest {};

// Type 0 names SERVER and DATABASE, type 1 puts DBName into DBQ and ignores ServerName, and type 2
// gives an empty string. A value goes into braces when it holds a semicolon, equals sign or brace,
// or starts or ends with a blank; an inner blank alone, as in "a b", does not need them. Inside
// braces a closing brace is doubled, so x} becomes {x}}}.
TEST_F(ConnectionTest, ConnectionStringsQuoteValuesThatNeedIt)
{
    struct Case {
        TDBCntInfo info;
        QString expected;
    } cases[] = {
        {{"srv\\inst", "db", "sa", "pw", 0}, "DRIVER={FreeTDS};SERVER=srv\\inst;DATABASE=db;UID=sa;PWD=pw"},
        {{"ignored", "ORCL", "scott", "tiger", 1}, "DRIVER={Oracle};DBQ=ORCL;UID=scott;PWD=tiger"},
        // A value cannot add or change properties: semicolons, equals signs and braces stay inside.
        {{"s;DATABASE=x", " d b ", "u=1", "p}w;PWD={x}", 0},
         "DRIVER={FreeTDS};SERVER={s;DATABASE=x};DATABASE={ d b };UID={u=1};PWD={p}}w;PWD={x}}}"},
        {{"", "tail ", "a b", "x}", 1}, "DRIVER={Oracle};DBQ={tail };UID=a b;PWD={x}}}"},
        {{"", "", "", "", 1}, "DRIVER={Oracle};DBQ=;UID=;PWD="},
        {{"s", "d", "u", "p", 2}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mossbank::ConnectionString(c.info), c.expected) << c.expected.toStdString();

    // The two settings replace the default driver names, so they are written only after the table
    // above has been checked against the defaults. The driver name stands in braces even when it
    // is plain, and a closing brace in it is doubled just as in a value.
    writeLibrarySetting("Odbc/OracleDriver", "Oracle 21 ODBC driver");
    writeLibrarySetting("Odbc/SqlServerDriver", "My}Driver");
    EXPECT_EQ(mossbank::ConnectionString({"", "o", "u", "p", 1}), "DRIVER={Oracle 21 ODBC driver};DBQ=o;UID=u;PWD=p");
    EXPECT_EQ(mossbank::ConnectionString({"s", "d", "u", "p", 0}), "DRIVER={My}}Driver};SERVER=s;DATABASE=d;UID=u;PWD=p");
}

TEST_F(ConnectionTest, RegistryKeyDescribesAnOracleDatabase)
{
    // The "keep" texts and type 0 make a change visible: a read that finds no key must answer
    // false and leave the caller's record as it was.
    TDBCntInfo info{"keep", "keep", "keep", "keep", 0};
    EXPECT_FALSE(mossbank::ReadRegCntInfo(info));
    EXPECT_EQ(info.ServerName, "keep");
    EXPECT_EQ(info.DBType, 0);

    // The key describes an Oracle source, so its ServerName value lands in DBName, the type
    // becomes 1 and the record's own ServerName is emptied. The Chinese characters show that the
    // name survives storing and reading.
    writeRegistry("", {{"ServerName", "ORCL预算"}, {"UserName", "budget"}, {"password", "s3cret"}});
    ASSERT_TRUE(mossbank::ReadRegCntInfo(info));
    EXPECT_EQ(info.DBType, 1);
    EXPECT_EQ(info.DBName, "ORCL预算");
    EXPECT_EQ(info.UserName, "budget");
    EXPECT_EQ(info.Password, "s3cret");
    EXPECT_EQ(info.ServerName, "");

    // Another program's settings file, when the environment names it.
    qputenv("MOSSBANK_REG_ORG", "suite");
    // With both variables set, the location moves to another settings file. That file does not
    // exist yet, so the next read fails although the default key written above is still there:
    // there is no falling back. The write that follows goes to the new location, which is why the
    // read after it succeeds.
    qputenv("MOSSBANK_REG_APP", "keys");
    EXPECT_TRUE(mossbank::registryLocation().endsWith("/suite/keys.conf"));
    EXPECT_FALSE(mossbank::ReadRegCntInfo(info));
    writeRegistry("", {{"ServerName", "OTHER"}});
    EXPECT_TRUE(mossbank::ReadRegCntInfo(info));
    EXPECT_EQ(info.DBName, "OTHER");
    // Environment variables belong to the process and not to the test, so both are removed again
    // before another test looks for the registry.
    qunsetenv("MOSSBANK_REG_ORG");
    qunsetenv("MOSSBANK_REG_APP");
}

TEST_F(ConnectionTest, AKeyWithoutValuesGivesAnEmptyOracleRecord)
{
    // A value in the subgroup is enough to make the key exist. The read then counts as successful,
    // and the values it does not find become empty strings instead of keeping what the record held
    // before.
    writeRegistry("appsvr/info", {{"HostName", "h"}});
    TDBCntInfo info{"s", "d", "u", "p", 0};
    ASSERT_TRUE(mossbank::ReadRegCntInfo(info));
    EXPECT_EQ(info.DBType, 1);
    EXPECT_EQ(info.DBName, "");
    EXPECT_EQ(info.UserName, "");
    EXPECT_EQ(info.Password, "");
}

TEST_F(ConnectionTest, TestConnectionWithoutTheKeyShowsTheFailureBoxWithoutOwner)
{
    // A window exists but is not passed on, so the null owner checked below shows that
    // TestConnection does not pick one up by itself.
    QWidget host;
    EXPECT_FALSE(TestConnection());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const mossbank::Box &b = boxes.boxes()[0];
    EXPECT_EQ(b.text, "数据库连接失败");
    EXPECT_EQ(b.caption, "错误信息");
    EXPECT_EQ(b.icon, mossbank::BoxIcon::Error);
    EXPECT_EQ(b.owner, nullptr);
}

// Config.dat ------------------------------------------------------------------------------------

TEST_F(ConnectionTest, PasswordLineNeverHoldsNulCrOrLfAndComesBack)
{
    // Holds the 224 byte values from 0x20 to 0xFF once each, so one round trip per offset covers
    // them all, including the bytes that make up GBK characters.
    QByteArray every;
    for (int b = 0x20; b <= 0xFF; ++b)
        every += char(b);
    for (int offset : {0, 57, 200, 223, 255, 1000}) {
        // Both directions depend on this setting, so it stays unchanged between scrambling and
        // unscrambling. The list includes 0 and also 1000, which is larger than a byte can hold.
        writeLibrarySetting("Config/PasswordOffset", offset);
        const auto line = mossbank::ScramblePwd(every);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->size(), every.size());
        // The password is one line of Config.dat. A CR or LF in it would change the number of
        // lines, and a NUL would end a C string early.
        EXPECT_FALSE(line->contains('\0') || line->contains('\r') || line->contains('\n')) << offset;
        EXPECT_EQ(mossbank::UnscramblePwd(*line), every) << offset;
    }
    // The loop leaves the offset at 1000, so a known one is set before the scrambled text is
    // compared with the plain one.
    writeLibrarySetting("Config/PasswordOffset", 57);
    EXPECT_NE(*mossbank::ScramblePwd("tiger"), "tiger");
    EXPECT_EQ(*mossbank::ScramblePwd(""), "");
    // Text that already holds a line break is refused with an empty optional instead of being
    // scrambled.
    EXPECT_FALSE(mossbank::ScramblePwd(QByteArray("a\nb")));
}

TEST_F(ConnectionTest, ConfigFileRoundTripThroughGetCntInfo)
{
    // The first record has Chinese text, a euro sign and a password ending in a blank, which must
    // not be trimmed. The second is an Oracle record with an unused server name and an empty
    // password, both of which must come back as they were.
    struct Case {
        TDBCntInfo info;
    } cases[] = {
        {{"SQLSRV01", "预算库", "sa", "密码€~ }", 0}},
        {{"left over", "ORCL", "scott", "", 1}},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(mossbank::WriteConfigFile(mossbank::ConfigFilePath(), c.info));
        // The file is five lines, each ended by CR LF: server, database, user, scrambled password
        // and type. Counting exactly five breaks also shows that the scrambled password added
        // none.
        const QByteArray file = readFile(home() + "Config.dat");
        EXPECT_TRUE(file.endsWith(QByteArray::number(c.info.DBType) + "\r\n"));
        EXPECT_EQ(file.count("\r\n"), 5);
        // An empty byte array is found in any content, so the second half of the condition keeps
        // the record without a password from failing here.
        EXPECT_FALSE(file.contains(mossbank::toGbk(c.info.Password)) && !c.info.Password.isEmpty());

        char server[MOSSBANK_CNTINFO_BUFSIZE], db[MOSSBANK_CNTINFO_BUFSIZE], user[MOSSBANK_CNTINFO_BUFSIZE],
            pwd[MOSSBANK_CNTINFO_BUFSIZE];
        // The caller owns the four buffers and receives GBK strings in them. The starting type 9
        // occurs in neither record, so a matching DBType proves that the call wrote it.
        TCntInfoBuffers buf{server, db, user, pwd, 9};
        ASSERT_TRUE(GetCntInfo(&buf));
        EXPECT_EQ(mossbank::fromGbk(server), c.info.ServerName);
        EXPECT_EQ(mossbank::fromGbk(db), c.info.DBName);
        EXPECT_EQ(mossbank::fromGbk(user), c.info.UserName);
        EXPECT_EQ(mossbank::fromGbk(pwd), c.info.Password);
        EXPECT_EQ(buf.DBType, c.info.DBType);
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(ConnectionTest, GetCntInfoRefusesBadFilesAndLongValuesLeavingTheBuffersAlone)
{
    // A buffer must also hold the terminating NUL, so a value of the full buffer size is refused
    // and one byte less is the longest accepted.
    const QByteArray longValue(MOSSBANK_CNTINFO_BUFSIZE, 'L');
    const QByteArray okValue(MOSSBANK_CNTINFO_BUFSIZE - 1, 'k');
    const QByteArray pwd = *mossbank::ScramblePwd("pw");
    struct Case {
        const char *what;
        QByteArray content;  // null: no file
        bool ok;
    } cases[] = {
        {"no file", QByteArray(), false},
        {"four lines", "s\r\nd\r\nu\r\n" + pwd + "\r\n", false},
        {"six lines", "s\r\nd\r\nu\r\n" + pwd + "\r\n0\r\nx\r\n", false},
        {"type not decimal", "s\r\nd\r\nu\r\n" + pwd + "\r\nO\r\n", false},
        {"type empty", "s\r\nd\r\nu\r\n" + pwd + "\r\n\r\n", false},
        {"value too long", "s\r\n" + longValue + "\r\nu\r\n" + pwd + "\r\n1\r\n", false},
        {"longest value", "s\r\n" + okValue + "\r\nu\r\n" + pwd + "\r\n1\r\n", true},
        {"LF only, no last line break", "s\nd\nu\n" + pwd + "\n0", true},
    };
    for (const Case &c : cases) {
        // Removes what the previous case wrote, so that each case meets only its own file or none.
        QFile::remove(home() + "Config.dat");
        if (!c.content.isNull())
            ASSERT_TRUE(writeFile(home() + "Config.dat", c.content));
        char b[4][MOSSBANK_CNTINFO_BUFSIZE];
        // The fill character and the type 7 are markers that show whether a refused file touched
        // the caller's data. In the "value too long" case the server line is good and only the
        // second line is too long, yet the server buffer must still hold its marker: the values
        // are checked before the first one is copied.
        std::memset(b, '#', sizeof b);
        TCntInfoBuffers buf{b[0], b[1], b[2], b[3], 7};
        EXPECT_EQ(GetCntInfo(&buf), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(b[0][0], '#') << c.what;
            EXPECT_EQ(b[1][0], '#') << c.what;
            EXPECT_EQ(buf.DBType, 7) << c.what;
        } else {
            EXPECT_STREQ(b[3], "pw") << c.what;
        }
    }
    // A null structure is refused as well, and none of the refusals in this test opens a message
    // box; the caller learns of them only from the result.
    EXPECT_FALSE(GetCntInfo(nullptr));
    EXPECT_TRUE(boxes.boxes().empty());
}

// The settings dialog ---------------------------------------------------------------------------

TEST_F(ConnectionTest, DialogStartsWithOracleAndTheServerPanelHidden)
{
    mossbank::TFrmDBConfig dlg;
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "数据库连接信息设置");
    EXPECT_EQ(dlg.cbDBType->currentText(), "ORACLE");
    EXPECT_FALSE(dlg.pnlServerName->isVisible());
    // The hidden server panel takes 32 pixels off the full height of 220, which leaves 188.
    EXPECT_EQ(dlg.size(), QSize(322, 220 - 32));
    EXPECT_EQ(dlg.edtPassword->echoMode(), QLineEdit::Password);

    // The handler is called by hand after the index is set, so the layout is settled whether or
    // not the index change alone triggers it. Going to SQL Server and back must end at 188 again,
    // not shrink further.
    dlg.cbDBType->setCurrentIndex(mossbank::TFrmDBConfig::kSqlServer);
    dlg.cbDBTypeChange();
    EXPECT_TRUE(dlg.pnlServerName->isVisible());
    EXPECT_EQ(dlg.size(), QSize(322, 220));
    dlg.cbDBType->setCurrentIndex(mossbank::TFrmDBConfig::kOracle);
    dlg.cbDBTypeChange();
    EXPECT_EQ(dlg.size(), QSize(322, 188));
}

TEST_F(ConnectionTest, DialogLoadsASqlServerFile)
{
    // The file is in place before the dialog is built; nothing but construction and show() is
    // needed for the dialog to load it. Type 0 must select SQL SERVER and bring back the panel and
    // the full height.
    ASSERT_TRUE(mossbank::WriteConfigFile(mossbank::ConfigFilePath(), {"SRV", "DB", "sa", "pw", 0}));
    mossbank::TFrmDBConfig dlg;
    dlg.show();
    EXPECT_EQ(dlg.cbDBType->currentText(), "SQL SERVER");
    EXPECT_TRUE(dlg.pnlServerName->isVisible());
    EXPECT_EQ(dlg.size(), QSize(322, 220));
    EXPECT_EQ(dlg.edtServerName->text(), "SRV");
    EXPECT_EQ(dlg.edtDBName->text(), "DB");
    EXPECT_EQ(dlg.edtUserName->text(), "sa");
    EXPECT_EQ(dlg.edtPassword->text(), "pw");
}

// CheckInput stops at the first problem: the server name, asked for with SQL Server only, then the
// database, then the user. The second case lacks both database and user and must report just the
// database. Fields holding only blanks count as empty, and Oracle passes with no server name.
TEST_F(ConnectionTest, DialogChecksItsInputInOrder)
{
    mossbank::TFrmDBConfig dlg;
    dlg.show();
    struct Case {
        int type;
        QString server, db, user;
        QString message;
    } cases[] = {
        {mossbank::TFrmDBConfig::kSqlServer, "  ", "db", "u", "SQLSERVER数据库连接必须指定服务器名称"},
        {mossbank::TFrmDBConfig::kSqlServer, "s", " ", "", "请输入正确的数据库名称"},
        {mossbank::TFrmDBConfig::kOracle, "", "db", " ", "请输入正确的用户名称"},
        {mossbank::TFrmDBConfig::kOracle, "", "db", "u", ""},
    };
    for (const Case &c : cases) {
        // Drops the previous case's message, so the count of one below belongs to this case.
        boxes.clear();
        dlg.cbDBType->setCurrentIndex(c.type);
        dlg.edtServerName->setText(c.server);
        dlg.edtDBName->setText(c.db);
        dlg.edtUserName->setText(c.user);
        EXPECT_EQ(dlg.CheckInput(), c.message.isEmpty());
        if (c.message.isEmpty()) {
            EXPECT_TRUE(boxes.boxes().empty());
        } else {
            ASSERT_EQ(boxes.boxes().size(), 1u);
            EXPECT_EQ(boxes.boxes()[0].text, c.message);
            EXPECT_EQ(boxes.boxes()[0].caption, "提示信息");
            EXPECT_EQ(boxes.boxes()[0].owner, &dlg);
        }
    }
}

TEST_F(ConnectionTest, SavingOracleKeepsLeftOverServerText)
{
    // Types a server name while SQL Server is selected, then switches to Oracle, which hides the
    // field but does not clear it.
    mossbank::TFrmDBConfig dlg;
    dlg.show();
    dlg.cbDBType->setCurrentIndex(mossbank::TFrmDBConfig::kSqlServer);
    dlg.cbDBTypeChange();
    dlg.edtServerName->setText("OLDSRV");
    dlg.cbDBType->setCurrentIndex(mossbank::TFrmDBConfig::kOracle);
    dlg.cbDBTypeChange();
    dlg.edtDBName->setText("ORCL");
    dlg.edtUserName->setText("scott");
    dlg.edtPassword->setText("");

    // The answer is set beforehand because btnOkClick asks at once. Answering no must leave no
    // file and show no further box.
    boxes.answer(false);
    dlg.btnOkClick();
    EXPECT_FALSE(QFileInfo::exists(home() + "Config.dat"));
    EXPECT_EQ(boxes.texts(), QStringList{"确定要保存当前设定吗？"});
    EXPECT_EQ(boxes.boxes()[0].caption, "确认信息");
    EXPECT_EQ(boxes.boxes()[0].icon, mossbank::BoxIcon::Question);

    boxes.clear();
    boxes.answer(true);
    dlg.btnOkClick();
    EXPECT_EQ(boxes.texts(), (QStringList{"确定要保存当前设定吗？", "配置文件保存成功!"}));
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The hidden server text is still written as the first line. An empty password scrambles to an
    // empty line, so the whole file can be compared literally.
    EXPECT_EQ(readFile(home() + "Config.dat"), "OLDSRV\r\nORCL\r\nscott\r\n\r\n1\r\n");
}

TEST_F(ConnectionTest, SavingIntoAFolderThatCannotHoldTheFileSaysSo)
{
    // Points the library's home at a folder that does not exist, so the write fails after the
    // input check and the confirmation have passed. The confirmation is box 0 and the failure
    // message box 1.
    qputenv("MOSSBANK_HOME", QFile::encodeName(home() + "no/such/folder"));
    mossbank::TFrmDBConfig dlg;
    dlg.show();
    dlg.edtDBName->setText("ORCL");
    dlg.edtUserName->setText("scott");
    boxes.answer(true);
    dlg.btnOkClick();
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[1].text, "配置保存失败，请重新设置数据库连接参数");
    EXPECT_EQ(boxes.boxes()[1].caption, "错误提示");
}

TEST_F(ConnectionTest, DialogTestReportsAFailedConnection)
{
    mossbank::TFrmDBConfig dlg;
    dlg.show();
    dlg.edtDBName->setText("nowhere");
    dlg.edtUserName->setText("u");
    // Two boxes are expected, the general failure message first and then the dialog's own advice.
    // No override cursor may remain after the failure, or it would stay on the whole application.
    dlg.btnTestClick();
    EXPECT_EQ(boxes.texts(), (QStringList{"数据库连接失败", "数据库连接失败，请检查所指定的连接参数是否正确"}));
    EXPECT_EQ(boxes.boxes()[1].caption, "提示信息");
    EXPECT_EQ(boxes.boxes()[1].icon, mossbank::BoxIcon::Error);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ConnectionTest, SetCntInfoShowsTheDialogModallyAndRestoresTheWindow)
{
    QWidget host;
    // A marker that is never dereferenced. It differs from both null and a real window, so the
    // check below can tell that the timer callback really ran.
    QWidget *seen = reinterpret_cast<QWidget *>(1);
    QString title;
    // SetCntInfo blocks until its dialog closes, so the check is queued first and runs inside the
    // dialog's event loop. Closing the dialog there is what lets SetCntInfo return.
    QTimer::singleShot(0, [&] {
        seen = mossbank::applicationWindow();
        if (QWidget *w = QApplication::activeModalWidget()) {
            title = w->windowTitle();
            w->close();
        }
    });
    SetCntInfo(nullptr, &host);
    EXPECT_EQ(title, "数据库连接信息设置");
    EXPECT_EQ(seen, &host);
    // The owner window is set only for the duration of the call and is null again afterwards.
    EXPECT_EQ(mossbank::applicationWindow(), nullptr);
}

} // namespace
