/*
 * Runs Jet-style SQL on a SQLite file and makes tables of other files usable under local names.
 * Single statements go through Connection::run, which translates the text, redirects writes aimed
 * at linked tables, and keeps data statements prepared for their next use. Links are rows of a
 * catalogue table: opening a file attaches their sources and, where a plain name would not reach
 * the remote table, puts a temporary view in front of it. Transaction and UnitOfWork tie BEGIN and
 * the rollback to a scope; the latter attaches its files before BEGIN and detaches them after the
 * end. Failures are recorded as last error and statement, which the throwing variants turn into
 * DbError.
 */
#include "platform/db/Database.h"

#include "platform/os/AppPath.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <sqlite3.h>

#include <cctype>
#include <cstring>

namespace varnolt::db {

namespace {

// Marks attachments made for links. authorize() and attach() recognise them by this prefix alone,
// so no other attachment may use it.
const char kLinkAliasPrefix[] = "varnolt_link_";
// A soft limit: when all kept statements are running at once, none can be evicted and the table
// grows past it.
constexpr qsizetype kKeptLimit = 100;
// When this many texts are cached, run() empties the whole translation cache instead of evicting
// single entries.
constexpr qsizetype kTranslationLimit = 1000;
const char kCatalogue[] = "VarnoltLinks";

// The canonical path resolves symbolic links but is empty for a file that does not exist, hence
// the fallback. Paths are compared as plain strings elsewhere, so both sides must have come
// through here.
QString absClean(const QString &file)
{
    const QFileInfo fi(file);
    const QString canon = fi.canonicalFilePath();
    return canon.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : canon;
}

// SQLite calls this while it prepares a statement, so a denied one fails in prepare and never
// starts. For ALTER TABLE the schema name arrives in the first text argument, for the other
// actions listed here in dbName.
int authorize(void *, int action, const char *a1, const char *a2, const char *dbName, const char *)
{
    // The design of a linked table cannot be changed through its link.
    if (action == SQLITE_ALTER_TABLE)
        dbName = a1;
    // The size of the array counts its closing zero, so 14 - 1 = 13 characters are compared. Main,
    // temp and the aliases of a UnitOfWork pass here.
    if (!dbName || std::strncmp(dbName, kLinkAliasPrefix, sizeof(kLinkAliasPrefix) - 1) != 0)
        return SQLITE_OK;
    switch (action) {
    case SQLITE_DROP_TABLE:
    case SQLITE_ALTER_TABLE:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_INDEX:
    case SQLITE_DROP_INDEX:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_DROP_VIEW:
        return SQLITE_DENY;
    // Reading rows of a linked table and changing them stay allowed.
    default:
        return SQLITE_OK;
    }
}

// Gives SQLite's result code. The index i counts from 1, as SQLite numbers its parameters.
int bindValue(sqlite3_stmt *st, int i, const QVariant &v)
{
    // The types a save binds thousands of times, read straight from the variant (none of them
    // is ever "null" in Qt 6, so this answers as the general path below would).
    switch (v.typeId()) {
    case QMetaType::Double:
        return sqlite3_bind_double(st, i, *static_cast<const double *>(v.constData()));
    case QMetaType::Int:
        return sqlite3_bind_int64(st, i, *static_cast<const int *>(v.constData()));
    case QMetaType::LongLong:
        return sqlite3_bind_int64(st, i, *static_cast<const qlonglong *>(v.constData()));
    case QMetaType::QString: {
        // The UTF-8 copy dies on return, so SQLITE_TRANSIENT makes SQLite take its own. A null
        // QString is bound as empty text, not as NULL.
        const QByteArray t = static_cast<const QString *>(v.constData())->toUtf8();
        return sqlite3_bind_text64(st, i, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    default:
        break;
    }
    if (!v.isValid() || v.isNull())
        return sqlite3_bind_null(st, i);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return sqlite3_bind_int(st, i, v.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return sqlite3_bind_int64(st, i, v.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // SQLite integers are signed, so a value above 9223372036854775807 is stored as a negative
        // one: 18446744073709551615 becomes -1.
        return sqlite3_bind_int64(st, i, qint64(v.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(st, i, v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return sqlite3_bind_blob64(st, i, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
    }
    default: {
        // Other types, such as QDate, are stored as the text that QVariant::toString() gives for
        // them.
        const QByteArray t = v.toString().toUtf8();
        return sqlite3_bind_text64(st, i, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    }
}

// The type follows the value stored in this row, not the column's declaration, so one column can
// give different types from row to row. Integers come as qlonglong, and NULL as an invalid
// variant.
QVariant columnValue(sqlite3_stmt *st, int c)
{
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(st, c)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, c));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                          sqlite3_column_bytes(st, c)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c)));
    default:
        return QVariant();
    }
}

// What running a statement may do to the statements kept prepared.
enum class StatementKind {
    Data,      // SELECT, INSERT, UPDATE, DELETE, REPLACE, WITH, VALUES: kept prepared
    Boundary,  // BEGIN, COMMIT, END, SAVEPOINT, RELEASE: prepared each time, changes nothing
    Other      // DDL, ATTACH, DETACH, PRAGMA, ROLLBACK, ...: may change the schema
};

StatementKind statementKind(const QString &sql)
{
    const int n = int(sql.size());
    int i = 0;
    for (;;) {
        while (i < n && sql.at(i).isSpace())
            ++i;
        if (i + 1 < n && sql.at(i) == QLatin1Char('-') && sql.at(i + 1) == QLatin1Char('-')) {
            const int j = int(sql.indexOf(QLatin1Char('\n'), i));
            i = j < 0 ? n : j + 1;
        } else if (i + 1 < n && sql.at(i) == QLatin1Char('/') && sql.at(i + 1) == QLatin1Char('*')) {
            const int j = int(sql.indexOf(QLatin1String("*/"), i + 2));
            i = j < 0 ? n : j + 2;
        } else {
            break;
        }
    }
    int j = i;
    while (j < n && sql.at(j).isLetter())
        ++j;
    const QStringView word = QStringView(sql).mid(i, j - i);
    auto is = [&](const char *w) { return word.compare(QLatin1String(w), Qt::CaseInsensitive) == 0; };
    if (is("select") || is("insert") || is("update") || is("delete") || is("replace") || is("with") || is("values"))
        return StatementKind::Data;
    if (is("begin") || is("commit") || is("end") || is("savepoint") || is("release"))
        return StatementKind::Boundary;
    // Unknown words and empty text land here too. That is the cautious choice, as it costs no more
    // than preparing the kept statements again.
    return StatementKind::Other;
}

// SQLite gives no declared type for an expression, so a computed column is not a yes/no column and
// keeps its number.
bool isYesNoType(const char *decl)
{
    if (!decl)
        return false;
    const QByteArray d = QByteArray(decl).trimmed().toUpper();
    return d == "BOOLEAN" || d == "BOOL" || d == "BIT" || d == "YESNO" || d == "LOGICAL";
}

// The failure-injection hook of the tests: statements still to run before the one that fails
// (0: off), and whether it has failed one.
qint64 g_failCountdown = 0;
// The hook's state is global: one countdown runs across all connections.
bool g_failInjected = false;
QString g_failedStatement;

// True when the hook says this statement fails.
inline bool injectedFailure(const QString &sql)
{
    if (Q_LIKELY(g_failCountdown == 0))
        return false;
    // With k = 3 the count goes 3, 2, 1 while two statements run, and the third brings it to 0 and
    // fails. Zero also means off, so one call of FailStatementAt() fails one statement.
    if (--g_failCountdown != 0)
        return false;
    g_failInjected = true;
    g_failedStatement = sql;
    return true;
}

} // namespace

void testhook::FailStatementAt(qint64 k)
{
    // Zero or a negative k switches the hook off. Either way the record of an earlier failure is
    // cleared.
    g_failCountdown = k > 0 ? k : 0;
    g_failInjected = false;
    g_failedStatement.clear();
}

bool testhook::FailureInjected() { return g_failInjected; }

QString testhook::InjectedFailureMessage() { return QStringLiteral("injected failure"); }

QString testhook::InjectedStatement() { return g_failedStatement; }

// ---------------------------------------------------------------------------------------------

DbError::DbError(const QString &message, const QString &statement)
    : std::runtime_error((statement.isEmpty() ? message : message + QLatin1String(": ") + statement).toStdString()),
      m_message(message), m_statement(statement)
{
}

// With duplicate column names, as a join may give, the first one wins.
int ResultSet::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant ResultSet::value(int row, int column) const
{
    // A position outside the result gives an invalid variant, which looks the same as a NULL in
    // the data.
    if (row < 0 || row >= m_rows.size())
        return {};
    const QVariantList &r = m_rows.at(row);
    if (column < 0 || column >= r.size())
        return {};
    return r.at(column);
}

// An unknown name becomes column -1 and so gives an invalid variant as well.
QVariant ResultSet::value(int row, const QString &name) const { return value(row, fieldIndex(name)); }

// ---------------------------------------------------------------------------------------------

Connection::Connection() = default;

Connection::~Connection() { close(); }

// Returns false so that callers can write "return fail(...)". A later success does not clear the
// record, so lastError() means something only right after a call has failed.
bool Connection::fail(const QString &message, const QString &sql)
{
    m_lastError = message;
    m_lastStatement = sql;
    return false;
}

bool Connection::open(const QString &file, bool create)
{
    close();
    m_lastError.clear();
    m_lastStatement.clear();
    if (!create && !QFileInfo::exists(file))
        return fail(QStringLiteral("file not found: %1").arg(file), QString());
    sqlite3 *db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        // SQLite may hand out a handle even when opening fails. It has to be closed, and only
        // after its message has been copied.
        sqlite3_close(db);
        return fail(msg, QString());
    }
    m_db = db;
    m_file = absClean(file);
    // A lock held by another connection is waited for up to 3000 milliseconds before a statement
    // fails as busy.
    sqlite3_busy_timeout(m_db, 3000);
    sqlite3_extended_result_codes(m_db, 0);
    registerJetFunctions(m_db);
    // Checks that the file really is a database and fixes the modes the unit of work relies on.
    if (!exec(QStringLiteral("PRAGMA journal_mode=DELETE")) || !exec(QStringLiteral("PRAGMA foreign_keys=OFF"))) {
        const QString err = m_lastError;
        close();
        return fail(err, QString());
    }
    // Installed before the links are attached, so that statements prepared from then on are
    // checked against the linked files.
    sqlite3_set_authorizer(m_db, &authorize, nullptr);
    // A link that cannot be made usable does not make open() fail; only statements that use it
    // will.
    attachLinks();
    return true;
}

void Connection::close()
{
    // Kept statements belong to the handle, so they are finalized before it is closed. The
    // translated texts may stay, since translateJet() gets nothing but the text.
    dropKeptStatements();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_file.clear();
    m_attached.clear();
    m_renamed.clear();
}

// Rows go to the callback if there is one, else into result, else they are stepped over. Each way
// out after a successful prepare must end the statement, from the definition of release onwards by
// calling it. The link functions call run() directly, so their statements neither count for the
// failure hook nor pass interceptDropLink().
bool Connection::run(const QString &rawSql, const QVariantList &params, ResultSet *result, const RowCallback *each)
{
    if (!m_db)
        return fail(QStringLiteral("database not open"), rawSql);
    auto tr = m_translated.constFind(rawSql);
    if (tr == m_translated.constEnd()) {
        if (m_translated.size() >= kTranslationLimit)
            m_translated.clear();
        tr = m_translated.insert(rawSql, translateJet(rawSql));
    }
    // A linked table shown through a temporary view cannot be written under its own name, so the
    // write target is replaced by the remote table. This is not part of the cached translation
    // because m_renamed changes as links come and go.
    const QString sql = rewriteWriteTargets(tr.value(), m_renamed);
    const StatementKind kind = statementKind(sql);

    sqlite3_stmt *st = nullptr;
    bool kept = false;
    if (kind == StatementKind::Data) {
        const auto it = m_kept.find(sql);
        // The same text may already be running further up the stack when a row callback calls back
        // into this connection. Sharing its statement would upset the outer loop.
        if (it != m_kept.end() && !it->inUse) {
            st = it->stmt;
            it->inUse = true;
            it->lastUse = ++m_useCounter;
            kept = true;
        }
    }
    int rc = SQLITE_OK;
    if (!st) {
        const QByteArray utf8 = sql.toUtf8();
        const char *tail = nullptr;
        // A statement already running (a nested call) is never shared: this one stays unkept.
        const bool keep = kind == StatementKind::Data && !m_kept.contains(sql);
        rc = sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), keep ? SQLITE_PREPARE_PERSISTENT : 0, &st, &tail);
        if (rc != SQLITE_OK) {
            const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
            if (kind == StatementKind::Other)
                dropKeptStatements();
            return fail(msg, rawSql);
        }
        if (!st)  // blank statement
            return fail(QStringLiteral("empty statement"), rawSql);
        // Only semicolons and blanks may follow the first statement. "select 1; " passes, but
        // "select 1; -- done" is refused, because the comment behind the semicolon counts as
        // further text.
        for (const char *p = tail; p && *p; ++p) {
            if (*p != ';' && !std::isspace(static_cast<unsigned char>(*p))) {
                sqlite3_finalize(st);
                return fail(QStringLiteral("more than one statement"), rawSql);
            }
        }
        if (keep) {
            if (m_kept.size() >= kKeptLimit) {
                // The least recently used one makes room.
                auto oldest = m_kept.end();
                for (auto k = m_kept.begin(); k != m_kept.end(); ++k)
                    if (!k->inUse && (oldest == m_kept.end() || k->lastUse < oldest->lastUse))
                        oldest = k;
                if (oldest != m_kept.end()) {
                    sqlite3_finalize(oldest->stmt);
                    m_kept.erase(oldest);
                }
            }
            // Entered as in use from the start, so a nested call can neither run it nor evict it.
            m_kept.insert(sql, Kept{st, ++m_useCounter, true});
            kept = true;
        }
    }
    // Ends the run of the statement: a kept one is reset for its next use (releasing its locks and
    // bound values), any other finalized. After anything but a data statement or a plain
    // transaction boundary, the schema or the attached files may have changed.
    auto release = [&] {
        // Looked up again instead of holding an iterator, since nested calls may have inserted or
        // removed entries. If the entry is gone, or now holds another statement of the same text,
        // this one belongs to this run alone and is finalized here.
        const auto it = kept ? m_kept.find(sql) : m_kept.end();
        if (it != m_kept.end() && it->stmt == st) {
            sqlite3_reset(st);
            it->inUse = false;
        } else {
            sqlite3_finalize(st);
        }
        if (kind == StatementKind::Other)
            dropKeptStatements();
    };

    const int nParams = sqlite3_bind_parameter_count(st);
    // Too few values are accepted and leave the remaining parameters NULL; too many are an error.
    if (params.size() > nParams) {
        release();
        return fail(QStringLiteral("too many parameters"), rawSql);
    }
    for (int i = 0; i < params.size(); ++i) {
        if (bindValue(st, i + 1, params.at(i)) != SQLITE_OK) {
            const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
            release();
            return fail(msg, rawSql);
        }
    }
    // A kept statement still holds the values of its last run: the ones not given now are Null.
    for (int i = int(params.size()); kept && i < nParams; ++i)
        sqlite3_bind_null(st, i + 1);
    QStringList columns;
    QList<QVariantList> rows;
    int nCols = 0;
    std::vector<bool> yesNo;
    // The columns are read once the first step is made: a step that finds the schema changed
    // (by another handle) prepares the statement again, perhaps with other columns.
    auto readColumns = [&] {
        nCols = sqlite3_column_count(st);
        yesNo.assign(size_t(qMax(nCols, 0)), false);
        for (int c = 0; c < nCols; ++c) {
            columns << QString::fromUtf8(sqlite3_column_name(st, c));
            yesNo[size_t(c)] = isYesNoType(sqlite3_column_decltype(st, c));
        }
    };
    bool first = true;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        // With no receiver the rows are still stepped through, so that the statement runs to its
        // end.
        if (!result && !each)
            continue;
        if (first) {
            readColumns();
            first = false;
        }
        QVariantList row;
        row.reserve(nCols);
        for (int c = 0; c < nCols; ++c) {
            QVariant v = columnValue(st, c);
            // Yes/no columns come out as bool: -1 and 1 give true, 0 gives false, and the text
            // "true" in any case gives true. NULL stays NULL, so callers can still tell it from
            // false.
            if (yesNo[size_t(c)] && !v.isNull())
                v = QVariant(v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || v.toDouble() != 0);
            row << std::move(v);
        }
        if (!each) {
            rows << std::move(row);
            continue;
        }
        try {
            (*each)(row);
        } catch (...) {
            // Without this a throwing callback would leave the kept statement marked as in use and
            // its read lock held.
            release();
            throw;
        }
    }
    if (rc != SQLITE_DONE) {
        // The message is copied before release(), because later calls on the handle may replace
        // it.
        const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
        release();
        return fail(msg, rawSql);
    }
    // A query without rows has not read its columns in the loop, and the caller still gets their
    // names.
    if (result && first)
        readColumns();
    release();
    // Reached only on success; after a failure the caller's result is left as it was.
    if (result)
        *result = ResultSet(std::move(columns), std::move(rows));
    return true;
}

void Connection::dropKeptStatements()
{
    for (auto it = m_kept.begin(); it != m_kept.end();) {
        // One still running (a nested call) is finalized by its run, which no longer finds it.
        if (!it->inUse)
            sqlite3_finalize(it->stmt);
        it = m_kept.erase(it);
    }
}

// Lets a plain DROP TABLE work on a link by removing the link instead of the remote table. Returns
// true when it dealt with the statement, with the outcome in ok; false means the statement should
// run as usual.
bool Connection::interceptDropLink(const QString &sql, bool *ok)
{
    static const QRegularExpression re(
        QStringLiteral(R"re(^\s*drop\s+table\s+(if\s+exists\s+)?(?:\[([^\]]+)\]|"((?:[^"]|"")+)"|`([^`]+)`|([A-Za-z_][A-Za-z0-9_$]*))\s*;?\s*$)re"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(sql);
    if (!m.hasMatch())
        return false;
    QString name;
    // Groups 2 to 5 are the four ways of writing the name: in brackets, double quotes, backticks,
    // or bare. Only one of them can have matched.
    for (int g = 2; g <= 5 && name.isEmpty(); ++g)
        name = m.captured(g);
    // Only the double-quoted form escapes its own quote by doubling it: "a""b" names a"b.
    if (m.capturedStart(3) >= 0)
        name.replace(QLatin1String("\"\""), QLatin1String("\""));
    if (!isLink(name))
        return false;
    *ok = dropLink(name);
    // dropLink() recorded a statement of its own; the caller should see the one it passed in.
    if (!*ok)
        m_lastStatement = sql;
    return true;
}

// BEGIN, COMMIT and ROLLBACK come through here as well, so they count for the failure hook. An
// injected failure returns before the database is touched.
bool Connection::exec(const QString &sql, const QVariantList &params)
{
    if (injectedFailure(sql))
        return fail(testhook::InjectedFailureMessage(), sql);
    bool ok = false;
    if (m_db && params.isEmpty() && interceptDropLink(sql, &ok))
        return ok;
    return run(sql, params, nullptr);
}

void Connection::execOrThrow(const QString &sql, const QVariantList &params)
{
    if (!exec(sql, params))
        throw DbError(m_lastError, sql);
}

bool Connection::execScript(const QString &sql)
{
    if (!m_db)
        return fail(QStringLiteral("database not open"), sql);
    if (injectedFailure(sql))
        return fail(testhook::InjectedFailureMessage(), sql);
    char *err = nullptr;
    // sqlite3_exec stops at the first error. Without a surrounding transaction, the statements
    // before it stay in effect. Write targets are not redirected here as they are in run().
    const int rc = sqlite3_exec(m_db, translateJet(sql).toUtf8().constData(), nullptr, nullptr, &err);
    dropKeptStatements();  // a script may change the schema
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : QStringLiteral("error");
        sqlite3_free(err);
        return fail(msg, sql);
    }
    return true;
}

bool Connection::query(const QString &sql, ResultSet &result, const QVariantList &params)
{
    if (injectedFailure(sql))
        return fail(testhook::InjectedFailureMessage(), sql);
    return run(sql, params, &result);
}

ResultSet Connection::queryOrThrow(const QString &sql, const QVariantList &params)
{
    ResultSet r;
    if (!query(sql, r, params))
        throw DbError(m_lastError, sql);
    return r;
}

// Rows are handed over while the statement is still running, so a large result never sits in
// memory as a whole. The callback may run other statements on this connection.
bool Connection::queryEach(const QString &sql, const RowCallback &each, const QVariantList &params)
{
    if (injectedFailure(sql))
        return fail(testhook::InjectedFailureMessage(), sql);
    return run(sql, params, nullptr, &each);
}

void Connection::queryEachOrThrow(const QString &sql, const RowCallback &each, const QVariantList &params)
{
    if (!queryEach(sql, each, params))
        throw DbError(m_lastError, sql);
}

qint64 Connection::lastInsertId() const { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }
int Connection::changes() const { return m_db ? sqlite3_changes(m_db) : 0; }

// A plain BEGIN is deferred in SQLite: locks are taken by the first read or write, so a busy file
// shows up there or at the commit, not here.
bool Connection::begin() { return exec(QStringLiteral("BEGIN")); }

bool Connection::commit()
{
    if (!inTransaction())
        return fail(QStringLiteral("no transaction is active"), QStringLiteral("COMMIT"));
    if (exec(QStringLiteral("COMMIT")))
        return true;
    // A commit that cannot finish (a reader holds the file) leaves the transaction open: undo it,
    // so that nothing is left half-done and the caller can report the failure.
    const QString err = m_lastError;
    // The rollback runs statements that can overwrite m_lastError, which is why the commit's own
    // message was copied before it.
    rollback();
    return fail(err, QStringLiteral("COMMIT"));
}

bool Connection::rollback()
{
    // Counts as success, since SQLite ends a transaction by itself after some errors and callers
    // may still roll back.
    if (!inTransaction())
        return true;
    const bool ok = exec(QStringLiteral("ROLLBACK"));
    syncRenamed();  // views made or dropped inside the transaction are undone with it
    return ok;
}

// Rebuilds the redirections from what is really there. A link gets one only if its temporary view
// exists, its file is attached and the remote table is in it.
void Connection::syncRenamed()
{
    m_renamed.clear();
    for (const Link &l : links()) {
        if (!tableInSchema(QStringLiteral("temp"), l.linkName))
            continue;
        const QString alias = aliasOf(resolveSourcePath(l.sourceFile));
        if (!alias.isEmpty() && tableInSchema(alias, l.remoteTable))
            m_renamed.insert(l.linkName.toLower(), quoteIdent(alias) + QLatin1Char('.') + quoteIdent(l.remoteTable));
    }
}

// SQLite leaves autocommit mode for as long as a transaction is open.
bool Connection::inTransaction() const { return m_db && sqlite3_get_autocommit(m_db) == 0; }

bool Connection::attach(const QString &file, const QString &alias)
{
    if (!m_db)
        return fail(QStringLiteral("database not open"), QStringLiteral("ATTACH"));
    // On a handle opened with SQLITE_OPEN_CREATE, ATTACH would create a missing file as an empty
    // database instead of failing.
    if (!QFileInfo::exists(file))
        return fail(QStringLiteral("file not found: %1").arg(file), QStringLiteral("ATTACH"));
    dropKeptStatements();
    // The path can be bound as a value, but the alias is an identifier and has to be quoted into
    // the text.
    if (!exec(QStringLiteral("ATTACH DATABASE ? AS ") + quoteIdent(alias), {file}))
        return false;
    exec(QStringLiteral("PRAGMA ") + quoteIdent(alias) + QStringLiteral(".journal_mode=DELETE"));
    // Kept in the order of attaching, which makeLinkVisible() relies on. The last field lets
    // dropLink() detach only attachments that were made for links.
    m_attached.push_back({alias, absClean(file), alias.startsWith(QLatin1String(kLinkAliasPrefix))});
    return true;
}

bool Connection::detach(const QString &alias)
{
    dropKeptStatements();
    if (!exec(QStringLiteral("DETACH DATABASE ") + quoteIdent(alias)))
        return false;
    std::erase_if(m_attached, [&](const Attached &a) { return a.alias.compare(alias, Qt::CaseInsensitive) == 0; });
    // Redirections that point into the detached file would otherwise still be applied to later
    // writes.
    syncRenamed();
    return true;
}

// Gives "main" for the connection's own file, and an empty string for a file that is not attached.
QString Connection::aliasOf(const QString &file) const
{
    const QString f = absClean(file);
    if (f == m_file)
        return QStringLiteral("main");
    for (const Attached &a : m_attached)
        if (a.file == f)
            return a.alias;
    return QString();
}

// ---- Links -----------------------------------------------------------------------------------

QString Connection::storedSourcePath(const QString &file)
{
    const QString abs = absClean(file);
    const QString home = absClean(os::appPath());
    // The closing slash matters: with home /opt/app, the file /opt/app/data/x.db is stored as
    // data/x.db, while /opt/app2/x.db is not taken for a file below home and stays absolute.
    const QString prefix = home.endsWith(QLatin1Char('/')) ? home : home + QLatin1Char('/');
    if (abs.startsWith(prefix))
        return abs.mid(prefix.size());
    return abs;
}

QString Connection::resolveSourcePath(const QString &stored)
{
    const QString p = os::nativePath(stored);
    if (QDir::isAbsolutePath(p))
        return p;
    // Joined without a separator, so os::appPath() has to end with one.
    return os::appPath() + p;
}

QList<Link> Connection::links(const QString &schema) const
{
    QList<Link> out;
    // run() changes the caches and the last error, hence the cast in functions that only read. The
    // same is done in the other const queries below.
    auto *self = const_cast<Connection *>(this);
    if (!m_db || !tableInSchema(schema, QLatin1String(kCatalogue)))
        return out;
    ResultSet r;
    // Ordered by rowid, so links are attached in the order of their catalogue rows and name
    // lookups come out the same on each opening.
    if (!self->run(QStringLiteral("SELECT LinkName, SourceFile, RemoteTable FROM %1.%2 ORDER BY rowid")
                       .arg(quoteIdent(schema), QLatin1String(kCatalogue)),
                   {}, &r))
        return out;
    for (int i = 0; i < r.rowCount(); ++i)
        out.append({r.value(i, 0).toString(), r.value(i, 1).toString(), r.value(i, 2).toString()});
    return out;
}

bool Connection::isLink(const QString &name) const
{
    for (const Link &l : links())
        if (l.linkName.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool Connection::tableInSchema(const QString &schema, const QString &name) const
{
    if (!m_db)
        return false;
    ResultSet r;
    auto *self = const_cast<Connection *>(this);
    // These checks run in the middle of other work, so the error a caller may be about to report
    // is put back afterwards. An unknown schema makes the query fail and simply counts as "not
    // there".
    const QString saveErr = m_lastError, saveSql = m_lastStatement;
    const bool ok = self->run(QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE type IN ('table','view') "
                                             "AND name = ? COLLATE NOCASE")
                                  .arg(quoteIdent(schema)),
                              {name}, &r);
    self->m_lastError = saveErr;
    self->m_lastStatement = saveSql;
    return ok && !r.isEmpty();
}

QString Connection::ensureLinkAttachment(const QString &absFile)
{
    // A file is attached once and shared by all its links. An attachment made under another alias,
    // or the main file itself, is used as well.
    const QString existing = aliasOf(absFile);
    if (!existing.isEmpty())
        return existing;
    // No new attachment is made inside a transaction. The empty name makes makeLinkVisible() give
    // up.
    if (inTransaction())
        return QString();
    const QString alias = QLatin1String(kLinkAliasPrefix) + QString::number(m_nextAlias++);
    return attach(absFile, alias) ? alias : QString();
}

bool Connection::makeLinkVisible(const Link &link)
{
    const QString file = absClean(resolveSourcePath(link.sourceFile));
    if (!QFileInfo::exists(file))
        return false;  // a dangling link: statements on it fail as Jet's do
    const QString alias = ensureLinkAttachment(file);
    if (alias.isEmpty())
        return false;
    // The name reaches the remote table directly when it is the same name and no schema searched
    // before this one holds a table of that name.
    bool direct = link.linkName.compare(link.remoteTable, Qt::CaseInsensitive) == 0
                  && !tableInSchema(QStringLiteral("temp"), link.linkName)
                  && !tableInSchema(QStringLiteral("main"), link.linkName);
    if (direct) {
        // SQLite looks for an unqualified name in temp, then main, then the attached files in
        // order. A table of that name in an earlier attachment would be found instead of the
        // linked one.
        for (const Attached &a : m_attached) {
            if (a.alias == alias)
                break;
            if (tableInSchema(a.alias, link.linkName)) {
                direct = false;
                break;
            }
        }
    }
    if (direct)
        return true;
    const QString view = quoteIdent(link.linkName);
    const QString remote = quoteIdent(alias) + QLatin1Char('.') + quoteIdent(link.remoteTable);
    // SQLite creates a view on a missing table without complaint and fails only when it is used,
    // so the remote table is checked first.
    if (!tableInSchema(alias, link.remoteTable))
        return false;
    // The old view is dropped first because refreshLinks() comes here again for links that already
    // have one. The view must be temporary, since SQLite lets only those refer to tables in other
    // files.
    const QStringList ddl = {
        QStringLiteral("DROP VIEW IF EXISTS temp.%1").arg(view),
        QStringLiteral("CREATE TEMP VIEW %1 AS SELECT * FROM %2").arg(view, remote),
    };
    for (const QString &s : ddl)
        if (!run(s, {}, nullptr))
            return false;
    // From now on run() sends writes on the link name to the remote table; reads go through the
    // view.
    m_renamed.insert(link.linkName.toLower(), remote);
    return true;
}

void Connection::attachLinks()
{
    // Results are ignored so that one dangling link does not keep the others from working.
    for (const Link &l : links())
        makeLinkVisible(l);
}

void Connection::refreshLinks()
{
    if (m_db)
        attachLinks();
}

void Connection::createLink(const QString &linkName, const QString &sourceFile, const QString &remoteTable,
                            const QString &schema)
{
    const QString what = QStringLiteral("CREATE LINK %1").arg(linkName);
    if (!m_db)
        throw DbError(QStringLiteral("database not open"), what);
    if (linkName.trimmed().isEmpty() || remoteTable.trimmed().isEmpty())
        throw DbError(QStringLiteral("link and remote table names are required"), what);
    // The name must be free among the tables and views of the target schema and among its links.
    // The links are looked at separately because a dangling one shows up in no schema.
    bool exists = tableInSchema(schema, linkName);
    if (!exists)
        for (const Link &l : links(schema))
            exists = exists || l.linkName.compare(linkName, Qt::CaseInsensitive) == 0;
    if (exists)
        throw DbError(QStringLiteral("table '%1' already exists").arg(linkName), what);

    const QString abs = absClean(sourceFile);
    if (!QFileInfo::exists(abs))
        throw DbError(QStringLiteral("file not found: %1").arg(sourceFile), what);
    // The remote table must exist, as Jet checks when it creates a link.
    bool remoteFound = false;
    const QString attachedAs = aliasOf(abs);
    if (!attachedAs.isEmpty()) {
        remoteFound = tableInSchema(attachedAs, remoteTable);
    } else {
        // A file not yet attached is inspected through a connection of its own, so a failed check
        // leaves no attachment behind on this one.
        Connection probe;
        if (!probe.open(abs))
            throw DbError(probe.lastError(), what);
        remoteFound = probe.tableInSchema(QStringLiteral("main"), remoteTable);
    }
    if (!remoteFound)
        throw DbError(QStringLiteral("remote table '%1' not found in %2").arg(remoteTable, sourceFile), what);

    const QString cat = quoteIdent(schema) + QLatin1Char('.') + QLatin1String(kCatalogue);
    // The key ignores case, so "Orders" and "ORDERS" cannot both be links.
    execOrThrow(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (LinkName TEXT PRIMARY KEY COLLATE NOCASE, "
                               "SourceFile TEXT NOT NULL, RemoteTable TEXT NOT NULL)")
                    .arg(cat));
    execOrThrow(QStringLiteral("INSERT INTO %1 (LinkName, SourceFile, RemoteTable) VALUES (?, ?, ?)").arg(cat),
                {linkName, storedSourcePath(abs), remoteTable});
    // A link written into another schema only goes into that file's catalogue; it does not become
    // usable on this connection.
    if (schema.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0)
        makeLinkVisible({linkName, storedSourcePath(abs), remoteTable});
}

// Removes the catalogue row, the view and the redirection. The remote table and its rows are not
// touched.
bool Connection::dropLink(const QString &linkName)
{
    if (!m_db)
        return fail(QStringLiteral("database not open"), QStringLiteral("DROP LINK"));
    Link found;
    bool have = false;
    for (const Link &l : links())
        if (l.linkName.compare(linkName, Qt::CaseInsensitive) == 0) {
            found = l;
            have = true;
        }
    if (!have)
        return fail(QStringLiteral("no such link: %1").arg(linkName), QStringLiteral("DROP LINK"));
    if (!exec(QStringLiteral("DELETE FROM main.%1 WHERE LinkName = ?").arg(QLatin1String(kCatalogue)), {found.linkName}))
        return false;
    if (tableInSchema(QStringLiteral("temp"), found.linkName))
        run(QStringLiteral("DROP VIEW IF EXISTS temp.%1").arg(quoteIdent(found.linkName)), {}, nullptr);
    m_renamed.remove(found.linkName.toLower());
    // The file stays attached while another link uses it, or inside a transaction.
    const QString abs = absClean(resolveSourcePath(found.sourceFile));
    bool stillUsed = false;
    // Compared as resolved paths, because the same file can be stored once relative and once
    // absolute.
    for (const Link &l : links())
        stillUsed = stillUsed || absClean(resolveSourcePath(l.sourceFile)) == abs;
    if (!stillUsed && !inTransaction()) {
        for (const Attached &a : m_attached)
            if (a.file == abs && a.forLinks) {
                detach(a.alias);
                // The loop has to end here, as detach() removes the entry it is standing on.
                break;
            }
    }
    return true;
}

QString Connection::linkSchemaOf(const QString &name, QString *remote) const
{
    for (const Link &l : links()) {
        if (l.linkName.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // Filled in even when the source file is not attached and the returned alias is empty.
        if (remote)
            *remote = l.remoteTable;
        return aliasOf(resolveSourcePath(l.sourceFile));
    }
    return QString();
}

// ---- Catalogue -------------------------------------------------------------------------------

bool Connection::tableExists(const QString &name) const
{
    if (!m_db)
        return false;
    // The catalogue is hidden from callers here and in tables().
    if (name.compare(QLatin1String(kCatalogue), Qt::CaseInsensitive) == 0)
        return false;
    ResultSet r;
    auto *self = const_cast<Connection *>(this);
    if (self->run(QStringLiteral("SELECT 1 FROM main.sqlite_master WHERE type='table' AND name = ? COLLATE NOCASE"),
                  {name}, &r)
        && !r.isEmpty())
        return true;
    // A link counts as existing even if its source file is missing.
    return isLink(name);
}

QStringList Connection::tables(bool withLinks) const
{
    QStringList out;
    if (!m_db)
        return out;
    ResultSet r;
    auto *self = const_cast<Connection *>(this);
    // The underscore is a wildcard in LIKE, so it is escaped; otherwise a user table named
    // "sqliteXyz" would be dropped from the list along with SQLite's own.
    if (self->run(QStringLiteral("SELECT name FROM main.sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite\\_%' "
                                 "ESCAPE '\\' AND name <> ? COLLATE NOCASE ORDER BY name"),
                  {QLatin1String(kCatalogue)}, &r))
        for (int i = 0; i < r.rowCount(); ++i)
            out << r.value(i, 0).toString();
    if (withLinks)
        for (const Link &l : links())
            out << l.linkName;
    return out;
}

QList<ColumnInfo> Connection::columns(const QString &table) const
{
    QList<ColumnInfo> out;
    if (!m_db)
        return out;
    QString schema = QStringLiteral("main");
    QString remote = table;
    // A table or view in the main file wins over a link of the same name. For a link, the remote
    // table's columns are read through its attachment.
    if (!tableInSchema(QStringLiteral("main"), table)) {
        const QString s = linkSchemaOf(table, &remote);
        if (s.isEmpty())
            return out;
        schema = s;
    }
    ResultSet r;
    auto *self = const_cast<Connection *>(this);
    if (!self->run(QStringLiteral("PRAGMA %1.table_info(%2)").arg(quoteIdent(schema), quoteIdent(remote)), {}, &r))
        return out;
    // The pk value is the column's position in the key (1, 2, ...), so with a composite key all
    // its columns are marked.
    for (int i = 0; i < r.rowCount(); ++i)
        out.append({r.value(i, QStringLiteral("name")).toString(), r.value(i, QStringLiteral("type")).toString(),
                    r.value(i, QStringLiteral("notnull")).toInt() != 0, r.value(i, QStringLiteral("pk")).toInt() != 0});
    return out;
}

QStringList Connection::columnNames(const QString &table) const
{
    QStringList out;
    for (const ColumnInfo &c : columns(table))
        out << c.name;
    return out;
}

bool Connection::columnExists(const QString &table, const QString &column) const
{
    for (const ColumnInfo &c : columns(table))
        if (c.name.compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool Connection::createTable(const QString &name, const QString &columnDefs)
{
    // Includes the links, so a new table cannot hide one. columnDefs goes into the statement as
    // written.
    if (tableExists(name))
        return fail(QStringLiteral("table '%1' already exists").arg(name), QStringLiteral("CREATE TABLE"));
    return exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdent(name), columnDefs));
}

bool Connection::dropTable(const QString &name)
{
    if (!tableInSchema(QStringLiteral("main"), name) && isLink(name))
        return dropLink(name);
    // Naming main keeps SQLite from picking a temporary or attached table of the same name.
    return exec(QStringLiteral("DROP TABLE main.%1").arg(quoteIdent(name)));
}

// ---------------------------------------------------------------------------------------------

Transaction::Transaction(Connection &c) : m_conn(c)
{
    // If this throws, the destructor does not run, which is right because no transaction was
    // opened.
    if (!m_conn.begin())
        throw DbError(m_conn.lastError(), QStringLiteral("BEGIN"));
    m_active = true;
}

Transaction::~Transaction()
{
    if (m_active)
        m_conn.rollback();
}

void Transaction::commit()
{
    if (!m_active)
        throw DbError(QStringLiteral("no transaction is active"), QStringLiteral("COMMIT"));
    // Cleared before the attempt, since Connection::commit() rolls back by itself when it fails
    // and the destructor then has nothing left to undo.
    m_active = false;
    if (!m_conn.commit())
        throw DbError(m_conn.lastError(), QStringLiteral("COMMIT"));
}

// Each pair holds the alias first and the file second. A destructor does not run for a constructor
// that throws, so each failure below detaches by hand what was attached so far.
UnitOfWork::UnitOfWork(Connection &c, const QList<QPair<QString, QString>> &files) : m_conn(c)
{
    if (m_conn.inTransaction())
        throw DbError(QStringLiteral("a transaction is already active"), QStringLiteral("BEGIN"));
    for (const auto &f : files) {
        if (!m_conn.attach(f.second, f.first)) {
            // Copied first, because detachAll() runs statements that can replace the last error.
            const QString err = m_conn.lastError();
            detachAll();
            throw DbError(err, QStringLiteral("ATTACH ") + f.second);
        }
        m_aliases << f.first;
    }
    if (!m_conn.begin()) {
        const QString err = m_conn.lastError();
        detachAll();
        throw DbError(err, QStringLiteral("BEGIN"));
    }
    m_active = true;
}

UnitOfWork::~UnitOfWork()
{
    // The rollback must come before the detaching, since the open transaction may cover the
    // attached files.
    if (m_active)
        m_conn.rollback();
    detachAll();
}

void UnitOfWork::commit()
{
    if (!m_active)
        throw DbError(QStringLiteral("no transaction is active"), QStringLiteral("COMMIT"));
    m_active = false;
    if (!m_conn.commit()) {
        const QString err = m_conn.lastError();
        detachAll();
        throw DbError(err, QStringLiteral("COMMIT"));
    }
    // The aliases end with the commit, so statements that name them must not follow it, even while
    // the object is still alive.
    detachAll();
}

void UnitOfWork::detachAll()
{
    for (const QString &a : m_aliases)
        m_conn.detach(a);
    // Emptying the list makes a second call do nothing, as when the destructor runs after
    // commit().
    m_aliases.clear();
}

// ---------------------------------------------------------------------------------------------

bool isValidName(const QString &name)
{
    // Letters, then optionally exactly four digits, which may be followed by one of the three
    // suffixes. "Data1234Copy" passes; "Data123" and "Data_1234" do not.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z]+([0-9]{4}(tmp|Tmp|Copy)?)?$"));
    return re.match(name).hasMatch();
}

bool isValidColumnName(const QString &name)
{
    // One to 64 characters: a letter, then up to 63 letters, digits or underscores.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,63}$"));
    return re.match(name).hasMatch();
}

QString quoteIdent(const QString &name)
{
    // Inner quotes are doubled, so a"b becomes "a""b" and the name cannot end early in the
    // statement.
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

QString quoteLiteral(const QString &text)
{
    QString t = text;
    // The text it's becomes 'it''s'.
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString textOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives 0.3. From 1e15 on the text
    // switches to exponent form, such as 1e+15.
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

QString connectionString(const QString &file, const QString &user)
{
    // Both values are put in by one arg() call, so a "%2" inside the path is not replaced. The
    // path must hold no semicolon, because dataSourceOf() reads only up to the next one.
    return QStringLiteral("Provider=SQLite3;Data Source=%1;User ID=%2").arg(file, user);
}

QString dataSourceOf(const QString &connString)
{
    // The key counts only at the start or after a semicolon, in any case. "Provider=SQLite3;Data
    // Source=a.db;User ID=x" gives a.db; without the key the result is empty.
    static const QRegularExpression re(QStringLiteral("(?:^|;)\\s*Data Source=([^;]*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(connString);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace varnolt::db
