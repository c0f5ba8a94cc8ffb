#pragma once
// The FTP client under the upload window, on libcurl: log-in, detailed listings of a folder and
// storing a file. Each operation is one request on a kept connection, with a limit on connecting
// and on a stalled transfer. A stored file is written under a temporary name and renamed when
// complete, so a broken upload never costs the server's earlier copy. The password is neither
// logged nor kept beyond the client.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace varnolt::net {

struct FtpEntry {
    QString name;
    bool isDir = false;
    qint64 size = 0;
    QDateTime modified;  // invalid when the line gives none
    QString owner;
};

// Parses a LIST answer: Unix lines ("drwxr-xr-x 2 owner group 4096 Dec 18 09:30 name", with a
// year in place of the time for older files, and "name -> target" for links) and DOS lines of
// Windows servers ("12-18-26  09:30AM  <DIR>  name", "… 1234 name"). Names are UTF-8, or GBK
// where they are not valid UTF-8. Lines of neither form ("total 12") are skipped. `now` decides
// the year of Unix lines that give none.
QList<FtpEntry> ParseFtpListing(const QByteArray &listing, const QDateTime &now = QDateTime::currentDateTime());

// "/a/b" + ".." = "/a", + "c" = "/a/b/c", + "/x" = "/x"; the result is absolute, without "." or
// "..", and never climbs above "/".
QString FtpJoinPath(const QString &current, const QString &folder);

class FtpClient
{
public:
    FtpClient();
    ~FtpClient();
    FtpClient(const FtpClient &) = delete;
    FtpClient &operator=(const FtpClient &) = delete;

    QString Host;
    int Port = 21;
    QString Username;
    QString Password;
    int ConnectTimeoutMs = 15000;
    // A transfer that moves nothing for this long is given up.
    int StallTimeoutMs = 30000;

    // Connects and logs in. False with errorString().
    bool Login();
    // The raw LIST answer of an absolute folder.
    bool List(const QString &folder, QByteArray &listing);
    // Stores the local file as folder/name.
    bool Upload(const QString &localFile, const QString &folder, const QString &name);
    void Disconnect();

    QString errorString() const { return m_error; }

private:
    QByteArray url(const QString &folder, const QString &name = QString()) const;
    bool perform(const char *what);
    bool quote(const QList<QByteArray> &commands);
    void reset();

    void *m_curl = nullptr;
    int m_lastCode = 0;
    QString m_error;
};

}  // namespace varnolt::net
