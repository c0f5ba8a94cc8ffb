#pragma once
// A mail message and its Internet form (RFC 5322 with MIME): what the mail client hands to a
// server. Header values never carry a line break; text is sent in the character set it is
// written in and labelled as such; attachments travel as base64 parts.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace varnolt::net {

class MailMessage
{
public:
    QString fromAddress;
    QString replyTo;
    QString subject;
    QString contentType = QStringLiteral("text/plain");
    QString charSet = QStringLiteral("GBK");  // a codec name QStringEncoder knows
    QString body;
    QStringList recipients;
    QStringList ccList;
    QStringList bccList;  // envelope only, never in the header
    QList<QPair<QString, QString>> extraHeaders;
    QStringList attachments;  // file paths; each becomes one part named after its file

    void setExtraHeader(const QString &name, const QString &value);  // an empty value removes it
    void clear() { *this = MailMessage(); }
};

// Base64 of RFC 2045 in one line, without wrapping (for SMTP AUTH).
QByteArray Base64Line(const QByteArray &data);

// The message as CR LF lines, not yet dot-stuffed. False with `error` when an attachment cannot
// be read.
bool WriteMessage(const MailMessage &message, QByteArray &out, QString *error = nullptr);

}  // namespace varnolt::net
