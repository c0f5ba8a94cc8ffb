/*
 * Adds typed columns to QTableWidget. One ColumnInfo per column holds the cell type, drop-down
 * choices and read-only mark; applyCell turns these into item flags and check state, and the cell
 * setters go through ensureItem so a cell in range has an item before it is written. The code's
 * own cell writes raise m_programChange around themselves, and the itemChanged handler emits
 * OnChange only while that counter is zero. The delegate reads the same column info when an editor
 * opens. The two free functions at the end work on a table from outside through its public
 * methods.
 */
#include "platform/grid/Datatbl.h"

#include <QComboBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace varnolt::grid {

namespace {

// Any other text counts as false: " true " and "-1" tick a cell, while "yes", "2" and an empty
// text leave it unticked.
bool textIsTrue(const QString &text)
{
    const QString t = text.trimmed();
    return t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1")
        || t == QLatin1String("-1");
}

} // namespace

// Edits the cells of drop-down list columns with a combo box of the column's choices.
class DropDownDelegate : public QStyledItemDelegate
{
public:
    explicit DropDownDelegate(TDatatbl *table) : QStyledItemDelegate(table), m_table(table) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        const auto *ci = m_table->infoOf(index.column());
        // Columns of another type, or without info, get Qt's standard editor, so the other two
        // overrides test the editor's class instead of the column type.
        if (!ci || ci->type != CellType::DropDownList)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto *combo = new QComboBox(parent);
        // The choices are copied when the editor opens; a later SetColumnList does not reach a
        // combo that is already open.
        combo->addItems(ci->items);
        return combo;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            // findText gives -1 for a text that is not among the choices, and the combo then opens
            // with nothing selected.
            combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString()));
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            // Stores the text and not the index, which is what setEditorData looks up again. The
            // write goes through the model without raising m_programChange, so a changed choice is
            // reported as OnChange.
            model->setData(index, combo->currentText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    TDatatbl *m_table;
};

TDatatbl::TDatatbl(QWidget *parent) : QTableWidget(parent)
{
    // The view does not take ownership of a delegate; this one is freed because the table is also
    // its parent.
    setItemDelegate(new DropDownDelegate(this));
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt signals itemChanged for setters and user edits alike, and for check state as well as
    // text, so the counter is what tells the user's changes apart.
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (m_programChange == 0)
            emit OnChange(item->row(), item->column());
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &TDatatbl::OnHScroll);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TDatatbl::OnVScroll);
    // The counter is not consulted for this signal or the scroll signals: a width set by
    // SetColumnWidth also arrives as OnColSize.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &TDatatbl::OnColSize);
}

// Grows the list with default entries until `column` exists, so the column must not be negative.
// The reference is good only until the list next changes size.
TDatatbl::ColumnInfo &TDatatbl::info(int column)
{
    while (m_columns.size() <= column)
        m_columns.append(ColumnInfo{});
    return m_columns[column];
}

// Unlike info, this adds nothing: a column outside the list gives null, and the getters built on
// it fall back to plain text, no choices and editable.
const TDatatbl::ColumnInfo *TDatatbl::infoOf(int column) const
{
    return column >= 0 && column < m_columns.size() ? &m_columns[column] : nullptr;
}

// Changing an item that is already in the table signals itemChanged, so applyColumn calls this
// with m_programChange raised.
void TDatatbl::applyCell(QTableWidgetItem *item, int column)
{
    const ColumnInfo *ci = infoOf(column);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const bool readOnly = ci && ci->readOnly;
    if (ci && ci->type == CellType::CheckBox) {
        if (!readOnly)
            flags |= Qt::ItemIsUserCheckable;
        // An existing tick is kept when the column is applied again, for example after
        // SetColumnReadOnly; only a cell without a check state starts unticked.
        if (!item->data(Qt::CheckStateRole).isValid())
            item->setCheckState(Qt::Unchecked);
        // A text the cell held before is lost here, and turning the column back to text does not
        // restore it.
        item->setText(QString());
    } else {
        if (!readOnly)
            flags |= Qt::ItemIsEditable;
        // An empty variant is needed to take the box away, since Qt::Unchecked would still draw
        // one.
        item->setData(Qt::CheckStateRole, QVariant());
    }
    item->setFlags(flags);
}

// Gives null outside the grid, which makes the setters ignore such cells, including row -1 when
// there is no current cell. A new item is formatted before setItem hands it to the table, which
// then owns it.
QTableWidgetItem *TDatatbl::ensureItem(int row, int column)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return nullptr;
    QTableWidgetItem *it = item(row, column);
    if (!it) {
        ++m_programChange;
        it = new QTableWidgetItem;
        applyCell(it, column);
        setItem(row, column, it);
        --m_programChange;
    }
    return it;
}

void TDatatbl::applyColumn(int column)
{
    // ensureItem raises the counter again inside this loop. A plain flag would be cleared by the
    // inner call and let the remaining cells through as user changes.
    ++m_programChange;
    for (int r = 0; r < rowCount(); ++r)
        applyCell(ensureItem(r, column), column);
    --m_programChange;
}

void TDatatbl::SetRowCount(int rows)
{
    const int old = rowCount();
    ++m_programChange;
    setRowCount(qMax(0, rows));
    // Starts at the old count, so existing cells are left alone and shrinking skips the loop.
    for (int r = old; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            ensureItem(r, c);
    --m_programChange;
}

void TDatatbl::DeleteRow(int row)
{
    if (row >= 0 && row < rowCount())
        removeRow(row);
}

int TDatatbl::FirstVisibleRow() const
{
    // rowAt gives -1 when no row lies at the top edge, as in an empty grid; a row partly scrolled
    // away still counts as the first.
    const int r = rowAt(0);
    return r < 0 ? 0 : r;
}

int TDatatbl::HeaderHeight() const
{
    return horizontalHeader()->isVisible() ? horizontalHeader()->height() : 0;
}

void TDatatbl::SetColumnCount(int columns)
{
    const int old = columnCount();
    ++m_programChange;
    setColumnCount(qMax(0, columns));
    // Drops the info of removed columns. Going from 5 columns to 3 and back to 5 gives columns 3
    // and 4 the default text type, not their former settings.
    while (m_columns.size() > columnCount())
        m_columns.removeLast();
    for (int c = old; c < columnCount(); ++c) {
        info(c);
        for (int r = 0; r < rowCount(); ++r)
            ensureItem(r, c);
    }
    --m_programChange;
}

QString TDatatbl::ColumnCaption(int column) const
{
    // A column without a header item gives an empty text, although Qt shows its number in the
    // header.
    const QTableWidgetItem *h = horizontalHeaderItem(column);
    return h ? h->text() : QString();
}

void TDatatbl::SetColumnCaption(int column, const QString &caption)
{
    if (column < 0 || column >= columnCount())
        return;
    QTableWidgetItem *h = horizontalHeaderItem(column);
    if (!h) {
        h = new QTableWidgetItem;
        setHorizontalHeaderItem(column, h);
    }
    h->setText(caption);
}

CellType TDatatbl::ColumnCellType(int column) const
{
    const ColumnInfo *ci = infoOf(column);
    return ci ? ci->type : CellType::Text;
}

void TDatatbl::SetColumnCellType(int column, CellType type)
{
    if (column < 0 || column >= columnCount())
        return;
    info(column).type = type;
    applyColumn(column);
}

QStringList TDatatbl::ColumnList(int column) const
{
    const ColumnInfo *ci = infoOf(column);
    return ci ? ci->items : QStringList();
}

void TDatatbl::SetColumnList(int column, const QStringList &items)
{
    if (column < 0 || column >= columnCount())
        return;
    // Cells need no refresh, as the list is read when an editor opens; they keep their text even
    // if it is not among the new choices.
    info(column).items = items;
}

void TDatatbl::SetColumnListText(int column, const QString &tabSeparated)
{
    // Splitting an empty text would give one empty choice, so it is turned into an empty list
    // first.
    SetColumnList(column, tabSeparated.isEmpty() ? QStringList() : tabSeparated.split(QLatin1Char('\t')));
}

bool TDatatbl::ColumnReadOnly(int column) const
{
    const ColumnInfo *ci = infoOf(column);
    return ci && ci->readOnly;
}

// Takes away typing, or ticking in a check-box column, but cells stay selectable and the setters
// still write to them.
void TDatatbl::SetColumnReadOnly(int column, bool readOnly)
{
    if (column < 0 || column >= columnCount())
        return;
    info(column).readOnly = readOnly;
    applyColumn(column);
}

int TDatatbl::FirstVisibleColumn() const
{
    const int c = columnAt(0);
    return c < 0 ? 0 : c;
}

QString TDatatbl::CellText(int row, int column) const
{
    const QTableWidgetItem *it = item(row, column);
    // Tested before the item is used, so a check-box cell without an item reads "False" instead of
    // an empty text.
    if (ColumnCellType(column) == CellType::CheckBox)
        return CellChecked(row, column) ? QStringLiteral("True") : QStringLiteral("False");
    return it ? it->text() : QString();
}

void TDatatbl::SetCellText(int row, int column, const QString &text)
{
    if (ColumnCellType(column) == CellType::CheckBox) {
        SetCellChecked(row, column, textIsTrue(text));
        return;
    }
    if (QTableWidgetItem *it = ensureItem(row, column)) {
        ++m_programChange;
        it->setText(text);
        --m_programChange;
    }
}

QVariant TDatatbl::CellValue(int row, int column) const
{
    if (ColumnCellType(column) == CellType::CheckBox)
        return CellChecked(row, column);
    return CellText(row, column);
}

void TDatatbl::SetCellValue(int row, int column, const QVariant &value)
{
    // Booleans are spelled out because QVariant would give lower-case "true" and "false" in a text
    // column.
    if (value.typeId() == QMetaType::Bool) {
        if (ColumnCellType(column) == CellType::CheckBox)
            SetCellChecked(row, column, value.toBool());
        else
            SetCellText(row, column, value.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
        return;
    }
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 is shown as "0.3", not
        // "0.30000000000000004".
        SetCellText(row, column, QString::number(value.toDouble(), 'g', 15));
        return;
    }
    // Integers reach a check-box cell as text, so 1 and -1 tick it and 0 does not; a null value
    // empties a text cell.
    SetCellText(row, column, value.toString());
}

bool TDatatbl::CellChecked(int row, int column) const
{
    const QTableWidgetItem *it = item(row, column);
    return it && it->checkState() == Qt::Checked;
}

void TDatatbl::SetCellChecked(int row, int column, bool checked)
{
    if (QTableWidgetItem *it = ensureItem(row, column)) {
        ++m_programChange;
        it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        --m_programChange;
    }
}

QVariant TDatatbl::CurValue() const
{
    // With no current cell both indexes are -1, and the result is an empty text.
    return CellValue(currentRow(), currentColumn());
}

void TDatatbl::SetCurValue(const QVariant &value)
{
    SetCellValue(currentRow(), currentColumn(), value);
}

void TDatatbl::EditCell(int row, int column)
{
    QTableWidgetItem *it = ensureItem(row, column);
    // editItem needs an existing item, hence ensureItem above. Check boxes have no editor to open.
    if (!it || ColumnReadOnly(column) || ColumnCellType(column) == CellType::CheckBox)
        return;
    setCurrentCell(row, column);
    editItem(it);
}

void TDatatbl::EndEdit()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    const QModelIndex index = currentIndex();
    // Committing must come before closing, because the delegate writes the value from the live
    // editor. NoHint keeps the view from opening the next cell.
    if (QWidget *editor = indexWidget(index)) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    } else if (QWidget *w = focusWidget(); w && isAncestorOf(w)) {
        // The open editor is the focus widget inside the viewport.
        commitData(w);
        closeEditor(w, QAbstractItemDelegate::NoHint);
    }
}

void TDatatbl::mousePressEvent(QMouseEvent *event)
{
    // The base class runs first, so the current cell has normally moved to the clicked one before
    // the listener of OnLfClick is called. A press outside the cells emits nothing.
    QTableWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        emit OnLfClick(index.row(), index.column());
}

// A double click follows an ordinary press, so listeners have normally had OnLfClick before
// OnLfDblClick.
void TDatatbl::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableWidget::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        emit OnLfDblClick(index.row(), index.column());
}

} // namespace varnolt::grid

using varnolt::grid::TDatatbl;

void DataTableDeleteRow(TDatatbl *table, int mode)
{
    if (!table)
        return;
    // The empty text also unticks check-box cells, since SetCellText reads it as false.
    auto clearRow = [table](int row) {
        for (int c = 0; c < table->ColumnCount(); ++c)
            table->SetCellText(row, c, QString());
    };
    if (mode == 1) {
        // Runs from the bottom so that a deletion does not shift rows still to be visited. With 3
        // rows, rows 2 and 1 are deleted and row 0 is cleared.
        for (int r = table->RowCount() - 1; r >= 0; --r) {
            if (table->RowCount() >= 2)
                table->DeleteRow(r);
            else
                clearRow(r);
        }
        return;
    }
    const int cur = table->CurRow();
    if (table->RowCount() < 2) {
        if (cur >= 0)
            clearRow(cur);
        return;
    }
    // At least two rows exist from here on, so cur - 1 is valid when the last row is current. With
    // 4 rows and current row 3, the last cell of row 2 is cleared before row 3 goes.
    if (cur < 0)
        return;
    // The row before the last becomes the last: it must not end in a connective.
    if (cur == table->RowCount() - 1)
        table->SetCellText(cur - 1, table->ColumnCount() - 1, QString());
    table->DeleteRow(cur);
}

void PlaceComboOnCell(TDatatbl *table, QComboBox *combo, int row, int column)
{
    if (!table || !combo)
        return;
    // The parent is the table and not its viewport, so the offsets below start at the viewport's
    // position. Moving a widget to a new parent hides it, hence the show() at the end.
    combo->setParent(table);
    // Positions are counted from the corner of the cell area (inside the frame and below the header).
    int left = table->viewport()->x();
    // Adds up the columns between the first visible one and the target. With first visible column
    // 1, target 3 and widths 80 and 60, the combo starts 140 pixels into the cell area.
    for (int c = table->FirstVisibleColumn(); c < column; ++c)
        if (table->ColumnVisible(c))
            left += table->ColumnWidth(c);
    int top = table->viewport()->y();
    for (int r = table->FirstVisibleRow(); r < row; ++r)
        top += table->RowHeight(r);
    top -= 3;
    combo->setGeometry(left, top, table->ColumnWidth(column), table->RowHeight(row));
    combo->show();
    combo->raise();
}
