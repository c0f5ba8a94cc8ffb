/*
 * Finds out whether unit codes have figures in the report tables of the current year, and deletes
 * units together with their report rows. One index runs through the code: it picks the connection
 * for the tests, which read a year database directly, and the schema alias for the deletions,
 * which reach the same file attached to the system connection through TUnitWork. The template list
 * of the year drives both, as it names the tables to look into. A deleting command builds a
 * TUnitWork, removes rows, repairs the parent's leaf flag where needed and calls Commit last, so
 * an exception on the way leaves the files unchanged.
 */
#include "base/UntUnitDelete.h"

#include "core/UntAppSvr.h"
#include "core/UntPublic.h"

using varnolt::db::Connection;
using varnolt::db::DbError;
using varnolt::db::ResultSet;
using varnolt::db::isValidName;
using varnolt::db::quoteIdent;

namespace {

// Positions match the database index used for connections and for m_has: 0 system, 1 budget, 2
// final accounts. Reordering them would send deletions to the wrong file.
const char *const kAliases[3] = {"main", "yu", "jue"};

QString qualified(const QString &schema, const QString &table)
{
    return quoteIdent(schema) + QLatin1Char('.') + quoteIdent(table);
}

// Asks the schema's own sqlite_master, so a table of the same name in another attached file does
// not count. Both sides are lowered because SQLite matches table names without regard to case.
bool tableIn(Connection &c, const QString &schema, const QString &table)
{
    const ResultSet r = c.queryOrThrow(QStringLiteral("select count(*) from ") + quoteIdent(schema) +
                                           QStringLiteral(".sqlite_master where type='table' and lower(name)=lower(?)"),
                                       {table});
    return r.value(0, 0).toLongLong() > 0;
}

// A year database that is not open raises an error here; otherwise a test could take it for a unit
// without figures.
Connection &yearConnection(int index)
{
    Connection &c = AppSvr->Conn(index);
    if (!c.isOpen())
        throw DbError(QStringLiteral("year database not open"), YearDBPath(index));
    return c;
}

} // namespace

// Compares a cut of the column instead of using LIKE, so % or _ in a code is not a wildcard. The
// column text goes into the SQL as it stands. For the code 0102 the condition becomes
// substr(UnitCode,1,4)='0102', which takes 0102 and 010203 but not 0103.
QString CodePrefixCondition(const QString &column)
{
    return QStringLiteral("substr(") + column + QStringLiteral(",1,?)=?");
}

// The order must stay length, then code, to fit the two placeholders of CodePrefixCondition.
// Callers with an earlier placeholder, such as CurYear, put its value in front.
QVariantList CodePrefixParams(const QString &code)
{
    return {int(code.size()), code};
}

bool YearDBExists(int index)
{
    if (index == 1)
        return !BudgetDBFile.isEmpty();
    if (index == 2)
        return !FinalDBFile.isEmpty();
    return false;
}

// No separator is inserted between the program folder and the stored name, so one of the two must
// bring it.
QString YearDBPath(int index)
{
    if (!YearDBExists(index))
        return QString();
    QString file = index == 1 ? BudgetDBFile : FinalDBFile;
    file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return GetAppPath() + file;
}

// The schema argument lets the same query run on a year connection of its own ("main") or on an
// alias attached inside a TUnitWork.
QList<TReportTemplate> YearTemplates(Connection &c, const QString &schema)
{
    const ResultSet r = c.queryOrThrow(QStringLiteral("select Id,RepType,UnitType,TableName,IsApply from ") +
                                           qualified(schema, QStringLiteral("ReportM")) +
                                           QStringLiteral(" where YearId=? order by Id"),
                                       {CurYearId});
    QList<TReportTemplate> out;
    for (int i = 0; i < r.rowCount(); ++i) {
        TReportTemplate t;
        t.Id = r.value(i, 0).toLongLong();
        t.RepType = r.value(i, 1).toInt();
        t.UnitType = varnolt::db::textOf(r.value(i, 2));
        t.TableName = varnolt::db::textOf(r.value(i, 3)).trimmed();
        t.IsApply = r.value(i, 4).toBool();
        out << t;
    }
    return out;
}

// Works across two databases: the candidate units come from the system database, then the
// template's table in the year database is counted unit by unit until one has figures. An empty
// result means that nothing was found; a failed statement throws instead.
QString FindUnitByData(const QString &code, const TReportTemplate &rpt, int index, bool withSubordinates)
{
    if (rpt.RepType != 0 && rpt.RepType != 1)
        return QString();  // covers never count
    // A name that is not a template's could never have been made a data table by applying.
    if (!isValidName(rpt.TableName))
        return QString();
    Connection &year = yearConnection(index);
    // A template may have no data table yet; counting in it would throw, while here it simply
    // means no figures.
    if (!tableIn(year, QStringLiteral("main"), rpt.TableName))
        return QString();

    Connection &sys = AppSvr->Conn(0);
    // Leaves alone are candidates. A code that has subordinates therefore yields nothing when
    // withSubordinates is false, even if rows are stored under it.
    QString unitSql = QStringLiteral("select UnitCode,Name,UnitTypeCode from Unit where CurYear=? and IsLeaf<>0 and ");
    QVariantList unitParams{CurYear};
    if (withSubordinates) {
        unitSql += CodePrefixCondition(QStringLiteral("UnitCode"));
        unitParams += CodePrefixParams(code);
    } else {
        unitSql += QStringLiteral("UnitCode=?");
        unitParams << code;
    }
    unitSql += QStringLiteral(" order by UnitCode");
    const ResultSet units = sys.queryOrThrow(unitSql, unitParams);
    if (units.isEmpty())
        return QString();

    QString countSql = QStringLiteral("select count(*) from ") + quoteIdent(rpt.TableName) + QStringLiteral(" where ");
    const bool fixed = rpt.RepType == 0;
    // Rows of a fixed form can exist without figures, so a row counts when at least one number
    // column is non-zero; a NULL does not satisfy <>0. With columns A and B the condition is
    // UnitCode=? and ("A"<>0 or "B"<>0), and the parentheses keep the unit test binding on both
    // terms.
    if (fixed) {
        const ResultSet cols = year.queryOrThrow(
            QStringLiteral("select FName from ReportCol where ReportId=? and FieldType in (1,3,4) order by Id"), {rpt.Id});
        QStringList terms;
        for (int i = 0; i < cols.rowCount(); ++i) {
            const QString f = varnolt::db::textOf(cols.value(i, 0)).trimmed();
            if (isValidName(f))
                terms << quoteIdent(f) + QStringLiteral("<>0");
        }
        // A fixed form without a number column holds no figures.
        if (terms.isEmpty())
            return QString();
        countSql += QStringLiteral("UnitCode=? and (") + terms.join(QStringLiteral(" or ")) + QLatin1Char(')');
    } else if (withSubordinates) {
        countSql += CodePrefixCondition(QStringLiteral("UnitCode"));
    } else {
        countSql += QStringLiteral("UnitCode=?");
    }

    for (int i = 0; i < units.rowCount(); ++i) {
        const QString unitCode = varnolt::db::textOf(units.value(i, 0));
        const QString unitType = varnolt::db::textOf(units.value(i, 2));
        if (rpt.UnitType != QLatin1String("0") && rpt.UnitType != unitType)
            continue;
        // Must follow the same branches as countSql: a fixed form has one placeholder even with
        // subordinates, while the prefix form used for lists has two.
        const QVariantList params = (fixed || !withSubordinates) ? QVariantList{unitCode} : CodePrefixParams(unitCode);
        const ResultSet n = year.queryOrThrow(countSql, params);
        if (n.value(0, 0).toLongLong() > 0)
            return unitCode + QLatin1Char(' ') + varnolt::db::textOf(units.value(i, 1));
    }
    return QString();
}

bool UnitHasNoData(const QString &code, int index, bool withSubordinates)
{
    if (!YearDBExists(index))
        return true;
    for (const TReportTemplate &t : YearTemplates(yearConnection(index))) {
        if (t.IsApply && !FindUnitByData(code, t, index, withSubordinates).isEmpty())
            return false;
    }
    return true;
}

// The final-accounts database is consulted only if the budget database has no figures.
bool UnitHasData(const QString &code, bool withSubordinates)
{
    return !UnitHasNoData(code, 1, withSubordinates) || !UnitHasNoData(code, 2, withSubordinates);
}

// ---- TUnitWork ---------------------------------------------------------------------------------

TUnitWork::TUnitWork()
{
    // Has() must agree with what was attached, so m_has is set in the same step that lists the
    // file. The system database needs no entry, as its flag starts true.
    QList<QPair<QString, QString>> files;
    for (int i = 1; i <= 2; ++i) {
        if (YearDBExists(i)) {
            files << qMakePair(QString::fromLatin1(kAliases[i]), YearDBPath(i));
            m_has[i] = true;
        }
    }
    m_work = std::make_unique<varnolt::db::UnitOfWork>(AppSvr->Conn(0), files);
}

TUnitWork::~TUnitWork() = default;

bool TUnitWork::Has(int index) const { return index >= 0 && index <= 2 && m_has[index]; }

// Does not check the range, unlike Has(); the index must be 0 to 2, and the alias is usable in SQL
// only where Has() is true.
QString TUnitWork::Schema(int index) const { return QString::fromLatin1(kAliases[index]); }

Connection &TUnitWork::Connection() { return m_work->connection(); }

void TUnitWork::Exec(const QString &sql, const QVariantList &params) { m_work->exec(sql, params); }

// Runs on the handle that carries the transaction, so it sees deletions made by Exec before they
// are committed. RestoreParentLeaf depends on this.
ResultSet TUnitWork::Query(const QString &sql, const QVariantList &params)
{
    return m_work->connection().queryOrThrow(sql, params);
}

bool TUnitWork::TableExists(int index, const QString &table)
{
    // Has() comes first because a schema that was not attached cannot be queried.
    return Has(index) && tableIn(Connection(), Schema(index), table);
}

void TUnitWork::Commit() { m_work->commit(); }

// ---- deletions ---------------------------------------------------------------------------------

namespace {

// Deletes from the data table of every template of the year that has one; exact code or prefix.
void deleteRows(TUnitWork &work, int index, const QString &code, bool prefix, bool appliedOnly)
{
    // A year without this database is passed over here, which lets callers run through both
    // indexes without asking.
    if (!work.Has(index))
        return;
    const QString schema = work.Schema(index);
    for (const TReportTemplate &t : YearTemplates(work.Connection(), schema)) {
        if (appliedOnly && !t.IsApply)
            continue;
        // The name is checked before it is built into a statement, and a template without a table
        // is skipped so that it does not abort the whole work.
        if (!isValidName(t.TableName) || !work.TableExists(index, t.TableName))
            continue;
        const QString sql = QStringLiteral("delete from ") + qualified(schema, t.TableName) + QStringLiteral(" where ");
        if (prefix)
            work.Exec(sql + CodePrefixCondition(QStringLiteral("UnitCode")), CodePrefixParams(code));
        else
            work.Exec(sql + QStringLiteral("UnitCode=?"), {code});
    }
}

// Unit holds the units of all years in one table, hence the CurYear condition; the report tables
// need none, as they lie in the year's own files.
void deleteUnitRowsOfYear(TUnitWork &work, const QString &code, bool prefix)
{
    if (prefix)
        work.Exec(QStringLiteral("delete from main.Unit where CurYear=? and ") + CodePrefixCondition(QStringLiteral("UnitCode")),
                  QVariantList{CurYear} + CodePrefixParams(code));
    else
        work.Exec(QStringLiteral("delete from main.Unit where CurYear=? and UnitCode=?"), {CurYear, code});
}

} // namespace

void DeleteUnitRows(TUnitWork &work, int index, const QString &code) { deleteRows(work, index, code, false, false); }

void DeleteUnitData(TUnitWork &work, const QString &code)
{
    DeleteUnitRows(work, 1, code);
    DeleteUnitRows(work, 2, code);
}

void DeleteSubtreeData(TUnitWork &work, int index, const QString &code) { deleteRows(work, index, code, true, true); }

void RestoreParentLeaf(TUnitWork &work, const QString &parenCode)
{
    if (parenCode.isEmpty())
        return;
    const ResultSet n = work.Query(QStringLiteral("select count(*) from main.Unit where CurYear=? and ") +
                                       CodePrefixCondition(QStringLiteral("UnitCode")),
                                   QVariantList{CurYear} + CodePrefixParams(parenCode));
    // The prefix count includes the parent itself, so 1 means nothing is left below it. With 01,
    // 0101 and 0102, deleting 0102 leaves a count of 2 and no change; deleting 0101 as well leaves
    // 1, and 01 becomes a leaf. The unit rows must therefore be deleted before this call.
    if (n.value(0, 0).toLongLong() == 1)
        work.Exec(QStringLiteral("update main.Unit set IsLeaf=1 where CurYear=? and UnitCode=?"), {CurYear, parenCode});
}

int CountUnitsWithPrefix(const QString &code)
{
    const ResultSet n = AppSvr->Conn(0).queryOrThrow(
        QStringLiteral("select count(*) from Unit where CurYear=? and ") + CodePrefixCondition(QStringLiteral("UnitCode")),
        QVariantList{CurYear} + CodePrefixParams(code));
    return int(n.value(0, 0).toLongLong());
}

void DeleteUnit(const QString &code, const QString &parenCode, int idClass, bool withSubordinates)
{
    TUnitWork work;
    deleteUnitRowsOfYear(work, code, withSubordinates);
    // The subordinates' rows go with them: a deleted code must leave no rows behind that a new
    // unit of the same code would inherit.
    for (int i = 1; i <= 2; ++i)
        deleteRows(work, i, code, withSubordinates, false);
    // A first-level unit has no parent whose leaf flag could change.
    if (idClass > 1)
        RestoreParentLeaf(work, parenCode);
    work.Commit();
}

void ClearUnitData(const QString &code)
{
    TUnitWork work;
    DeleteSubtreeData(work, 1, code);
    DeleteSubtreeData(work, 2, code);
    work.Commit();
}

// Takes the whole subtree without testing for figures; any such question must be settled before
// the call.
void ForceDeleteUnit(const QString &code, const QString &parenCode, int idClass)
{
    TUnitWork work;
    DeleteSubtreeData(work, 1, code);
    DeleteSubtreeData(work, 2, code);
    deleteUnitRowsOfYear(work, code, true);
    if (idClass > 1)
        RestoreParentLeaf(work, parenCode);
    work.Commit();
}
