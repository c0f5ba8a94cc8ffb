#pragma once
// Saving a template from the designer's grid: the save-time check of every formula, then the
// whole definition written back into the template tables as one unit of work. Works on the report
// control's model alone, so the designer, the tests and any other caller share it.
//
// The grid holds the definition in its design tags (the notes of a design-mode drawing). Every
// save replaces all rows of the template, so column, row and cell ids change; the other templates'
// cross-report terms that point at this template's columns are re-pointed to the new ids by column
// name, for lists and fixed tables alike.
#include <QString>

class TCell5;
class TFieldList;

// What the designer knows of the selected template besides its grid.
struct TTemplateGrid {
    int reportId = 0;
    int repType = 0;        // 0 fixed rows, 1 list, 2 cover
    int startRow = -1;      // the definition row (-1 for a cover)
    int tailRow = -1;
    int totalShowCol = 0;   // from the tree node
    int connIndex = 1;      // BudgetKind + 1
    int yearId = 0;         // CurYearId: where cross-report sources are looked up
    TCell5 *cell = nullptr;
    int sheet = 0;
};

namespace SaveText {
inline const QString NoTemplate = QStringLiteral("请选择报表样式进行保存!");
inline const QString Progress = QStringLiteral("正在保存表样......");
inline const QString Failed = QStringLiteral("保存失败！");
// "第<r>行第<c>列公式设置有误!"
QString FormulaFault(int row, int col);
}  // namespace SaveText

// The first cell whose formula fails the save-time check (fixed tables: in-report formulas must
// be set and name data rows; lists: computed columns need a formula naming listed columns).
// False when every formula passes; row and col receive the offending cell otherwise.
bool FindFormulaFault(const TTemplateGrid &grid, const TFieldList &fields, int &row, int &col);
// The check of the save command: shows "第<r>行第<c>列公式设置有误!" for the first fault.
bool CheckFormulas(const TTemplateGrid &grid, const TFieldList &fields);

// Writes the grid into the template tables in one transaction on grid.connIndex. On success the
// grid's tags carry the new column ids (item 2) and the fixed column's cells end with their new
// row ids. On failure nothing is written, the grid is left as it was, false is returned and
// `reason` tells which statement failed; no box is shown.
bool SaveTemplate(const TTemplateGrid &grid, QString *reason = nullptr);

// The save command after the check: progress window, SaveTemplate, "保存失败！" on failure.
bool SaveTemplateWithProgress(const TTemplateGrid &grid);

// ---- Helpers the designer shares ----
// The default items that complete a column tag into a fixed table's cell tag.
inline const QString DefaultCellItems = QStringLiteral("||1|||False|0| ");
// A fixed table's data-cell tag built from a column tag: items 18 to 24 reset to their defaults
// when the column tag already has more than 17 items, else the defaults appended.
QString DefaultFormCellTag(const QString &columnTag);
// A tag completed into a cell tag for saving: fewer than 23 items get the default cell items.
QString CompleteCellTag(const QString &tag);
// The border sides of a cell as stored: "0|1|2|3" for the sides whose style is above 1, and the
// style of the last such side (0 when there is none).
void CellLineType(const TCell5 &cell, int col, int row, int sheet, QString &lineType, int &lineSize);
