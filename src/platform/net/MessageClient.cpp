/*
 * Carries commands and replies over one blocking socket and reports failures by throwing
 * ReplyError. SendCmd is SendLine followed by GetResponse, which gathers lines from readLine until
 * the reply is complete. Commands and message text both leave through writeRaw, which needs an
 * open connection.
 */
#include "MessageClient.h"

#include <QTcpSocket>

#include <algorithm>

namespace varnolt::net {

QString Reply::text() const
{
    QStringList out;
    // Rebuilds the separators: "-" after the code on each line but the last, a space there, as in
    // "250-A" and "250 B".
    for (int i = 0; i < lines.size(); ++i)
        out << QStringLiteral("%1%2%3").arg(code).arg(i + 1 < lines.size() ? QLatin1Char('-') : QLatin1Char(' ')).arg(lines[i]);
    return out.join(QLatin1Char('\n'));
}

MessageClient::MessageClient() = default;

MessageClient::~MessageClient() { CloseConnection(); }

void MessageClient::OpenConnection(int timeoutMs)
{
    CloseConnection();
    m_socket = std::make_unique<QTcpSocket>();
    m_socket->connectToHost(Host, quint16(Port));
    if (!m_socket->waitForConnected(timeoutMs < 0 ? ReadTimeout : timeoutMs)) {
        // Copied before the reset, which destroys the socket that holds the text.
        const QString why = m_socket->errorString();
        m_socket.reset();
        throw ReplyError(why);
    }
}

void MessageClient::CloseConnection()
{
    if (!m_socket)
        return;
    // Drops the connection at once, discarding unsent data; no farewell command is sent.
    m_socket->abort();
    m_socket.reset();
}

bool MessageClient::Connected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void MessageClient::writeRaw(const QByteArray &bytes)
{
    if (!Connected())
        throw ReplyError(QStringLiteral("not connected"));
    m_socket->write(bytes);
    // One wait may write just part of the data, so the time limit applies to each step, not to the
    // whole message.
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(ReadTimeout))
            throw ReplyError(m_socket->errorString());
    }
}

void MessageClient::SendLine(const QString &line)
{
    // A line break inside a command would send a second command nobody asked for.
    if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')))
        throw ReplyError(QStringLiteral("line break in a command"));
    writeRaw(line.toUtf8() + "\r\n");
}

QByteArray MessageClient::readLine()
{
    if (!m_socket)
        throw ReplyError(QStringLiteral("not connected"));
    while (!m_socket->canReadLine()) {
        // A closed connection is an error only once its buffered data is used up, so a last reply
        // can still be read.
        if (m_socket->state() != QAbstractSocket::ConnectedState && m_socket->bytesAvailable() == 0)
            throw ReplyError(QStringLiteral("connection closed"));
        if (!m_socket->waitForReadyRead(ReadTimeout) && !m_socket->canReadLine())
            throw ReplyError(m_socket->error() == QAbstractSocket::SocketTimeoutError ? QStringLiteral("no reply")
                                                                                      : m_socket->errorString());
    }
    QByteArray line = m_socket->readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

Reply MessageClient::GetResponse(std::initializer_list<int> expected)
{
    Reply r;
    for (;;) {
        const QByteArray line = readLine();
        bool ok = false;
        const int code = line.left(3).toInt(&ok);
        if (!ok || code < 100)
            throw ReplyError(QString::fromUtf8(line));
        r.code = code;
        r.lines << QString::fromUtf8(line.mid(4));
        // "250-SIZE" announces another line; "250 OK" or a bare "250" ends the reply.
        if (line.size() < 4 || line.at(3) != '-')
            break;
    }
    // Stored before the check, so LastReply() also gives a reply that was refused.
    m_last = r;
    if (expected.size() > 0 && std::find(expected.begin(), expected.end(), r.code) == expected.end())
        throw ReplyError(r.text());
    return r;
}

Reply MessageClient::SendCmd(const QString &line, std::initializer_list<int> expected)
{
    SendLine(line);
    return GetResponse(expected);
}

void MessageClient::WriteMessage(const MailMessage &message)
{
    QByteArray text;
    QString error;
    // The net:: is needed because the member of the same name hides the free function. A failure
    // here throws before anything is sent.
    if (!net::WriteMessage(message, text, &error))
        throw ReplyError(error);
    QByteArray out;
    out.reserve(text.size() + text.size() / 64);
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith('.'))
            out += '.';
        out += line + '\n';
    }
    out.chop(1);  // split() gave one more piece after the last line break
    // The caller's closing "." must start on a line of its own.
    if (!out.endsWith("\r\n"))
        out += "\r\n";
    writeRaw(out);
}

}  // namespace varnolt::net
