#pragma once
// Loading a report for one unit into its sheet of the data-entry window: drawing the template,
// the unit's head and tail texts, the rows of a list or a fixed form, the total row, refresh, and
// the missing rows of fixed forms. Runs on the report control's model; statements on
// EntryConnIndex.
#include "entry/UntEntrySheet.h"

#include <QList>
#include <QString>
#include <QVariant>

class TAdoQuery;
class TCell5;

namespace EntryText {
inline const QString ReportInfoError = QStringLiteral("报表信息错误！");
inline const QString ReportInfoRetry = QStringLiteral("报表信息错误！请稍后再试。");
inline const QString HeadArea = QStringLiteral("表头区");
inline const QString DataArea = QStringLiteral("数据区");
inline const QString TailArea = QStringLiteral("表尾区");
inline const QString ListPageNumber = QStringLiteral("第&P页/共&S页");
inline const QString Yes = QStringLiteral("是");
inline const QString No = QStringLiteral("否");
inline const QString InBeijing = QStringLiteral("在京");
inline const QString OutsideBeijing = QStringLiteral("京外");
}  // namespace EntryText

// The unit whose reports are entered.
struct TEntryUnit {
    QString Id;
    QString Code;
    QString Name;
    QString TypeCode;
    QString IsAtBJ;   // "True" or "False"
};

// Creates, for every applied fixed template of the year whose table has no row of the unit, one
// row per fixed row, in one transaction. A failure rolls back and shows "报表信息错误！".
bool AddMissingFixedRows(const QString &unitId, const QString &unitCode);

// The values of the named field of every row of the table, in the order of its first column,
// each followed by CR LF. Empty for a name that is not a table and column.
QString LoadQuoteList(const QString &table, const QString &field);

// Rebuilds s.Columns from the row-0 notes of the drawn sheet, with formulas and enumerations, and
// notes the sequence and standard-duty columns. False when a statement failed.
bool ReadSheetColumns(TCell5 &cell, TEntrySheet &s);

// The statement of the unit's rows of a list in the load order (standard duty, empty ones last,
// then the sequence number); `ids` limits it to those row ids.
QString ListRowsStatement(const TEntrySheet &s, QVariantList &params, const QString &unitId,
                          const QStringList &ids = {});

void FillHeadTail(TCell5 &cell, const TEntrySheet &s, const TAdoQuery &unitRow, const QString &unitIsAtBJ);
void InsertDataRows(TCell5 &cell, TEntrySheet &s, int position, int count, bool loading);
void WriteListRows(TCell5 &cell, const TEntrySheet &s, int firstRow, const TAdoQuery &rows, bool withStatement,
                   bool renumber);
bool FillFixedRows(TCell5 &cell, TEntrySheet &s, int firstRow, bool refresh, const QString &unitId,
                   const TUnitFields &unit);

// Draws and fills the current sheet (s.Sheet) for the unit; `statement` (with `params`) gives the
// rows of a list in the sum view, empty in data entry. `unitRows` receives the unit's Unit row(s).
// False after "报表信息错误！请稍后再试。" when the drawing or a read failed.
bool LoadReport(TCell5 &cell, TEntrySheet &s, const TEntryUnit &unit, TAdoQuery &unitRows,
                const QString &statement = QString(), const QVariantList &params = {});
// The refresh: the stored rows written again into the sheet's existing rows.
bool ReloadRows(TCell5 &cell, TEntrySheet &s, const TEntryUnit &unit, const TUnitFields &unitFields);
// The rows of the open edit session read again.
bool ReloadEditRows(TCell5 &cell, TEntrySheet &s, const TEntryUnit &unit);

// A unit row's field as a condition or a head cell reads it.
TUnitFields UnitFieldsOf(const TAdoQuery &unitRow);

// After a save wrote recalculated values: the cross-report and check cells (CanculateType 2 or 3)
// of a loaded fixed sheet take their stored values again, and the cells that depend on them are
// recomputed. False when a read failed or the sheet's formulas form a cycle.
bool RefreshSheetCrossCells(TCell5 &cell, const TEntrySheet &s, const QString &unitId);

// The tail's borders drawn again after rows of a list were deleted.
bool RedrawTailBorders(TCell5 &cell, const TEntrySheet &s);
