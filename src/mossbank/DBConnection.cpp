/*
 * Turns connection settings into ODBC connection strings, opens Qt database connections with them,
 * and keeps the settings in a five-line file. ConnectionString feeds DbConnection::open, which
 * TestDBConnection tries out; WriteConfigFile produces what ReadConfigFile checks and CopyConfigTo
 * hands out in C buffers. The password line is shifted by an offset from the library settings, so
 * writing and reading must run with the same offset.
 */
#include "DBConnection.h"

#include "MbCommon.h"
#include "untConsts.h"

#include <QAtomicInteger>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QSqlError>
#include <cstring>

namespace mossbank {

QString QuoteOdbcValue(const QString &value)
{
    // Braces only where the value needs them: some drivers (PostgreSQL's for UID) take braces
    // around a plain value as part of it.
    static const QString special = QStringLiteral("[]{}(),;?*=!@");
    bool needs = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
    for (QChar c : value)
        needs = needs || special.contains(c);
    if (!needs)
        return value;
    QString v = value;
    // A closing brace would end the quoted value early, so it is doubled: "a;b}" becomes
    // "{a;b}}}".
    v.replace(u'}', QStringLiteral("}}"));
    return u'{' + v + u'}';
}

namespace {
// A driver's name is always written in braces, as driver managers expect.
QString driverValue(const QString &setting, const QString &defaultName)
{
    QString v = librarySetting(setting, defaultName).toString();
    v.replace(u'}', QStringLiteral("}}"));
    return u'{' + v + u'}';
}
} // namespace

QString ConnectionString(const TDBCntInfo &info)
{
    switch (info.DBType) {
    case 0:
        // All values go into one arg() call, which fills the places in a single pass; with chained
        // calls a "%1" inside a password would be replaced as well.
        return QStringLiteral("DRIVER=%1;SERVER=%2;DATABASE=%3;UID=%4;PWD=%5")
            .arg(driverValue(QStringLiteral("Odbc/SqlServerDriver"), QStringLiteral("FreeTDS")),
                 QuoteOdbcValue(info.ServerName), QuoteOdbcValue(info.DBName),
                 QuoteOdbcValue(info.UserName), QuoteOdbcValue(info.Password));
    case 1:
        return QStringLiteral("DRIVER=%1;DBQ=%2;UID=%3;PWD=%4")
            .arg(driverValue(QStringLiteral("Odbc/OracleDriver"), QStringLiteral("Oracle")),
                 QuoteOdbcValue(info.DBName), QuoteOdbcValue(info.UserName),
                 QuoteOdbcValue(info.Password));
    // An unknown type gives an empty string, which DbConnection::open treats as a refusal.
    default:
        return QString();
    }
}

bool ReadRegCntInfo(TDBCntInfo &info)
{
    auto key = openRegistryKey();
    if (!key)
        return false;
    // Type 1 connects by DBName alone, so the registry's "ServerName" goes into that field and
    // ServerName is cleared.
    info.DBType = 1;
    info.DBName = key->value(QStringLiteral("ServerName")).toString();
    info.UserName = key->value(QStringLiteral("UserName")).toString();
    info.Password = key->value(QStringLiteral("password")).toString();
    info.ServerName.clear();
    return true;
}

DbConnection::DbConnection()
{
    // Qt keeps connections by name for the whole process, and adding a name twice replaces the
    // first; the atomic counter keeps the names distinct across threads.
    static QAtomicInteger<int> serial;
    m_name = QStringLiteral("mossbank-%1").arg(++serial);
}

DbConnection::~DbConnection()
{
    if (QSqlDatabase::contains(m_name)) {
        {
            // The handle must be gone before removeDatabase, or Qt warns that the connection is
            // still in use; hence the inner block. `false` keeps the lookup from opening the
            // connection.
            QSqlDatabase d = QSqlDatabase::database(m_name, false);
            d.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
}

bool DbConnection::open(const TDBCntInfo &info)
{
    const QString cs = ConnectionString(info);
    if (cs.isEmpty())
        return false;
    // A repeated open() on the same object reuses its registered connection.
    QSqlDatabase d = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                    : QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
    if (!d.isValid())
        return false;
    d.setDatabaseName(cs);
    const int timeout = librarySetting(QStringLiteral("Odbc/LoginTimeout"), 15).toInt();
    if (timeout > 0)
        d.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(timeout));
    return d.open();
}

QSqlDatabase DbConnection::db() const
{
    return QSqlDatabase::database(m_name, false);
}

bool TestDBConnection(const TDBCntInfo &info)
{
    // The inner block closes the trial connection before the error box waits for the user.
    bool ok;
    {
        DbConnection conn;
        ok = conn.open(info);
    }
    if (!ok)
        showBox(nullptr, BoxIcon::Error, txt::ErrCaption, txt::ErrConnect);
    return ok;
}

namespace {
constexpr int kLow = 0x20;
constexpr int kRange = 0x100 - kLow;

int pwdOffset()
{
    const int v = librarySetting(QStringLiteral("Config/PasswordOffset"), 57).toInt();
    // % keeps the sign in C++, so the range is added and reduced again: -1 becomes 223, while 57
    // stays 57.
    return ((v % kRange) + kRange) % kRange;
}

std::optional<QByteArray> turn(const QByteArray &in, int by)
{
    QByteArray out(in.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < in.size(); ++i) {
        const int b = quint8(in[i]);
        if (b < kLow)
            return std::nullopt;
        // Shifts within 0x20 to 0xFF, wrapping at the end: by 57, 65 becomes 32 + (33 + 57) = 122.
        // No result falls below 0x20, so a shifted password cannot contain a line break and split
        // its line.
        out[i] = char(kLow + (b - kLow + by + kRange) % kRange);
    }
    return out;
}
} // namespace

std::optional<QByteArray> ScramblePwd(const QByteArray &password)
{
    return turn(password, pwdOffset());
}

std::optional<QByteArray> UnscramblePwd(const QByteArray &line)
{
    // Shifting by the rest of the range completes the circle: 122 moved by 224 - 57 = 167 is 65
    // again. An offset of 0 works too, as 224 wraps to no shift.
    return turn(line, kRange - pwdOffset());
}

QString ConfigFilePath()
{
    return hostFolder() + QStringLiteral("Config.dat");
}

std::optional<ConfigLines> ReadConfigFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray all = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    all.replace("\r\n", "\n");
    QList<QByteArray> lines = all.split('\n');
    // The line ending after the fifth line leaves one empty piece, which is not counted.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() != 5)
        return std::nullopt;
    const QByteArray &type = lines[4];
    if (type.isEmpty() || type.size() > 3)
        return std::nullopt;
    // Digits alone are accepted because toInt would also take signs and blanks; "007" passes as 7,
    // "256" fails the limit below.
    for (char c : type)
        if (c < '0' || c > '9')
            return std::nullopt;
    const int t = type.toInt();
    if (t > 255)
        return std::nullopt;
    auto pwd = UnscramblePwd(lines[3]);
    if (!pwd)
        return std::nullopt;
    return ConfigLines{lines[0], lines[1], lines[2], *pwd, quint8(t)};
}

bool WriteConfigFile(const QString &path, const TDBCntInfo &info)
{
    const QByteArray fields[3] = {toGbk(info.ServerName), toGbk(info.DBName), toGbk(info.UserName)};
    // A line break inside a value would move the lines after it. The password needs no such test,
    // since ScramblePwd refuses bytes below 0x20.
    for (const QByteArray &v : fields)
        if (v.contains('\r') || v.contains('\n') || v.contains('\0'))
            return false;
    const auto pwd = ScramblePwd(toGbk(info.Password));
    if (!pwd)
        return false;
    QByteArray out;
    for (const QByteArray &v : fields)
        out += v + "\r\n";
    out += *pwd + "\r\n";
    out += QByteArray::number(info.DBType) + "\r\n";
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(out) != out.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

bool CopyConfigTo(const QString &path, TCntInfoBuffers *info)
{
    if (!info || !info->ServerName || !info->DBName || !info->UserName || !info->Password)
        return false;
    const auto lines = ReadConfigFile(path);
    if (!lines)
        return false;
    const QByteArray *values[4] = {&lines->ServerName, &lines->DBName, &lines->UserName, &lines->Password};
    // All lengths are checked before the first copy, so a refusal leaves the caller's buffers
    // untouched. A value may fill at most the buffer size less one, which leaves room for the
    // terminator.
    for (const QByteArray *v : values)
        if (v->size() >= MOSSBANK_CNTINFO_BUFSIZE || v->contains('\0'))
            return false;
    char *buffers[4] = {info->ServerName, info->DBName, info->UserName, info->Password};
    // The extra byte is the zero that QByteArray keeps behind its data.
    for (int i = 0; i < 4; ++i)
        std::memcpy(buffers[i], values[i]->constData(), size_t(values[i]->size()) + 1);
    info->DBType = lines->DBType;
    return true;
}

} // namespace mossbank
