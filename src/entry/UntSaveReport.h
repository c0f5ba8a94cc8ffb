#pragma once
// Saving and clearing the unit's rows of the shown report. The sheet is checked first; then the
// rows, new duty names and the recalculation of the reports that quote this one are written in one
// transaction on the entry connection, all or nothing. Nothing here needs a widget: the window
// shows the progress, disables itself and loads the sheet again after a successful save.
#include <QList>
#include <QString>
#include <QVariant>

class TCell5;
class TSheetCheck;
struct TEntrySheet;
struct TColData;

// The grid rows of an insert session whose user-editable cells are all empty, "否" or 0.
QList<int> FindEmptyNewRows(const TCell5 &cell, const TEntrySheet &s);
// Deletes those grid rows and renumbers the shown sequence numbers from the first removed row.
void RemoveEmptyNewRows(TCell5 &cell, TEntrySheet &s, const QList<int> &rows);

// The value a cell is stored as (by the column's FieldType); `list` cleans texts.
QVariant SavedCellValue(const TCell5 &cell, const TEntrySheet &s, int col, int row, bool list);

// A list report: checks the session rows (skipping empty new rows, which are removed only once the
// check passed), then writes them. True when saved ("保存成功！" shown); false when the check
// stopped it or a statement failed ("保存失败！", the sheet and the database as they were).
bool SaveListReport(TSheetCheck &check);
// A fixed report: check, then the unit's rows deleted and written again in grid-row order.
bool SaveFixedReport(TSheetCheck &check);

// The attachments an attachment-1 table of final accounts draws from must be applied.
bool CheckAttachPrereq(const QString &tableName, QString &message);
// A ReportM row of the current year in the final-accounts database, applied, with that table.
bool IsReportApplied(const QString &tableName);

// Asks, then removes the unit's rows of a list (or zeroes the numbers of a fixed report) and
// recalculates the quoting reports, in one transaction. True when cleared ("清空数据成功！").
bool ClearReport(const QString &tableName, int repType, int reportId, int unitId, int moneyUnit, int connIndex);

// Makes every data cell of rows from..to read-only.
void LockRows(TCell5 &cell, const TEntrySheet &s, int from, int to);
