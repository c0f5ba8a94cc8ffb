#pragma once
// Stored summary analyses (数据分析): the dimensions a chart runs over, the in-memory value rows the
// wizard builds, and the routines that write, read and delete a definition.
//
// A definition lives in three tables of the system database (connection 0): TotalAnalyse (one row
// per analysis and login year), TotalAnalyse_rel (one row per value row that has a database, in
// value-grid order) and TotalAnalyse_Con (the conditions of a value row, in grid order). The name,
// the description, condition values and the order value come from the user and are bound; table
// and field names are read from the report definitions of the value row's own year database.
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

class QComboBox;

// ---- Dimensions ----
struct TAnalyseDim {
    const char16_t *caption;
    const char *field;
};
enum AnalyseDimIndex { DimYear = 0, DimKind = 1, DimUnitType = 2, DimLocation = 3, DimUnit = 4 };
// 年度 CurYear, 预算/决算 BudgetType, 单位性质 UnitTypeCode, 是否在京 IsAtBJ, 预算单位 UnitCode.
extern const std::array<TAnalyseDim, 5> AnalyseDims;
QString AnalyseDimCaption(int index);
QString AnalyseDimField(int index);
// The dimension index of a field (compared without case), or -1.
int AnalyseDimOfField(const QString &field);

extern const QStringList BudgetKindNames;  // 预算, 决算
extern const QStringList LocationNames;    // 京内, 京外

// UT_Name of every UnitType row, in the order read; the first stands for "01", the second for "02".
extern QStringList UnitTypeNames;
bool LoadUnitTypeNames();

// Resolves an axis text ("年度", "预算单位-二级", …): index stays as given when no caption matches;
// level is the index in LevelNames of the part after the first "-" for 预算单位, else -1.
void GetAxisIndex(const QString &text, int &index, int &level);
// The axis text of a stored caption and level: the caption, with "-" and the level name when the
// level is not -1.
QString AxisTextOf(const QString &caption, int level);
// The dimension's first and second item; for 年度 the axis's own range (startYear, endYear) as
// decimal text; empty for 预算单位 and for an index outside the table.
void GetAxisRange(int dimIndex, int startYear, int endYear, QString &first, QString &second);
// Index 0..6 in CompareOps of the caption (or, with isOperator, the SQL operator) equal to the
// text; 6 (类似于) when none matches.
int GetRelationIndex(const QString &text, bool isOperator);

// ---- The list of analyses ----
// The item object of the analysis combo boxes: the item text is GatherName, its data the Id.
struct TAnalyse {
    QString Id;
    QString GatherName;
};
// The analyses of the login year in the order read. False when the statement failed (the data
// module's message was shown).
bool ReadAnalyseList(QList<TAnalyse> &items);
// Clears the combo box and fills it with one item per analysis (text GatherName, data Id).
bool FillAnalyseList(QComboBox *combo);
// The Id of item `index` of a combo box filled by FillAnalyseList, or empty.
QString AnalyseIdAt(const QComboBox *combo, int index);
// The index of the item whose text is exactly `name`, or -1.
int FindAnalyseItem(const QComboBox *combo, const QString &name);

// ---- The value rows of the wizard ----
// The state of one value-grid row: per column (年度, 预算/决算, 报表, 分析列, 对应行, 默认值) a key,
// then the shown texts in the same order.
struct TColValue {
    std::array<QString, 6> Key;
    std::array<QString, 6> Text;
    bool hasDatabase() const { return !Key[0].isEmpty() && Key[0] != QLatin1String("0"); }
};
// One row of a value row's condition grid, as shown: 条件列, 对应行, 关系 (caption), 值, 连接条件
// (caption or empty).
struct TAnalyseCondition {
    QString Column;
    QString Row;
    QString Relation;
    QString Value;
    QString Connective;
    bool operator==(const TAnalyseCondition &) const = default;
};
struct TAnalyseValueRow {
    TColValue Value;
    int ValueRowMinRow = 0;
    QList<TAnalyseCondition> Conditions;  // the grid's rows; a grid whose first row has no relation stores none
    int ConditionMinRow = 0;
};

// What the wizard hands to a save.
struct TAnalyseDefinition {
    QString Name;
    QString Remark;
    QString XText;
    QString SeriesText;
    int XStartYear = 0, XEndYear = 0;
    int SeriesStartYear = 0, SeriesEndYear = 0;
    bool TopShown = false;   // the top-N panel was offered
    bool TopTicked = false;  // 筛选前
    int TopCount = 0;
    bool Descending = true;  // 降序
    QString OrderValue;
    QList<TAnalyseValueRow> Rows;
};

// The wizard's state around saving.
struct TAnalyseGuideState {
    int GuideMode = 0;  // 0 nothing pending, 1 new, 2 stored analysis loaded
    QString CurAnalyseId;
    QString SavedAnalyseId;
    bool IsTempAnalyse = false;
    bool ValueRowsTouched = false;
};

// GatherValue and ReferValue of a value row with this year and kind text, for the two dimensions.
void RowAxisValues(int xIndex, int seriesIndex, const QString &yearText, const QString &kindText,
                   QString &gatherValue, QString &referValue);

// Opens the year database of a Years.Id and data type (1, 2) on the temporary connection; the
// connection is closed when it cannot be opened, so no statement reaches another year's file.
bool OpenAnalyseYearDatabase(const QString &yearId, int dataType);
// The report's TableName and the FName of a column text ("ColNum Caption") of that report: kind 2
// a value row's column (the fixed column excluded), kind 3 one of its conditions. Opens the row's
// year database on the temporary connection; both empty when it cannot be opened or nothing fits.
void GetRowTableField(const TAnalyseValueRow &row, int kind, int conditionRow, QString &table, QString &field);

// Saves as 保存 does (the step-3 validation is the caller's). quiet: the sender is 完成, which skips
// the duplicate test and the messages of a new save. Writes state.SavedAnalyseId; GuideMode 0 after
// a save. False when refused or rolled back (its message shown), or when GuideMode was 0.
bool SaveAnalyse(TAnalyseGuideState &state, const TAnalyseDefinition &def, const QString &selectedId, bool quiet);
// Asks, deletes an analysis's conditions, value rows and header in one transaction, and tells the
// result. True when it was deleted.
bool DeleteAnalyse(const QString &analyseId, bool ask = true);
// The same three deletes inside the caller's unit of work on connection 0 (throws on failure).
void RemoveAnalyseRows(const QString &analyseId);

// ---- Reading a definition back ----
struct TAnalyseHeader {
    QString Id;
    int CurYear = 0;
    QString GatherName, Remark;
    QString GatherCol, GatherColName, GatherMin, GatherMax;
    int GatherLevel = -1;
    QString ReferCol, ReferColName, ReferMin, ReferMax;
    int ReferLevel = -1;
    int TopNum = -1;
    QString OrderValue;
    QString xText() const { return AxisTextOf(GatherColName, GatherLevel); }
    QString seriesText() const { return AxisTextOf(ReferColName, ReferLevel); }
};
// False when there is no such row or the statement failed.
bool ReadAnalyseHeader(const QString &analyseId, TAnalyseHeader &header);
// Whether the stored value rows fit the wizard's axes and ranges again.
bool ValueRowsStillFit(const TAnalyseHeader &h, const QString &xText, const QString &seriesText, int xStart,
                       int xEnd, int seriesStart, int seriesEnd);

// A stored value row as the value grid shows it again; Position is the grid row (SeqNum − 1).
struct TStoredValueRow {
    int Position = 0;
    QString KindText;      // 预算 / 决算
    TColValue Value;       // keys: YearId, data type, ReportId, ColNum, RowNum
    int ValueRowMinRow = 0;
    bool Filled = false;   // report, column and fixed row filled from the year database
};
struct TStoredTopN {
    bool Restored = false;
    bool Ticked = false;
    int Count = 0;
    bool Descending = false;
};
// Reads the rel rows ordered by Id. Stops silently at a year database that cannot be opened.
// topN is restored when exactly one row came back, it has a database and one axis is 预算单位.
bool LoadAnalyseValueRows(const QString &analyseId, QList<TStoredValueRow> &rows, TStoredTopN &topN);
// The stored conditions of the rel row with this year and kind, as a condition grid shows them
// (conditionMinRow: the tab's smallest fixed-row RowNum). Empty when there is no such rel row.
bool LoadAnalyseConditions(const QString &analyseId, const QString &yearId, int dataType, const QString &reportId,
                           int conditionMinRow, QList<TAnalyseCondition> &conditions);

// Fixed texts.
namespace AnalyseText {
inline const QString NameDuplicate = QStringLiteral("数据分析名称重复，请修改！");
inline const QString Saved = QStringLiteral("数据分析保存成功！");
inline const QString Updated = QStringLiteral("数据分析修改成功！");
inline const QString SaveFailed = QStringLiteral("数据分析保存失败！请稍后再试。");
inline const QString UpdateFailed = QStringLiteral("据分析修改失败！请稍后再试。");
inline const QString DeleteAsk = QStringLiteral("确实要删除所选择的数据分析吗？");
inline const QString Deleted = QStringLiteral("数据分析删除成功！");
inline const QString DeleteFailed = QStringLiteral("数据分析删除失败！请稍后再试。");
inline const QString AskCaption = QStringLiteral("提示");
}  // namespace AnalyseText
