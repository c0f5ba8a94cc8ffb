#pragma once
// Drawing a template into the report control, in design mode (the designer: every cell carries
// its definition in its note, fixed-form cells coloured by editing rule) or data mode (data
// entry and the query: row-0 column notes, cell notes, read-only, cached as a layout file).
//
// Statements run on connection 1 for kind 1 and connection 2 otherwise. A statement that fails
// shows the data module's "sql执行失败！" box and the drawing goes on with what it has; such a
// drawing reports false and is never written to the cache file.
#include <QColor>
#include <QList>
#include <QString>

class TCell5;

// One column of the designer's column list.
struct TFieldData {
    QString FName;
    QString Caption;
    int FieldType = 0;
    bool IsFiexedCol = false;
    bool IsCanculate = false;
    bool IsQuate = false;
    bool IsCheckOnce = false;
    int EditType = 0;
    bool UsedInFormula = false;
};

// The designer's column list: entries keyed by FName "-" Caption, in column order.
struct TFieldEntry {
    QString key;
    TFieldData data;
};
class TFieldList
{
public:
    void add(const TFieldData &d) { m_items.append({d.FName + QLatin1Char('-') + d.Caption, d}); }
    void clear() { m_items.clear(); }
    int count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.isEmpty(); }
    int indexOf(const QString &key) const;
    TFieldData *find(const QString &key);
    const TFieldData *find(const QString &key) const;
    QList<TFieldEntry> &items() { return m_items; }
    const QList<TFieldEntry> &items() const { return m_items; }

private:
    QList<TFieldEntry> m_items;
};

// Region labels of column 0.
inline const QString HeadAreaLabel = QStringLiteral("表头区");
inline const QString DataAreaLabel = QStringLiteral("数据区");
inline const QString TailAreaLabel = QStringLiteral("表尾区");

// The legend colours of the designer (SpNoSet, SpFixed, SpCanEdit, SpNoEdit, SpCondition, SpFormula).
namespace DesignColour {
inline const QColor NoSet = QColor(255, 255, 255);     // white, 未设定列
inline const QColor Fixed = QColor(0, 255, 0);         // lime, 固定列
inline const QColor CanEdit = QColor(255, 255, 0);     // yellow, 可编辑
inline const QColor NoEdit = QColor(128, 128, 0);      // olive, 不可编辑
inline const QColor Condition = QColor(166, 202, 240); // sky blue, 条件编辑
inline const QColor Formula = QColor(192, 220, 192);   // money green, 已设置公式
}  // namespace DesignColour
// The colour a note asks for; false when the note leaves the colour as it is (exactly 19 items,
// or an edit type outside 0..5).
bool DesignColourOfNote(const QString &note, QColor &colour);

// Draws the template `reportId` into `sheet` of the control. design: design mode, else data mode.
// headRow, startRow and tailRow receive 1, StartRow and TailRow; fields (design mode, may be null)
// receives one entry per column. kind 1 budget database (connection 1), else final accounts
// (connection 2). Data mode draws from the cache file of the current year when it exists and writes
// it otherwise. True when the drawing is complete (every statement succeeded, the template exists).
bool LoadReportToCell(TCell5 &cell, int reportId, bool design, int &headRow, int &startRow, int &tailRow,
                      TFieldList *fields, int kind, int sheet);

// The same with the cache file named by the caller (empty: no cache is read or written).
bool DrawReport(TCell5 &cell, int reportId, bool design, int &headRow, int &startRow, int &tailRow,
                TFieldList *fields, int kind, int sheet, const QString &cacheFile, bool writeCache);

// ---- The steps, also called alone ----
// Column 0: the three bold region labels, every other cell of it emptied and plain; width 50.
void MarkReportAreas(TCell5 &cell, int headRow, int startRow, int tailRow, int sheet);
// The steps read through the query connection `connIndex` (1 or 2); false when a statement failed.
bool LoadRowColSizes(TCell5 &cell, int reportId, int sheet, int connIndex);
bool LoadHeadTail(TCell5 &cell, int reportId, bool design, const QString &title, int sheet, int connIndex);
bool LoadReportColumns(TCell5 &cell, int reportId, bool design, int repType, int startRow, TFieldList *fields,
                       int sheet, int connIndex);
// Writes 1, 2, 3 … into the first text column that is not the fixed column, rows startRow to
// lastRow of the control's current sheet; nothing when there is no such column.
bool NumberFixedRows(int reportId, int startRow, int lastRow, TCell5 &cell, int connIndex);
bool LoadFixedRows(TCell5 &cell, int reportId, bool design, int startRow, int sheet, int connIndex);
bool LoadFormCells(TCell5 &cell, int reportId, bool design, int startRow, int sheet, int connIndex);
// Page settings of the template; a missing row or unset settings leave the control's.
bool LoadPageSetup(TCell5 &cell, int reportId, int connIndex);
// The design colour of a note on the cell (nothing where the note leaves it).
void ColourCellByNote(TCell5 &cell, int col, int row, const QString &note, int sheet);
// Marks every column of the list whose FName occurs in item 16 (the column formula) of the note.
void MarkFormulaFields(TFieldList &fields, const QString &note);

// The formula texts written into notes, built from the term rows (exposed for the designer).
struct TColTerm {
    QString fname, caption, method;
};
QString ColumnFormulaText(const QList<TColTerm> &terms);
