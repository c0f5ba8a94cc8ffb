/*
 * Runs FTP requests over one libcurl handle and turns directory listings into entries. A request
 * calls reset, which clears the options of the one before but keeps the connection, sets its own
 * options and ends in perform, which stores the curl code in m_lastCode and, on failure, a message
 * in m_error. Because handle and error fields are shared, calls on one client have to run one
 * after another. List returns raw bytes, which ParseFtpListing decodes as a separate step. Upload
 * stores under a temporary name and renames only after a complete transfer.
 */
#include "FtpClient.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <QUrl>

#include <curl/curl.h>

namespace varnolt::net {

namespace {

// UTF-8 is tried first because its strict byte patterns make a wrong match unlikely, while many
// UTF-8 names would also decode as GBK, into the wrong characters.
QString decodeName(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    // decode converts only when its result becomes a QString, so hasError has a meaning only after
    // this line.
    const QString s = utf8.decode(bytes);
    if (!utf8.hasError())
        return s;
    QStringDecoder gbk("GBK");
    return gbk.decode(bytes);
}

// Gives 1 to 12, or 0 for anything but a three-letter English abbreviation in any case: "Sep" is
// 9, "Sept" is 0.
int monthOf(const QByteArray &token)
{
    static const char *const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    const QByteArray t = token.toLower();
    for (int i = 0; i < 12; ++i)
        if (t == months[i])
            return i + 1;
    return 0;
}

bool allDigits(const QByteArray &t)
{
    // An empty token must not pass as a number; signs are refused too.
    if (t.isEmpty())
        return false;
    for (char c : t)
        if (c < '0' || c > '9')
            return false;
    return true;
}

struct Token {
    QByteArray text;
    // Lets parseUnix cut the name out of the original line, so blanks inside it survive.
    qsizetype end = 0;  // index after the token in the line
};

QList<Token> tokens(const QByteArray &line)
{
    QList<Token> out;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const qsizetype start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            out.append({line.mid(start, i - start), i});
    }
    return out;
}

// Searches for a number, a month, a day and a year or time, because the columns before them vary.
// In "-rw-r--r-- 1 bob staff 1024 Mar 5 09:30 a b.txt" the month is token 5, the size token 4, the
// owner token 2, and the name is what follows token 7. The entry is written only once the line has
// matched.
bool parseUnix(const QByteArray &line, const QDateTime &now, FtpEntry &e)
{
    // Ten characters are the type letter and nine permission letters.
    if (line.size() < 10 || !QByteArray("-dlbcps").contains(line[0]))
        return false;
    const QList<Token> t = tokens(line);
    for (int i = 3; i + 2 < t.size(); ++i) {
        const int month = monthOf(t[i].text);
        if (!month || !allDigits(t[i - 1].text) || !allDigits(t[i + 1].text))
            continue;
        const QByteArray &when = t[i + 2].text;
        const int day = t[i + 1].text.toInt();
        QDate date;
        QTime time(0, 0);
        // Plain digits are a year and leave the time at 00:00; otherwise it must be a time, or the
        // search goes on to the next token.
        if (allDigits(when)) {
            date = QDate(when.toInt(), month, day);
        } else {
            time = QTime::fromString(QString::fromLatin1(when), QStringLiteral("H:mm"));
            if (!time.isValid())
                continue;
            // With now at 10 January 2025, "Dec 20" first becomes 20 December 2025 and then moves
            // back to 2024. The one day of slack keeps a file from a server whose clock is in a
            // time zone ahead.
            date = QDate(now.date().year(), month, day);
            // Servers leave the year out for the last six months: a date ahead is last year's.
            if (date > now.date().addDays(1))
                date = date.addYears(-1);
        }
        // Only one blank is skipped; further ones belong to the name.
        qsizetype start = t[i + 2].end;
        if (start < line.size())
            ++start;  // the one blank before the name
        QByteArray name = line.mid(start);
        // For a symbolic link the target after the arrow is dropped. The entry is not marked as a
        // folder, even if the link leads to one.
        if (line[0] == 'l') {
            const qsizetype arrow = name.indexOf(" -> ");
            if (arrow >= 0)
                name.truncate(arrow);
        }
        if (name.isEmpty())
            return false;
        e.name = decodeName(name);
        e.isDir = line[0] == 'd';
        e.size = t[i - 1].text.toLongLong();
        e.modified = QDateTime(date, time);
        // When the month is token 3, token 2 is the size and the line has no owner column.
        e.owner = i - 1 > 2 ? decodeName(t[2].text) : QString();
        return true;
    }
    return false;
}

// Reads month-day-year lines: "03-15-24  02:05PM  <DIR>  My Docs" gives a folder "My Docs" of 15
// March 2024, 14:05.
bool parseDos(const QByteArray &line, FtpEntry &e)
{
    static const QRegularExpression dos(QStringLiteral(
        "^(\\d{1,2})-(\\d{1,2})-(\\d{2}|\\d{4})\\s+(\\d{1,2}):(\\d{2})\\s*([AaPp][Mm])?\\s+(<DIR>|\\d+)\\s+"));
    // The pattern runs on Latin-1 text, so that the offsets are byte offsets of the line.
    const QString latin = QString::fromLatin1(line);
    const QRegularExpressionMatch m = dos.match(latin);
    if (!m.hasMatch())
        return false;
    // Two-digit years below 70 fall in the 2000s: 69 becomes 2069 and 70 becomes 1970.
    int year = m.captured(3).toInt();
    if (year < 100)
        year += year < 70 ? 2000 : 1900;
    int hour = m.captured(4).toInt();
    const QString ampm = m.captured(6).toUpper();
    // 12 PM stays 12 and 12 AM becomes 0; without a marker the hour is taken as a 24-hour one.
    if (ampm == QLatin1String("PM") && hour < 12)
        hour += 12;
    if (ampm == QLatin1String("AM") && hour == 12)
        hour = 0;
    const QByteArray name = line.mid(m.capturedEnd(0));
    if (name.isEmpty())
        return false;
    e.name = decodeName(name);
    e.isDir = m.captured(7) == QLatin1String("<DIR>");
    e.size = e.isDir ? 0 : m.captured(7).toLongLong();
    e.modified = QDateTime(QDate(year, m.captured(1).toInt(), m.captured(2).toInt()),
                           QTime(hour, m.captured(5).toInt()));
    e.owner.clear();
    return true;
}

// libcurl aborts the transfer when a write callback returns fewer bytes than it was given.
size_t appendTo(char *data, size_t size, size_t n, void *target)
{
    static_cast<QByteArray *>(target)->append(data, qsizetype(size * n));
    return size * n;
}

size_t readFrom(char *buffer, size_t size, size_t n, void *source)
{
    const qint64 got = static_cast<QFile *>(source)->read(buffer, qint64(size * n));
    // Zero tells libcurl that the file has ended, so a read error has to be a distinct abort;
    // otherwise it would look like a normal end.
    return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
}

// RNFR, RNTO and DELE carry names as plain text on one line: CR or LF would end the command early,
// and a zero character would cut the C string short.
bool safeName(const QString &s)
{
    return !s.contains(QLatin1Char('\r')) && !s.contains(QLatin1Char('\n')) && !s.contains(QChar(0));
}

// Owns the list. libcurl copies each string on append but keeps only a pointer to the list set as
// an option, so this object must outlive the perform call.
struct SList {
    curl_slist *list = nullptr;
    ~SList() { curl_slist_free_all(list); }
    void add(const QByteArray &line) { list = curl_slist_append(list, line.constData()); }
};

}  // namespace

QList<FtpEntry> ParseFtpListing(const QByteArray &listing, const QDateTime &now)
{
    QList<FtpEntry> out;
    for (QByteArray line : listing.split('\n')) {
        while (line.endsWith('\r'))
            line.chop(1);
        FtpEntry e;
        // The DOS form is tried only if the Unix form does not fit; lines matching neither, such
        // as "total 12" or an empty one, are dropped.
        if (parseUnix(line, now, e) || parseDos(line, e))
            out.append(e);
    }
    return out;
}

// Resolves "." and ".." in the text alone: "/a/b" with "../c" gives "/a/c". Going above the root
// stays at "/", and a folder starting with "/" ignores `current`.
QString FtpJoinPath(const QString &current, const QString &folder)
{
    QStringList parts;
    const QString whole = folder.startsWith(QLatin1Char('/')) ? folder : current + QLatin1Char('/') + folder;
    for (const QString &p : whole.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String("."))
            continue;
        if (p == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << p;
    }
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

FtpClient::FtpClient()
{
    // A function-local static runs the global start-up once per process, before the first handle
    // is made.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    Q_UNUSED(initialised)
    m_curl = curl_easy_init();
}

FtpClient::~FtpClient() { curl_easy_cleanup(static_cast<CURL *>(m_curl)); }

void FtpClient::Disconnect()
{
    // A new handle drops the kept connection (libcurl closes it with QUIT).
    curl_easy_cleanup(static_cast<CURL *>(m_curl));
    m_curl = curl_easy_init();
}

QByteArray FtpClient::url(const QString &folder, const QString &name) const
{
    QString host = Host.trimmed();
    // An IPv6 address needs brackets, or its colons would run into the port separator.
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    // "%2F" makes the path absolute whatever the log-in folder; each part is percent-encoded so a
    // name with blanks, "#" or Chinese characters stays one name.
    QByteArray u = "ftp://" + QUrl::toAce(host) + ':' + QByteArray::number(Port) + "/%2F";
    // The slash after each part makes the address a folder, which libcurl lists; a name added
    // without one is a file. Folder "/data/in" with "a b.txt" ends in "/%2Fdata/in/a%20b.txt".
    for (const QString &part : FtpJoinPath(QStringLiteral("/"), folder).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        u += QUrl::toPercentEncoding(part) + '/';
    if (!name.isEmpty())
        u += QUrl::toPercentEncoding(name);
    return u;
}

void FtpClient::reset()
{
    CURL *c = static_cast<CURL *>(m_curl);
    curl_easy_reset(c);
    // Stops libcurl from using signals for timeouts, which do not mix with threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(ConnectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Ends a transfer that stays below one byte a second for this long, so slow but moving
    // transfers go on. 2500 ms becomes 2 seconds; 400 ms would become 0, which switches the check
    // off, hence the minimum of 1.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(qMax(1, StallTimeoutMs / 1000)));
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(qMax(1, StallTimeoutMs / 1000)));
    // Changes to the full folder with one CWD instead of one for each level.
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    const QByteArray user = Username.toUtf8(), password = Password.toUtf8();
    curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());  // copied by libcurl
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
}

bool FtpClient::perform(const char *what)
{
    CURL *c = static_cast<CURL *>(m_curl);
    char buffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, buffer);
    const CURLcode rc = curl_easy_perform(c);
    m_lastCode = int(rc);
    // The buffer is local while the handle lives on, so the handle must let go of it before
    // returning.
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    if (rc == CURLE_OK)
        return true;
    long reply = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply);
    // libcurl may leave the buffer empty, and its general text for the code is used then. The
    // number in brackets is the server's last reply, or 0 if none came.
    m_error = QStringLiteral("%1: %2 (%3)")
                  .arg(QLatin1String(what), QString::fromLocal8Bit(buffer[0] ? buffer : curl_easy_strerror(rc)))
                  .arg(reply);
    return false;
}

bool FtpClient::Login()
{
    if (!m_curl)
        return false;
    reset();
    const QByteArray u = url(QStringLiteral("/"));
    curl_easy_setopt(static_cast<CURL *>(m_curl), CURLOPT_URL, u.constData());
    // Without a body the request only connects and logs in; the open connection is then reused by
    // later calls.
    curl_easy_setopt(static_cast<CURL *>(m_curl), CURLOPT_NOBODY, 1L);
    return perform("login");
}

bool FtpClient::List(const QString &folder, QByteArray &listing)
{
    // Cleared first because appendTo only adds; after a failed transfer it may hold part of a
    // listing.
    listing.clear();
    if (!m_curl)
        return false;
    reset();
    CURL *c = static_cast<CURL *>(m_curl);
    const QByteArray u = url(folder);
    curl_easy_setopt(c, CURLOPT_URL, u.constData());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendTo);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &listing);
    return perform("list");
}

bool FtpClient::quote(const QList<QByteArray> &commands)
{
    // The reset matters after a failed Upload: it drops that request's rename list and file, which
    // would otherwise take part in this one.
    reset();
    CURL *c = static_cast<CURL *>(m_curl);
    const QByteArray u = url(QStringLiteral("/"));
    SList list;
    for (const QByteArray &cmd : commands)
        list.add(cmd);
    curl_easy_setopt(c, CURLOPT_URL, u.constData());
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    // The commands run in order, and the first failure stops them unless it starts with "*", which
    // tells libcurl to carry on.
    curl_easy_setopt(c, CURLOPT_QUOTE, list.list);
    return perform("rename");
}

bool FtpClient::Upload(const QString &localFile, const QString &folder, const QString &name)
{
    if (!m_curl)
        return false;
    if (!safeName(name) || !safeName(folder) || name.contains(QLatin1Char('/')) || name.isEmpty()) {
        m_error = QStringLiteral("bad name");
        return false;
    }
    QFile in(localFile);
    if (!in.open(QIODevice::ReadOnly)) {
        m_error = in.errorString();
        return false;
    }
    const QString dir = FtpJoinPath(QStringLiteral("/"), folder);
    // Avoids a double slash for files in the root. These paths go into raw commands, so unlike the
    // URL they are not percent-encoded.
    const QString prefix = dir == QLatin1String("/") ? dir : dir + QLatin1Char('/');
    const QString temporary = name + QStringLiteral(".uploading");
    const QByteArray tmpPath = (prefix + temporary).toUtf8(), finalPath = (prefix + name).toUtf8();

    reset();
    CURL *c = static_cast<CURL *>(m_curl);
    const QByteArray u = url(dir, temporary);
    SList rename;
    rename.add("RNFR " + tmpPath);
    rename.add("RNTO " + finalPath);
    curl_easy_setopt(c, CURLOPT_URL, u.constData());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readFrom);
    curl_easy_setopt(c, CURLOPT_READDATA, &in);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(in.size()));
    // These commands run only after the transfer has succeeded, so a broken upload leaves the
    // final name untouched.
    curl_easy_setopt(c, CURLOPT_POSTQUOTE, rename.list);
    if (perform("store"))
        return true;
    // Only the rename after a complete store failed.
    const bool stored = m_lastCode == CURLE_QUOTE_ERROR;
    // quote goes through perform and overwrites m_error, so the first reason is kept here and put
    // back after the clean-up.
    const QString why = m_error;
    // Servers that will not rename onto an existing file get the old copy removed first, now
    // that the new one is there whole.
    if (stored && quote({"*DELE " + finalPath, "RNFR " + tmpPath, "RNTO " + finalPath}))
        return true;
    // Removes the temporary file, whether partly or fully stored; the "*" accepts that it may not
    // exist, and the result is ignored.
    quote({"*DELE " + tmpPath});
    m_error = why;
    return false;
}

}  // namespace varnolt::net
