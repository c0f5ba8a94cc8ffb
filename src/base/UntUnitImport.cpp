/*
 * Looks up units of other business years in the shared Unit table and copies one of them, with its
 * missing ancestors, into the current year. The lookups turn a failed query into a plain default
 * result, while the copy lets errors throw and reports them in one place. The copy first plans and
 * checks everything and opens its TUnitWork only afterwards, so a refusal has nothing to undo.
 */
#include "base/UntUnitImport.h"

#include "base/UntUnitDelete.h"
#include "base/UntUnitSave.h"
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"

using varnolt::db::DbError;
using varnolt::db::ResultSet;
using varnolt::db::textOf;

// A failed query gives an empty list, which callers cannot tell from there being no other years.
QList<int> YearsWithUnits(int exceptYear)
{
    QList<int> out;
    ResultSet r;
    if (!AppSvr->Conn(0).query(
            QStringLiteral("select distinct CurYear from Unit where CurYear<>? order by CurYear desc"), r, {exceptYear}))
        return out;
    for (int i = 0; i < r.rowCount(); ++i)
        out << r.value(i, 0).toInt();
    return out;
}

// The join drops years that have units but no entry in Years. Rows come newest first, so with
// children in 2021 and 2022 and a current year of 2024 the result is 2022. A failed query also
// gives 0.
int EarlierYearWithChildren(const QString &parentCode)
{
    ResultSet r;
    if (!AppSvr->Conn(0).query(
            QStringLiteral("select u.CurYear, count(*) from Unit u inner join Years y on u.CurYear=y.CurYear "
                           "where y.CurYear<? and u.ParenCode=? and u.IsDept=0 group by u.CurYear "
                           "order by u.CurYear desc"),
            r, {CurYear, parentCode.trimmed()}))
        return 0;
    for (int i = 0; i < r.rowCount(); ++i) {
        if (r.value(i, 1).toLongLong() > 0)
            return r.value(i, 0).toInt();
    }
    return 0;
}

// A failed query returns false, so true means the absence was really confirmed.
bool UnitNotInYear(const QString &code, int year)
{
    ResultSet r;
    if (!AppSvr->Conn(0).query(QStringLiteral("select count(*) from Unit where CurYear=? and UnitCode=?"), r,
                               {year, code}))
        return false;
    return r.value(0, 0).toLongLong() == 0;
}

namespace {

// Columns and Values run in parallel, one value per column name. An unknown column gives an
// invalid QVariant, which reads as empty text, 0 or false.
struct TSourceRow {
    QStringList Columns;
    QVariantList Values;
    QVariant value(const QString &c) const
    {
        for (int i = 0; i < Columns.size(); ++i)
            if (Columns[i].compare(c, Qt::CaseInsensitive) == 0)
                return Values[i];
        return {};
    }
};

// Reads whatever columns Unit has, so a column added later is copied without a change here. When
// no row is found, row stays untouched.
bool readRow(int year, const QString &code, TSourceRow &row)
{
    const ResultSet r = AppSvr->Conn(0).queryOrThrow(
        QStringLiteral("select * from Unit where CurYear=? and UnitCode=? order by Id"), {year, code});
    if (r.isEmpty())
        return false;
    row.Columns = r.columnNames();
    row.Values = r.row(0);
    return true;
}

// The row of the earlier year as the current year's: no Id (ids are never reused), the current
// year, Beijing's province for a unit in Beijing.
void insertCopy(TUnitWork &work, const TSourceRow &src, const QVariant &isLeaf)
{
    // The three lists must grow together: a column, its value and its mark share one position in
    // the insert statement.
    QStringList cols;
    QVariantList params;
    QStringList marks;
    for (int i = 0; i < src.Columns.size(); ++i) {
        const QString c = src.Columns[i];
        if (c.compare(QLatin1String("Id"), Qt::CaseInsensitive) == 0)
            continue;
        // Starts from the stored value; the branches below replace it for a few columns. An
        // invalid isLeaf keeps the stored flag, a valid one overrides it.
        QVariant v = src.Values[i];
        if (c.compare(QLatin1String("CurYear"), Qt::CaseInsensitive) == 0)
            v = CurYear;
        else if (c.compare(QLatin1String("ProCode"), Qt::CaseInsensitive) == 0 && src.value(QStringLiteral("IsAtBJ")).toBool())
            v = QStringLiteral("110000");
        else if (c.compare(QLatin1String("IsLeaf"), Qt::CaseInsensitive) == 0 && isLeaf.isValid())
            v = isLeaf;
        cols << varnolt::db::quoteIdent(c);
        params << v;
        marks << QStringLiteral("?");
    }
    work.Exec(QStringLiteral("insert into main.Unit (") + cols.join(QLatin1Char(',')) + QStringLiteral(") values (") +
                  marks.join(QLatin1Char(',')) + QLatin1Char(')'),
              params);
}

} // namespace

// Runs in three stages: collect the ancestors, check figures and sibling names, then write. A unit
// missing in fromYear is thrown as a DbError and so ends in the same error box as a failed
// statement.
bool CopyUnitWithAncestors(const QString &code, int fromYear)
{
    const QString rule = UnitCodeRule;
    try {
        TSourceRow unit;
        if (!readRow(fromYear, code, unit))
            throw DbError(QStringLiteral("unit not found"), code);

        // The ancestors from the parent up to the first level.
        QStringList ancestors;
        // Cuts the code back one level at a time, nearest parent first. Under a rule whose levels
        // end at 2, 4 and 6 characters, 010203 gives 0102 and then 01.
        for (QString c = code;;) {
            const int level = CodeLevelOf(rule, c);
            if (level <= 1)
                break;
            c = c.left(CodePrefixLength(rule, level - 1)).trimmed();
            ancestors << c;
        }

        struct TPlan {
            QString Code;
            bool Exists;
            TSourceRow Row;
        };
        QList<TPlan> plan;
        for (const QString &a : ancestors) {
            TPlan p{a, !UnitNotInYear(a, CurYear), {}};
            // UnitHasData looks at leaves, so this refusal concerns an ancestor that is still a
            // leaf; one that already has subordinates passes.
            if (p.Exists) {
                // A leaf with figures would hide them under its new subordinate.
                if (UnitHasData(a, false)) {
                    TSourceRow here;
                    readRow(CurYear, a, here);
                    ShowInfo(QStringLiteral("上级单位[") + textOf(here.value(QStringLiteral("Name"))) +
                             QStringLiteral("]已经使用，不能增加下级单位！"));
                    return false;
                }
            } else if (!readRow(fromYear, a, p.Row)) {
                // An ancestor found in neither year is left out of the plan.
                continue;
            }
            plan << p;
        }

        // Tests the name among units of the same level under the same parent; a first-level unit
        // is tested with an empty parent code.
        auto siblingClash = [&](const TSourceRow &r) {
            const QString c = textOf(r.value(QStringLiteral("UnitCode")));
            const int level = r.value(QStringLiteral("IDClass")).toInt();
            const QString parent = level > 1 ? c.left(CodePrefixLength(rule, level - 1)) : QString();
            return SiblingNameExists(textOf(r.value(QStringLiteral("Name"))), level, parent);
        };
        for (const TPlan &p : plan) {
            // Existing ancestors are exempt, as they are not inserted and bring no new name.
            if (!p.Exists && siblingClash(p.Row)) {
                ShowInfo(QStringLiteral("同级单位名称不能重复,请修改单位名称！"));
                return false;
            }
        }
        if (siblingClash(unit)) {
            ShowInfo(QStringLiteral("同级单位名称不能重复,请修改单位名称！"));
            return false;
        }

        TUnitWork work;
        for (const TPlan &p : plan) {
            if (p.Exists) {
                // The earlier check ruled out figures, not rows: a fixed form may still hold rows
                // of zeros for the former leaf, and DeleteUnitData removes them as its flag
                // changes.
                work.Exec(QStringLiteral("update main.Unit set IsLeaf=0 where CurYear=? and UnitCode=?"), {CurYear, p.Code});
                DeleteUnitData(work, p.Code);
            } else {
                // The invalid QVariant keeps the ancestor's stored IsLeaf.
                insertCopy(work, p.Row, QVariant());
            }
        }
        // The copied unit is a leaf whatever it was in the earlier year, because its subordinates
        // are not copied with it.
        insertCopy(work, unit, 1);
        work.Commit();
    } catch (const DbError &) {
        // The work object is already destroyed when the handler runs, so the rollback is done
        // before the box appears.
        ShowError(QStringLiteral("导入单位信息失败！"));
        return false;
    }
    ShowInfo(QStringLiteral("导入单位信息成功！"));
    return true;
}
