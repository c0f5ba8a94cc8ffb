#pragma once
// Writing query results into the query window's report control: the plain result table of a
// query with chosen columns, and the preparation and filling of a drawn report.
#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>

class TCell5;
class TAdoQuery;
namespace varnolt::db {
class ResultSet;
}

// The read-only colour of a drawn query sheet (white while printing, previewing and exporting).
inline const QColor QueryReadOnlyColour(64, 255, 159);

// ---- The result table ----
// The sheet cleared and sized for the result: records + 2 rows, one column per field.
void PrepareResultGrid(TCell5 &cell, int sheet, const varnolt::db::ResultSet &result);
// Titles (QueryColumns), values typed by QueryColumnDescs, the per-group top N (groupTopN > 0:
// only the first N records of each run of equal group keys), fitted widths, the total row "合计"
// and borders. Returns the number of data rows written.
int FillResultGrid(TCell5 &cell, int sheet, const varnolt::db::ResultSet &result, int groupTopN);
// What the window does afterwards: first row and column frozen, read-only, white.
void FinishResultGrid(TCell5 &cell, int sheet);

// ---- A drawn report ----
// Read-only workbook, no grid lines, no dragging; page texts for lists; frozen rows and columns.
void FormatQuerySheet(TCell5 &cell, int sheet);

// One data column of a drawn query sheet, read from its row-0 note.
struct TQuerySheetColumn {
    QString FName;
    bool IsFiexedCol = false;
    bool IsCanculate = false;
    bool IsQuate = false;
    int EditType = 0;
    int FieldType = 0;
    bool IsTotal = false;
    QString QuateTable;
    QString Font, FontStyle, FontSize, Align;
};
QList<TQuerySheetColumn> ReadQueryColumns(TCell5 &cell, int sheet);

// Head and tail cells naming a Unit field show the unit's value; with the tree's root selected the
// names and codes of the root's children joined by ",".
using TUnitValue = std::function<QString(const QString &field)>;
void FillHeadTailTexts(TCell5 &cell, int sheet, bool isList, const TUnitValue &unit, const QStringList &rootChildren);

// The rows of a list (from QueryStartRow); numberRows: the sequence column counts the records.
// QueryTailRow grows by the rows added. Returns the number of records.
int FillListRows(TCell5 &cell, int sheet, const QList<TQuerySheetColumn> &columns, const TAdoQuery &rows,
                 bool numberRows, bool totalFollows);
// The total row under the data and the report's totals.
void AddListTotalRow(TCell5 &cell, int sheet, const QList<TQuerySheetColumn> &columns, int records, int firstRow,
                     int lastRow);
void ComputeReportTotals(TCell5 &cell, int sheet);

// The edit condition of a fixed-row cell applied to its data note. allMet: every term counts as met.
void ApplyCellEditCondition(TCell5 &cell, int col, int row, int sheet, const TUnitValue &unit, bool allMet);
// Fixed-row values, one record per sheet row from QueryStartRow in RowNum order.
void WriteFixedRows(TCell5 &cell, int sheet, const QList<TQuerySheetColumn> &columns, const TAdoQuery &rows,
                    bool unitIsLeaf, const TUnitValue &unit, bool allMet);
