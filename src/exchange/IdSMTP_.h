#pragma once
// The program's SMTP client: greets the server (EHLO, or HELO when EHLO is refused), logs in
// with AUTH LOGIN when asked to and hands over one message with its envelope. Asked to log in,
// it never sends without: a server that does not offer LOGIN fails the message with its answer.
#include "platform/net/MessageClient.h"

#include <QString>
#include <QStringList>

enum TAuthenticationType { atNone, atLogin };

class TIdSMTP : public varnolt::net::MessageClient
{
public:
    TIdSMTP();
    ~TIdSMTP() override;

    TAuthenticationType AuthenticationType() const { return m_authType; }
    void SetAuthenticationType(TAuthenticationType type);  // atLogin also turns UseEhlo on
    bool UseEhlo() const { return m_useEhlo; }
    void SetUseEhlo(bool use);  // off also sets atNone

    QString HeloName;   // empty: the local host name
    QString MailAgent;  // X-Mailer of every message; empty leaves the header out
    QString Username;
    QString Password;

    // Copies AuthenticationType, host, MailAgent, Password, port and Username.
    void Assign(const TIdSMTP &source);
    void Assign(const varnolt::net::MessageClient &source);

    // Connects and greets; `timeoutMs` < 0 uses the read limit. Throws ReplyError, leaving the
    // client disconnected.
    void Connect(int timeoutMs = -1);
    // QUIT without waiting, then the connection closed; never throws.
    void Disconnect();

    virtual bool IsAuthOffered(TAuthenticationType type) const;
    virtual bool SendAuthLogin();
    virtual void SendMail(varnolt::net::MailMessage &message);
    virtual void ExpandAddress(const QString &text);
    virtual void VerifyAddress(const QString &text, QString &firstLine);

    const QStringList &AuthSchemesSupported() const { return m_schemes; }
    bool Authenticated() const { return m_authenticated; }

private:
    void readSchemes(const varnolt::net::Reply &ehlo);

    TAuthenticationType m_authType = atNone;
    bool m_useEhlo = true;
    QStringList m_schemes;
    QString m_greeting;  // the server's answer to EHLO or HELO
    bool m_authenticated = false;
};
