#pragma once
// The formulas that keep a shown report's computed figures current on the sheet itself: column
// formulas and the total row of a list, cell states, cell formulas and dependent cells of a fixed
// report. They work on the report control's model and need no widget.
#include "entry/UntEntrySheet.h"

#include <QString>
#include <QStringList>

class TCell5;

// The caption of a list's total row.
inline const QString TotalRowCaption = QStringLiteral("合计");

// The column formula of column `colId` in cell references of grid row `row` ("B6+C6-D6"); empty
// for a column without terms. False when the statement failed ("sql执行失败！" is shown).
bool ColumnFormulaText(int colId, int row, int connIndex, const TCell5 &cell, QString &text);

// Inserts the total row below `count` data rows (at StartRow for an empty list): its caption, the
// borders, and in every IsTotal column the formula over the data rows; the whole row read-only.
void AddTotalRow(TCell5 &cell, const TEntrySheet &s, int count);
// The total row (TailRow - 1): every formula cell gets its evaluated value.
void RecalcTotalRow(TCell5 &cell, const TEntrySheet &s);
// A summing list without rows shows 0 in the numeric total cells (row StartRow).
void ZeroEmptyTotals(TCell5 &cell, const TEntrySheet &s);

// Decides by the cell's data note whether a fixed cell is editable, computed or does not apply to
// the unit, and writes items 7 (and for a failing EditType 5 also 2 and 8) back into the note.
void UpdateCellEditState(TCell5 &cell, const TEntrySheet &s, int col, int row, const TUnitFields &unit);
// Cells that do not apply count as 0 in the other cells' formulas; then every data cell with an
// in-report formula gets it as its cell formula.
void LoadCellFormulas(TCell5 &cell, const TEntrySheet &s);

// The value of a "+"/"-" chain of cell references on the sheet; other parts count as 0.
double EvaluateSheetFormula(const TCell5 &cell, int sheet, const QString &formula);
// Recomputes the computed cells that read one of `references` ("|"-joined or a list), then those
// that read the recomputed ones, and so on. False when the formulas form a cycle (the values
// reached so far stay); the caller reports FormulaCycleMessage().
bool RecalcDependentCells(TCell5 &cell, const TEntrySheet &s, const QStringList &references);
bool RecalcDependentCells(TCell5 &cell, const TEntrySheet &s, const QString &references);
