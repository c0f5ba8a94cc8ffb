/*
 * Speaks the client side of SMTP over the inherited connection: Connect opens it and greets,
 * SendMail logs in on first need and then sends envelope and text, and Disconnect ends the
 * session. The schemes read from the EHLO reply decide whether a login may start, and
 * m_authenticated keeps later mails on the same connection from repeating it. Connect has to come
 * before SendMail, since the login depends on what it learned.
 */
#include "IdSMTP_.h"

#include <QHostInfo>

using varnolt::net::MailMessage;
using varnolt::net::Reply;
using varnolt::net::ReplyError;

TIdSMTP::TIdSMTP() { Port = 25; }

TIdSMTP::~TIdSMTP() { Disconnect(); }

void TIdSMTP::SetAuthenticationType(TAuthenticationType type)
{
    // Login schemes are learned from the EHLO reply alone, so this setter and SetUseEhlo each
    // adjust the other's setting.
    m_authType = type;
    if (type == atLogin)
        m_useEhlo = true;
}

void TIdSMTP::SetUseEhlo(bool use)
{
    m_useEhlo = use;
    if (!use)
        m_authType = atNone;
}

void TIdSMTP::Assign(const TIdSMTP &source)
{
    m_authType = source.m_authType;
    Host = source.Host;
    MailAgent = source.MailAgent;
    Password = source.Password;
    Port = source.Port;
    Username = source.Username;
}

void TIdSMTP::Assign(const varnolt::net::MessageClient &source)
{
    Host = source.Host;
    Port = source.Port;
    ReadTimeout = source.ReadTimeout;
}

void TIdSMTP::Connect(int timeoutMs)
{
    try {
        OpenConnection(timeoutMs);
        GetResponse({220});
        // A reconnect may reach a different server, so schemes of the previous session must not
        // count.
        m_schemes.clear();
        const QString name = HeloName.isEmpty() ? QHostInfo::localHostName() : HeloName;
        if (m_useEhlo) {
            const Reply r = SendCmd(QStringLiteral("EHLO ") + name);
            if (r.code == 250) {
                m_greeting = r.text();
                readSchemes(r);
                return;
            }
        }
        // Reached when EHLO is off or was answered with anything but 250. No schemes are read on
        // this path, so a wanted login is later refused in SendMail.
        m_greeting = SendCmd(QStringLiteral("HELO ") + name, {250}).text();
    } catch (...) {
        Disconnect();
        throw;
    }
}

void TIdSMTP::readSchemes(const Reply &ehlo)
{
    for (const QString &line : ehlo.lines) {
        const QString head = line.left(5).toUpper();
        if (head != QLatin1String("AUTH ") && head != QLatin1String("AUTH="))
            continue;
        // Keeps the separator and turns it into a blank: "AUTH=LOGIN PLAIN" becomes " LOGIN PLAIN"
        // and yields LOGIN and PLAIN.
        QString rest = line.mid(4);
        rest.replace(QLatin1Char('='), QLatin1Char(' '));
        for (const QString &word : rest.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString w = word.toUpper();
            if (!m_schemes.contains(w))
                m_schemes << w;
        }
    }
}

void TIdSMTP::Disconnect()
{
    if (Connected()) {
        try {
            SendLine(QStringLiteral("QUIT"));
        } catch (const ReplyError &) {
        }
    }
    CloseConnection();
    // A login holds for one connection only, so the next one has to log in again.
    m_authenticated = false;
}

bool TIdSMTP::IsAuthOffered(TAuthenticationType type) const
{
    return type == atLogin && m_schemes.contains(QStringLiteral("LOGIN"));
}

bool TIdSMTP::SendAuthLogin()
{
    if (m_authType == atLogin) {
        // One line each: a wrapped credential would end the exchange early.
        SendCmd(QStringLiteral("AUTH LOGIN"), {334});
        SendCmd(QString::fromLatin1(varnolt::net::Base64Line(Username.toUtf8())), {334});
        SendCmd(QString::fromLatin1(varnolt::net::Base64Line(Password.toUtf8())), {235});
    }
    m_authenticated = true;
    return true;
}

void TIdSMTP::SendMail(MailMessage &message)
{
    if (m_authType != atNone && !m_authenticated) {
        if (!IsAuthOffered(m_authType))
            throw ReplyError(m_greeting.isEmpty() ? QStringLiteral("AUTH LOGIN not offered") : m_greeting);
        SendAuthLogin();
    }
    SendCmd(QStringLiteral("MAIL FROM:<%1>").arg(message.fromAddress.trimmed()), {250});
    // Bcc recipients are named in the envelope like the others. A refused address throws here,
    // before DATA, so no text is sent.
    for (const QStringList *list : {&message.recipients, &message.ccList, &message.bccList})
        for (const QString &address : *list)
            SendCmd(QStringLiteral("RCPT TO:<%1>").arg(address.trimmed()), {250, 251});
    SendCmd(QStringLiteral("DATA"), {354});
    message.setExtraHeader(QStringLiteral("X-Mailer"), MailAgent);
    WriteMessage(message);
    SendCmd(QStringLiteral("."), {250});
}

void TIdSMTP::ExpandAddress(const QString &text) { SendCmd(QStringLiteral("EXPN ") + text, {250, 251}); }

void TIdSMTP::VerifyAddress(const QString &text, QString &firstLine)
{
    const Reply r = SendCmd(QStringLiteral("VRFY ") + text, {250, 251});
    firstLine = r.lines.value(0);
}
