/*
 * Turns a query definition, stored or taken from the guide, into SQL text with bound parameters. A
 * run first loads the shared lists QueryColumns, QueryColumnDescs, QueryConditions and, for fixed
 * rows, SortPairs; the builders then read those globals, so calling a builder before they are
 * filled gives a statement for the previous query. In the statements the report table has the
 * alias a and Unit the alias b, which is what lets one condition fragment be reused in list
 * statements, unit lookups and unit trees. List reports put the fragment straight into their where
 * clause, while fixed-row reports first resolve it to unit codes and then sum the rows of those
 * units. The builders return false when a part cannot be resolved, and the statement must then not
 * be run.
 */
#include "query/UntQuerySql.h"

#include "base/UntSelUnit.h"
#include "base/UntUnitSave.h"
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "core/UntTree.h"
#include "query/UntQueryModel.h"
#include "templates/UntTemplateTables.h"

#include <QTreeWidget>

using varnolt::db::isValidName;
using varnolt::db::quoteIdent;

// Titles ticked for sorting with their row numbers. ParseSortFields replaces the content and
// BuildFixedRowQuerySql reads it, so it has to be refilled for each fixed-row run or the previous
// run's ticks decide the order.
QList<TSortPair> SortPairs;

namespace {

// The first word of a combo text: "3 Amount" gives "3". Repeated blanks are skipped, and a blank
// text gives an empty string.
QString firstItem(const QString &text) { return text.trimmed().section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty); }

// Report and unit data come from connection 1 or 2 according to the budget type; the stored query
// definitions are read from connection 0 instead.
int dataConn() { return QueryBudgetType == 2 ? 2 : 1; }

// Anything but "1", an empty type included, is handled as a fixed-row report.
bool isList(const QString &repType) { return repType.trimmed() == QLatin1String("1"); }

// The canonical spelling of a unit attribute field, or empty.
QString unitField(const QString &field)
{
    // The match ignores case but the table's own spelling is returned, so callers can compare the
    // result with == against names such as "UnitCode".
    for (const auto &a : UnitAttributes)
        if (field.compare(QLatin1String(a.field), Qt::CaseInsensitive) == 0)
            return QLatin1String(a.field);
    return QString();
}

// b.<unit field> or a.<report column>; empty for a name that is neither.
QString qualified(const QString &field, const QList<TColDesc> &columns)
{
    // Unit attributes are tried before report columns, so a report column with the same name as an
    // attribute is reached through b, not a.
    const QString u = unitField(field);
    if (!u.isEmpty() && u != QLatin1String("UnitCode"))
        return QStringLiteral("b.") + u;
    if (u == QLatin1String("UnitCode"))
        return QStringLiteral("b.UnitCode");
    // A column name cannot be bound as a parameter, so it must pass isValidName and is quoted
    // before it becomes part of the statement.
    for (const TColDesc &d : columns)
        if (d.FName.compare(field, Qt::CaseInsensitive) == 0 && isValidName(d.FName))
            return QStringLiteral("a.") + quoteIdent(d.FName);
    return QString();
}

// The pointer leads into the caller's list and holds only while that list is alive and unchanged;
// null means no column has the name.
const TColDesc *columnOf(const QList<TColDesc> &columns, const QString &field)
{
    for (const TColDesc &d : columns)
        if (d.FName.compare(field, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

// The operator is pasted into the statement, so only a spelling from CompareOps is returned, not
// the caller's text. Empty means unknown, and BuildConditionSql then refuses the conditions.
QString sqlOperator(const QString &op)
{
    for (const auto &c : CompareOps)
        if (c.sql.compare(op.trimmed(), Qt::CaseInsensitive) == 0)
            return c.sql;
    return QString();
}

// Only the word True in any case counts; other texts, "1" and the empty text among them, are
// false.
bool isTrueText(const QString &text) { return text.trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0; }

QVariant numberValue(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // A value that is no number compares as text, so it meets no numeric row.
    return ok ? QVariant(v) : QVariant(text);
}

// placeholders(3) gives "?,?,?". Zero gives an empty text, which would make an empty in() list, so
// the callers test their list for emptiness first.
QString placeholders(int n)
{
    QStringList q;
    for (int i = 0; i < n; ++i)
        q << QStringLiteral("?");
    return q.join(QLatin1Char(','));
}

// Keeps the order of the list, so the values line up with the marks that placeholders() makes for
// the same list.
QVariantList asParams(const QStringList &values)
{
    QVariantList p;
    for (const QString &v : values)
        p << v;
    return p;
}

// The group key of a fixed-row result and the column of the unit table it is shown by.
bool groupKey(const QString &groupField, int level, QString &key, QString &unitColumn)
{
    // A fixed-row result can be grouped by a unit attribute only; a report column as group field
    // ends here with false.
    unitColumn = unitField(groupField);
    if (unitColumn.isEmpty())
        return false;
    key = QStringLiteral("b.") + unitColumn;
    // With a level the codes are cut to that level's prefix, so subordinate units are summed into
    // their superior. If the prefix is 3 characters long, 00101 and 00102 both count under 001.
    // Level 0 keeps the full code, one group per unit.
    if (unitColumn == QLatin1String("UnitCode") && level > 0)
        key = QStringLiteral("substr(b.UnitCode,1,%1)").arg(CodePrefixLength(UnitCodeRule, level));
    return true;
}

} // namespace

QString QueryConnString()
{
    // BuildTree opens its data by connection string, so the file behind the current data
    // connection is passed on in that form.
    return varnolt::db::connectionString(AppSvr->Conn(dataConn()).fileName(), CurUserName);
}

void ParseSortFields(const QString &titles)
{
    // QueryColumns must be loaded before this, as the titles are looked up there. A title without
    // an exact match is dropped silently, and of equal titles the first column wins.
    SortPairs.clear();
    const QStringList items = titles.trimmed().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &t : items)
        for (const TQueryColumn &c : QueryColumns)
            if (c.Title == t) {
                SortPairs.append({t, c.rowNum()});
                break;
            }
}

// ---------------------------------------------------------------- select and sort lists

QString TSelectList::text() const
{
    // For the fields A and B grouped by UnitCode at level 2, fixed rows give "Sum(A) as A,Sum(B)
    // as B|UnitCode,2" and a list gives "a.A,a.B|UnitCode,2". The bar separates the fields from
    // the group.
    QStringList parts;
    for (const QString &f : Fields)
        parts << (FixedRows ? QStringLiteral("Sum(%1) as %1").arg(f) : QStringLiteral("a.") + f);
    return parts.join(QLatin1Char(',')) + QLatin1Char('|') + GroupField + QLatin1Char(',') + QString::number(Level);
}

TSelectList BuildSelectList(const QString &groupText, const QString &idCardTitle, const QString &idCardFName)
{
    TSelectList s;
    s.FixedRows = !isList(QueryRepType);
    // Entry 0 is left out here and in the statement builders: the group travels separately in
    // GroupField and Level, and the value columns start at 1.
    for (int i = 1; i < QueryColumnDescs.size(); ++i)
        s.Fields << QueryColumnDescs.at(i).FName;
    TGuideDefinition def;
    def.GroupText = groupText;
    def.IdCardTitle = idCardTitle;
    def.IdCardFName = idCardFName;
    // Works out the group field and its level from the three guide texts set above; the rest of
    // the definition is not needed for that.
    GroupFieldOf(def, s.GroupField, s.Level);
    return s;
}

bool ReadStoredSelectList(int searchId, TSelectList &list)
{
    list = {};
    list.FixedRows = !isList(QueryRepType);
    // Must come before the loop, which takes its fields from the column descriptions of this
    // stored query.
    if (!ReadStoredColumns(searchId))
        return false;
    for (int i = 1; i < QueryColumnDescs.size(); ++i)
        list.Fields << QueryColumnDescs.at(i).FName;
    TAdoQuery q(0);
    if (!AppSvr->OpenQuery(QStringLiteral("select ColField, GroupLevel from SelCon_rel where SearchId=? and IfGroup=1 "
                                          "order by SeqNum"),
                           q, {searchId}))
        return false;
    list.GroupField = q.FieldAsString(QStringLiteral("ColField"));
    list.Level = q.FieldByName(QStringLiteral("GroupLevel")).toInt();
    return true;
}

TSortList BuildSortList(const QString &sortTitles, bool descending)
{
    TSortList s;
    s.Descending = descending;
    // A title leads to its field in two steps: QueryColumns gives the column number, and
    // QueryColumnDescs gives the field with that number. Titles that fail either step are left
    // out.
    for (const QString &t : sortTitles.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        for (const TQueryColumn &c : QueryColumns) {
            if (c.Title != t)
                continue;
            for (const TColDesc &d : QueryColumnDescs)
                if (d.ColNum == c.colNum()) {
                    // Two titles for different rows of one column add the same field twice.
                    // BuildFixedRowQuerySql tells them apart by title and drops the repeats.
                    s.Fields << d.FName;
                    break;
                }
            break;
        }
    }
    return s;
}

bool ReadStoredSortList(int searchId, bool withGroupRow, TSortList &sort)
{
    sort = {};
    TAdoQuery q(0);
    if (!AppSvr->OpenQuery(QStringLiteral("select * from SelCon_rel where SearchId=? and IfSort=1 order by SeqNum"), q,
                           {searchId}))
        return false;
    QStringList titles;
    for (int i = 0; i < q.RecordCount(); ++i) {
        // A list keeps the group row, since its field has to take part in the order to hold the
        // groups together. Fixed-row results are already one row per group, so it is skipped for
        // them.
        if (!withGroupRow && q.Value(i, QStringLiteral("IfGroup")).toInt() == 1)
            continue;
        sort.Fields << q.Value(i, QStringLiteral("ColField")).toString();
        // There is one direction for the whole sort, so the last row read decides it; SortType 2
        // means descending.
        sort.Descending = q.Value(i, QStringLiteral("SortType")).toInt() == 2;
        titles << q.Value(i, QStringLiteral("ShowStr")).toString();
    }
    // Only the fixed-row builder needs the ticked titles. The lookup uses QueryColumns, which is
    // why StoredResultSql reads the select list before the sort list.
    if (!withGroupRow)
        ParseSortFields(titles.join(QLatin1Char(';')));
    return true;
}

// ---------------------------------------------------------------- data sources and conditions

bool QueryDataSource(const QString &table, bool listResult, QString &source)
{
    source.clear();
    const QString t = table.trimmed();
    // The name goes into the statement as an identifier, so one that fails the name check is
    // refused.
    if (!isValidName(t))
        return false;
    const QString y = QString::number(CurYear);
    // For the year 2024 and the names X and Y this gives "(select * from X2024 union all select *
    // from Y2024)". The brackets let callers put an alias behind it as if it were a table. Because
    // of select * both tables need the same columns in the same order.
    const auto pair = [&](const QString &inBJ, const QString &outBJ) {
        return QStringLiteral("(select * from %1 union all select * from %2)")
            .arg(quoteIdent(inBJ + y), quoteIdent(outBJ + y));
    };
    // Only the beginning of the name is looked at: the two yearly tables are built from the
    // captions, so whatever follows the prefix in the given name has no influence.
    if (BudgetKind == 1 && t.startsWith(AttachCaption::FujianOne, Qt::CaseInsensitive)) {
        // Each variant holds the rows of units of its own location only.
        source = QStringLiteral("(select x.* from %1 x,Unit u where x.UnitId=u.Id and u.IsAtBJ<>0 union all "
                                "select y.* from %2 y,Unit u where y.UnitId=u.Id and u.IsAtBJ=0)")
                     .arg(quoteIdent(AttachCaption::OneInBJ + y), quoteIdent(AttachCaption::OneOutBJ + y));
        return true;
    }
    // Reached by list results only. Callers that pass false get the named table itself, even for
    // these two attachments.
    if (listResult && BudgetKind == 1 && QueryBudgetType == 2) {
        if (t.startsWith(QLatin1String("fujiantwo"), Qt::CaseInsensitive)) {
            source = pair(AttachCaption::TwoInBJ, AttachCaption::TwoOutBJ);
            return true;
        }
        if (t.startsWith(QLatin1String("fujianthree"), Qt::CaseInsensitive)) {
            source = pair(AttachCaption::ThreeInBJ, AttachCaption::ThreeOutBJ);
            return true;
        }
    }
    source = quoteIdent(t);
    return true;
}

bool BuildConditionSql(const QString &reportId, const QString &repType, TSqlText &fragment)
{
    fragment = {};
    // No conditions is a success with an empty fragment; callers tell it from a failure by the
    // return value and leave out the where part.
    if (QueryConditions.isEmpty())
        return true;
    QList<TColDesc> columns;
    if (!ReadReportColumnDescs(reportId, columns))
        return false;
    const bool list = isList(repType);
    const int n = int(QueryConditions.size());
    TSqlText out;
    for (int i = 0; i < n; ++i) {
        const TQueryCondition &c = QueryConditions.at(i);
        const QString op = sqlOperator(c.Op);
        const QString name = qualified(c.Field, columns);
        // One unknown operator or field refuses the whole set. Dropping just that term would
        // change which units or records are found without anyone noticing.
        if (op.isEmpty() || name.isEmpty())
            return false;
        const bool like = op == QLatin1String("LIKE");
        TSqlText term;
        term += name + QLatin1Char(' ') + op + QStringLiteral(" ?");
        const QString u = unitField(c.Field);
        // An attribute belongs to the unit and not to a report row, so no RowNum is added,
        // whatever the report type. LIKE means "begins with" here: the value 01 is bound as "01%".
        if (!u.isEmpty()) {
            if (u == QLatin1String("IsAtBJ"))
                term.params << QVariant(isTrueText(c.Value));
            else
                term.params << (like ? c.Value + QLatin1Char('%') : c.Value);
        } else if (!list) {
            // In a fixed-row report a value is identified by column and row together. The term
            // stays unbracketed, which works because SQL binds AND tighter than OR: in "a.A > ?
            // and a.RowNum=3 OR a.B > ? and a.RowNum=5" each value keeps its own row.
            term.params << numberValue(c.Value);
            term += QStringLiteral(" and a.RowNum=%1").arg(c.RowNum.toInt());
        } else {
            // The pointer cannot be null: the field is no unit attribute and qualified() has
            // already found it among the same columns.
            const int type = columnOf(columns, c.Field)->FieldType.toInt();
            if (type == 6)
                term.params << QVariant(isTrueText(c.Value));
            else if (type == 1 || type == 3 || type == 4 || type == 5)
                term.params << numberValue(c.Value);
            else
                term.params << (like ? c.Value + QLatin1Char('%') : c.Value);
        }
        // The first term starts the chain; its own connective is read in the next turn, as a
        // connective is kept with the condition on its left.
        if (i == 0) {
            out += term;
            continue;
        }
        // Grouped strictly from the left: ((c1 k1 c2) k2 c3). A missing connective between two
        // conditions joins them with AND; one left on the last condition joins nothing.
        QString k = QueryConditions.at(i - 1).Connective.trimmed().toUpper();
        if (k.isEmpty())
            k = QStringLiteral("AND");
        // The connective is pasted as SQL text, so nothing but these two words may pass.
        if (k != QLatin1String("AND") && k != QLatin1String("OR"))
            return false;
        // For c1 OR c2 AND c3 the text grows from c1 to "(c1 OR c2)" and then "((c1 OR c2) AND
        // c3)"; without brackets SQL would join c2 and c3 first. The outer pair also keeps an OR
        // from bypassing the join a.UnitId=b.Id that callers place before the fragment.
        TSqlText joined;
        joined += QStringLiteral("(");
        joined += out;
        joined += QLatin1Char(' ') + k + QLatin1Char(' ');
        joined += term;
        joined += QStringLiteral(")");
        out = joined;
    }
    // The last connective does not reach the statement but is still checked, so an unknown word
    // there also refuses the conditions.
    const QString lastK = QueryConditions.last().Connective.trimmed().toUpper();
    if (!lastK.isEmpty() && lastK != QLatin1String("AND") && lastK != QLatin1String("OR"))
        return false;
    // The loop adds brackets only when it joins two terms, so a single condition gets its pair
    // here and the fragment is bracketed in both cases.
    if (n == 1) {
        fragment += QStringLiteral("(");
        fragment += out;
        fragment += QStringLiteral(")");
    } else {
        fragment = out;
    }
    return true;
}

QString TMatchingUnits::QuotedList() const
{
    // The codes as SQL literals, such as '001','002', for use inside an in() list; UnitFilterSql
    // binds the codes as parameters instead.
    QStringList q;
    for (const QString &c : Codes)
        q << varnolt::db::quoteLiteral(c);
    return q.join(QLatin1Char(','));
}

bool GetMatchingUnitCodes(const QString &reportId, const QString &repType, const QString &table, TMatchingUnits &units)
{
    units = {};
    TSqlText fragment;
    if (!BuildConditionSql(reportId, repType, fragment))
        return false;
    if (fragment.isEmpty())
        return true;
    // Set before the search, because an empty Codes list has two meanings: with the flag no unit
    // met the conditions, without it there was nothing to meet. UnitFilterSql blocks all rows in
    // the first case and none in the second.
    units.HasConditions = true;
    QString source;
    if (!QueryDataSource(table, false, source))
        return false;
    TSqlText s;
    // A unit with several matching records would appear once per record, hence the distinct.
    s += QStringLiteral("select distinct b.UnitCode as UnitCode from %1 a,Unit b where a.UnitId=b.Id and ").arg(source);
    s += fragment;
    s += QStringLiteral(" order by b.UnitCode");
    TAdoQuery q(dataConn());
    if (!AppSvr->OpenQuery(s.sql, q, s.params))
        return false;
    for (int i = 0; i < q.RecordCount(); ++i)
        units.Codes << varnolt::db::textOf(q.Value(i, 0)).trimmed();
    return true;
}

bool UnitFilterSql(const TMatchingUnits &units, const QString &groupField, int level, TSqlText &filter)
{
    filter = {};
    if (!units.HasConditions)
        return true;
    QStringList codes = units.Codes;
    // Units above the chosen level have no code prefix of that length, so they are removed: at
    // level 2 a unit with IdClass 1 drops out and those of class 2 and deeper stay.
    if (!codes.isEmpty() && unitField(groupField) == QLatin1String("UnitCode") && level > 0) {
        TAdoQuery q(dataConn());
        // The values follow the order of the question marks: year, level, then the codes.
        QVariantList params{CurYear, level};
        params += asParams(codes);
        if (!AppSvr->OpenQuery(QStringLiteral("select distinct UnitCode from Unit where CurYear=? and IdClass>=? and UnitCode in(%1)")
                                   .arg(placeholders(int(codes.size()))),
                               q, params))
            return false;
        codes.clear();
        for (int i = 0; i < q.RecordCount(); ++i)
            codes << varnolt::db::textOf(q.Value(i, 0)).trimmed();
    }
    // Conditions that no unit (of the group's level) meets give no rows.
    if (codes.isEmpty()) {
        // A constant false instead of an empty filter, since an empty filter would let the rows of
        // every unit through.
        filter += QStringLiteral(" and 0 ");
        return true;
    }
    // The text begins with "and", so it can only be appended after an existing where condition,
    // and the statement must know Unit as b.
    filter += QStringLiteral(" and b.UnitCode in(%1)").arg(placeholders(int(codes.size())));
    filter.params = asParams(codes);
    return true;
}

// ---------------------------------------------------------------- result statements

bool BuildFixedRowQuerySql(const QString &reportId, const QString &repType, const QString &groupField, int topN,
                           const QString &table, const TSortList &sort, int level, TSqlText &statement)
{
    statement = {};
    QString key, g;
    // Besides a group key this needs at least one value column, and QueryColumns must reach as far
    // as QueryColumnDescs: both are read with the same index j, one for the row and title, the
    // other for the field.
    if (!groupKey(groupField, level, key, g) || QueryColumnDescs.size() < 2 || QueryColumns.size() < QueryColumnDescs.size())
        return false;
    QString source;
    if (!QueryDataSource(table, false, source))
        return false;
    // The conditions are turned into unit codes beforehand because each names its own row, while
    // each sum below is tied to another. Put into the same where clause, RowNum=3 of a condition
    // and RowNum=5 of a sum would exclude each other.
    TMatchingUnits units;
    if (!GetMatchingUnitCodes(reportId, repType, table, units))
        return false;
    TSqlText filter;
    if (!UnitFilterSql(units, g, level, filter))
        return false;

    const QString tmpG = quoteIdent(QStringLiteral("tmp") + g);
    QStringList sums;
    TSqlText derived;
    for (int j = 1; j < QueryColumnDescs.size(); ++j) {
        const QString f = QueryColumnDescs.at(j).FName;
        if (!isValidName(f))
            return false;
        // The index keeps the names apart when one field is chosen for two rows: Amount gives
        // tmpAmount1 and tmpAmount2. The outer select and the order build the same name again, so
        // the three places must be changed together.
        const QString sumName = quoteIdent(QStringLiteral("tmp") + f + QString::number(j));
        sums << QStringLiteral("t%1.%2").arg(j).arg(sumName);
        if (j > 1)
            derived += QStringLiteral(",");
        // Each chosen cell gets its own derived table t1, t2 and so on, holding one sum per group
        // for that field and row.
        derived += QStringLiteral("(select %1 as %2,Sum(a.%3) as %4 from %5 a,Unit b where a.UnitId=b.Id")
                       .arg(key, tmpG, quoteIdent(f), sumName, source);
        // The filter is repeated in each derived table together with its parameters: three sums
        // and two unit codes bind six codes.
        derived += filter;
        derived += QStringLiteral(" and a.RowNum=%1 group by %2)t%3").arg(QueryColumns.at(j).rowNum().toInt()).arg(key).arg(j);
    }
    QStringList joins;
    // The tables are tied to t1 by the group key as inner joins, so a group appears only if it has
    // a sum in each of them.
    for (int j = 2; j < QueryColumnDescs.size(); ++j)
        joins << QStringLiteral("t1.%1=t%2.%1").arg(tmpG).arg(j);
    // The text shown for the group comes from Unit under the alias q, outside the sums, so that
    // names do not take part in the grouping.
    QString display;
    if (g == QLatin1String("UnitCode"))
        display = QStringLiteral("q.Name");
    else if (g == QLatin1String("UnitTypeCode"))
        display = QStringLiteral("q.UnitTypeName");
    else
        display = QStringLiteral("iif(q.IsAtBJ<>0,'京内','京外') as IsBJ");
    QStringList outer;
    for (int j = 1; j < QueryColumnDescs.size(); ++j)
        outer << QStringLiteral("t.") + quoteIdent(QStringLiteral("tmp") + QueryColumnDescs.at(j).FName + QString::number(j));

    // ORDER BY: every sort field that is a chosen cell whose title was ticked, by its sum column.
    QStringList order;
    QStringList titles;
    for (const TSortPair &p : SortPairs)
        titles << p.Title;
    // The sort fields carry no row, so the ticked title decides which sum is meant. If Amount is
    // chosen for rows 3 and 5 and only the second title is ticked, tmpAmount2 is ordered and
    // tmpAmount1 is not. A field listed twice would repeat its sums; the last test stops that.
    for (const QString &item : sort.Fields)
        for (int j = 1; j < QueryColumnDescs.size(); ++j) {
            const QString name = quoteIdent(QStringLiteral("tmp") + QueryColumnDescs.at(j).FName + QString::number(j));
            if (QueryColumnDescs.at(j).FName.compare(item, Qt::CaseInsensitive) == 0
                && titles.contains(QueryColumns.at(j).Title) && !order.contains(name + sort.direction()))
                order << name + sort.direction();
        }

    TSqlText s;
    // Joining Unit by type or location meets many units for one group, and distinct folds these
    // equal rows back into one.
    s += QStringLiteral("select distinct t.%1,%2,%3 from (select t1.%1,%4 from ").arg(tmpG, display, outer.join(QLatin1Char(',')),
                                                                                    sums.join(QLatin1Char(',')));
    s += derived;
    if (!joins.isEmpty())
        s += QStringLiteral(" where ") + joins.join(QStringLiteral(" and "));
    // Unit keeps one row per year and code: only the login year's names the groups, or a unit kept
    // under another name in an earlier year would be listed (and summed) twice.
    s += QStringLiteral(")t,Unit q where t.%1=q.%2 and q.CurYear=?").arg(tmpG, g);
    // Its question mark stands behind the derived tables, so the year has to be added after the
    // codes they brought along.
    s.params << CurYear;
    if (!order.isEmpty())
        s += QStringLiteral(" order by ") + order.join(QLatin1Char(','));
    // Zero or less means no limit. The limit is placed around the ordered select, so it counts
    // whole groups in sort order and not the records behind them.
    if (topN > 0) {
        TSqlText top;
        top += QStringLiteral("select * from (");
        top += s;
        top += QStringLiteral(") limit %1").arg(topN);
        s = top;
    }
    statement = s;
    return true;
}

QStringList GuideListOrder(const QString &groupField, const TSortList &sort)
{
    // The group field leads the order so that records of one group stand together. FillResultGrid
    // counts its top N per run of equal keys and would start again if a group were split.
    QStringList fields{groupField};
    fields += sort.Fields;
    return fields;
}

bool BuildListQuerySql(const QString &reportId, const QString &repType, const QString &groupField,
                       const QString &table, const QStringList &orderFields, bool descending, TSqlText &statement)
{
    statement = {};
    QList<TColDesc> columns;
    if (!ReadReportColumnDescs(reportId, columns))
        return false;
    QString source;
    // The true asks for both location variants of the second and third attachment where these
    // apply.
    if (!QueryDataSource(table, true, source))
        return false;
    // Each choice supplies two leading columns, the group key and the text shown for it, so the
    // value columns begin at the same position whatever the grouping.
    QString group;
    const QString g = unitField(groupField);
    if (g == QLatin1String("IsAtBJ")) {
        group = QStringLiteral("b.IsAtBJ,iif(b.IsAtBJ<>0,'京内','京外') as IsBJ");
    } else if (g == QLatin1String("UnitCode")) {
        group = QStringLiteral("b.UnitCode,b.Name");
    } else if (g == QLatin1String("UnitTypeCode")) {
        group = QStringLiteral("b.UnitTypeCode,b.UnitTypeName");
    } else {
        // A group field that is no unit attribute must be a report column. It is its own display
        // text and is therefore selected twice, the second time under a tmp name.
        const TColDesc *d = columnOf(columns, groupField);
        if (!d || !isValidName(d->FName))
            return false;
        group = QStringLiteral("a.%1,a.%1 as %2").arg(quoteIdent(d->FName), quoteIdent(QStringLiteral("tmp") + d->FName));
    }
    QStringList part;
    for (int j = 1; j < QueryColumnDescs.size(); ++j) {
        const QString f = qualified(QueryColumnDescs.at(j).FName, columns);
        // Value columns have to come from the report table; a name that resolves to a unit
        // attribute or to nothing refuses the statement.
        if (!f.startsWith(QLatin1String("a.")))
            return false;
        part << f;
    }
    // Here the conditions act on the single records, so only matching records are listed, not all
    // records of a unit that has a match.
    TSqlText fragment;
    if (!BuildConditionSql(reportId, repType, fragment))
        return false;
    TSqlText s;
    s += QStringLiteral("select ") + group;
    if (!part.isEmpty())
        s += QLatin1Char(',') + part.join(QLatin1Char(','));
    s += QStringLiteral(" from %1 a,Unit b where a.UnitId=b.Id").arg(source);
    if (!fragment.isEmpty()) {
        s += QStringLiteral(" and ");
        s += fragment;
    }
    QStringList order;
    // One direction applies to all order fields, the leading group field included.
    const QString dir = descending ? QStringLiteral(" Desc") : QStringLiteral(" Asc");
    for (const QString &f : orderFields) {
        const QString q = qualified(f, columns);
        if (q.isEmpty())
            return false;
        order << q + dir;
    }
    if (!order.isEmpty())
        s += QStringLiteral(" order by ") + order.join(QLatin1Char(','));
    statement = s;
    return true;
}

// ---------------------------------------------------------------- unit trees

bool ConditionUnitTreeSql(const QString &reportId, const QString &repType, const QString &unitType,
                          const QString &table, TSqlText &statement, TSqlText &fragment)
{
    statement = {};
    fragment = {};
    if (!BuildConditionSql(reportId, repType, fragment))
        return false;
    // A unit type of "0" or a blank one stands for all types.
    const bool typed = unitType.trimmed() != QLatin1String("0") && !unitType.trimmed().isEmpty();
    if (!fragment.isEmpty()) {
        QString source;
        if (!QueryDataSource(table, false, source))
            return false;
        // The inner select finds the units with matching records, the outer one adds their
        // superiors so that the tree has no gaps. A unit belongs if its code begins a found code:
        // for 00102, instr gives 1 for 001 and for 00102 itself, but 0 for 002.
        statement += QStringLiteral("select distinct c.* from Unit c,(select distinct a.UnitCode from %1 a,Unit b "
                                    "where b.Id=a.UnitId and ")
                         .arg(source);
        statement += fragment;
        if (typed) {
            statement += QStringLiteral(" and b.IsLeaf<>0 and b.UnitTypeCode=?");
            // Added after the fragment's own values and before the year, in the order of the
            // question marks.
            statement.params << unitType.trimmed();
        }
        statement += QStringLiteral(")d where c.CurYear=? and instr(d.UnitCode,c.UnitCode)=1 order by c.UnitCode");
        statement.params << CurYear;
        return true;
    }
    // With neither conditions nor a type there is nothing to narrow, so the whole tree of the
    // login year is taken.
    if (!QueryConditions.isEmpty() || !typed) {
        statement += QStringLiteral("select * from Unit where CurYear=? order by UnitCode");
        statement.params << CurYear;
        return true;
    }
    // With only a type given, b finds the leaves of that type and a picks up each unit whose code
    // is a prefix of such a leaf. Both sides are held to the login year, as a code can exist in
    // several.
    statement += QStringLiteral("select distinct a.* from Unit a,Unit b where a.CurYear=? and b.CurYear=? and b.IsLeaf<>0 "
                                "and b.UnitTypeCode=? and instr(b.UnitCode,a.UnitCode)=1 order by a.UnitCode");
    statement.params << CurYear << CurYear << unitType.trimmed();
    return true;
}

bool BuildConditionUnitTree(const QString &reportId, const QString &repType, const QString &unitType, QTreeWidget *tree,
                            const QString &table, TSqlText &fragment)
{
    TSqlText statement;
    if (!ConditionUnitTreeSql(reportId, repType, unitType, table, statement, fragment)) {
        // The fragment is handed back to the caller, so it is emptied on failure and cannot be
        // used with a tree that was not built.
        fragment = {};
        ShowError(QStringLiteral("创建预算单位树失败！"));
        return false;
    }
    // Errors while filling the tree arrive as exceptions; they are turned into the same message
    // and result as a statement that could not be built.
    try {
        BuildTree(tree, {UnitTreeImage(0), UnitTreeImage(1)}, tkUnits, 1, true, QStringLiteral("预算单位"), statement.sql,
                  QueryConnString(), false, true, statement.params);
    } catch (const std::exception &) {
        fragment = {};
        ShowError(QStringLiteral("创建预算单位树失败！"));
        return false;
    }
    // The iterator runs from parent to child, so the second item is the first one's child if it
    // has any. A tree with a single item selects that one, and an empty tree is left without a
    // current item.
    QTreeWidgetItemIterator it(tree);
    int count = 0;
    QTreeWidgetItem *second = nullptr;
    QTreeWidgetItem *first = nullptr;
    for (; *it; ++it, ++count) {
        if (count == 0)
            first = *it;
        else if (count == 1)
            second = *it;
    }
    tree->setCurrentItem(second ? second : first);
    return true;
}

bool BuildUnitTreeSql(const QString &code, const QStringList &provinces, TSqlText &statement)
{
    statement = {};
    const QString c = code.trimmed();
    TSqlText prov;
    if (!provinces.isEmpty()) {
        prov += QStringLiteral(" and a.ProCode in(select ProCode from Province where ProName in(%1))")
                    .arg(placeholders(int(provinces.size())));
        prov.params = asParams(provinces);
    }
    const bool typed = QueryUnitType.trimmed() != QLatin1String("0") && !QueryUnitType.trimmed().isEmpty();
    if (typed || !provinces.isEmpty()) {
        // The leaves under the code (of the unit type, in the provinces) and every unit above them.
        TSqlText leaves;
        // Begins with a blank and without "where", because the text is used three times: in the
        // count and in both halves of the union. An empty code gives the pattern "%", which covers
        // all units.
        leaves += QStringLiteral(" a.CurYear=? and a.IsLeaf<>0 and a.UnitCode like ?");
        leaves.params << CurYear << c + QLatin1Char('%');
        if (typed) {
            leaves += QStringLiteral(" and a.UnitTypeCode=?");
            leaves.params << QueryUnitType.trimmed();
        }
        leaves += prov;
        QVariant count;
        if (!AppSvr->QueryFirstValue(QStringLiteral("select count(*) from Unit a where") + leaves.sql, count, dataConn(),
                                     leaves.params))
            return false;
        // Without a matching leaf the caller still gets a statement that can be run but returns no
        // rows.
        if (count.toInt() <= 0) {
            statement += QStringLiteral("select * from Unit where 0");
            return true;
        }
        // The first half gives the leaves, the second the units above them, found from the leaves'
        // ParenCode. A leaf with ParenCode 00102 brings in 00102 and 001. Siblings share their
        // superiors, so the outer distinct removes the repeats.
        statement += QStringLiteral("select distinct c.* from (select a.* from Unit a where");
        statement += leaves;
        statement += QStringLiteral(" union all select d.* from (select distinct a.ParenCode from Unit a where");
        // Appends the leaves' parameters a second time, as the union needs them once per half; the
        // year for d follows.
        statement += leaves;
        statement += QStringLiteral(")e,Unit d where d.CurYear=? and instr(e.ParenCode,d.UnitCode)=1)c order by c.UnitCode");
        statement.params << CurYear;
        return true;
    }
    // The first half gives the non-leaf units above the code, the second everything that begins
    // with it. For 00102 these are 001, then 00102 and the units below. The code itself can be in
    // both halves, hence the distinct.
    statement += QStringLiteral("select distinct * from (select a.* from Unit a where a.CurYear=? and a.IsLeaf=0 and "
                                "instr(?,a.UnitCode)=1 union all select b.* from Unit b where b.CurYear=? and b.UnitCode like ?)c "
                                "order by c.UnitCode");
    statement.params << CurYear << c << CurYear << c + QLatin1Char('%');
    return true;
}

QString GetAttachTableName(int unitId)
{
    QVariant atBJ;
    // Always looks on connection 2. An empty name tells the caller that the unit was not found for
    // the login year; otherwise the location picks the caption and the year is appended.
    if (!AppSvr->QueryFirstValue(QStringLiteral("select IsAtBJ from Unit where Id=? and CurYear=?"), atBJ, 2, {unitId, CurYear})
        || !atBJ.isValid())
        return QString();
    return (atBJ.toBool() ? AttachCaption::OneInBJ : AttachCaption::OneOutBJ) + QString::number(CurYear);
}

// ---------------------------------------------------------------- whole runs

bool CollectGridConditions(const TGuideDefinition &def)
{
    // The shared list is replaced right away. If a later row fails, the conditions read up to then
    // remain in it, so the caller must stop on false.
    QueryConditions.clear();
    QList<TColDesc> columns;
    if (!ReadReportColumnDescs(QueryReportId, columns))
        return false;
    const bool list = isList(QueryRepType);
    for (const TConditionGridRow &r : def.Conditions) {
        // The first empty row ends the conditions; rows filled in below a gap are not read.
        if (r.isEmpty())
            break;
        TQueryCondition c;
        c.Field = UnitConditionField(r.Column);
        // "-1" stands for no row and remains for unit attributes, for lists and for grid rows
        // without a row entry.
        c.RowNum = QStringLiteral("-1");
        if (!c.Field.isEmpty()) {
            c.FieldType = QStringLiteral("2");
        } else {
            // The column text starts with the column number, which is compared as text with
            // ColNum; the title behind it plays no part.
            const QString colNum = firstItem(r.Column);
            const TColDesc *d = nullptr;
            for (const TColDesc &x : columns)
                if (x.ColNum == colNum) {
                    d = &x;
                    break;
                }
            if (!d)
                return false;
            c.Field = d->FName;
            c.FieldType = d->FieldType;
            // The guide counts rows from 1 at the first data row. Row 4 with GuideStartRow 3
            // becomes 4 + 3 - 1 = 6, the RowNum in the data.
            if (!list && !r.Row.trimmed().isEmpty())
                c.RowNum = QString::number(firstItem(r.Row).toInt() + def.GuideStartRow - 1);
        }
        c.Op = RelationSqlOf(r.Relation);
        c.Connective = ConnectiveSqlOf(r.Connective);
        c.Value = StoredConditionValue(r.Column, r.Value, def.ChooseColumns);
        QueryConditions.append(c);
    }
    return true;
}

namespace {

// Lists cut their rows per group only when grouped by the location or the units.
int perGroupTop(const QString &groupField, int topN)
{
    // Zero means no cut. For other groupings the entered number is therefore ignored in lists.
    const QString g = unitField(groupField);
    return g == QLatin1String("IsAtBJ") || g == QLatin1String("UnitCode") ? topN : 0;
}

} // namespace

bool StoredResultSql(int searchId, TSqlText &statement, int &groupTopN, QString &groupField)
{
    statement = {};
    groupTopN = 0;
    TAdoQuery head(0);
    if (!AppSvr->OpenQuery(QStringLiteral("select * from SelCondition where Id=?"), head, {searchId}) || head.IsEmpty())
        return false;
    // These globals are set first because the readers below depend on them: ReadStoredSelectList
    // already asks QueryRepType whether the report is a list.
    QueryReportId = head.FieldAsString(QStringLiteral("ReportId"));
    QueryRepType = head.FieldAsString(QStringLiteral("RepType"));
    QueryTableName = head.FieldAsString(QStringLiteral("TableName")).trimmed();
    const int topN = head.FieldByName(QStringLiteral("TopNum")).toInt();
    TSelectList select;
    if (!ReadStoredSelectList(searchId, select))
        return false;
    groupField = select.GroupField;
    const bool list = isList(QueryRepType);
    TSortList sort;
    // Comes after the select list, whose columns are needed to look up the sort titles.
    if (!ReadStoredSortList(searchId, list, sort) || !ReadStoredConditions(searchId))
        return false;
    if (list) {
        // A list gets its top N as a number for filling the grid, since the statement cannot cut
        // per group. Fixed rows take it as a limit in the statement and leave groupTopN at 0, so
        // nothing is cut twice.
        groupTopN = perGroupTop(groupField, topN);
        return BuildListQuerySql(QueryReportId, QueryRepType, groupField, QueryTableName, sort.Fields, sort.Descending,
                                 statement);
    }
    return BuildFixedRowQuerySql(QueryReportId, QueryRepType, groupField, topN, QueryTableName, sort, select.Level,
                                 statement);
}

bool GuideResultSql(const TGuideDefinition &def, TSqlText &statement, int &groupTopN, QString &groupField)
{
    statement = {};
    groupTopN = 0;
    const int topN = def.TopTicked ? def.TopValue : 0;
    // Report id, report type and table name are not taken from the definition and must already be
    // set. The columns are prepared first because the select list, the sort list and the sort
    // titles are all looked up in them.
    PrepareRunColumns(def);
    const TSelectList select = BuildSelectList(def.GroupText, def.IdCardTitle, def.IdCardFName);
    groupField = select.GroupField;
    const TSortList sort = BuildSortList(def.SortText, def.Descending);
    if (!CollectGridConditions(def))
        return false;
    if (isList(QueryRepType)) {
        groupTopN = perGroupTop(groupField, topN);
        // The guide's sort list has no group row, so the group field is put in front here; a
        // stored list brings it along in its own sort rows.
        return BuildListQuerySql(QueryReportId, QueryRepType, groupField, QueryTableName, GuideListOrder(groupField, sort),
                                 def.Descending, statement);
    }
    // Fills SortPairs for this run; without it the fixed-row builder would find no ticked title
    // and leave out the order.
    ParseSortFields(def.SortText);
    return BuildFixedRowQuerySql(QueryReportId, QueryRepType, groupField, topN, QueryTableName, sort, select.Level,
                                 statement);
}

// ---------------------------------------------------------------- the simple query

bool FixedRowsSimpleSql(const QString &reportId, const QString &table, const TSimpleQueryArgs &args, TSqlText &statement)
{
    statement = {};
    QString source;
    if (!QueryDataSource(table, false, source))
        return false;
    // One unit's own records are wanted, so they are read as they are, without sums.
    if (args.OwnRows) {
        QString own = source;
        // The unit's location decides which of the two yearly tables holds its rows, so that one
        // is read directly instead of the union of both.
        if (BudgetKind == 1 && table.startsWith(AttachCaption::FujianOne, Qt::CaseInsensitive)) {
            const QString attach = GetAttachTableName(args.UnitId);
            if (!isValidName(attach))
                return false;
            own = quoteIdent(attach);
        }
        statement += QStringLiteral("select * from %1 where UnitId=? order by Id").arg(own);
        statement.params << args.UnitId;
        return true;
    }
    QList<TColDesc> columns;
    if (!ReadReportColumnDescs(reportId, columns))
        return false;
    QStringList select;
    QString fixed;
    for (const TColDesc &d : columns) {
        if (!isValidName(d.FName))
            return false;
        // A fixed column holds the label of the row and cannot be summed; it is selected as it is
        // and therefore also has to go into the group by.
        if (d.IsFiexedCol == QLatin1String("True")) {
            fixed = QStringLiteral("a.") + quoteIdent(d.FName);
            select << fixed + QStringLiteral(" as ") + quoteIdent(d.FName);
        } else {
            select << QStringLiteral("Sum(a.%1) as %1").arg(quoteIdent(d.FName));
        }
    }
    const QString groupBy = QStringLiteral(" group by a.RowNum") + (fixed.isEmpty() ? QString() : QLatin1Char(',') + fixed);
    TSqlText where;
    // Each child of the root contributes one prefix. The brackets keep the "or" terms together
    // when the province or unit filter is added with "and".
    if (!args.RootChildCodes.isEmpty()) {
        QStringList terms;
        for (const QString &c : args.RootChildCodes) {
            terms << QStringLiteral("a.UnitCode like ?");
            where.params << c + QLatin1Char('%');
        }
        where.sql = QLatin1Char('(') + terms.join(QStringLiteral(" or ")) + QLatin1Char(')');
    } else {
        where += QStringLiteral("a.UnitCode like ?");
        where.params << args.Prefix + QLatin1Char('%');
    }
    if (!args.Provinces.isEmpty()) {
        where += QStringLiteral(" and a.UnitCode in(select UnitCode from Unit where ProCode in(select ProCode from Province "
                                "where ProName in(%1)))")
                     .arg(placeholders(int(args.Provinces.size())));
        where.params += asParams(args.Provinces);
    }
    statement += QStringLiteral("select ") + select.join(QLatin1Char(',')) + QStringLiteral(",a.RowNum as RowNum from ") + source;
    // UnitFilterSql writes b.UnitCode, so Unit has to be joined as b. The year keeps it to one row
    // per code, as a second one would double the sums. The year's question mark stands before
    // those of the where part, and so does its value.
    if (args.Units) {
        statement += QStringLiteral(" a,Unit b where a.UnitCode=b.UnitCode and b.CurYear=? and ");
        statement.params << CurYear;
        statement += where;
        // No group field and level 0 skip the level check, so the matching codes are used as they
        // were found.
        TSqlText filter;
        if (!UnitFilterSql(*args.Units, QString(), 0, filter))
            return false;
        statement += filter;
    } else {
        statement += QStringLiteral(" a where ");
        statement += where;
    }
    statement += groupBy + QStringLiteral(" order by a.RowNum");
    return true;
}

bool ListRowsSimpleSql(const QString &table, int unitId, const QString &dutyField, const QString &sequenceField,
                       TSqlText &statement)
{
    statement = {};
    QString source;
    if (!QueryDataSource(table, false, source))
        return false;
    // An empty sequence field is allowed and means no order of its own; a given one must be a
    // proper name, as it goes into the order by.
    if (!sequenceField.isEmpty() && !isValidName(sequenceField))
        return false;
    const QString seq = sequenceField.isEmpty() ? QString() : quoteIdent(sequenceField);
    if (!dutyField.isEmpty()) {
        if (!isValidName(dutyField))
            return false;
        const QString d = quoteIdent(dutyField);
        // The rows naming a standard duty in its order, then those without one.
        statement += QStringLiteral("select * from (select a.*,0 as DutyPart,b.SD_Code as DutyOrder from %1 a,StandardDuty b "
                                    "where a.UnitId=? and a.%2=b.SD_Name union all select a.*,1,0 from %1 a where a.UnitId=? "
                                    "and (trim(a.%2)='' or a.%2 is null)) order by DutyPart,DutyOrder%3")
                         .arg(source, d, seq.isEmpty() ? QString() : QLatin1Char(',') + seq);
        statement.params << unitId << unitId;
        return true;
    }
    statement += QStringLiteral("select * from %1 where UnitId=?").arg(source);
    statement.params << unitId;
    if (!seq.isEmpty())
        statement += QStringLiteral(" order by ") + seq;
    return true;
}

bool OutputAttachRowsSql(const QString &table, const QString &unitCode, const QList<TOutputColumn> &columns,
                         TSqlText &statement)
{
    statement = {};
    const QString y = QString::number(CurYear);
    QString inBJ, outBJ;
    // The beginning of the table name selects the pair of yearly tables; any other table is
    // refused.
    if (table.startsWith(QLatin1String("fujiantwo"), Qt::CaseInsensitive)) {
        inBJ = AttachCaption::TwoInBJ + y;
        outBJ = AttachCaption::TwoOutBJ + y;
    } else if (table.startsWith(QLatin1String("fujianthree"), Qt::CaseInsensitive)) {
        inBJ = AttachCaption::ThreeInBJ + y;
        outBJ = AttachCaption::ThreeOutBJ + y;
    } else {
        return false;
    }
    QStringList inner, outer;
    for (const TOutputColumn &c : columns) {
        if (!isValidName(c.FName))
            return false;
        const QString f = quoteIdent(c.FName);
        const QString aa = quoteIdent(QStringLiteral("AA") + c.FName);
        // Calculated columns are summed per unit, and a null counts as 0. The others are put out
        // as 0 so that each requested column is present and in its place. The AA prefix keeps the
        // inner alias apart from the result name.
        if (c.IsCanculate) {
            inner << QStringLiteral("ifnull(%1,0) as %2").arg(f, aa);
            outer << QStringLiteral("ifnull(sum(AA.%1),0) as %2").arg(aa, f);
        } else {
            outer << QStringLiteral("0 as ") + f;
        }
    }
    const QString innerList = inner.isEmpty() ? QString() : QLatin1Char(',') + inner.join(QLatin1Char(','));
    // Compares as many leading characters as the given code has: for 001 the first three, so the
    // unit and all units below it are taken.
    const QString part = QStringLiteral("select UnitCode%1 from %2 where substr(UnitCode,1,%3)=?")
                             .arg(innerList)
                             .arg(quoteIdent(inBJ))
                             .arg(unitCode.size());
    const QString part2 = QStringLiteral("select UnitCode%1 from %2 where substr(UnitCode,1,%3)=?")
                              .arg(innerList)
                              .arg(quoteIdent(outBJ))
                              .arg(unitCode.size());
    // The unit of the login year only: a code kept over several years would multiply the sums.
    statement += QStringLiteral("select 0 as Id,AA.UnitCode,Unit.Name%1 from (%2 union all %3) as AA,Unit "
                                "where AA.UnitCode=Unit.UnitCode and Unit.CurYear=? group by AA.UnitCode,Unit.Name")
                     .arg(outer.isEmpty() ? QString() : QLatin1Char(',') + outer.join(QLatin1Char(',')), part, part2);
    // The code is bound once for each location's table, then the year for the join with Unit.
    statement.params << unitCode << unitCode << CurYear;
    return true;
}
