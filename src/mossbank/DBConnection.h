#pragma once
// The server database: its connection record, the registry reader, the connection test and the
// settings file Config.dat that the settings dialog writes.
#include "mossbank.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace mossbank {

struct MOSSBANK_API TDBCntInfo {
    QString ServerName;    // SQL Server: the server
    QString DBName;        // SQL Server: the database; Oracle: the data source
    QString UserName;
    QString Password;
    quint8 DBType = 0;     // 0 SQL Server, 1 Oracle
};

// An ODBC connection string for Qt's QODBC driver; empty for an unknown type.
MOSSBANK_API QString ConnectionString(const TDBCntInfo &info);
// A value in the braces of an ODBC connection string.
MOSSBANK_API QString QuoteOdbcValue(const QString &value);

// Fills the record from \Software\budget (always an Oracle database); false, leaving the record
// as it was, when the key is missing.
MOSSBANK_API bool ReadRegCntInfo(TDBCntInfo &info);

// An open connection to the server database, closed and removed with the object.
class MOSSBANK_API DbConnection
{
public:
    DbConnection();
    ~DbConnection();
    DbConnection(const DbConnection &) = delete;
    DbConnection &operator=(const DbConnection &) = delete;
    bool open(const TDBCntInfo &info);
    QSqlDatabase db() const;

private:
    QString m_name;
};

// Opens and closes the database; on failure shows "数据库连接失败" without owner and returns false.
MOSSBANK_API bool TestDBConnection(const TDBCntInfo &info);

// Config.dat's password line. Bytes from 0x20 up turn within that range, so the line never holds
// NUL, CR or LF; a password with a control character cannot be scrambled (nullopt).
MOSSBANK_API std::optional<QByteArray> ScramblePwd(const QByteArray &password);
MOSSBANK_API std::optional<QByteArray> UnscramblePwd(const QByteArray &line);

// The five lines of Config.dat as bytes (GBK text; line 4 unscrambled), or nullopt when the file is
// missing or not five lines with a decimal type.
struct MOSSBANK_API ConfigLines {
    QByteArray ServerName, DBName, UserName, Password;
    quint8 DBType = 0;
};
MOSSBANK_API QString ConfigFilePath();
MOSSBANK_API std::optional<ConfigLines> ReadConfigFile(const QString &path);
MOSSBANK_API bool WriteConfigFile(const QString &path, const TDBCntInfo &info);

// GetCntInfo's work: false, with the buffers untouched, when the file cannot be read or a value
// does not fit in MOSSBANK_CNTINFO_BUFSIZE bytes with its zero.
MOSSBANK_API bool CopyConfigTo(const QString &path, TCntInfoBuffers *info);

} // namespace mossbank
