#pragma once
// The data module: the program's four database connections and the statement routines through
// which every function reads and writes the database files.
//
//   index 0  ADOConn      the system database System_Dazodad.mdb
//   index 1  ADOConn_Yu   the budget database of the current business year
//   index 2  ADOConn_Jue  the final-accounts database of the current business year
//   index 3  ADOConn_tmp  a connection a caller points at any other database file
//
// A caller that changes data: BeginTransaction on the connection it writes, statements through
// ExecSQL (checking each result) or ExecOrThrow or its own TAdoQuery, then EndTransaction. A unit
// of work that writes several files runs on one connection that reaches the other files through
// links or db::UnitOfWork, so that it commits or rolls back as a whole.
#include "platform/db/Database.h"

#include <QString>
#include <QVariant>
#include <array>

// A query object of a caller, bound to one of the four connections (or to a connection of its
// own). Open() reads all rows at once; the cursor routines walk them.
class TAdoQuery
{
public:
    explicit TAdoQuery(int connIndex = 0);
    explicit TAdoQuery(varnolt::db::Connection *connection);

    // Binding: an index 0..3 of the data module, or a connection of the caller's own.
    void SetConnIndex(int index);
    int ConnIndex() const { return m_index; }
    void SetConnection(varnolt::db::Connection *connection);
    varnolt::db::Connection *Connection() const;

    void SetSQL(const QString &sql, const QVariantList &params = {});
    const QString &SQL() const { return m_sql; }
    const QVariantList &Parameters() const { return m_params; }

    // Runs the statement and keeps its rows; false with LastError() on failure (no message).
    bool Open();
    bool Open(const QString &sql, const QVariantList &params = {});
    // Runs a statement that returns no rows.
    bool ExecSQL();
    void Close();
    bool Active() const { return m_active; }
    QString LastError() const { return m_error; }

    int RecordCount() const { return m_result.rowCount(); }
    bool IsEmpty() const { return m_result.isEmpty(); }
    bool Eof() const { return m_row >= m_result.rowCount(); }
    bool Bof() const { return m_row <= 0; }
    void First() { m_row = 0; }
    void Next() { if (m_row < m_result.rowCount()) ++m_row; }
    void Prior() { if (m_row > 0) --m_row; }
    void Last() { m_row = qMax(0, m_result.rowCount() - 1); }
    int RecNo() const { return m_row; }  // 0-based
    void SetRecNo(int row) { m_row = qBound(0, row, m_result.rowCount()); }

    // Fields of the current row; Null past the end or for an unknown name.
    QVariant FieldByName(const QString &name) const { return m_result.value(m_row, name); }
    // The field as the program writes it as text (booleans "True"/"False", Null empty).
    QString FieldAsString(const QString &name) const { return varnolt::db::textOf(FieldByName(name)); }
    QVariant Fields(int column) const { return m_result.value(m_row, column); }
    bool HasField(const QString &name) const { return m_result.fieldIndex(name) >= 0; }
    int FieldCount() const { return m_result.columnCount(); }
    QStringList FieldNames() const { return m_result.columnNames(); }
    // Direct row access.
    QVariant Value(int row, const QString &name) const { return m_result.value(row, name); }
    QVariant Value(int row, int column) const { return m_result.value(row, column); }
    const varnolt::db::ResultSet &Result() const { return m_result; }

private:
    int m_index = 0;
    varnolt::db::Connection *m_own = nullptr;
    QString m_sql;
    QVariantList m_params;
    varnolt::db::ResultSet m_result;
    int m_row = 0;
    bool m_active = false;
    QString m_error;
};

class TAppSvr
{
    // Declared first: the connection members below refer to it.
    std::array<varnolt::db::Connection, 4> m_conns;

public:
    TAppSvr();
    ~TAppSvr();
    TAppSvr(const TAppSvr &) = delete;
    TAppSvr &operator=(const TAppSvr &) = delete;

    // The connection of index 0..3 (throws std::out_of_range otherwise).
    varnolt::db::Connection &Conn(int index);
    static bool ValidIndex(int index) { return index >= 0 && index <= 3; }
    varnolt::db::Connection &ADOConn;
    varnolt::db::Connection &ADOConn_Yu;
    varnolt::db::Connection &ADOConn_Jue;
    varnolt::db::Connection &ADOConn_tmp;

    // The one shared statement object; each routine rebinds it to its index (an index outside 0..3
    // leaves it bound where it was) and it keeps its rows until the next routine uses it.
    TAdoQuery AdoQryCommon;

    // Start-up: opens the system database, runs the one-time migration and the Unit upgrade.
    // False when the program must end (no system database: message shown, StartCancelled = 1).
    bool DataModuleCreate();

    // False when the file does not exist or cannot be opened; no message. Sets CurConnString
    // (our connection string; it never holds the password). `user` and `password` are kept for
    // the callers' sake: SQLite files carry no password.
    bool ConnectDB(const QString &file, const QString &user, const QString &password, int index);
    // Silent: true on success, false on any failure.
    bool ExecSQL(const QString &sql, int index, const QVariantList &params = {});
    // For units of work: throws varnolt::db::DbError (with the statement) on failure, no message.
    void ExecOrThrow(const QString &sql, int index, const QVariantList &params = {});
    // count := rows of the statement, -1 and "sql执行失败！\r<statement>" on failure.
    bool QueryRecordCount(const QString &sql, int &count, int index, const QVariantList &params = {});
    // Opens the statement on the caller's query (on the connection it is bound to); same message.
    bool OpenQuery(const QString &sql, TAdoQuery &query, const QVariantList &params = {});
    // value := first field of the first row, Null when there is none (no message); same message
    // on failure.
    bool QueryFirstValue(const QString &sql, QVariant &value, int index, const QVariantList &params = {});
    // Does nothing for an index outside 0..3; false when no transaction was begun.
    bool BeginTransaction(int index);
    // Commits (true) or rolls back (false) when that connection is in a transaction, else nothing.
    // Returns false when a commit failed (it is rolled back then).
    bool EndTransaction(bool commit, int index);

    // Whether the file has a table or link named PROVINCE (compared without case).
    bool HasProvinceTable(const QString &file);
    // Creates in `targetFile` the link `linkName` to `remoteTable` of `sourceFile`. Throws
    // varnolt::db::DbError when the link name exists in the target (or a file or table is missing).
    // Connections open on the target see the link at once.
    void LinkTable(const QString &sourceFile, const QString &targetFile, const QString &remoteTable,
                   const QString &linkName);

    // Section DataBaseMess of Varnolt.ini: DBPath, DbUser and (read only) DbPass.
    void LoadDBConfig(QString &path, QString &user, QString &password);
    void SaveDBConfig(const QString &path, const QString &user, const QString &password);

    // Numbers RowNum of a fixed-row report's data table per unit from the template's first fixed
    // row. unitCodeSet: empty for every unit, else a fixed SQL set such as
    // "(select unitcode from unittmp)". Silent; false when a statement failed.
    bool RenumberRows(int reportId, const QString &unitCodeSet, int index);

    // ---- Start-up steps ----
    // Migrates <program folder>Varnolt.mdb into 2006J_Dazodad.mdb and the system database as one
    // unit of work; on any failure both files stay as they were and the next start tries again.
    bool UpgradeOldDatabase();
    void CopyLinkedTable(const QString &table, const QString &link);
    void CreateOldDataIndexes();
    void AddRowNumColumns();
    void PurgeBadDutyNames();
    // Brings the system database's Unit table to the current form (ProCode); false when rolled back.
    bool UpgradeUnitTable();

    // Names of the files in the program folder.
    static QString SystemDBName() { return QStringLiteral("System_Dazodad.mdb"); }
    static QString LegacyDBName() { return QStringLiteral("Varnolt.mdb"); }
    static QString Old2006DBName() { return QStringLiteral("2006J_Dazodad.mdb"); }

private:
    void Bind(int index);
    void ShowSqlFailure(const QString &sql);
    bool renumberRows(varnolt::db::Connection &c, const QString &schema, int reportId, const QString &unitCodeSet);

    // Schema alias of the legacy file while the migration runs on connection 0.
    QString m_oldSchema;
};

extern TAppSvr *AppSvr;
