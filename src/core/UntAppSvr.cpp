/*
 * Runs the program's SQL on four connections and, at start-up, brings older database files to the
 * current form. The routines that take an index mostly go through one shared statement object, so
 * the rows and error text of one call last until the next call uses it. Start-up opens the system
 * database, then migrates a legacy file if there is one, then upgrades the Unit table. The
 * migration steps run on connection 0 and read m_oldSchema to learn whether they work on the
 * attached copy or, when it is empty, on the file of connection 3.
 */
#include "core/UntAppSvr.h"

#include "core/Secrets.h"
#include "core/UntPublic.h"

#include <QFile>
#include <QFileInfo>
#include <QtGlobal>
#include <stdexcept>

using varnolt::db::Connection;
using varnolt::db::DbError;
using varnolt::db::quoteIdent;

// Must point at the data module before DataModuleCreate runs: the shared statement object finds
// its connection through this pointer at each use, and while it is null every statement sent by
// index fails as bound to no connection.
TAppSvr *AppSvr = nullptr;

// ---- TAdoQuery ---------------------------------------------------------------------------------

TAdoQuery::TAdoQuery(int connIndex) : m_index(connIndex) {}

// The index stays 0, so a null pointer here gives a query on connection 0 rather than an unbound
// one.
TAdoQuery::TAdoQuery(varnolt::db::Connection *connection) : m_own(connection) {}

// The own connection has to be cleared because Connection() prefers it to the index. The index is
// not checked here; one outside 0..3 shows up as a failed Open or ExecSQL. Rows already read stay.
void TAdoQuery::SetConnIndex(int index)
{
    m_index = index;
    m_own = nullptr;
}

// The index is kept, so passing null later returns the query to the connection it had by index.
// The query does not own the pointer; the connection must outlive its use here.
void TAdoQuery::SetConnection(varnolt::db::Connection *connection) { m_own = connection; }

varnolt::db::Connection *TAdoQuery::Connection() const
{
    if (m_own)
        return m_own;
    if (AppSvr && TAppSvr::ValidIndex(m_index))
        return &AppSvr->Conn(m_index);
    return nullptr;
}

// Closing first keeps rows of the old statement from being taken for results of the new one. The
// last error text stays until the next run.
void TAdoQuery::SetSQL(const QString &sql, const QVariantList &params)
{
    Close();
    m_sql = sql;
    m_params = params;
}

// Rows, position and error are cleared before anything can fail, so a failed Open does not leave
// the rows of an earlier run in view.
bool TAdoQuery::Open()
{
    m_result = {};
    m_row = 0;
    m_active = false;
    m_error.clear();
    varnolt::db::Connection *c = Connection();
    if (!c) {
        m_error = QStringLiteral("query is bound to no connection");
        return false;
    }
    if (!c->query(m_sql, m_result, m_params)) {
        m_error = c->lastError();
        return false;
    }
    m_active = true;
    return true;
}

bool TAdoQuery::Open(const QString &sql, const QVariantList &params)
{
    SetSQL(sql, params);
    return Open();
}

// Drops the rows read so far, so a loop that walks this query must do its writes through another
// query object.
bool TAdoQuery::ExecSQL()
{
    Close();
    m_error.clear();
    varnolt::db::Connection *c = Connection();
    if (!c) {
        m_error = QStringLiteral("query is bound to no connection");
        return false;
    }
    if (!c->exec(m_sql, m_params)) {
        m_error = c->lastError();
        return false;
    }
    return true;
}

// Statement, parameters and error text survive, so Open() can run the same statement again.
void TAdoQuery::Close()
{
    m_result = {};
    m_row = 0;
    m_active = false;
}

// ---- TAppSvr -----------------------------------------------------------------------------------

TAppSvr::TAppSvr()
    : ADOConn(m_conns[0]), ADOConn_Yu(m_conns[1]), ADOConn_Jue(m_conns[2]), ADOConn_tmp(m_conns[3]), AdoQryCommon(0)
{
}

// The global is cleared if it still names this object; a newer data module that has taken its
// place is left alone.
TAppSvr::~TAppSvr()
{
    if (AppSvr == this)
        AppSvr = nullptr;
}

Connection &TAppSvr::Conn(int index)
{
    if (!ValidIndex(index))
        throw std::out_of_range("connection index outside 0..3");
    return m_conns[size_t(index)];
}

void TAppSvr::Bind(int index)
{
    // An index outside 0..3 leaves the shared statement object where it was.
    if (ValidIndex(index))
        AdoQryCommon.SetConnIndex(index);
}

// The message shows the statement with its ? marks; the bound values do not appear in it.
void TAppSvr::ShowSqlFailure(const QString &sql) { ShowInfo(QStringLiteral("sql执行失败！") + QLatin1Char('\r') + sql); }

// A missing file is refused before the close, so the connection keeps its present database; a file
// that exists but fails to open costs the old connection. CurConnString is shared by all four
// indexes and describes the last successful call.
bool TAppSvr::ConnectDB(const QString &file, const QString &user, const QString &password, int index)
{
    Q_UNUSED(password)
    if (!ValidIndex(index) || !QFileInfo::exists(file))
        return false;
    Connection &c = m_conns[size_t(index)];
    c.close();
    if (!c.open(file))
        return false;
    // The connection string is informative only; it never carries the password.
    CurConnString = varnolt::db::connectionString(file, user.isEmpty() ? QStringLiteral("admin") : user);
    return true;
}

// On failure the reason is in AdoQryCommon.LastError(), to be read before another routine uses the
// shared object.
bool TAppSvr::ExecSQL(const QString &sql, int index, const QVariantList &params)
{
    Bind(index);
    AdoQryCommon.SetSQL(sql, params);
    return AdoQryCommon.ExecSQL();
}

void TAppSvr::ExecOrThrow(const QString &sql, int index, const QVariantList &params)
{
    if (!ExecSQL(sql, index, params))
        throw DbError(AdoQryCommon.LastError(), sql);
}

// Counts the rows the statement returns, all of which are read for it: "select count(*) from Unit"
// gives 1, whatever the size of the table. The rows remain in AdoQryCommon afterwards.
bool TAppSvr::QueryRecordCount(const QString &sql, int &count, int index, const QVariantList &params)
{
    count = -1;
    Bind(index);
    AdoQryCommon.SetSQL(sql, params);
    if (!AdoQryCommon.Open()) {
        ShowSqlFailure(sql);
        return false;
    }
    count = AdoQryCommon.RecordCount();
    return true;
}

// Leaves AdoQryCommon alone unless the caller passes it in, so rows held there can still be walked
// while this query is open.
bool TAppSvr::OpenQuery(const QString &sql, TAdoQuery &query, const QVariantList &params)
{
    query.SetSQL(sql, params);
    if (!query.Open()) {
        ShowSqlFailure(sql);
        return false;
    }
    return true;
}

// True with a Null value means either no row or a Null field; AdoQryCommon.RecordCount() tells the
// two apart until the next statement.
bool TAppSvr::QueryFirstValue(const QString &sql, QVariant &value, int index, const QVariantList &params)
{
    value = QVariant();
    Bind(index);
    AdoQryCommon.SetSQL(sql, params);
    if (!AdoQryCommon.Open()) {
        ShowSqlFailure(sql);
        return false;
    }
    if (AdoQryCommon.RecordCount() > 0)
        value = AdoQryCommon.Value(0, 0);
    return true;
}

// Transactions do not nest here: a connection already in one gives false. A caller that gets false
// for that reason must not end the transaction, since it belongs to someone further out;
// PurgeBadDutyNames shows the pattern.
bool TAppSvr::BeginTransaction(int index)
{
    if (!ValidIndex(index))
        return false;
    Connection &c = m_conns[size_t(index)];
    if (!c.isOpen() || c.inTransaction())
        return false;
    return c.begin();
}

// True means committed. A requested rollback also returns false, so the result says nothing about
// whether the rollback worked.
bool TAppSvr::EndTransaction(bool commit, int index)
{
    if (!ValidIndex(index))
        return false;
    Connection &c = m_conns[size_t(index)];
    if (!c.inTransaction())
        return false;
    if (commit)
        return c.commit();
    c.rollback();
    return false;
}

// Looks through a connection of its own, so the four shared ones keep their files. A file that
// cannot be opened gives the same answer as one without the table.
bool TAppSvr::HasProvinceTable(const QString &file)
{
    Connection c;
    if (!c.open(file))
        return false;
    for (const QString &t : c.tables())
        if (t.toUpper() == QLatin1String("PROVINCE"))
            return true;
    return false;
}

void TAppSvr::LinkTable(const QString &sourceFile, const QString &targetFile, const QString &remoteTable,
                        const QString &linkName)
{
    {
        // Lives in this inner block so that it is destroyed before the refresh loop below runs.
        Connection target;
        if (!target.open(targetFile))
            throw DbError(target.lastError(), QStringLiteral("CREATE LINK %1").arg(linkName));
        target.createLink(linkName, sourceFile, remoteTable);
    }
    // Our open connections on the target see the new link at once, as Jet's do.
    for (Connection &c : m_conns)
        if (c.isOpen() && c.aliasOf(targetFile) == QLatin1String("main"))
            c.refreshLinks();
}

void TAppSvr::LoadDBConfig(QString &path, QString &user, QString &password)
{
    const QString section = QStringLiteral("DataBaseMess");
    path = ReadIniValue(section, QStringLiteral("DBPath"));
    user = ReadIniValue(section, QStringLiteral("DbUser"));
    password = ReadIniValue(section, QStringLiteral("DbPass"));
}

void TAppSvr::SaveDBConfig(const QString &path, const QString &user, const QString &password)
{
    // The password is never written: DbPass keeps whatever it holds.
    Q_UNUSED(password)
    const QString section = QStringLiteral("DataBaseMess");
    WriteIniValue(section, QStringLiteral("DBPath"), path);
    WriteIniValue(section, QStringLiteral("DbUser"), user);
}

// Works on the main file of the connection; the migration calls the private form instead, with the
// alias of the attached copy.
bool TAppSvr::RenumberRows(int reportId, const QString &unitCodeSet, int index)
{
    if (!ValidIndex(index))
        return false;
    Bind(index);
    return renumberRows(m_conns[size_t(index)], QStringLiteral("main"), reportId, unitCodeSet);
}

// Shifts the ids of each unit so that its smallest id lands on the template's first fixed row.
// With a first row of 5 and a unit whose ids are 101, 102 and 103, the offset is 101 - 5 = 96 and
// RowNum becomes 5, 6 and 7. Gaps in the ids carry over: 101 and 103 give 5 and 7. It opens no
// transaction, so updates made before a failure stay unless the caller rolls back.
bool TAppSvr::renumberRows(Connection &c, const QString &schema, int reportId, const QString &unitCodeSet)
{
    const QString s = quoteIdent(schema) + QLatin1Char('.');
    varnolt::db::ResultSet r;
    if (!c.query(QStringLiteral("select TableName from %1ReportM where Id=?").arg(s), r, {reportId}) || r.isEmpty())
        return false;
    const QString table = r.value(0, 0).toString();
    // The name comes from data and goes into the SQL text, because a table name cannot be bound as
    // a parameter; hence the check before use.
    if (!varnolt::db::isValidName(table))
        return false;
    if (!c.query(QStringLiteral("select Min(RowNum) from %1ReportFiexedRow where ReportId=?").arg(s), r, {reportId}))
        return false;
    // Min over no rows still returns one row, holding Null, so the absence of fixed rows is seen
    // in the value and not in the row count.
    const QVariant m = r.value(0, 0);
    if (m.isNull())
        return true;  // no fixed rows: nothing to number from
    const qlonglong first = m.toLongLong();
    QString sql = QStringLiteral("SELECT distinct unitcode,min(id) as iid FROM %1%2").arg(s, quoteIdent(table));
    if (!unitCodeSet.trimmed().isEmpty())
        sql += QStringLiteral(" Where UnitCode in ") + unitCodeSet;
    sql += QStringLiteral(" group by unitcode");
    varnolt::db::ResultSet units;
    if (!c.query(sql, units))
        return false;
    bool ok = true;
    for (int i = 0; i < units.rowCount(); ++i) {
        const qlonglong offset = units.value(i, 1).toLongLong() - first;
        // The update stands before "&& ok" so that it runs even after an earlier failure: one
        // failing unit does not keep the rest from being numbered.
        ok = c.exec(QStringLiteral("update %1%2 set Rownum=id-? where unitcode=?").arg(s, quoteIdent(table)),
                    {offset, units.value(i, 0)})
             && ok;
    }
    return ok;
}

// ---- Start-up ----------------------------------------------------------------------------------

bool TAppSvr::DataModuleCreate()
{
    DBConnected = 0;
    const QString home = GetAppPath();
    const QString sys = home + SystemDBName();
    if (!QFileInfo::exists(sys)) {
        ShowInfo(QStringLiteral("没有找到数据库，请检查系统是否安装完整！"));
        StartCancelled = 1;
        return false;
    }
    // A file that exists but cannot be opened brings a message, yet the function goes on and
    // returns true; DBConnected then stays 0 and is what tells the caller that there is no
    // database.
    if (ConnectDB(sys, QStringLiteral("admin"), varnolt::secrets::databasePassword(), 0))
        DBConnected = 1;
    else
        ShowInfo(QStringLiteral("数据库连接失败，请检查系统是否安装完整！"));
    // The presence of the 2006 file marks the migration as done, even if the legacy file could not
    // be removed afterwards.
    if (DBConnected && QFileInfo::exists(home + LegacyDBName()) && !QFileInfo::exists(home + Old2006DBName()))
        UpgradeOldDatabase();
    // Follows the migration, which refills Unit. The result is not used: after a rollback ProCode
    // is still missing, so the next start tries again.
    UpgradeUnitTable();
    return true;
}

namespace {

// Pairs of system table and temporary link name. The link needs a name of its own because the
// system database already has a table with the legacy table's name.
const char *const kCopiedTables[][2] = {
    {"Users", "Users1"}, {"Duty", "Duty1"}, {"Unit", "Unit1"}, {"StandardDuty", "StandardDuty1"}};
// Dropped from the copy to free the names for links. Each of them must also stand in
// kSharedTables, or the 2006 database would lose the table altogether.
const char *const kReplacedTables[] = {"Users", "Dept", "Duty", "Unit", "StandardDuty", "Years"};
const char *const kSharedTables[] = {"Users",        "Dept",          "Duty",         "Unit",
                                     "StandardDuty", "Years",         "ImportSet",    "SelCondition",
                                     "SelCon_rel",   "SelCon_Con",    "TotalAnalyse", "TotalAnalyse_rel",
                                     "TotalAnalyse_Con"};
const char *const kAttachmentTables[] = {"fujianoneJ2006",  "fujiantwoJ2006",  "fujianthreeJ2006",
                                         "fujianfourJ2006", "fujianfiveJ2006", "fujiansixJ2006"};

const char kOldSchema[] = "varnolt_old";

// Looks for real tables, so a view of that name does not count. A query that fails, for example on
// an unattached schema, also reads as "not there".
bool hasTable(Connection &c, const QString &schema, const QString &table)
{
    varnolt::db::ResultSet r;
    return c.query(QStringLiteral("select 1 from %1.sqlite_master where type='table' and name=? collate nocase")
                       .arg(quoteIdent(schema)),
                   r, {table})
           && !r.isEmpty();
}

// A missing table yields an empty list and no error, which commonColumns then turns into an empty
// text.
QStringList schemaColumns(Connection &c, const QString &schema, const QString &table)
{
    QStringList out;
    varnolt::db::ResultSet r;
    if (c.query(QStringLiteral("PRAGMA %1.table_info(%2)").arg(quoteIdent(schema), quoteIdent(table)), r))
        for (int i = 0; i < r.rowCount(); ++i)
            out << r.value(i, QStringLiteral("name")).toString();
    return out;
}

// Columns of `into` that `from` also has, quoted and joined.
QString commonColumns(const QStringList &into, const QStringList &from, const QStringList &except = {})
{
    // Order and spelling follow `into`. Callers put the same list in the insert and the select
    // part, so values pair up by name even where the two files order their columns differently:
    // ID, Name, Phone against name, id gives "ID","Name". The result is empty when nothing
    // matches, and must be tested before it goes into a statement.
    QStringList out;
    for (const QString &c : into)
        if (from.contains(c, Qt::CaseInsensitive) && !except.contains(c, Qt::CaseInsensitive))
            out << quoteIdent(c);
    return out.join(QLatin1Char(','));
}

// Jet's test of a malformed duty name, on a column of text.
QString malformed(const QString &col)
{
    // Matches names such as "x1abc", "-abc" and "2006abc", but not "xabc". LCase, mid and
    // IsNumeric are not built into SQLite, so the connection has to provide them. The column goes
    // into the text as it stands and must be a fixed name.
    return QStringLiteral("((LCase(left(%1,1))='x' and IsNumeric(mid(%1,2,1))) or left(%1,1)='-' or IsNumeric(left(%1,4)))")
        .arg(col);
}

} // namespace

// Users, Duty, Unit and StandardDuty take over the legacy rows, while Dept and Years gain the rows
// they lack. The copy keeps its report tables and reaches the shared ones through links to the
// system database.
bool TAppSvr::UpgradeOldDatabase()
{
    // The legacy file is migrated on a copy, inside one unit of work on connection 0 that holds
    // the system database and the copy; only a committed migration renames the copy into place
    // and removes the legacy file, so a failure leaves both files as they were and the next start
    // tries again.
    const QString home = GetAppPath();
    const QString legacy = home + LegacyDBName();
    const QString target = home + Old2006DBName();
    const QString work = target + QStringLiteral(".migrating");
    if (!ADOConn.isOpen() || QFileInfo::exists(target))
        return false;
    // QFile::copy does not overwrite, so a work file left by an interrupted run would block every
    // later attempt.
    QFile::remove(work);
    if (!QFile::copy(legacy, work)) {
        qWarning("legacy database: cannot copy %s", qPrintable(legacy));
        return false;
    }
    // The copy inherits the permissions of the legacy file; if that was read-only, the migration
    // could not write to its copy.
    QFile::setPermissions(work, QFile::permissions(work) | QFileDevice::WriteOwner);
    // Directs the step routines to the attached copy on connection 0. It is cleared on success and
    // on failure, since afterwards the alias no longer names an attached file.
    m_oldSchema = QLatin1String(kOldSchema);
    try {
        // Declared inside the try block so that it is destroyed before the file is renamed below
        // or removed in the handler.
        varnolt::db::UnitOfWork work_(ADOConn, {{m_oldSchema, work}});
        // 1. Links in the system database to the legacy tables.
        for (const auto &p : kCopiedTables)
            ADOConn.createLink(QLatin1String(p[1]), work, QLatin1String(p[0]));
        // 2. Copy them over the system tables.
        for (const auto &p : kCopiedTables)
            CopyLinkedTable(QLatin1String(p[0]), QLatin1String(p[1]));
        // Departments and years that only the legacy file knows are kept, not dropped with it.
        const QString o = quoteIdent(m_oldSchema) + QLatin1Char('.');
        if (hasTable(ADOConn, m_oldSchema, QStringLiteral("Dept"))) {
            const QString cols = commonColumns(ADOConn.columnNames(QStringLiteral("Dept")),
                                               schemaColumns(ADOConn, m_oldSchema, QStringLiteral("Dept")));
            if (!cols.isEmpty())
                ExecOrThrow(QStringLiteral("insert into Dept (%1) select %1 from %2Dept where ID not in (select ID from main.Dept)")
                                .arg(cols, o),
                            0);
        }
        if (hasTable(ADOConn, m_oldSchema, QStringLiteral("Years"))) {
            const QStringList sysCols = ADOConn.columnNames(QStringLiteral("Years"));
            const QStringList oldCols = schemaColumns(ADOConn, m_oldSchema, QStringLiteral("Years"));
            const QString all = commonColumns(sysCols, oldCols);
            const QString noId = commonColumns(sysCols, oldCols, {QStringLiteral("id")});
            if (!all.isEmpty()) {
                // Years whose number and id are both free keep their id. With (1, 2007) in the
                // system and (1, 2006), (2, 2005) in the legacy file, this adds 2005 as id 2; 2006
                // is left to the next statement because id 1 is taken.
                ExecOrThrow(QStringLiteral("insert into Years (%1) select %1 from %2Years where CurYear not in "
                                           "(select CurYear from main.Years) and id not in (select id from main.Years)")
                                .arg(all, o),
                            0);
                // Adds the years still missing, without their id, so that the table supplies one.
                // Run first, it would take the ids away from the years that could have kept them.
                ExecOrThrow(QStringLiteral("insert into Years (%1) select %1 from %2Years where CurYear not in "
                                           "(select CurYear from main.Years)")
                                .arg(noId, o),
                            0);
            }
        }
        // The migrated year must be reachable: its Years row (the legacy templates carry YearId 1)
        // and its database file.
        varnolt::db::ResultSet r;
        if (ADOConn.query(QStringLiteral("select 1 from Years where CurYear=2006"), r) && r.isEmpty()) {
            // Inserts nothing when id 1 belongs to another year; the next statement then adds 2006
            // without a fixed id. If this one succeeded, the next finds the year and does nothing.
            ExecOrThrow(QStringLiteral("insert into Years (id, CurYear, path) select 1, 2006, '2006\\' "
                                       "where not exists (select 1 from Years where id=1)"),
                        0);
            ExecOrThrow(QStringLiteral("insert into Years (CurYear, path) select 2006, '2006\\' "
                                       "where not exists (select 1 from Years where CurYear=2006)"),
                        0);
        }
        if (hasTable(ADOConn, QStringLiteral("main"), QStringLiteral("OperationDatabase")))
            ExecOrThrow(QStringLiteral("insert into OperationDatabase (CurYear, DataType, DataPath) select 2006, 2, ? "
                                       "where not exists (select 1 from OperationDatabase where CurYear=2006 and DataType=2)"),
                        0, {Old2006DBName()});
        // 4. The legacy copies of the shared tables give way to links.
        for (const char *t : kReplacedTables)
            if (hasTable(ADOConn, m_oldSchema, QLatin1String(t)))
                ExecOrThrow(QStringLiteral("drop table %1%2").arg(o, quoteIdent(QLatin1String(t))), 0);
        // 5. Links in the 2006 database to the shared tables of the system database.
        for (const char *t : kSharedTables)
            ADOConn.createLink(QLatin1String(t), ADOConn.fileName(), QLatin1String(t), m_oldSchema);
        // 6.-8.
        CreateOldDataIndexes();
        AddRowNumColumns();
        // Cleans the system table Duty, so it has to come after step 2 has filled that table with
        // the legacy names.
        PurgeBadDutyNames();
        work_.commit();
    } catch (const DbError &e) {
        qWarning("legacy database not migrated: %s", e.what());
        m_oldSchema.clear();
        QFile::remove(work);
        return false;
    }
    m_oldSchema.clear();
    // QFile::rename refuses an existing target, so a 2006 file that is already there is not
    // replaced.
    if (!QFile::rename(work, target)) {
        qWarning("legacy database: cannot rename %s", qPrintable(work));
        QFile::remove(work);
        return false;
    }
    // Removed last, once the migrated file stands under its final name.
    QFile::remove(legacy);
    return true;
}

// Expects the link to exist and removes it at the end. It opens no transaction of its own: the
// caller's unit of work is what brings the deleted rows back if the insert fails.
void TAppSvr::CopyLinkedTable(const QString &table, const QString &link)
{
    const QStringList linkCols = ADOConn.columnNames(link);
    if (linkCols.isEmpty())
        throw DbError(QStringLiteral("linked table '%1' not found").arg(link), QStringLiteral("select * from ") + link);
    // Columns the system table has gained since the legacy version keep their defaults.
    const QString cols = commonColumns(ADOConn.columnNames(table), linkCols);
    if (cols.isEmpty())
        throw DbError(QStringLiteral("no common columns"), QStringLiteral("insert into ") + table);
    varnolt::db::ResultSet r;
    const QString count = QStringLiteral("select count(*) from ") + quoteIdent(link);
    if (!ADOConn.query(count, r))
        throw DbError(ADOConn.lastError(), count);
    // Nobody could log in with an empty user table: the shipped users stay then.
    const bool keep = table.compare(QLatin1String("Users"), Qt::CaseInsensitive) == 0 && r.value(0, 0).toLongLong() == 0;
    if (!keep) {
        ExecOrThrow(QStringLiteral("delete from ") + quoteIdent(table), 0);
        ExecOrThrow(QStringLiteral("insert into %1 (%2) select %2 from %3").arg(quoteIdent(table), cols, quoteIdent(link)), 0);
    }
    if (table.compare(QLatin1String("Duty"), Qt::CaseInsensitive) == 0) {
        // The index statements go through the silent ExecSQL because an index that exists already
        // is no reason to abandon the copy.
        ExecSQL(QStringLiteral("CREATE INDEX Duty_DutyIndex ON Duty(D_Name)"), 0);
    } else if (table.compare(QLatin1String("Unit"), Qt::CaseInsensitive) == 0) {
        ExecSQL(QStringLiteral("CREATE INDEX Unit_YearIndex ON Unit(CurYear)"), 0);
        ExecSQL(QStringLiteral("CREATE INDEX Unit_UnitCodeIndex ON Unit(UnitCode)"), 0);
    }
    // Runs also when the shipped users were kept, so the temporary name does not stay behind in
    // the system database.
    ExecOrThrow(QStringLiteral("drop table ") + link, 0);
}

void TAppSvr::CreateOldDataIndexes()
{
    // An index that exists already, or a table the legacy file lacks, is passed over.
    const QString o = quoteIdent(m_oldSchema.isEmpty() ? QStringLiteral("main") : m_oldSchema) + QLatin1Char('.');
    // Without an alias the caller must already have pointed connection 3 at the 2006 file.
    const int index = m_oldSchema.isEmpty() ? 3 : 0;
    // SQLite takes the schema in front of the index name, not the table name. Index names are
    // unique within a schema, so the table name is part of them, as in fujianoneJ2006_unitidIndex.
    auto idx = [&](const QString &table, const QString &name, const QString &col, bool unique = false) {
        ExecSQL(QStringLiteral("CREATE %1INDEX %2%3 ON %4(%5)")
                    .arg(unique ? QStringLiteral("UNIQUE ") : QString(), o, quoteIdent(table + QLatin1Char('_') + name),
                         quoteIdent(table), quoteIdent(col)),
                index);
    };
    // Duplicate ids make the unique index fail; that table then goes without it and the migration
    // continues.
    for (const char *t : kAttachmentTables)
        idx(QLatin1String(t), QStringLiteral("id"), QStringLiteral("id"), true);
    for (const char *t : kAttachmentTables) {
        idx(QLatin1String(t), QStringLiteral("unitidIndex"), QStringLiteral("unitid"));
        idx(QLatin1String(t), QStringLiteral("unitcodeIndex"), QStringLiteral("unitcode"));
    }
    for (const auto &t : {QStringLiteral("fujiantwoJ2006"), QStringLiteral("fujianthreeJ2006")}) {
        idx(t, QStringLiteral("IdCardIndex"), QStringLiteral("cc"));
        idx(t, QStringLiteral("DutyIndex"), QStringLiteral("dd"));
        idx(t, QStringLiteral("SDutyIndex"), QStringLiteral("ee"));
    }
}

void TAppSvr::AddRowNumColumns()
{
    const QString schema = m_oldSchema.isEmpty() ? QStringLiteral("main") : m_oldSchema;
    const int index = m_oldSchema.isEmpty() ? 3 : 0;
    Connection &c = m_conns[size_t(index)];
    const QString o = quoteIdent(schema) + QLatin1Char('.');
    // A missing ReportM throws and so ends the migration, unlike the failures of single reports in
    // the loop, which are passed over.
    const varnolt::db::ResultSet fixed =
        c.queryOrThrow(QStringLiteral("select * from %1ReportM where RepType=0 and YearId=1 order by Id").arg(o));
    for (int i = 0; i < fixed.rowCount(); ++i) {
        const QString table = fixed.value(i, QStringLiteral("TableName")).toString();
        if (!varnolt::db::isValidName(table))
            continue;
        // Silent because the column may exist already. The renumbering follows either way and its
        // result is not checked, so one report without a data table does not stop the others.
        ExecSQL(QStringLiteral("alter table %1%2 add RowNum int null ").arg(o, quoteIdent(table)), index);
        renumberRows(c, schema, fixed.value(i, QStringLiteral("Id")).toInt(), QString());
    }
    // This second pass takes in the reports of every type, not just those numbered above. The
    // inserted values are positional and rely on ReportHiddenField having these four columns in
    // this order.
    const varnolt::db::ResultSet all =
        c.queryOrThrow(QStringLiteral("select * from %1ReportM where YearId=1 order by Id").arg(o));
    for (int i = 0; i < all.rowCount(); ++i)
        ExecSQL(QStringLiteral("Insert into %1ReportHiddenField values(?,'RowNum',1,'行号')").arg(o), index,
                {all.value(i, QStringLiteral("Id"))});
}

void TAppSvr::PurgeBadDutyNames()
{
    // A malformed duty name survives only while a 2006 attachment table still uses it.
    const QString schema = m_oldSchema.isEmpty() ? QStringLiteral("main") : m_oldSchema;
    // Two databases are involved: the names in use are read from the 2006 data, while the delete
    // runs on the system database through connection 0.
    Connection &old = m_conns[m_oldSchema.isEmpty() ? 3 : 0];
    QStringList used;
    for (const auto &t : {QStringLiteral("fujianTwoJ2006"), QStringLiteral("fujianThreeJ2006")}) {
        if (!hasTable(old, schema, t))
            continue;
        // Filtering by the same test keeps the list short: well-formed names are not at risk and
        // need no protection.
        const varnolt::db::ResultSet r =
            old.queryOrThrow(QStringLiteral("select dd from %1.%2 where %3").arg(quoteIdent(schema), quoteIdent(t), malformed(QStringLiteral("dd"))));
        // A Null in the list would make "not in" untrue for every row, and nothing would be
        // deleted.
        for (int i = 0; i < r.rowCount(); ++i)
            if (!r.value(i, 0).isNull())
                used << r.value(i, 0).toString();
    }
    used.removeDuplicates();
    // The outer brackets hold the alternatives together, so the "and" added below applies to all
    // of them.
    QString sql = QStringLiteral("delete from duty where (D_Name is null or D_Name='' or %1)").arg(malformed(QStringLiteral("D_Name")));
    QVariantList params;
    if (!used.isEmpty()) {
        QStringList marks;
        // One ? for each name: two names give "?,?", with the values bound in the same order.
        for (const QString &u : used) {
            marks << QStringLiteral("?");
            params << u;
        }
        sql += QStringLiteral(" and D_Name COLLATE NOCASE not in (%1)").arg(marks.join(QLatin1Char(',')));
    }
    // During the migration connection 0 is already in a transaction, which is then left for its
    // owner to commit or roll back; called alone, this routine runs its own.
    const bool own = !ADOConn.inTransaction();
    if (own && !BeginTransaction(0))
        throw DbError(ADOConn.lastError(), QStringLiteral("BEGIN"));
    try {
        // Any exception ends an own transaction before it travels on, so the connection is not
        // left inside one.
        ExecOrThrow(sql, 0, params);
    } catch (...) {
        if (own)
            EndTransaction(false, 0);
        throw;
    }
    if (own && !EndTransaction(true, 0))
        throw DbError(ADOConn.lastError(), QStringLiteral("COMMIT"));
}

bool TAppSvr::UpgradeUnitTable()
{
    // Bound to this object's connection directly, not by index through AppSvr. A private query
    // also keeps its field list while ExecOrThrow uses the shared object.
    TAdoQuery unit(0);
    unit.SetConnection(&ADOConn);
    if (!unit.Open(QStringLiteral("select * from Unit")))
        return false;
    if (!BeginTransaction(0))
        return false;
    try {
        // Column widths (Unitcode 200, ParenCode 200, Benelux 255) mean nothing to SQLite, which
        // keeps text of any length: that step has nothing to do.
        if (!unit.HasField(QStringLiteral("ProCode"))) {
            // The missing column is the mark that the upgrade is still due, so the option below is
            // set once and a later change to it is kept. SQLite can roll back an added column, so
            // both statements take effect together or not at all.
            ExecOrThrow(QStringLiteral("Alter Table Unit Add ProCode varchar(10)"), 0);
            // Only the unit-code rule becomes seven levels of three digits; other options keep theirs.
            ExecOrThrow(QStringLiteral("Update Options Set Sys_Value='3333333' where Sys_Code='01'"), 0);
        }
    } catch (const DbError &) {
        EndTransaction(false, 0);
        return false;
    }
    // When ProCode was there already, this commits an empty transaction and returns true.
    return EndTransaction(true, 0);
}
