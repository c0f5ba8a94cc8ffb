#pragma once
// Whether a budget unit has figures, and the deletions of units and of their report rows.
//
// Report rows live in the data tables of the year's applied templates, in the budget database
// (index 1) and the final-accounts database (index 2) of the current business year; a database
// counts only while the year has it (BudgetDBFile / FinalDBFile). Every change that touches units
// and report rows is one TUnitWork: the system database's handle with the existing year files
// attached, committed or rolled back as a whole.
#include "platform/db/Database.h"

#include <QList>
#include <QString>
#include <memory>

// One template of the year, as the data tests read it.
struct TReportTemplate {
    qint64 Id = 0;
    int RepType = 0;      // 0 fixed rows, 1 list, 2 cover
    QString UnitType;     // "0" all kinds, else one UT_Code
    QString TableName;
    bool IsApply = false;
};

// Whether the current year has a database of that index (1 budget, 2 final accounts).
bool YearDBExists(int index);
// The file of that year database, in the program folder; empty when the year has none.
QString YearDBPath(int index);

// The templates of the current year (ReportM.YearId = CurYearId) of the schema on `c`.
QList<TReportTemplate> YearTemplates(varnolt::db::Connection &c, const QString &schema = QStringLiteral("main"));

// The first leaf unit of the current year tested (the unit itself, or with withSubordinates every
// leaf whose code begins with `code`) that has figures in the template: "<code> <name>", or empty.
// Fixed forms count rows with a non-zero number column, lists any row, covers nothing; a template
// of another unit kind is not consulted. Throws varnolt::db::DbError when a statement fails.
QString FindUnitByData(const QString &code, const TReportTemplate &rpt, int index, bool withSubordinates);
// True when no applied template of that year database gives a unit with figures for `code`
// (true when the year has no such database). Throws on a failed statement.
bool UnitHasNoData(const QString &code, int index, bool withSubordinates);
// The budget database first, then the final-accounts database: whether either holds figures.
bool UnitHasData(const QString &code, bool withSubordinates);

// The system database with the year's existing databases attached ("yu", "jue"), in one
// transaction. Destruction without Commit() rolls every file back.
class TUnitWork
{
public:
    TUnitWork();  // throws varnolt::db::DbError
    ~TUnitWork();
    TUnitWork(const TUnitWork &) = delete;
    TUnitWork &operator=(const TUnitWork &) = delete;

    bool Has(int index) const;
    // "main" for the system database, the alias of an attached year database (quoted in SQL).
    QString Schema(int index) const;
    varnolt::db::Connection &Connection();
    void Exec(const QString &sql, const QVariantList &params = {});
    varnolt::db::ResultSet Query(const QString &sql, const QVariantList &params = {});
    bool TableExists(int index, const QString &table);
    void Commit();

private:
    std::unique_ptr<varnolt::db::UnitOfWork> m_work;
    bool m_has[3] = {true, false, false};
};

// Deletes the rows with exactly `code` from the data table of every template of the year in that
// database; a template without a data table is passed over.
void DeleteUnitRows(TUnitWork &work, int index, const QString &code);
// DeleteUnitRows for the code in each existing year database.
void DeleteUnitData(TUnitWork &work, const QString &code);
// Deletes, from the data tables of the year in that database, the rows whose code begins with
// `code` (nothing when the year lacks the database).
void DeleteSubtreeData(TUnitWork &work, int index, const QString &code);
// Below the first level: the parent becomes a leaf again when it alone is left of its subtree.
void RestoreParentLeaf(TUnitWork &work, const QString &parenCode);

// The current year's units whose code begins with `code` (the unit itself included).
int CountUnitsWithPrefix(const QString &code);

// The three commands, each one unit of work (throw varnolt::db::DbError; nothing changed then).
// Deleting takes the unit, with its subordinates when asked, and every report row of what it deletes.
void DeleteUnit(const QString &code, const QString &parenCode, int idClass, bool withSubordinates);
// Deletes the report rows of the unit and all its subordinates; the units stay as they are.
void ClearUnitData(const QString &code);
// The report rows and the units of the subtree.
void ForceDeleteUnit(const QString &code, const QString &parenCode, int idClass);

// SQL condition "substr(<column>,1,?)=?" and its two parameters for a code prefix.
QString CodePrefixCondition(const QString &column);
QVariantList CodePrefixParams(const QString &code);
