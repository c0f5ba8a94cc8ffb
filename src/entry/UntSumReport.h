#pragma once
// The sum view of the data-entry window: one report drawn for several chosen units and filled with
// the sums of their rows and of the rows of every unit below them. A unit's code is its level
// parts run together, so "below" is "the code begins with it". Nothing is written to the database.
// Statements run on EntryConnIndex; the chosen codes are bound as text parameters.
#include "entry/UntEntrySheet.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class TCell5;

namespace SumText {
inline const QString NoReportInfo = QStringLiteral("没有相关报表信息！");
inline const QString VariantsNotApplied = QStringLiteral("对应汇总的明细表没有应用,请确认");
inline const QString SumFailed = QStringLiteral("汇总失败！");
}  // namespace SumText

// The note that a drawn sum sheet gives every cell of its fixed area (read only by the sum): the
// cell's column definition followed by its own settings; items 14 to 17 are empty in the fixed
// column, which has no cell settings.
namespace SumNote {
enum : int {
    FName = 1, IsCheckOnce = 2, IsFiexedCol = 3, IsCanculate = 4, IsQuate = 5, EditType = 6, ColNum = 7,
    FieldType = 8, IsTotal = 9, ColId = 10, SizeNum = 11, Caption = 12, DateStyle = 13,
    CellEditType = 14, CellIsCanculate = 15, CanculateType = 16, CellShowStr = 17,
};
}

// What the drawing of a sum sheet keeps beside the sheet's own fields.
struct TSumSheet {
    int TemplateRowCount = 0;
    int TemplateColCount = 0;
    QString SumTitle;   // the last variable head or tail text: the chosen units' values joined by ","
};

// The rows of the chosen units and of every unit below them: the codes grouped by length L, for
// each group "the first L characters of the code column are one of them", the groups or-ed.
// No codes: a condition that holds for no row.
QString UnitCodeCondition(const QStringList &codes, QVariantList &params,
                          const QString &column = QStringLiteral("UnitCode"));

// The tables that a sum of the report's table reads. In final accounts an attachment summary
// ("fujianone…" for a fixed report, "fujiantwo…"/"fujianthree…" for a list) reads the applied
// variants of that attachment instead (tables: caption + CurYear); elsewhere the table itself.
// Empty when no variant is applied. False when the read of the templates failed.
bool SumSourceTables(const QString &tableName, int repType, QStringList &tables);

// The summed list: one row per unit of the source with its sums of jj to pp, named and placed as
// the attachment tables' columns, in unit-code order.
QString ListSumStatement(const QStringList &tables, const QStringList &codes, QVariantList &params);

// One column of a summed fixed report: its grid column, FName and field type.
struct TSumColumn {
    int Col = 0;
    QString FName;
    int FieldType = 0;
};
// The summed fixed report: RowNum, the fixed column (by its FName) and per other column either its
// sum, named FName followed by the grid column (amt in column 3 is "amt3"), or for a text, yes/no
// or date column its value when every summed row agrees, named by its FName; one row per RowNum.
QString FixedSumStatement(const QStringList &tables, const QString &fixedName, const QVector<TSumColumn> &columns,
                          const QStringList &codes, QVariantList &params);

// Draws the template of s.ReportId on s.Sheet for the sum view: grid, sizes, head and tail (the
// variable cells with the chosen units' values), the fixed rows' numbers, read-only. Sets
// s.StartRow and s.TailRow and fills `sum`. False after its message ("没有相关报表信息！" or
// "报表信息错误！请稍后再试。").
bool DrawSumSheet(TCell5 &cell, TEntrySheet &s, TSumSheet &sum, const QStringList &unitIds);

// The fixed report's rows, cell notes and sums. Answers 1 when done, 0 when the report reads
// attachment variants of which none is applied, -1 when a statement failed.
int FillFixedSums(TCell5 &cell, TEntrySheet &s, const TSumSheet &sum, const QStringList &codes);

// Region labels of column 0: "表头区", and for a fixed report "数据区" and "表尾区".
void LabelSumRegions(TCell5 &cell, const TEntrySheet &s);

// What a summed sheet shows last: frozen head rows and columns, no grid lines, no tab label, no
// formula error texts.
void FinishSumSheet(TCell5 &cell, const TEntrySheet &s);
