// The SMTP client and 邮件传输 against a real aiosmtpd server on loopback: greeting, AUTH LOGIN,
// the envelope, the message read back by Python's email parser, and the window's checks, book
// and one message per recipient.
#include "MailServers.h"

#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "exchange/IdSMTP_.h"
#include "exchange/UntAddEmail.h"
#include "exchange/UntSmtp.h"
#include "support/LoginState.h"
#include "support/ProgramFolder.h"
#include "support/ScriptedDialogs.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTreeWidget>

using namespace varnolt;
using xchg::LoopbackServer;
using xchg::receivedMails;

namespace {

// Runs the mail client, the mail rules and the sending window, and judges them by what the far end
// saw. Server tests start a LoopbackServer of their own with switches for its behaviour, point a
// client or the form at its port, send, then compare the server's command log and the mails it
// stored as JSON. Window tests add an ini file and dialogs: settings are written before FormShow
// reads them, and answers are queued in boxes before the click that opens the dialog. The
// MailRules tests need neither server nor window.
const QString kUser = QStringLiteral("clerk@mail.test");
// The password holds a colon itself, so the joined user:password argument for --login has two. The
// user name has none, so only a split at the first colon gives both parts back.
const QString kPass = QStringLiteral("s3cret:pw");

// A value that is no array gives an empty list, so a missing key shows up as a failed comparison.
QStringList strings(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &x : v.toArray())
        out << x.toString();
    return out;
}

// Members are destroyed in reverse order, and those of a derived fixture before these, so the form
// of SmtpFormTest goes while the program folder and the scripted dialogs still exist.
class SmtpTest : public ::testing::Test
{
public:
    test::ProgramFolder home;
    test::ScriptedDialogs boxes;

    void TearDown() override { test::resetLoginState(); }
    // ASSERT_TRUE returns from the function it stands in and needs a void one. A failed start
    // marks the test as failed, but the caller carries on.
    void startServer(LoopbackServer &s, const QStringList &args)
    {
        ASSERT_TRUE(s.start("smtp_server.py", args));
    }
    // Call this after startServer, because the port is read from the server here. It only fills in
    // properties: connecting is left to the test, and so is HeloName.
    void setUpClient(TIdSMTP &c, const LoopbackServer &s, TAuthenticationType auth, const QString &password = kPass)
    {
        c.Host = QStringLiteral("127.0.0.1");
        c.Port = s.port;
        c.ReadTimeout = 10000;
        c.Username = kUser;
        c.Password = password;
        c.SetAuthenticationType(auth);
    }
    static net::MailMessage message(const QStringList &to)
    {
        net::MailMessage m;
        m.fromAddress = kUser;
        m.subject = QStringLiteral("2008年预算数据");
        m.contentType = QStringLiteral("text/html");
        // In SMTP a line with a single dot ends the message, so lines starting with a dot must be
        // escaped on the way out and restored on arrival. The bare line feeds must arrive as CR
        // LF.
        m.body = QStringLiteral("第一行\n.\n..两点\n最后一行");
        m.recipients = to;
        return m;
    }
};

TEST_F(SmtpTest, LogsInOnceAndDeliversTheMessageAsWritten)
{
    LoopbackServer s;
    startServer(s, {QStringLiteral("--login"), kUser + QLatin1Char(':') + kPass});
    TIdSMTP c;
    setUpClient(c, s, atLogin);
    c.MailAgent = QStringLiteral("Varnolt");
    c.HeloName = QStringLiteral("office.test");
    c.Connect(10000);
    EXPECT_EQ(c.AuthSchemesSupported(), (QStringList{QStringLiteral("LOGIN"), QStringLiteral("PLAIN")}));
    EXPECT_TRUE(c.IsAuthOffered(atLogin));
    EXPECT_FALSE(c.IsAuthOffered(atNone));

    // A binary attachment whose base64 and bytes hold what a careless writer would break.
    QByteArray bytes(5000, 0);
    // The bytes come from the global generator and differ from run to run, so a failure here need
    // not repeat with the same data.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    // The prefix adds a lone dot line, a bare line feed and a bare carriage return, all of which a
    // text conversion would alter. The file is then 5006 bytes long.
    bytes.prepend(".\r\n.\n\r");
    const QString attachment = home.file(QStringLiteral("2008年住房改革支出预算数据.RAR"));
    {
        // The inner block closes the file, so its buffered bytes are written out before SendMail
        // is given the path.
        QFile f(attachment);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    net::MailMessage m = message({QStringLiteral("a@unit.test"), QStringLiteral("b@unit.test")});
    // A blind copy belongs in the envelope only: the log must show RCPT for c, while the To header
    // and the other headers must not give it away.
    m.bccList = {QStringLiteral("c@unit.test")};
    // Written out as it stands, the line break would end the Subject header and start a Bcc
    // header. CR and LF must each become a space, which is why the subject expected below has two
    // spaces before "Bcc:" and no Bcc header exists.
    m.subject += QStringLiteral("\r\nBcc: spy@evil.test");
    m.attachments = {attachment};
    c.SendMail(m);
    net::MailMessage second = message({QStringLiteral("d@unit.test")});
    c.SendMail(second);
    c.Disconnect();
    EXPECT_FALSE(c.Authenticated());

    // The comparison is exact, so it also proves what was not sent: AUTH LOGIN stands once
    // although two messages went out, and the blind copy follows the open recipients before DATA.
    EXPECT_EQ(s.log(), (QStringList{
                           QStringLiteral("EHLO office.test"), QStringLiteral("AUTH LOGIN"),
                           QStringLiteral("LOGIN ") + kUser + QStringLiteral(" ok"), QStringLiteral("MAIL ") + kUser,
                           QStringLiteral("RCPT a@unit.test"), QStringLiteral("RCPT b@unit.test"),
                           QStringLiteral("RCPT c@unit.test"), QStringLiteral("DATA"), QStringLiteral("MAIL ") + kUser,
                           QStringLiteral("RCPT d@unit.test"), QStringLiteral("DATA")}));
    const QList<QJsonObject> mails = receivedMails(s);
    ASSERT_EQ(mails.size(), 2);
    const QJsonObject &first = mails[0];
    EXPECT_EQ(first[QStringLiteral("login")].toString(), kUser);
    EXPECT_EQ(first[QStringLiteral("subject")].toString(), QStringLiteral("2008年预算数据  Bcc: spy@evil.test"));
    EXPECT_EQ(first[QStringLiteral("to")].toString(), QStringLiteral("a@unit.test, b@unit.test"));
    EXPECT_FALSE(first[QStringLiteral("headers")].toObject().contains(QStringLiteral("Bcc")));
    EXPECT_EQ(first[QStringLiteral("mailer")].toString(), QStringLiteral("Varnolt"));
    EXPECT_EQ(first[QStringLiteral("body_type")].toString(), QStringLiteral("text/html"));
    EXPECT_EQ(first[QStringLiteral("body_charset")].toString(), QStringLiteral("gbk"));
    // The text after the lone dot has arrived, so the dot did not cut the message short, and
    // "..两点" still has exactly two dots.
    EXPECT_EQ(first[QStringLiteral("body")].toString(), QStringLiteral("第一行\r\n.\r\n..两点\r\n最后一行"));
    const QJsonArray parts = first[QStringLiteral("attachments")].toArray();
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0][QStringLiteral("name")].toString(), QStringLiteral("2008年住房改革支出预算数据.RAR"));
    EXPECT_EQ(QByteArray::fromBase64(parts[0][QStringLiteral("data")].toString().toLatin1()), bytes);
    // The second envelope starts afresh: a, b and c of the first message are not carried over.
    EXPECT_EQ(strings(mails[1][QStringLiteral("rcpt")]), QStringList{QStringLiteral("d@unit.test")});
}

TEST_F(SmtpTest, AskedToLogInItNeverSendsWithout)
{
    struct Case {
        const char *what;
        QStringList serverArgs;
        QString password;
        QStringList log;
    };
    const QString login = kUser + QLatin1Char(':') + kPass;
    // Three ways in which a login cannot succeed. After a refused EHLO the client falls back to
    // HELO, whose reply lists no extensions, so no AUTH scheme is known. None of the expected logs
    // holds MAIL, so the client has to give up before the envelope begins.
    const Case cases[] = {
        {"refused password", {QStringLiteral("--login"), login}, QStringLiteral("wrong"),
         {QStringLiteral("EHLO h"), QStringLiteral("AUTH LOGIN"), QStringLiteral("LOGIN ") + kUser + QStringLiteral(" refused")}},
        {"no AUTH offered", {QStringLiteral("--no-auth")}, kPass, {QStringLiteral("EHLO h")}},
        {"EHLO refused", {QStringLiteral("--no-ehlo")}, kPass, {QStringLiteral("EHLO h"), QStringLiteral("HELO h")}},
    };
    for (const Case &k : cases) {
        // A new server for each case starts with an empty log and no mails, so cases cannot mix.
        LoopbackServer s;
        startServer(s, k.serverArgs);
        TIdSMTP c;
        setUpClient(c, s, atLogin, k.password);
        c.HeloName = QStringLiteral("h");
        // Connect stands outside EXPECT_THROW: a server that offers no login, or refuses it, must
        // show up as an error from SendMail, not here.
        c.Connect();
        net::MailMessage m = message({QStringLiteral("a@unit.test")});
        EXPECT_THROW(c.SendMail(m), net::ReplyError) << k.what;
        c.Disconnect();
        EXPECT_EQ(s.log(), k.log) << k.what;
        EXPECT_TRUE(receivedMails(s).isEmpty()) << k.what;
    }
    // Without asking for a login the same servers take the message.
    for (const char *arg : {"--no-auth", "--no-ehlo"}) {
        LoopbackServer s;
        startServer(s, {QString::fromLatin1(arg)});
        TIdSMTP c;
        // The only change that matters is atNone: the same limits that stopped the message above
        // are no obstacle when no login is asked for.
        setUpClient(c, s, atNone);
        c.Connect();
        EXPECT_TRUE(c.AuthSchemesSupported().isEmpty());
        net::MailMessage m = message({QStringLiteral("a@unit.test")});
        EXPECT_NO_THROW(c.SendMail(m)) << arg;
        EXPECT_EQ(receivedMails(s).size(), 1) << arg;
    }
}

TEST_F(SmtpTest, SchemesOfBothAuthLinesCountOnce)
{
    LoopbackServer s;
    // With --auth-equals the schemes reach the client in two AUTH lines. The list must still equal
    // that of the first test, with LOGIN and PLAIN once each.
    startServer(s, {QStringLiteral("--login"), kUser + QLatin1Char(':') + kPass, QStringLiteral("--auth-equals")});
    TIdSMTP c;
    setUpClient(c, s, atLogin);
    c.Connect();
    EXPECT_EQ(c.AuthSchemesSupported(), (QStringList{QStringLiteral("LOGIN"), QStringLiteral("PLAIN")}));
    net::MailMessage m = message({QStringLiteral("a@unit.test")});
    c.SendMail(m);
    EXPECT_EQ(receivedMails(s).size(), 1);
}

TEST_F(SmtpTest, ClientProperties)
{
    TIdSMTP c;
    EXPECT_EQ(c.Port, 25);
    EXPECT_TRUE(c.UseEhlo());
    EXPECT_EQ(c.AuthenticationType(), atNone);
    // The two settings are tied together, because AUTH schemes are announced only in the reply to
    // EHLO. Choosing atLogin turns EHLO back on, and turning EHLO off puts the authentication back
    // to atNone, so the later call wins.
    c.SetUseEhlo(false);
    c.SetAuthenticationType(atLogin);
    EXPECT_TRUE(c.UseEhlo());
    c.SetUseEhlo(false);
    EXPECT_EQ(c.AuthenticationType(), atNone);
    c.SetAuthenticationType(atLogin);
    c.Host = QStringLiteral("h");
    c.Port = 2525;
    c.Username = QStringLiteral("u");
    c.Password = QStringLiteral("p");
    c.MailAgent = QStringLiteral("m");
    // Assign leaves HeloName out, so the last string expected from d is empty.
    c.HeloName = QStringLiteral("not copied");
    TIdSMTP d;
    d.Assign(c);
    EXPECT_EQ(d.AuthenticationType(), atLogin);
    EXPECT_EQ((QStringList{d.Host, QString::number(d.Port), d.Username, d.Password, d.MailAgent, d.HeloName}),
              (QStringList{"h", "2525", "u", "p", "m", ""}));
    // Nothing listens on port 1 of loopback: the failure leaves the client disconnected.
    d.Host = QStringLiteral("127.0.0.1");
    d.Port = 1;
    EXPECT_THROW(d.Connect(2000), net::ReplyError);
    EXPECT_FALSE(d.Connected());
    // Without a connection a command must fail with the same error type as a failed Connect, so
    // callers can catch both in one place.
    EXPECT_THROW(d.SendCmd(QStringLiteral("NOOP")), net::ReplyError);
}

TEST(MailRules, CheckEmail)
{
    // Outer blanks are tolerated, inner ones are not. The refused characters have a meaning
    // elsewhere: a comma separates recipients, "|" separates name and address in the book, angle
    // brackets enclose an address in SMTP, and a line break ends a command there. Letters outside
    // ASCII are accepted.
    const struct {
        const char *address;
        bool valid;
    } cases[] = {
        {"a@b.cn", true},
        {"first.last@unit.gov.cn", true},
        {"  a@b.cn  ", true},
        {"a@.cn", false},       // the first dot right after the "@"
        {"a@bcn", false},       // no dot after the "@"
        {"a@b.", false},        // the dot is the last character
        {"@b.cn", false},       // "@" first
        {"a@b@c.cn", false},    // two "@"
        {"", false},
        {"a b@c.cn", false},
        {"a@c.cn\r\nRCPT TO:<x@y.cn>", false},
        {"<a@c.cn>", false},
        {"a|b@c.cn", false},
        {"a@c.cn,b@c.cn", false},
        {"张三@单位.cn", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CheckEmail(QString::fromUtf8(c.address)), c.valid) << c.address;
}

TEST(MailRules, TagsRecipientsAndBookLines)
{
    EXPECT_EQ(ReplaceMailTag(QStringLiteral("致<%mail%>：见附件。<%mail%>"), QStringLiteral("a@b.cn")),
              QStringLiteral("致a@b.cn：见附件。a@b.cn"));
    // Inserted text is not searched again. Replacing the inner tag with the tag itself gives back
    // the same string, so a loop that ran until no tag was left would not end.
    EXPECT_EQ(ReplaceMailTag(QStringLiteral("<%mail<%mail%>%>"), QStringLiteral("<%mail%>")),
              QStringLiteral("<%mail<%mail%>%>"));
    // Both the ASCII and the full-width comma separate, and blanks around an address go. The
    // closing comma leaves an empty last entry, which lets the window notice it.
    EXPECT_EQ(SplitRecipients(QStringLiteral(" a@b.cn，c@d.cn , e@f.cn,")),
              (QStringList{"a@b.cn", "c@d.cn", "e@f.cn", ""}));
    // The split is at the last "|": a name may contain the character, but CheckEmail refuses it in
    // an address. A line without one is all name, with an empty address.
    EXPECT_EQ(ReadBookEntry(QStringLiteral("张三|a@b.cn")), qMakePair(QStringLiteral("张三"), QStringLiteral("a@b.cn")));
    EXPECT_EQ(ReadBookEntry(QStringLiteral("财务|张三|a@b.cn")),
              qMakePair(QStringLiteral("财务|张三"), QStringLiteral("a@b.cn")));
    EXPECT_EQ(ReadBookEntry(QStringLiteral("无地址")), qMakePair(QStringLiteral("无地址"), QString()));
}

// The form is constructed before SetUp runs, so it takes up the ini values only through the
// FormShow call at the end. ReceiveTotal gives the number of book lines, which are counted from
// RNAME1.
class SmtpFormTest : public SmtpTest
{
public:
    void SetUp() override
    {
        CurYear = 2008;
        WriteIniValue(SmtpText::Section, QStringLiteral("SMTP"), QStringLiteral("smtp.old.test"));
        WriteIniValue(SmtpText::Section, QStringLiteral("USERNAME"), kUser);
        WriteIniValue(SmtpText::Section, QStringLiteral("ReceiveTotal"), QStringLiteral("3"));
        WriteIniValue(SmtpText::Section, QStringLiteral("RNAME1"), QStringLiteral("张三|a@unit.test"));
        WriteIniValue(SmtpText::Section, QStringLiteral("RNAME2"), QStringLiteral("财务|李四|b@unit.test"));
        WriteIniValue(SmtpText::Section, QStringLiteral("RNAME3"), QStringLiteral("王五|c@unit.test"));
        form.FormShow();
    }
    TfrmSmtp form;
    // Leaves sender and server alone, which come from FormShow or from the test, and does not
    // send. The tag in the body shows later which recipient a copy was made for.
    void fill(const QString &to)
    {
        form.edtSPassword->setText(kPass);
        form.edtREmail->setText(to);
        form.edtSubject->setText(QStringLiteral("数据"));
        form.mmContent->setPlainText(QStringLiteral("您好 <%mail%>"));
    }
    // Answers the book dialog with a name and an address, pressing OK.
    void answerBook(const QString &name, const QString &mail, QStringList *shownFields = nullptr)
    {
        // This only queues the answer, which runs when the next modal dialog opens. That dialog
        // must be a TfrmAddEmail for the cast to hold, and shownFields must still exist then.
        boxes.answerModal([=](QDialog *d) {
            auto *dialog = static_cast<TfrmAddEmail *>(d);
            // Read before the fields are overwritten, so the caller learns what the window had
            // filled in.
            if (shownFields)
                *shownFields = {dialog->edtName->text(), dialog->edtMail->text()};
            dialog->edtName->setText(name);
            dialog->edtMail->setText(mail);
            dialog->btnOKClick();
            // If the dialog's own checks refuse the input, btnOKClick does not accept it and the
            // result stays that of a cancelled dialog, so the window changes nothing.
            return dialog->result();
        });
    }
};

TEST_F(SmtpFormTest, ThreeRecipientsThreeMessagesOneFailingInTheMiddle)
{
    LoopbackServer s;
    // The server turns down b, the middle recipient, so the test sees whether sending goes on to
    // c.
    startServer(s, {QStringLiteral("--login"), kUser + QLatin1Char(':') + kPass, QStringLiteral("--refuse"),
                    QStringLiteral("b@unit.test")});
    EXPECT_EQ(form.edtSmtp->text(), QStringLiteral("smtp.mail.test"));
    EXPECT_EQ(form.lblAddrTotal->text(), QStringLiteral("通讯人数： 3"));
    EXPECT_EQ(form.BookEntries()[1], qMakePair(QStringLiteral("财务|李四"), QStringLiteral("b@unit.test")));
    form.edtSmtp->setText(QStringLiteral("127.0.0.1"));
    form.SmtpPort = s.port;
    form.SmtpTimeout = 10000;
    fill(QStringLiteral("a@unit.test，b@unit.test,c@unit.test"));
    boxes.answerYes();
    form.tBtnEmailClick();
    // Two boxes in all: the question, then one report for all recipients with its lines separated
    // by a carriage return.
    EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("是否现在发送邮件？"),
                                          kUser + QStringLiteral("-->a@unit.test，发送成功！\r") + kUser +
                                              QStringLiteral("-->b@unit.test，发送失败！\r") + kUser +
                                              QStringLiteral("-->c@unit.test，发送成功！")}));
    const QList<QJsonObject> mails = receivedMails(s);
    ASSERT_EQ(mails.size(), 2);
    // The refused b leaves two mails, so index 1 is c. Envelope, To header and body name the same
    // single recipient, so nobody sees who else was written to.
    for (int i = 0; i < 2; ++i) {
        const QString to = i == 0 ? QStringLiteral("a@unit.test") : QStringLiteral("c@unit.test");
        EXPECT_EQ(strings(mails[i][QStringLiteral("rcpt")]), QStringList{to});
        EXPECT_EQ(mails[i][QStringLiteral("to")].toString(), to);
        EXPECT_EQ(mails[i][QStringLiteral("body")].toString(), QStringLiteral("您好 ") + to + QStringLiteral("\r\n"));
        EXPECT_EQ(mails[i][QStringLiteral("login")].toString(), kUser);
    }
    // The settings are saved, the password is not.
    EXPECT_EQ(ReadIniValue(SmtpText::Section, QStringLiteral("SMTP")), QStringLiteral("127.0.0.1"));
    QFile ini(home.file(QStringLiteral("Varnolt.ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // The raw file is searched, so the password would be found as plain text under any key.
    EXPECT_FALSE(ini.readAll().contains(kPass.toLatin1()));
}

TEST_F(SmtpFormTest, ChecksInOrder)
{
    // Each row has one bad field and good values in the rest. A field of blanks counts as empty. A
    // separator at the end of the recipients gets the format message, an empty entry between two
    // addresses gets its own, and an invalid address is quoted at the start of the message.
    const struct {
        const char *sender, *password, *to, *subject, *body;
        const char *message;
    } cases[] = {
        {" ", "p", "a@b.cn", "s", "b", "发件人邮箱不能为空！"},
        {"me@b", "p", "a@b.cn", "s", "b", "发件人邮箱不合法，请重新输入！"},
        {"me@b.cn", " ", "a@b.cn", "s", "b", "发件人邮箱密码不能为空！"},
        {"me@b.cn", "p", " ", "s", "b", "收件人邮箱不能为空，请输入或者从通讯录中选择！"},
        {"me@b.cn", "p", "a@b.cn,", "s", "b", "收件人邮箱格式非法，请修改！"},
        {"me@b.cn", "p", "a@b.cn，", "s", "b", "收件人邮箱格式非法，请修改！"},
        {"me@b.cn", "p", "a@b.cn,,c@d.cn", "s", "b", "存在空收件人邮箱，请修改！"},
        {"me@b.cn", "p", "a@b.cn，x y@d.cn", "s", "b", "x y@d.cn,非法收件人邮箱，请修改！"},
        {"me@b.cn", "p", "a@b.cn", " ", "b", "邮件主题不能为空！"},
        {"me@b.cn", "p", "a@b.cn", "s", " ", "不能发送空邮件！"},
    };
    for (const auto &c : cases) {
        // Box texts add up over clicks, so without clearing, a row would also see the messages of
        // the rows before it.
        boxes.clear();
        form.edtSEmail->setText(QString::fromUtf8(c.sender));
        form.edtSPassword->setText(QString::fromUtf8(c.password));
        form.edtREmail->setText(QString::fromUtf8(c.to));
        form.edtSubject->setText(QString::fromUtf8(c.subject));
        form.mmContent->setPlainText(QString::fromUtf8(c.body));
        form.tBtnEmailClick();
        // Exactly one box means the click stopped at the failed check and did not go on to the
        // question, for which no answer is queued.
        EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8(c.message)}) << c.message;
    }
    // Declining the question sends nothing and still keeps the server, sender and book.
    boxes.clear();
    form.edtSEmail->setText(QStringLiteral("me@b.cn"));
    // The last row left only the body blank, so this makes the form pass all checks and reach the
    // question.
    form.mmContent->setPlainText(QStringLiteral("b"));
    boxes.answerNo();
    form.tBtnEmailClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("是否现在发送邮件？")});
    EXPECT_EQ(ReadIniValue(SmtpText::Section, QStringLiteral("SMTP")), QStringLiteral("smtp.b.cn"));
    EXPECT_EQ(ReadIniValue(SmtpText::Section, QStringLiteral("USERNAME")), QStringLiteral("me@b.cn"));
    EXPECT_EQ(ReadIniValue(SmtpText::Section, QStringLiteral("RNAME2")), QStringLiteral("财务|李四|b@unit.test"));
    form.edtSEmail->setText(QStringLiteral("nobody"));
    // Without a domain in the sender there is nothing to build a server name from, so the box is
    // emptied.
    EXPECT_EQ(form.edtSmtp->text(), QString());
}

TEST_F(SmtpFormTest, AddressBook)
{
    // Ticking appends in book order after typed addresses; unticking removes only the book's.
    form.edtREmail->setText(QStringLiteral("typed@x.cn，b@unit.test"));
    form.lvREmail->topLevelItem(2)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(form.edtREmail->text(), QStringLiteral("typed@x.cn,c@unit.test"));
    form.lvREmail->topLevelItem(0)->setCheckState(0, Qt::Checked);
    // Entry 0 was ticked after entry 2 but stands before it: the order is that of the book, not of
    // the clicks.
    EXPECT_EQ(form.edtREmail->text(), QStringLiteral("typed@x.cn,a@unit.test,c@unit.test"));
    form.lvREmail->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(form.edtREmail->text(), QStringLiteral("typed@x.cn,a@unit.test"));
    form.mmSelectAllClick();
    EXPECT_EQ(form.edtREmail->text(), QStringLiteral("typed@x.cn,a@unit.test,b@unit.test,c@unit.test"));
    EXPECT_TRUE(form.mmSelectAll->isChecked());
    form.mmCancelAllClick();
    EXPECT_EQ(form.edtREmail->text(), QStringLiteral("typed@x.cn"));

    // Adding: the dialog's own checks, then the duplicate check.
    answerBook(QStringLiteral(" "), QStringLiteral("d@unit.test"));
    form.tBtnAddClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("姓名为空，请修改！")});
    boxes.clear();
    answerBook(QStringLiteral("赵六"), QStringLiteral("d@unit"));
    form.tBtnAddClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Email地址不合法，请修改！")});
    boxes.clear();
    answerBook(QStringLiteral("赵六"), QStringLiteral("a@unit.test"));
    form.tBtnAddClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("收件人邮箱地址已经存在！")});
    boxes.clear();
    answerBook(QStringLiteral("赵|六"), QStringLiteral("d@unit.test"));
    form.tBtnAddClick();
    EXPECT_TRUE(boxes.texts().isEmpty());
    // Three entries plus this one make 4, so the three refused attempts before it added nothing.
    // The "|" in the name is allowed.
    EXPECT_EQ(form.lblAddrTotal->text(), QStringLiteral("通讯人数： 4"));

    // Modifying: exactly one entry, and no address of another entry.
    form.tBtnModifyClick();
    // No dialog answer is queued here, because the window has to refuse before it opens the
    // dialog.
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("没有选中收件人邮箱地址！")});
    boxes.clear();
    // Modifying and deleting go by the selected row, while the recipient line goes by the ticks.
    form.lvREmail->topLevelItem(3)->setSelected(true);
    QStringList shown;
    answerBook(QStringLiteral("赵|六"), QStringLiteral("c@unit.test"), &shown);
    form.tBtnModifyClick();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("赵|六"), QStringLiteral("d@unit.test")}));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("收件人邮箱地址已经存在！")});
    // The refused change must leave the entry with its old address.
    EXPECT_EQ(form.BookEntries()[3].second, QStringLiteral("d@unit.test"));
    boxes.clear();
    answerBook(QStringLiteral("赵|六"), QStringLiteral("e@unit.test"));
    form.tBtnModifyClick();
    EXPECT_EQ(form.BookEntries()[3], qMakePair(QStringLiteral("赵|六"), QStringLiteral("e@unit.test")));

    // Deleting asks; the book is saved and read back with the "|" names intact.
    form.lvREmail->clearSelection();
    // The old selection was cleared first, so just the first entry is up for deletion.
    form.lvREmail->topLevelItem(0)->setSelected(true);
    boxes.answerYes();
    form.tBtnDeleteClick();
    EXPECT_EQ(boxes.boxes().back().caption, QStringLiteral("提示信息"));
    EXPECT_EQ(form.lblAddrTotal->text(), QStringLiteral("通讯人数： 3"));
    form.edtSEmail->setText(QStringLiteral("me@b.cn"));
    fill(QStringLiteral("x@y.cn"));
    // Declining to send serves as the way to save: the click writes the book to the ini file even
    // on No, provided the checks pass, which is why sender and recipient are filled in first.
    boxes.answerNo();
    form.tBtnEmailClick();
    form.FormShow();
    // With the first entry deleted, the other three move up and come back in the same order. Since
    // names may hold "|", this also checks the split at the last one.
    EXPECT_EQ(form.BookEntries(), (QList<QPair<QString, QString>>{{QStringLiteral("财务|李四"), QStringLiteral("b@unit.test")},
                                                                  {QStringLiteral("王五"), QStringLiteral("c@unit.test")},
                                                                  {QStringLiteral("赵|六"), QStringLiteral("e@unit.test")}}));
    // The password is not stored, so FormShow has to empty its field.
    EXPECT_EQ(form.edtSPassword->text(), QString());
}

TEST_F(SmtpFormTest, Attachments)
{
    // Both files lie in a subfolder, which must be created before they can be opened for writing.
    const QString a = home.file(QStringLiteral("2008/a.RAR")), b = home.file(QStringLiteral("2008/b.RAR"));
    QDir().mkpath(home.file(QStringLiteral("2008")));
    for (const QString &f : {a, b}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        // Queued before the click in each round, so the browse dialog returns the file just
        // written.
        boxes.answerFile(f);
        form.btnBrowseClick();
    }
    EXPECT_EQ(form.Attachments(), (QStringList{a, b}));
    form.lbAddContent->item(0)->setSelected(true);
    form.btnDeleteClick();
    EXPECT_EQ(form.Attachments(), QStringList{b});
    // With an attachment an empty body may go.
    form.edtSEmail->setText(QStringLiteral("me@b.cn"));
    fill(QStringLiteral("x@y.cn"));
    form.mmContent->clear();
    boxes.clear();
    boxes.answerNo();
    form.tBtnEmailClick();
    // The question is reached, whereas a blank body without an attachment ends in 不能发送空邮件！ in
    // ChecksInOrder.
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("是否现在发送邮件？")});
}

}  // namespace
