#pragma once
// The statements of the data query, assembled from the in-memory model (UntQueryModel.h).
//
// A statement is built from fixed fragments and names that come from the report definitions: the
// data table of the report and the FName of its columns. Every such name passes the validator and
// is quoted; a stored field that is neither a column of the report nor a unit attribute, or a
// relation or connective that is not one of the fixed ones, stops the build (the caller shows its
// failure message). Every value a user typed or chose is a bound parameter.
//
// The data table is joined with Unit (alias a for the data, b for the unit) through a.UnitId=b.Id;
// statements run on connection QueryBudgetType (the year database of the query's kind).
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QTreeWidget;

// A statement or fragment with the values bound to its "?" in order.
struct TSqlText {
    QString sql;
    QVariantList params;
    bool isEmpty() const { return sql.isEmpty(); }
    TSqlText &operator+=(const QString &s)
    {
        sql += s;
        return *this;
    }
    TSqlText &operator+=(const TSqlText &o)
    {
        sql += o.sql;
        params += o.params;
        return *this;
    }
};

// The sort titles that name chosen columns, each with the first item of that column's row.
struct TSortPair {
    QString Title;
    QString Row;
};
extern QList<TSortPair> SortPairs;
// Trims the text and keeps, for every ";"-separated title equal to the title of an entry of
// QueryColumns, the pair (title, first blank-separated item of its row).
void ParseSortFields(const QString &titles);

// The select list: the column part (Sum(f) as f for fixed-row reports, a.f for lists), the
// group field and its level; text() gives "<columns>|<group field>,<level>".
struct TSelectList {
    QStringList Fields;  // FNames of the chosen columns (entries 1 … n−1 of QueryColumnDescs)
    QString GroupField;
    int Level = 0;
    bool FixedRows = false;
    QString text() const;
};
// The guide's select list, from QueryColumnDescs (entry 0 the group) and the group text.
TSelectList BuildSelectList(const QString &groupText, const QString &idCardTitle, const QString &idCardFName);
// A stored query's: ReadStoredColumns first, then field and level of its group row.
bool ReadStoredSelectList(int searchId, TSelectList &list);

// The sort fields (FNames) and the one direction.
struct TSortList {
    QStringList Fields;
    bool Descending = false;
    QString direction() const { return Descending ? QStringLiteral(" Desc") : QStringLiteral(" Asc "); }
};
// From the ticked ";"-separated titles: each names a chosen column whose descriptor gives the FName.
TSortList BuildSortList(const QString &sortTitles, bool descending);
// The rows with IfSort 1 in SeqNum order; withGroupRow false skips the group row (fixed-row
// reports, whose ShowStrs then go to ParseSortFields).
bool ReadStoredSortList(int searchId, bool withGroupRow, TSortList &sort);

// The data source of a stored-query statement: the quoted data table, in a final-accounts login
// the union of the attachment variants where the table stands for them. False for a name that
// fails the validator.
bool QueryDataSource(const QString &table, bool listResult, QString &source);

// The WHERE fragment of QueryConditions ("" when there is none), with its values bound.
bool BuildConditionSql(const QString &reportId, const QString &repType, TSqlText &fragment);

struct TMatchingUnits {
    bool HasConditions = false;
    QStringList Codes;  // trimmed
    QString QuotedList() const;
};
// The codes of the units whose rows meet the conditions (none when there are no conditions).
bool GetMatchingUnitCodes(const QString &reportId, const QString &repType, const QString &table, TMatchingUnits &units);
// The unit filter of the result statements; a level group (UnitCode, level > 0) keeps only codes of
// units at that level or below.
bool UnitFilterSql(const TMatchingUnits &units, const QString &groupField, int level, TSqlText &filter);

// The result table of a fixed-row report: one row per group key, one sum per chosen cell.
bool BuildFixedRowQuerySql(const QString &reportId, const QString &repType, const QString &groupField, int topN,
                           const QString &table, const TSortList &sort, int level, TSqlText &statement);
// The result list of a list report. orderFields: the fields to order by (the group key first),
// each qualified by its table.
bool BuildListQuerySql(const QString &reportId, const QString &repType, const QString &groupField,
                       const QString &table, const QStringList &orderFields, bool descending, TSqlText &statement);
// The ORDER BY fields of a list run from the guide: the group key, then the sort fields.
QStringList GuideListOrder(const QString &groupField, const TSortList &sort);

// The units of a query without chosen columns: those whose rows meet the conditions, with their
// ancestors; returns the condition fragment through `fragment`.
bool ConditionUnitTreeSql(const QString &reportId, const QString &repType, const QString &unitType,
                          const QString &table, TSqlText &statement, TSqlText &fragment);
// Fills the tree from it; node 1 is selected when there are two or more nodes. On failure shows
// "创建预算单位树失败！" and returns false.
bool BuildConditionUnitTree(const QString &reportId, const QString &repType, const QString &unitType, QTreeWidget *tree,
                            const QString &table, TSqlText &fragment);

// The simple query's unit tree under the code (empty: all units), within the ticked provinces.
bool BuildUnitTreeSql(const QString &code, const QStringList &provinces, TSqlText &statement);

// The attachment-1 table a unit fills in (by its location), "" when the unit is not found.
QString GetAttachTableName(int unitId);

// The connection string of the query's year database.
QString QueryConnString();

// ---- Whole runs with chosen columns (the result dataset is rendered by the caller) ----
struct TGuideDefinition;
// QueryConditions from the guide's condition grid (up to its first empty row).
bool CollectGridConditions(const TGuideDefinition &def);
// The statement of a stored query with chosen columns: the header fields ReportId, RepType,
// TableName from its SelCondition row, then the stored lists. topN and groupField tell the
// renderer how to cut per group (lists grouped by IsAtBJ or UnitCode only; 0 otherwise).
bool StoredResultSql(int searchId, TSqlText &statement, int &groupTopN, QString &groupField);
// The same for the guide's unsaved definition (PrepareRunColumns first).
bool GuideResultSql(const TGuideDefinition &def, TSqlText &statement, int &groupTopN, QString &groupField);

// ---- The simple query of one unit ----
struct TSimpleQueryArgs {
    QString Prefix;              // the unit code prefix
    QStringList RootChildCodes;  // the root selected: its children's codes
    bool OwnRows = false;        // a leaf unit with the first report: its own rows
    int UnitId = 0;
    QStringList Provinces;
    const TMatchingUnits *Units = nullptr;  // a stored query's conditions
};
// The rows of a fixed-row report for the unit (one per fixed row, in RowNum order).
bool FixedRowsSimpleSql(const QString &reportId, const QString &table, const TSimpleQueryArgs &args, TSqlText &statement);
// The rows of a list report for one unit: duty-ordered when a column quotes StandardDuty (dutyField),
// else by the sequence column when there is one.
bool ListRowsSimpleSql(const QString &table, int unitId, const QString &dutyField, const QString &sequenceField,
                       TSqlText &statement);
// A final-accounts output table of attachment 2 or 3 ("fujiantwo…", "fujianthree…"): one row per
// unit under the code, read from both location variants; the computed columns are summed, the
// others 0. False when the table is not such a table or a name fails the validator.
struct TOutputColumn {
    QString FName;
    bool IsCanculate = false;
};
bool OutputAttachRowsSql(const QString &table, const QString &unitCode, const QList<TOutputColumn> &columns,
                         TSqlText &statement);
