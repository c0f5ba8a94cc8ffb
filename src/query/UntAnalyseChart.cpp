/*
 * Turns a stored chart definition into a title and series of labelled values. BuildAnalyseChart()
 * reads the definition with its value rows and conditions, derives the items of both axes, and
 * fills the chart point by point through pointValue() or by ranked units through
 * buildUnitLevelChart(). For a point, openRow() first opens the year database and names the data
 * source; only then can statements run on the temporary connection. A statement that fails or may
 * not run throws SqlRefused, which BuildAnalyseChart() catches to end the drawing.
 */
#include "query/UntAnalyseChart.h"

#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "platform/db/Database.h"
#include "query/UntAnalyseStore.h"
#include "templates/UntTemplateTables.h"

#include <QVariant>

using varnolt::db::isValidName;
using varnolt::db::quoteIdent;
using varnolt::db::textOf;

namespace {

// A statement that must not run: told as a failed statement, and the drawing ends.
struct SqlRefused {
    // Text for the failure message; empty when nothing more is to be shown, as after a failed
    // OpenQuery().
    QString sql;
};

void showSqlFailure(const QString &sql) { ShowInfo(QStringLiteral("sql执行失败！") + QLatin1Char('\r') + sql); }

// A column name cannot be bound as a parameter, so it is checked and quoted before it enters the
// text. The statement argument serves only the message.
QString checkedName(const QString &name, const QString &statement)
{
    const QString n = name.trimmed();
    if (!isValidName(n))
        throw SqlRefused{statement + n};
    return quoteIdent(n);
}

// Runs a statement on the temporary connection; a failure shows the data module's message and ends
// the drawing.
varnolt::db::ResultSet runTmp(const QString &sql, const QVariantList &params)
{
    TAdoQuery q(3);
    if (!AppSvr->OpenQuery(sql, q, params))
        throw SqlRefused{};
    return q.Result();
}

// In SQL a sum over no rows is null, so a point without data is drawn as zero.
double toValue(const QVariant &v) { return v.isNull() ? 0.0 : v.toDouble(); }

bool isTrueText(const QString &s) { return s.trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0; }

// One value row as the builder reads it.
struct ValueRow {
    qint64 relId = 0;
    QString yearId;
    int budgetType = 1;
    QString table;
    QString colField;
    // Together with colField this names the one cell that is read for each unit.
    int rowNum = 0;
    // 1 ranks ascending, any other value descending; only buildUnitLevelChart() uses it.
    int sortType = 1;
};

// Serves both the joined definition and the plain value rows, because both queries return the
// row's id as RelId.
ValueRow valueRowOf(const varnolt::db::ResultSet &r, int i)
{
    ValueRow v;
    v.relId = r.value(i, QStringLiteral("RelId")).toLongLong();
    v.yearId = textOf(r.value(i, QStringLiteral("YearId")));
    v.budgetType = r.value(i, QStringLiteral("BudgetType")).toInt();
    v.table = r.value(i, QStringLiteral("TableName")).toString();
    v.colField = r.value(i, QStringLiteral("ColField")).toString();
    v.rowNum = r.value(i, QStringLiteral("RowNum")).toInt();
    v.sortType = r.value(i, QStringLiteral("SortType")).toInt();
    return v;
}

// The unit-joined rows of a value row: the data row a, its unit b.
struct Source {
    QString from;   // "<source> a inner join Unit b on b.Id=a.UnitId"
    QString field;  // a."<ColField>"
};

// Opens the value row's year database and names its data source; the open is done again for every
// point, as nothing is kept between points.
Source openRow(const ValueRow &v)
{
    OpenAnalyseYearDatabase(v.yearId, v.budgetType);
    varnolt::db::ResultSet y;
    // The main connection translates the stored year id into the year itself. An unknown id gives
    // 0, which matters only for tables whose name MapAttachmentTable() builds from the year.
    AppSvr->ADOConn.query(QStringLiteral("select CurYear from Years where id=?"), y, {v.yearId.toLongLong()});
    const int year = y.isEmpty() ? 0 : y.value(0, 0).toInt();
    const QString source = MapAttachmentTable(v.table, year, v.budgetType);
    if (source.isEmpty())
        throw SqlRefused{QStringLiteral("select * from ") + v.table};
    Source s;
    s.from = source + QStringLiteral(" a inner join Unit b on b.Id=a.UnitId");
    s.field = QStringLiteral("a.") + checkedName(v.colField, QStringLiteral("select sum(a.") );
    return s;
}

// The units meeting a value row's stored conditions (GetConditionUnitCodes).
struct ConditionUnits {
    bool any = false;  // the row has conditions
    QStringList codes;
};

// Joins the conditions in SeqNum order into one predicate and lists the units that meet it. If the
// first relation maps to "=", a condition A = 5 on row 3, then AND, then UnitCode LIKE 01 become
// (a.A = ? and a.RowNum=?) AND (b.UnitCode like ?), bound to 5, 3 and "01%". Marks and values must
// be added in the same order, since they are matched by position.
ConditionUnits conditionUnits(const ValueRow &v, const QString &analyseId, const Source &src)
{
    ConditionUnits out;
    TAdoQuery q(0);
    if (!AppSvr->OpenQuery(QStringLiteral("select * from TotalAnalyse_Con where ResultId=? and AnalyseId=? order by SeqNum"),
                           q, {v.relId, analyseId.toLongLong()}))
        throw SqlRefused{};
    if (q.IsEmpty())
        return out;
    // Set before any unit is found, so callers can tell a row without conditions, which is not
    // restricted, from one whose conditions no unit meets.
    out.any = true;
    QString predicate;
    QVariantList params;
    QString previousNext;
    for (int i = 0; i < q.RecordCount(); ++i) {
        if (i > 0) {
            // A missing connective joins with AND, as in the query's conditions; only the two
            // fixed connectives are written, anything else leaves the terms unjoined and the
            // statement fails.
            QString next = previousNext.trimmed().toUpper();
            if (next.isEmpty())
                next = QStringLiteral("AND");
            if (next == QLatin1String("AND") || next == QLatin1String("OR"))
                predicate += QLatin1Char(' ') + next + QLatin1Char(' ');
            else
                predicate += QLatin1Char(' ');
        }
        const QString field = q.Value(i, QStringLiteral("ColField")).toString().trimmed();
        const int rowNum = q.Value(i, QStringLiteral("RowNum")).toInt();
        // The stored relation only picks an entry; the operator text in the statement comes from
        // the table.
        const QString op = CompareOps[size_t(GetRelationIndex(q.Value(i, QStringLiteral("Relation")).toString(), true))].sql;
        const QString value = q.Value(i, QStringLiteral("ConditionValue")).toString();
        const bool like = op == QLatin1String("LIKE");
        // A row number marks a condition on a data cell, zero one on a field of the unit itself.
        if (rowNum != 0) {
            predicate += QStringLiteral("(a.%1 %2 ? and a.RowNum=?)")
                             .arg(checkedName(field, QStringLiteral("select distinct b.UnitCode from ... where a.")), op);
            bool number = false;
            // Numeric text is bound as a number so that it compares by value with numeric cells;
            // LIKE patterns and other text stay text.
            const double d = value.trimmed().toDouble(&number);
            params << (like || !number ? QVariant(value) : QVariant(d)) << rowNum;
        } else if (field.compare(QLatin1String("IsAtBJ"), Qt::CaseInsensitive) == 0) {
            predicate += QStringLiteral("(b.IsAtBJ %1 ?)").arg(op);
            params << (isTrueText(value) ? 1 : 0);
        } else if (field.compare(QLatin1String("UnitCode"), Qt::CaseInsensitive) == 0 && like) {
            // LIKE on a unit code is a prefix match: "01" finds every code that starts with 01.
            predicate += QStringLiteral("(b.UnitCode like ?)");
            params << value + QLatin1Char('%');
        } else if (field.compare(QLatin1String("UnitCode"), Qt::CaseInsensitive) == 0
                   || field.compare(QLatin1String("UnitTypeCode"), Qt::CaseInsensitive) == 0) {
            predicate += QStringLiteral("(b.%1 %2 ?)").arg(quoteIdent(field), op);
            params << value;
        } else {
            // Besides IsAtBJ, UnitCode and UnitTypeCode no unit field is accepted, and the drawing
            // ends here.
            throw SqlRefused{QStringLiteral("select distinct b.UnitCode from ... where b.") + field};
        }
        // The connective is stored with the condition before it, so it is carried into the next
        // round; the one on the last condition is not used.
        previousNext = q.Value(i, QStringLiteral("RelationNext")).toString();
    }
    const varnolt::db::ResultSet r =
        runTmp(QStringLiteral("select distinct b.UnitCode from %1 where %2").arg(src.from, predicate), params);
    for (int i = 0; i < r.rowCount(); ++i)
        out.codes << r.value(i, 0).toString();
    return out;
}

// " and b.UnitCode in (?, …)" over the condition units, when there are conditions.
QString unitRestriction(const ConditionUnits &cu, QVariantList &params)
{
    if (!cu.any)
        return QString();
    // Callers return before this when conditions exist but no unit meets them, so the list is not
    // empty. Two codes give "in (?,?)", and their values follow those already in params.
    QStringList marks;
    for (const QString &c : cu.codes) {
        marks << QStringLiteral("?");
        params << c;
    }
    return QStringLiteral(" and b.UnitCode in (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Only the first location name gives 1; any other text gives 0.
int flagOf(const QString &locationItem) { return locationItem == LocationNames.at(0) ? 1 : 0; }

QString locationTerm(const QString &item) { return flagOf(item) ? QStringLiteral(" and b.IsAtBJ<>0") : QStringLiteral(" and b.IsAtBJ=0"); }

// GetPointValue: the sum of the row's cell over its unit-joined rows for one point.
double pointValue(const ValueRow &v, const QString &analyseId, int xDim, int sDim, const QString &seriesItem,
                  const QString &categoryItem)
{
    const Source src = openRow(v);
    const ConditionUnits cu = conditionUnits(v, analyseId, src);
    if (cu.any && cu.codes.isEmpty())
        return 0;
    // The values follow the marks in the text: row number, condition units, then a unit type if
    // one is added.
    QVariantList params{v.rowNum};
    QString where = QStringLiteral("a.RowNum=?") + unitRestriction(cu, params);
    const auto typeIs = [&](const QString &item) {
        where += QStringLiteral(" and b.UnitTypeName=?");
        params << item;
    };
    // A year or budget kind adds no filter, because rowOfPoint() has already picked the value row
    // that carries it. Only a unit type or location narrows the units. With years as categories
    // and unit types as series, the year comes from the row and the series item goes into
    // UnitTypeName.
    const bool xPlain = xDim == DimYear || xDim == DimKind;
    const bool sPlain = sDim == DimYear || sDim == DimKind;
    if (xPlain && sDim == DimUnitType)
        typeIs(seriesItem);
    else if (xPlain && sDim == DimLocation)
        where += locationTerm(seriesItem);
    else if (sPlain && xDim == DimUnitType)
        typeIs(categoryItem);
    else if (sPlain && xDim == DimLocation)
        where += locationTerm(categoryItem);
    else if (xDim == DimUnitType && sDim == DimLocation) {
        typeIs(categoryItem);
        where += locationTerm(seriesItem);
    } else if (xDim == DimLocation && sDim == DimUnitType) {
        typeIs(seriesItem);
        where += locationTerm(categoryItem);
    }
    const varnolt::db::ResultSet r =
        runTmp(QStringLiteral("select sum(%1) from %2 where %3").arg(src.field, src.from, where), params);
    return r.isEmpty() ? 0 : toValue(r.value(0, 0));
}

// The items of one dimension, from its stored range or from the first condition on it.
QStringList axisItems(const QString &field, const QString &minText, const QString &maxText,
                      const varnolt::db::ResultSet &def)
{
    // The definition holds one record per condition of each value row, so this scan covers the
    // conditions of all value rows in order and stops at the first on the field.
    const auto firstCondition = [&](const char *f, QString &value) {
        for (int i = 0; i < def.rowCount(); ++i)
            if (def.value(i, QStringLiteral("CondField")).toString().trimmed().compare(QLatin1String(f), Qt::CaseInsensitive)
                == 0) {
                value = def.value(i, QStringLiteral("ConditionValue")).toString();
                return true;
            }
        return false;
    };
    QStringList items;
    QString value;
    switch (AnalyseDimOfField(field)) {
    case DimYear:
        // Both ends count: 2019 to 2021 gives three items, and a minimum above the maximum gives
        // none.
        for (int y = minText.toInt(); y <= maxText.toInt(); ++y)
            items << QString::number(y);
        break;
    case DimKind:
        items = BudgetKindNames;
        break;
    case DimUnitType:
        // A condition on the type leaves a single item: code 01 gives the first type name, any
        // other code the second.
        if (firstCondition("UnitTypeCode", value))
            items << (value.trimmed() == QLatin1String("01") ? UnitTypeNames.value(0) : UnitTypeNames.value(1));
        else
            items = UnitTypeNames;
        break;
    case DimLocation:
        if (firstCondition("IsAtBJ", value))
            items << (isTrueText(value) ? LocationNames.at(0) : LocationNames.at(1));
        else
            items = LocationNames;
        break;
    // A unit axis gets no items here, as its categories come from the ranking in
    // buildUnitLevelChart(); an unknown field leaves the axis empty.
    default:
        break;
    }
    return items;
}

// The value row of a point, by the order in which the wizard builds them.
int rowOfPoint(int xDim, int sDim, int category, int series)
{
    // Each pair of year and kind has its own row, stored year by year with two kinds each: year
    // index 2 and kind index 1 give row 5. The next case is the same layout with the axes swapped.
    if (xDim == DimYear && sDim == DimKind)
        return category * 2 + series;
    if (xDim == DimKind && sDim == DimYear)
        return series * 2 + category;
    const bool xPlain = xDim == DimYear || xDim == DimKind;
    const bool sPlain = sDim == DimYear || sDim == DimKind;
    // With one plain axis there is one row for each of its items, so that item's index is the row;
    // the other axis is applied as a filter in pointValue().
    if (sPlain && (xDim == DimUnitType || xDim == DimLocation))
        return series;
    if (xPlain && (sDim == DimUnitType || sDim == DimLocation))
        return category;
    // Two unit axes share the first row, and the filters alone tell their points apart.
    return 0;
}

// Works in two passes over the definition's first value row: one statement ranks the units, or
// groups of units with a common code prefix, by their value in a single series item. Then the
// value of each ranked category is fetched for every series.
void buildUnitLevelChart(const varnolt::db::ResultSet &def, const QString &analyseId, int sDim,
                         const QStringList &seriesItems, TAnalyseChart &chart)
{
    const int level = def.value(0, QStringLiteral("GatherLevel")).toInt();
    // UnitCodeRule gives the number of digits of each code level. Under a rule of "223", level 2
    // takes 2 + 2 = 4 leading characters. A level beyond the end of the rule takes the sum of all
    // its digits, and level 0 keeps whole codes.
    int prefix = 0;
    for (int i = 0; i < level && i < UnitCodeRule.size(); ++i)
        prefix += UnitCodeRule.at(i).digitValue();
    const int topNum = def.value(0, QStringLiteral("TopNum")).toInt();
    const QString orderValue = def.value(0, QStringLiteral("OrderValue")).toString();
    const ValueRow v = valueRowOf(def, 0);

    Source src = openRow(v);
    const ConditionUnits cu = conditionUnits(v, analyseId, src);
    if (cu.any && cu.codes.isEmpty())
        return;
    QVariantList params;
    const QString code = level > 0 ? QStringLiteral("substr(b.UnitCode,1,%1)").arg(prefix) : QStringLiteral("b.UnitCode");
    params << v.rowNum;
    QString where = QStringLiteral("a.RowNum=?") + unitRestriction(cu, params);
    // OrderValue names the series item whose values decide the ranking, a location or a unit type
    // depending on the series dimension.
    if (sDim == DimLocation) {
        where += locationTerm(orderValue);
    } else {
        where += QStringLiteral(" and b.UnitTypeName=?");
        params << orderValue;
    }
    const QString direction = v.sortType == 1 ? QStringLiteral("asc") : QStringLiteral("desc");
    // Above level 0 the units sharing a prefix are summed into one category. At level 0 nothing is
    // grouped, and each joined row is ranked by its own cell.
    QString sql = level > 0 ? QStringLiteral("select %1 as Code, sum(%2) as V from %3 where %4 group by %1 order by V %5")
                                  .arg(code, src.field, src.from, where, direction)
                            : QStringLiteral("select %1 as Code, %2 as V from %3 where %4 order by V %5")
                                  .arg(code, src.field, src.from, where, direction);
    // A count of zero or less leaves the ranking whole. The limit acts after the sorting, so it
    // keeps the first categories in the chosen direction.
    if (topNum > 0)
        sql += QStringLiteral(" limit ") + QString::number(topNum);
    const varnolt::db::ResultSet ranked = runTmp(sql, params);

    for (int c = 0; c < ranked.rowCount(); ++c) {
        const QString category = ranked.value(c, 0).toString();
        const QString label = GetUnitName(category);
        for (int s = 0; s < seriesItems.size(); ++s) {
            src = openRow(v);
            // The length is taken from the ranked code, so one statement serves prefixes and whole
            // codes: for "0102" it compares the first four characters.
            QVariantList p{v.rowNum, category.size(), category};
            QString w = QStringLiteral("a.RowNum=? and substr(b.UnitCode,1,?)=?");
            if (sDim == DimLocation) {
                w += locationTerm(seriesItems.at(s));
            } else {
                w += QStringLiteral(" and b.UnitTypeName=?");
                p << seriesItems.at(s);
            }
            const varnolt::db::ResultSet r =
                runTmp(QStringLiteral("select sum(%1) from %2 where %3").arg(src.field, src.from, w), p);
            // BuildAnalyseChart() made one series per item in the same order, so the item's index
            // finds its series.
            TAnalyseChart::Series &series = chart.SeriesList[s];
            series.Labels << label;
            series.Values << (r.isEmpty() ? 0 : toValue(r.value(0, 0)));
        }
    }
}

} // namespace

// Returns text for a from clause, already quoted, or an empty string for an invalid name, which
// openRow() turns into a refusal.
QString MapAttachmentTable(const QString &table, int year, int budgetType)
{
    const QString t = table.trimmed();
    if (!isValidName(t))
        return QString();
    // For budget type 2 a table whose name starts with FujianOne is read as two tables of the
    // given year together. "union all" keeps equal rows from both; a plain union would merge them
    // and lower the sums.
    if (budgetType == 2 && t.startsWith(AttachCaption::FujianOne, Qt::CaseInsensitive)) {
        const QString y = QString::number(year);
        return QStringLiteral("(select * from %1 union all select * from %2)")
            .arg(quoteIdent(AttachCaption::OneInBJ + y), quoteIdent(AttachCaption::OneOutBJ + y));
    }
    return quoteIdent(t);
}

// Looks the name up on the main connection under the global CurYear, not the value row's year. An
// unknown code or a failed query gives an empty label.
QString GetUnitName(const QString &unitCode)
{
    varnolt::db::ResultSet r;
    if (!AppSvr->ADOConn.query(QStringLiteral("select Name from Unit where UnitCode=? and CurYear=?"), r, {unitCode, CurYear})
        || r.isEmpty())
        return QString();
    return r.value(0, 0).toString();
}

// An id without value rows gives true and an empty chart. After false the chart may hold the
// title, the series and the points built so far.
bool BuildAnalyseChart(const QString &chartAnalyseId, TAnalyseChart &chart)
{
    chart.clear();
    TAdoQuery def(0);
    if (!AppSvr->OpenQuery(
            QStringLiteral("select a.Remark, a.GatherCol, a.GatherMin, a.GatherMax, a.GatherLevel, a.ReferCol, a.ReferMin, "
                           "a.ReferMax, a.TopNum, a.OrderValue, r.Id as RelId, r.YearId, r.ReportId, r.TableName, "
                           "r.BudgetType, r.ColField, r.RowNum, r.SortType, c.ColField as CondField, c.ConditionValue "
                           "from (TotalAnalyse a inner join TotalAnalyse_rel r on r.AnalyseId=a.Id) "
                           "left join TotalAnalyse_Con c on c.ResultId=r.Id and c.AnalyseId=r.AnalyseId "
                           "where a.Id=? order by a.Id, r.Id, c.SeqNum"),
            def, {chartAnalyseId.toLongLong()}))
        return false;
    if (def.IsEmpty())
        return true;
    // The join repeats the analysis columns on every record, so record 0 is enough for the title
    // and both axes.
    const varnolt::db::ResultSet &d = def.Result();
    chart.Title = d.value(0, QStringLiteral("Remark")).toString();
    chart.LegendVisible = true;
    const QString gatherCol = d.value(0, QStringLiteral("GatherCol")).toString();
    const QString referCol = d.value(0, QStringLiteral("ReferCol")).toString();
    const int xDim = AnalyseDimOfField(gatherCol);
    const int sDim = AnalyseDimOfField(referCol);
    const QStringList categories = axisItems(gatherCol, d.value(0, QStringLiteral("GatherMin")).toString(),
                                             d.value(0, QStringLiteral("GatherMax")).toString(), d);
    const QStringList seriesItems = axisItems(referCol, d.value(0, QStringLiteral("ReferMin")).toString(),
                                              d.value(0, QStringLiteral("ReferMax")).toString(), d);
    // Series are created without values first, because both ways of filling address them by index.
    for (const QString &s : seriesItems)
        chart.SeriesList.append({s, {}, {}});

    try {
        if (xDim == DimUnit && (sDim == DimUnitType || sDim == DimLocation)) {
            chart.MaxPointsPerPage = 4;
            buildUnitLevelChart(d, chartAnalyseId, sDim, seriesItems, chart);
            AppSvr->ADOConn_tmp.close();
            return true;
        }
        chart.MaxPointsPerPage = 0;
        // The definition query repeats a value row for each of its conditions, so the rows are
        // read again without that join. rowOfPoint() relies on one record per value row in Id
        // order.
        TAdoQuery rows(0);
        if (!AppSvr->OpenQuery(QStringLiteral("select Id as RelId, * from TotalAnalyse_rel where AnalyseId=? order by Id"),
                               rows, {chartAnalyseId.toLongLong()}))
            throw SqlRefused{};
        for (int c = 0; c < categories.size(); ++c)
            for (int s = 0; s < seriesItems.size(); ++s) {
                const int r = rowOfPoint(xDim, sDim, c, s);
                // A definition with fewer value rows than its axes need has nothing to draw there.
                if (r >= rows.RecordCount())
                    continue;
                const double value =
                    pointValue(valueRowOf(rows.Result(), r), chartAnalyseId, xDim, sDim, seriesItems.at(s), categories.at(c));
                // Label and value are added as a pair, so both lists stay equally long when a
                // point is skipped.
                chart.SeriesList[s].Labels << categories.at(c);
                chart.SeriesList[s].Values << value;
            }
    } catch (const SqlRefused &e) {
        if (!e.sql.isEmpty())
            showSqlFailure(e.sql);
        // openRow() may have left a year database open, so the temporary connection is closed
        // after a failure as well.
        AppSvr->ADOConn_tmp.close();
        return false;
    }
    AppSvr->ADOConn_tmp.close();
    return true;
}
