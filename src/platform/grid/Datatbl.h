#pragma once
// The editable data-table grid of the query and analysis guides. It offers what the guides ask of
// a data-table control: rows, columns with captions, widths, visibility and cell types (plain text,
// drop-down list, check box), cell values, the current cell with its edit, and the events of a
// changed cell, left clicks, scrolling and column resizing. Rows and columns count from 0.
#include <QStringList>
#include <QTableWidget>
#include <QVariant>

class QComboBox;

namespace varnolt::grid {

// The cell-type codes of the control the guides were written against.
enum class CellType { Text = 0, DropDownList = 135, CheckBox = 153 };

class TDatatbl : public QTableWidget
{
    Q_OBJECT
public:
    explicit TDatatbl(QWidget *parent = nullptr);

    // ---- rows ----
    // Setting the count adds or removes rows at the end; new rows take their columns' cell types.
    void SetRowCount(int rows);
    int RowCount() const { return rowCount(); }
    void DeleteRow(int row);
    int RowHeight(int row) const { return rowHeight(row); }
    void SetRowHeight(int row, int height) { setRowHeight(row, height); }
    int FirstVisibleRow() const;
    int HeaderHeight() const;

    // ---- columns ----
    void SetColumnCount(int columns);
    int ColumnCount() const { return columnCount(); }
    QString ColumnCaption(int column) const;
    void SetColumnCaption(int column, const QString &caption);
    int ColumnWidth(int column) const { return columnWidth(column); }
    void SetColumnWidth(int column, int width) { setColumnWidth(column, width); }
    bool ColumnVisible(int column) const { return !isColumnHidden(column); }
    void SetColumnVisible(int column, bool visible) { setColumnHidden(column, !visible); }
    CellType ColumnCellType(int column) const;
    void SetColumnCellType(int column, CellType type);
    // The choices of a drop-down list column.
    QStringList ColumnList(int column) const;
    void SetColumnList(int column, const QStringList &items);
    // The same choices as one tab-separated text, the form the guides keep their lists in.
    QString ColumnListText(int column) const { return ColumnList(column).join(QLatin1Char('\t')); }
    void SetColumnListText(int column, const QString &tabSeparated);
    bool ColumnReadOnly(int column) const;
    void SetColumnReadOnly(int column, bool readOnly);
    int FirstVisibleColumn() const;

    // ---- cells ----
    // Text of a cell; a check-box cell reads "True" or "False".
    QString CellText(int row, int column) const;
    // Sets a cell from text; a check-box cell is ticked by "True", "1" or "-1" (any case).
    void SetCellText(int row, int column, const QString &text);
    // A check-box cell gives a bool, any other cell its text.
    QVariant CellValue(int row, int column) const;
    // Text, number or yes/no.
    void SetCellValue(int row, int column, const QVariant &value);
    bool CellChecked(int row, int column) const;
    void SetCellChecked(int row, int column, bool checked);

    // ---- current cell ----
    int CurRow() const { return currentRow(); }
    int CurColumn() const { return currentColumn(); }
    void SetCurCell(int row, int column) { setCurrentCell(row, column); }
    QVariant CurValue() const;
    void SetCurValue(const QVariant &value);
    // Opens the current cell (or the given one) for typing.
    void EditCell(int row, int column);
    // Commits the open edit, if any.
    void EndEdit();

signals:
    // A cell's value changed by the user (not by the program's own setters).
    void OnChange(int row, int column);
    void OnLfClick(int row, int column);
    void OnLfDblClick(int row, int column);
    void OnHScroll(int value);
    void OnVScroll(int value);
    void OnColSize(int column, int oldWidth, int newWidth);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    struct ColumnInfo {
        CellType type = CellType::Text;
        QStringList items;
        bool readOnly = false;
    };

    QTableWidgetItem *ensureItem(int row, int column);
    void applyColumn(int column);
    void applyCell(QTableWidgetItem *item, int column);
    ColumnInfo &info(int column);
    const ColumnInfo *infoOf(int column) const;

    QList<ColumnInfo> m_columns;
    int m_programChange = 0;  // > 0 while the program itself sets cells

    friend class DropDownDelegate;
};

} // namespace varnolt::grid

// The grid helpers shared by the guides.
// Mode 1 empties the grid to one empty row; any other mode deletes the current row, keeping at
// least one row and clearing the last column of the row that becomes the last.
void DataTableDeleteRow(varnolt::grid::TDatatbl *table, int mode);
// Places the combo box over a cell of the grid for editing it and shows it.
void PlaceComboOnCell(varnolt::grid::TDatatbl *table, QComboBox *combo, int row, int column);
