#pragma once
// Stored queries (the 高级查询 definitions) and the in-memory model through which the query guide,
// the statement builders and the result renderer pass one query around.
//
// A definition lives in three tables of the system database (connection 0): SelCondition (one row
// per query), SelCon_rel (group row and result columns, only when the user chose the columns) and
// SelCon_Con (the conditions in grid order). Every value is bound; the names that later reach a
// statement (ColField, TableName) are checked again where the statement is built, since a stored
// row is only as trustworthy as the file it came from.
#include <QList>
#include <QStringList>
#include <array>
#include <functional>
#include <QString>
#include <QStringList>

class QComboBox;

// ---- The query's report header (shared by the guide and the window) ----
extern QString QueryReportId;
extern QString QueryRepType;   // "0" fixed rows, "1" list
extern QString QueryTableName;
extern int QueryBudgetType;    // 1 budget, 2 final accounts: the data is on connection QueryBudgetType
extern QString QueryUnitType;
extern QString QueryTotalType;
extern QString QueryAdaptScope;
extern int QueryTotalShowCol;
extern int QueryMoneyUnit;
extern int QueryDecimals;
extern int QueryStartRow;
extern int QueryTailRow;
extern int QueryDrawnTailRow;

// One chosen result column: the column text (ColNum, one blank, Caption), the row and the title.
struct TQueryColumn {
    QString ColText;
    QString Row;
    QString Title;
    // The first blank-separated item of the column text.
    QString colNum() const;
    QString rowNum() const;
};

// A column descriptor: ColNum, FName, FieldType, Caption, DateStyle, IsFiexedCol (as texts).
struct TColDesc {
    QString ColNum;
    QString FName;
    QString FieldType;
    QString Caption;
    QString DateStyle;
    QString IsFiexedCol;
    bool operator==(const TColDesc &) const = default;
};

// One condition: field (ColField), SQL operator, value as stored, connective, FieldType ("2" for
// the unit attributes) and RowNum.
struct TQueryCondition {
    QString Field;
    QString Op;
    QString Value;
    QString Connective;
    QString FieldType;
    QString RowNum;
    bool operator==(const TQueryCondition &) const = default;
};

extern QList<TQueryColumn> QueryColumns;
extern QList<TColDesc> QueryColumnDescs;   // for a run, entry 0 stands for the group
extern QList<TColDesc> ReportColumnDescs;  // the report's columns the guide offers
extern QList<TQueryCondition> QueryConditions;

// Empties the header and the arrays (a new definition, tests).
void ClearQueryModel();

// ---- The unit attributes offered as groups and condition columns ----
struct TUnitAttribute {
    const char16_t *caption;
    const char *field;
};
// 单位性质 UnitTypeCode, 是否在京 IsAtBJ, 预算单位 UnitCode.
extern const std::array<TUnitAttribute, 3> UnitAttributes;
// The condition column captions of the unit code, the unit type and the location.
inline const QString CondUnitCode = QStringLiteral("单位编码");
inline const QString CondUnitType = QStringLiteral("单位性质");
inline const QString CondAtBJ = QStringLiteral("是否在京");
inline const QString GroupUnit = QStringLiteral("预算单位");
// The field of a condition column caption (单位编码, 单位性质, 是否在京), or empty.
QString UnitConditionField(const QString &caption);
// Whether a ColField names a unit attribute (UnitCode, UnitTypeCode, IsAtBJ; without case).
bool IsUnitAttributeField(const QString &field);

// The SQL text of a relation caption (CompareOps) / connective caption (LogicOps), or empty.
QString RelationSqlOf(const QString &caption);
QString RelationCaptionOf(const QString &sql);
QString ConnectiveSqlOf(const QString &caption);
QString ConnectiveCaptionOf(const QString &sql);

// ---- The item of the stored-query combo boxes ----
struct TcbSelCon {
    QString Id;
    QString SearchName;
    QString Remark;
    QString ReportId;
    QString RepType;
    QString ReportCaption;  // RepNum, one blank, ShowStr; " " when the report is gone
    int BudgetType = 0;
    int IfSpecifyResultCol = 0;
    int TopNum = 0;
    int StartRow = 0;
    int Decimals = 0;
};

// The stored queries of CurYear, both kinds, in the table's order. False when a statement failed
// (the data module's message was shown); the list is then empty.
bool ReadStoredQueryList(QList<TcbSelCon> &items, bool withStartRow);
// Fills a combo box with one item per stored query (the item's data is its index in `items`).
bool LoadStoredQueryList(QComboBox *combo, QList<TcbSelCon> &items, bool withStartRow);
// The item whose name equals `name` as the combo box compares (without regard to case), or null.
const TcbSelCon *FindStoredQuery(const QList<TcbSelCon> &items, const QString &name);

// ---- What the guide shows, gathered by the guide for saving ----
struct TConditionGridRow {
    QString Column;      // 条件列: a unit attribute caption or the column text
    QString Row;         // 对应行: the fixed row's text (displayed number, one blank, ShowStr)
    QString Relation;    // caption
    QString Value;
    QString Connective;  // caption or empty
    bool isEmpty() const
    {
        return Column.isEmpty() && Row.isEmpty() && Relation.isEmpty() && Value.isEmpty() && Connective.isEmpty();
    }
};

struct TGuideDefinition {
    QString Name;               // cbQryName's text (trimmed when saved)
    QStringList RemarkLines;    // the memo's lines
    bool ChooseColumns = false; // 筛选
    bool TopTicked = false;     // 筛选前
    int TopValue = 0;
    QString GroupText;          // 单位性质, 是否在京, 预算单位-<level> or the ID-card title
    bool Descending = false;    // 降序
    QString SortText;           // the ticked sort titles joined by ";"
    QList<TConditionGridRow> Conditions;
    int GuideStartRow = 0;      // StartRow of the chosen report
    QString IdCardTitle;
    QString IdCardColNum;
    QString IdCardFName;
};

// The group field and level of a group text; false when the text names no group.
bool GroupFieldOf(const TGuideDefinition &def, QString &field, int &level);

// Removes the ID-card column from the chosen columns (when it is the group of a list).
void RemoveGroupColumn(const QString &colNum);
// True for a yes/no column (FieldType 6) of ReportColumnDescs, offered only for list reports
// with chosen columns.
bool IsYesNoColumn(const QString &colNum, bool chooseColumns);
// The value of a condition as it is stored.
QString StoredConditionValue(const QString &column, const QString &value, bool chooseColumns);

// Writes the definition; the id of the saved query goes to searchId. items: the combo box's list
// (a name already in it rewrites that query). afterWrite runs inside the unit of work before the
// commit (the guide reloads its list there). Shows "保存成功！" or "保存失败！".
bool SaveStoredQuery(const TGuideDefinition &def, const QList<TcbSelCon> &items, int &searchId,
                     const std::function<void()> &afterWrite = {});
// Deletes the query and its rows; shows "删除成功！" or "删除失败！".
bool DeleteStoredQuery(int searchId, const std::function<void()> &afterWrite = {});

// ---- Reading a stored query ----
// The descriptors of the report's columns, in ColNum order (connection QueryBudgetType).
bool ReadReportColumnDescs(const QString &reportId, QList<TColDesc> &descs);
// The SelCon_rel rows of a run: QueryColumnDescs, ReportColumnDescs and QueryColumns.
bool ReadStoredColumns(int searchId);
// The SelCon_Con rows of a run into QueryConditions.
bool ReadStoredConditions(int searchId);
// Arranges QueryColumns and QueryColumnDescs for a run from the guide: entry 0 becomes the group.
void PrepareRunColumns(const TGuideDefinition &def);

// What steps 2 and 3 of the guide show of a stored query.
struct TStoredColumn {
    QString FName;
    int GridRow = 0;  // fixed-row reports: RowNum − guide start row; lists 0
    TQueryColumn Column;
};
bool LoadStoredColumns(int searchId, int guideStartRow, const QStringList &fixedRowTexts,
                       QList<TStoredColumn> &columns);
bool LoadStoredConditions(int searchId, int guideStartRow, bool chooseColumns, QList<TConditionGridRow> &rows);
struct TStoredGroupSort {
    int TopNum = 0;
    QString GroupText;
    bool Descending = false;
    QStringList SortTitles;
};
bool LoadStoredGroupSort(int searchId, TStoredGroupSort &gs);
