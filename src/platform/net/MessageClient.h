#pragma once
// The line-oriented TCP client under the mail client: commands out, numbered replies in (RFC 5321
// form, several lines joined by "-"), a check of the reply code against the codes expected, and
// the message text with its lines dot-stuffed. Every wait has a time limit, so a silent server
// ends in an error instead of a hung window.
#include "MailMessage.h"

#include <QString>
#include <QStringList>
#include <initializer_list>
#include <memory>
#include <stdexcept>

class QTcpSocket;

namespace varnolt::net {

// A failure with the server's reply (or what went wrong with the connection).
class ReplyError : public std::runtime_error
{
public:
    explicit ReplyError(const QString &reply) : std::runtime_error(reply.toStdString()), m_reply(reply) {}
    QString reply() const { return m_reply; }

private:
    QString m_reply;
};

struct Reply {
    int code = 0;
    QStringList lines;  // the text of each line, after the code and its separator
    QString text() const;  // the reply as the server sent it
};

class MessageClient
{
public:
    MessageClient();
    virtual ~MessageClient();
    MessageClient(const MessageClient &) = delete;
    MessageClient &operator=(const MessageClient &) = delete;

    QString Host;
    int Port = 25;
    // Limit of every wait for the server, in milliseconds.
    int ReadTimeout = 60000;

    // Opens the connection; `timeoutMs` < 0 waits as long as ReadTimeout. Throws ReplyError.
    void OpenConnection(int timeoutMs);
    void CloseConnection();
    bool Connected() const;

    // Sends one line; with codes given, a reply whose code is not among them throws ReplyError.
    Reply SendCmd(const QString &line, std::initializer_list<int> expected = {});
    // Sends a line and returns without waiting for the reply.
    void SendLine(const QString &line);
    Reply GetResponse(std::initializer_list<int> expected = {});
    // The message text, dot-stuffed; the closing "." is the caller's.
    void WriteMessage(const MailMessage &message);

    const Reply &LastReply() const { return m_last; }

private:
    void writeRaw(const QByteArray &bytes);
    QByteArray readLine();

    std::unique_ptr<QTcpSocket> m_socket;
    Reply m_last;
};

}  // namespace varnolt::net
