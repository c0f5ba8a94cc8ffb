#pragma once
// Our thin layer over SQLite: connections, queries, parameters, transactions and linked tables.
//
// Every query reads all of its rows at once and releases its statement (like a client-side
// cursor), so no handle holds a lock outside an explicit transaction.
//
// Statements are kept prepared between calls: a save runs the same INSERT thousands of times, and
// translating and preparing it each time cost several times the work of the insert itself. Only
// plain data statements (SELECT, INSERT, UPDATE, DELETE, REPLACE, WITH, VALUES) are kept, keyed by
// their final text; each is reset when its run ends, so a kept statement holds no lock (the values
// bound last stay until the next run binds its own, and Null where it gives none). Anything else
// (DDL, ATTACH, PRAGMA, ROLLBACK, scripts) drops every kept statement after it has run, as do
// close, attach and detach, so nothing prepared against an old schema or an old set of attached
// files is reused.
//
// Linked tables. A database records its links in its own catalogue table `VarnoltLinks`
// (LinkName, SourceFile, RemoteTable). Opening it ATTACHes every distinct source file under a
// generated alias ("varnolt_link_<n>"). SQLite resolves an unqualified table name in `temp`, then
// `main`, then the attached databases in the order they were attached, so a link whose name is
// the remote table's own name needs nothing more: statements read and write the remote table as
// if it were local, as Jet's links do. A link under another name (the migration's `Users1` ->
// `Users`), or one whose name an earlier attached file would shadow, gets a TEMP view of that
// name through which statements read it (only a TEMP view may reference an attached database);
// an INSERT, UPDATE or DELETE naming such a link is pointed at the remote table itself, qualified
// by its alias (a trigger could not do it: statements inside triggers may not name a schema). A
// TEMP view lives only on the connection that made it, so each open builds them again from the
// catalogue.
// An authorizer refuses DROP, ALTER and CREATE on the attached link files: as in Jet, the
// design of a linked table cannot be changed through the link; "DROP TABLE <link>" removes the
// link, never the remote table.
// Source files inside the program folder are stored relative to it, since installations move
// the folder as a whole.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <stdexcept>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace varnolt::db {

// A failed statement or catalogue call; carries the statement text and SQLite's message.
class DbError : public std::runtime_error
{
public:
    DbError(const QString &message, const QString &statement = QString());
    const QString &message() const { return m_message; }
    const QString &statement() const { return m_statement; }

private:
    QString m_message;
    QString m_statement;
};

// All rows of one query. NULL reads as an invalid QVariant; integers as qlonglong, reals as
// double, text as QString, blobs as QByteArray; a column declared BOOLEAN (yes/no, stored 1/0)
// reads as bool, any non-zero being true.
class ResultSet
{
public:
    ResultSet() = default;
    ResultSet(QStringList columns, QList<QVariantList> rows)
        : m_columns(std::move(columns)), m_rows(std::move(rows)) {}

    int rowCount() const { return int(m_rows.size()); }
    int columnCount() const { return int(m_columns.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    const QStringList &columnNames() const { return m_columns; }
    // Index of the column named `name` (without regard to case), or -1.
    int fieldIndex(const QString &name) const;
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString &name) const;
    const QVariantList &row(int r) const { return m_rows.at(r); }
    const QList<QVariantList> &rows() const { return m_rows; }

private:
    QStringList m_columns;
    QList<QVariantList> m_rows;
};

struct ColumnInfo {
    QString name;
    QString type;  // as declared
    bool notNull = false;
    bool primaryKey = false;
};

struct Link {
    QString linkName;
    QString sourceFile;  // as stored (relative to the program folder when inside it)
    QString remoteTable;
};

class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens an existing file (or creates it when `create`), in rollback-journal mode, foreign keys
    // off, with a busy timeout; the Jet-compatibility functions are registered and the links of the
    // file attached. False with lastError() set on failure.
    bool open(const QString &file, bool create = false);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    // Absolute path of the open file; empty when closed.
    QString fileName() const { return m_file; }
    sqlite3 *handle() const { return m_db; }

    // One statement with positional parameters (QString -> text, integers, doubles, bool -> 1/0,
    // QByteArray -> blob, null). Rows a statement returns are discarded.
    bool exec(const QString &sql, const QVariantList &params = {});
    void execOrThrow(const QString &sql, const QVariantList &params = {});
    // Runs a script of several statements without parameters (fixtures, schema scripts).
    bool execScript(const QString &sql);
    // Reads every row at once and releases the statement.
    bool query(const QString &sql, ResultSet &result, const QVariantList &params = {});
    ResultSet queryOrThrow(const QString &sql, const QVariantList &params = {});
    // Hands the rows to `each` one at a time as they are read, so that a table written out whole
    // is never held in memory. An exception thrown by `each` ends the run (the statement is
    // released) and passes on. Values read as in ResultSet.
    using RowCallback = std::function<void(const QVariantList &row)>;
    bool queryEach(const QString &sql, const RowCallback &each, const QVariantList &params = {});
    void queryEachOrThrow(const QString &sql, const RowCallback &each, const QVariantList &params = {});

    qint64 lastInsertId() const;
    int changes() const;
    // SQLite's message of the last failure, and the statement it came from.
    QString lastError() const { return m_lastError; }
    QString lastStatement() const { return m_lastStatement; }

    bool begin();
    bool commit();
    bool rollback();
    bool inTransaction() const;

    // Explicit attachment of another file (a unit of work over several files). Not inside a
    // transaction (SQLite refuses).
    bool attach(const QString &file, const QString &alias);
    bool detach(const QString &alias);
    // Alias under which `file` is attached, or empty.
    QString aliasOf(const QString &file) const;

    // ---- Links ----
    // Records a link in the catalogue of `schema` ("main" or an attached alias). Throws DbError
    // when the name is already a table or link there, or the remote table is missing. A link in
    // "main" is usable on this connection at once (unless its file would have to be attached
    // inside a transaction; then from the next open).
    void createLink(const QString &linkName, const QString &sourceFile, const QString &remoteTable,
                    const QString &schema = QStringLiteral("main"));
    // Removes a link (never the remote table). False when there is no such link.
    bool dropLink(const QString &linkName);
    QList<Link> links(const QString &schema = QStringLiteral("main")) const;
    bool isLink(const QString &name) const;
    // Attaches what links created through another connection need; harmless when nothing changed.
    void refreshLinks();

    // ---- Catalogue (names compared without regard to case; links count as tables) ----
    bool tableExists(const QString &name) const;
    QStringList tables(bool withLinks = true) const;
    QList<ColumnInfo> columns(const QString &table) const;
    QStringList columnNames(const QString &table) const;
    bool columnExists(const QString &table, const QString &column) const;
    // "CREATE TABLE <quoted name> (<columnDefs>)".
    bool createTable(const QString &name, const QString &columnDefs);
    // Drops a table of main, or removes the link of that name.
    bool dropTable(const QString &name);

    // Stored form of a source file: relative to the program folder when it lies inside it.
    static QString storedSourcePath(const QString &file);
    static QString resolveSourcePath(const QString &stored);

private:
    struct Attached {
        QString alias;
        QString file;  // absolute, cleaned
        bool forLinks;
    };
    struct Kept {
        sqlite3_stmt *stmt = nullptr;
        quint64 lastUse = 0;
        bool inUse = false;
    };
    bool fail(const QString &message, const QString &sql);
    void dropKeptStatements();
    bool run(const QString &sql, const QVariantList &params, ResultSet *result, const RowCallback *each = nullptr);
    void attachLinks();
    bool makeLinkVisible(const Link &link);
    QString ensureLinkAttachment(const QString &absFile);
    QString linkSchemaOf(const QString &name, QString *remote) const;
    bool tableInSchema(const QString &schema, const QString &name) const;
    bool interceptDropLink(const QString &sql, bool *ok);
    void syncRenamed();

    sqlite3 *m_db = nullptr;
    QString m_file;
    QString m_lastError;
    QString m_lastStatement;
    std::vector<Attached> m_attached;
    // Links under another name: lower-cased link name -> "alias"."RemoteTable".
    QHash<QString, QString> m_renamed;
    int m_nextAlias = 0;
    // Prepared statements by final text, and the Jet translation of statement texts.
    QHash<QString, Kept> m_kept;
    QHash<QString, QString> m_translated;
    quint64 m_useCounter = 0;
};

// RAII transaction: begins at construction (throws DbError when it cannot), rolls back on
// destruction unless commit() succeeded. commit() throws on failure (after rolling back).
class Transaction
{
public:
    explicit Transaction(Connection &c);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();
    bool active() const { return m_active; }

private:
    Connection &m_conn;
    bool m_active = false;
};

// The one all-or-nothing unit of work over several files: the other files are attached to one
// handle (which must not be inside a transaction) and a single transaction covers them all; in
// rollback-journal mode SQLite commits the attached files atomically (through a super-journal).
// Destruction without commit() rolls back and detaches.
class UnitOfWork
{
public:
    // files: pairs of (alias, file name). Throws DbError when a file cannot be attached.
    UnitOfWork(Connection &c, const QList<QPair<QString, QString>> &files);
    ~UnitOfWork();
    UnitOfWork(const UnitOfWork &) = delete;
    UnitOfWork &operator=(const UnitOfWork &) = delete;
    Connection &connection() { return m_conn; }
    void exec(const QString &sql, const QVariantList &params = {}) { m_conn.execOrThrow(sql, params); }
    void commit();

private:
    void detachAll();
    Connection &m_conn;
    QStringList m_aliases;
    bool m_active = false;
};

// ---- Failure injection, for tests only ----
// Makes the k-th statement from now on (1: the next one), counted over every connection of the
// process, fail as if SQLite had refused it before running it. Counted are the statements callers
// run (exec, query, scripts; BEGIN, COMMIT and SAVEPOINT among them), not the look-ups of the
// catalogue calls, whose failures read as "no such table" by design. The failure happens once and then the hook is off again. 0 turns it off. Off
// unless a test arms it; armed or not, it costs one load and branch per statement.
namespace testhook {
void FailStatementAt(qint64 k);
// True once the armed failure has happened (reset by the next FailStatementAt).
bool FailureInjected();
// The message of an injected failure, as lastError() gives it, and the statement it hit.
QString InjectedFailureMessage();
QString InjectedStatement();
} // namespace testhook

// ---- Names ----
// A table or column name that comes from a template or a pack: ASCII letters, optionally followed
// by the four digits of a business year ("nnnfujianoneone2008"), and those by the suffix of a work
// table made from a report table ("nnnfujianoneone2008tmp", "...Tmp", "...Copy").
bool isValidName(const QString &name);
// A column of a text table in a pack: the system tables' columns carry underscores and digits
// ("Dept_id", "D_Name"); an ASCII letter first, then letters, digits and "_".
bool isValidColumnName(const QString &name);
// Always-quoted identifier: "name" with inner quotes doubled.
QString quoteIdent(const QString &name);
// A SQL string literal with embedded quotes doubled.
QString quoteLiteral(const QString &text);

// Rewrites the Jet function calls that SQLite's grammar cannot parse as calls (left(, right(,
// isnull() into quoted function names; text in quotes, brackets and comments is untouched.
QString translateJet(const QString &sql);
// Replaces the table that an INSERT, UPDATE or DELETE writes, when it is one of `targets` (keys in
// lower case), by the key's value; UPDATE and DELETE keep the old name as an alias.
QString rewriteWriteTargets(const QString &sql, const QHash<QString, QString> &targets);
// Registers the Jet functions on a handle (done by Connection::open).
void registerJetFunctions(sqlite3 *db);

// A value as text the way the program writes it: booleans "True"/"False", reals without a
// trailing ".0", Null as the empty text.
QString textOf(const QVariant &value);

// Connection strings are ours: "Provider=SQLite3;Data Source=<file>;User ID=<user>".
QString connectionString(const QString &file, const QString &user);
QString dataSourceOf(const QString &connString);

} // namespace varnolt::db
