/*
 * Drives an editing session on a report's sheet: it opens existing rows for editing, inserts,
 * appends and deletes rows, and checks typed or pasted values. The session's state lives in
 * TEntrySheet and is shared by all these functions: EditMode is 0 with no session, 1 while
 * existing rows are edited and 2 while new rows are added, and EditFirstRow to EditLastRow bound
 * the rows it covers. A session of RepType 0 spans the whole data area, while the other reports
 * open only the selected rows. Inserting and appending touch only the sheet; deleting stored rows
 * changes the database first and the sheet after the commit.
 */
#include "entry/UntEditSession.h"

#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "entry/UntCheckRules.h"
#include "entry/UntEntryLoad.h"
#include "entry/UntRecalc.h"
#include "entry/UntSheetFormulas.h"
#include "platform/cell/TCell5.h"
#include "platform/db/Database.h"

#include <QRegularExpression>
#include <QStringList>

using varnolt::db::isValidName;
using varnolt::db::quoteIdent;

namespace {

QString Item(const QString &note, int index) { return GetStrItem(note, QStringLiteral("|"), index).trimmed(); }

// A quoting column (IsQuate) is editable even when it is also calculated or has EditType 0. Any
// other column must be neither calculated, nor EditType 0, nor the sequence number (FieldType 5).
bool UserEditable(const TColData &c) { return c.IsQuate || !(c.IsCanculate || c.EditType == 0 || c.FieldType == 5); }

// The result counts from 1, as sheet columns do, so 0 can mean "no sequence column" and callers
// index Columns with seq - 1. With several such columns the first one wins.
int SequenceColumn(const TEntrySheet &s)
{
    for (int i = 0; i < s.Columns.size(); ++i)
        if (s.Columns[i].FieldType == 5)
            return i + 1;
    return 0;
}

// Input type 0 is set first and stays for text, dates and yes/no values; only whole numbers (3)
// and amounts (2) then get a numeric type with their decimals. It overwrites type 5, which this
// code gives to cells that are not to be typed in.
void MakeEditable(TCell5 &cell, const TEntrySheet &s, const TColData &c, int col, int row)
{
    cell.SetCellInputType(col, row, s.Sheet, 0);
    if (c.FieldType == 1) {
        cell.SetCellInputType(col, row, s.Sheet, 3);
        cell.SetCellDecimals(col, row, s.Sheet, 0);
    } else if (c.FieldType == 3 || c.FieldType == 4) {
        cell.SetCellInputType(col, row, s.Sheet, 2);
        cell.SetCellDecimals(col, row, s.Sheet, s.MoneyDigits);
    }
}

// A column's formula is written for the first data row; this moves it to another row. Only
// references whose row number equals startRow are changed, so references to fixed rows survive:
// with startRow 5 and row 8, "C5*D5+E3" becomes "C8*D8+E3".
QString FormulaForRow(const TColData &c, int startRow, int row)
{
    QString f = c.Formula;
    static const QRegularExpression ref(QStringLiteral("([A-Za-z]+)(\\d+)"));
    QString out;
    int last = 0;
    for (auto it = ref.globalMatch(f); it.hasNext();) {
        const auto m = it.next();
        out += f.mid(last, m.capturedStart() - last) + m.captured(1)
               + (m.captured(2).toInt() == startRow ? QString::number(row) : m.captured(2));
        last = m.capturedEnd();
    }
    return out + f.mid(last);
}

} // namespace

// True means the value may stay; otherwise message holds the text to show. Columns without a field
// name and reports of RepType 2 accept anything. For reports other than RepType 0 the text is also
// changed in place, so a caller that stores it must use the returned text, as PasteIntoList does.
bool CheckEnteredCell(TCell5 &cell, const TEntrySheet &s, int col, int row, QString &text, QString &message)
{
    message.clear();
    const TColData *c = s.Column(col);
    if (!c || s.RepType == 2 || c->FName.isEmpty())
        return true;
    // Connection 1 is the budget database, where whole numbers must not be negative; elsewhere
    // they may go down to -32767.
    const bool budget = EntryConnIndex == 1;
    if (s.RepType == 0) {
        const QString t = text.trimmed();
        if (c->FieldType == 1 || c->FieldType == 5)
            message = IntegerTextMessage(CheckIntegerText(t, budget), budget);
        else if (c->FieldType == 2 && !TextFitsSize(t, c->SizeNum))
            message = TextLengthMessage(c->SizeNum);
        else if (c->FieldType == 3 || c->FieldType == 4)
            message = DecimalTextMessage(CheckDecimalText(t, s.MoneyDigits), s.MoneyDigits);
        return message.isEmpty();
    }
    text = CleanBlanks(text);
    // IsCheckOnce marks an identity-number column. An empty number is accepted at once, before the
    // format and duplicate checks.
    if (c->IsCheckOnce) {
        if (text.isEmpty())
            return true;
        message = IdCardMessage(CheckIdCard(text));
        if (!message.isEmpty())
            return false;
        // Numbers beginning with "x" stand for unknown persons and may repeat. All others are
        // compared with every other data row, not only the session's, ignoring case, so that a
        // final "x" and "X" count as the same number. The row itself is left out, as its cell may
        // already hold the value.
        if (!text.startsWith(QLatin1Char('x'), Qt::CaseInsensitive)) {
            for (int other = s.FirstDataRow; other <= s.LastDataRow; ++other) {
                if (other != row && cell.GetCellDisplayText(col, other, s.Sheet).trimmed().compare(text, Qt::CaseInsensitive) == 0) {
                    message = QStringLiteral("身份证号不允许重复！");
                    return false;
                }
            }
        }
    }
    switch (c->FieldType) {
    case 1:
    case 5:
        message = IntegerTextMessage(CheckIntegerText(text, budget), budget);
        break;
    case 3:
    case 4:
        message = DecimalTextMessage(CheckDecimalText(text, s.MoneyDigits), s.MoneyDigits);
        break;
    case 2:
        // Identity numbers have had their length checked by CheckIdCard, and columns quoting
        // StandardDuty are exempt from the size limit.
        if (!c->IsCheckOnce && !(c->IsQuate && c->QTableName.compare(QLatin1String("StandardDuty"), Qt::CaseInsensitive) == 0)
            && !TextFitsSize(CleanBlanks(text), c->SizeNum))
            message = TextLengthMessage(c->SizeNum);
        break;
    default:
        break;
    }
    return message.isEmpty();
}

// List reports (RepType 1) decide by column and only within the session rows, so EditFirstRow and
// EditLastRow must be set before the call. Other reports decide cell by cell: item 7 of the cell's
// note must read "True", whatever the column says.
void PrepareEditCells(TCell5 &cell, const TEntrySheet &s)
{
    if (s.RepType == 1) {
        for (int row = s.EditFirstRow; row <= s.EditLastRow; ++row)
            for (int col = 1; col <= s.Columns.size(); ++col)
                if (UserEditable(s.Columns[col - 1]))
                    MakeEditable(cell, s, s.Columns[col - 1], col, row);
        return;
    }
    cell.setCalcManaually(true);
    cell.setProtectFormula(false);
    for (int row = s.FirstDataRow; row <= s.LastDataRow; ++row)
        for (int col = 1; col <= s.Columns.size(); ++col)
            if (Item(cell.GetCellNote(col, row, s.Sheet), 7) == QLatin1String("True"))
                MakeEditable(cell, s, s.Columns[col - 1], col, row);
}

// An empty result means the session is open; a message means that nothing was changed, neither the
// state nor the sheet. For RepType 0 the arguments top and bottom are ignored.
QString StartEditSession(TCell5 &cell, TEntrySheet &s, int top, int bottom)
{
    if (s.RepType == 0) {
        s.EditFirstRow = s.FirstDataRow;
        s.EditLastRow = s.LastDataRow;
    } else {
        // Stored rows run from StartRow to StartRow + RowCount - 1. With StartRow 5 and RowCount 3
        // these are rows 5 to 7, so a selection ending at row 8 is refused, and with RowCount 0
        // every selection is.
        if (top < s.StartRow || bottom >= s.StartRow + s.RowCount)
            return QStringLiteral("请选择数据区进行编辑！");
        s.EditFirstRow = top;
        s.EditLastRow = bottom;
    }
    s.EditMode = 1;
    cell.setWorkbookReadonly(false);
    cell.SetSelectMode(s.Sheet, 1);
    cell.setCurCellMoveDir(2);
    PrepareEditCells(cell, s);
    return QString();
}

// Mode 1 adds delta and any other mode subtracts it. The number also goes into the cell's note,
// from which PasteIntoList puts it back when a paste overwrites it, so the two must change
// together. An empty range (from above to) does nothing.
void ShiftSequence(TCell5 &cell, const TEntrySheet &s, int from, int to, int delta, int mode)
{
    const int seq = SequenceColumn(s);
    if (seq == 0)
        return;
    for (int row = from; row <= to; ++row) {
        const double n = cell.GetCellNumber(seq, row, s.Sheet) + (mode == 1 ? delta : -delta);
        cell.SetCellNumber(seq, row, s.Sheet, n);
        cell.SetCellNote(seq, row, s.Sheet, QString::number(qlonglong(n)));
    }
}

void InsertRowsAt(TCell5 &cell, TEntrySheet &s, int count, int position)
{
    if (count < 1)
        return;
    if (position == s.StartRow) {
        InsertDataRows(cell, s, position, 1, false);
        if (count > 1)
            InsertDataRows(cell, s, position + 1, count - 1, false);
    } else {
        InsertDataRows(cell, s, position, count, false);
    }
    // The rows that stood at position now begin at position + count. After 2 rows are inserted at
    // row 7, the old row 7 is row 9 and its number rises by 2.
    ShiftSequence(cell, s, position + count, s.LastDataRow, count, 1);
    s.EditMode = 2;
    cell.setWorkbookReadonly(false);
    cell.SetSelectMode(s.Sheet, 1);
}

// Opens an insert session below the stored rows, or lengthens the one already open.
void AppendRows(TCell5 &cell, TEntrySheet &s, int count)
{
    if (count < 1)
        return;
    // RowCount does not include the rows of an open insert session, so they are added to find the
    // first free row. With StartRow 5, RowCount 3 and session rows 8 to 9, added is 2 and p is 10;
    // appending 2 more makes EditLastRow 11.
    const int added = s.EditMode == 2 ? s.EditLastRow - s.EditFirstRow + 1 : 0;
    const int p = s.StartRow + s.RowCount + added;
    const bool fresh = s.EditMode != 2;
    if (s.RowCount > 0 || added > 0) {
        InsertDataRows(cell, s, p, count, false);
    } else {
        InsertDataRows(cell, s, p, 1, false);
        if (count > 1)
            InsertDataRows(cell, s, p + 1, count - 1, false);
    }
    // A session that was already open keeps its first row; only its end moves.
    if (fresh)
        s.EditFirstRow = p;
    s.EditLastRow = p + count - 1;
    s.EditMode = 2;
    cell.setWorkbookReadonly(false);
    cell.SetSelectMode(s.Sheet, 1);
}

// Writes the value by the column's type without checking it, so the caller must have done that. A
// value that QVariant cannot convert to a number is written as 0. Yes/no values become the same
// two texts that the drop-down list offers.
void WriteImportedCell(TCell5 &cell, const TEntrySheet &s, int col, int row, const QVariant &value)
{
    const TColData *c = s.Column(col);
    if (!c)
        return;
    switch (c->FieldType) {
    case 1:
    case 5:
        cell.SetCellNumber(col, row, s.Sheet, double(value.toLongLong()));
        break;
    case 3:
    case 4:
        cell.SetCellNumber(col, row, s.Sheet, value.toDouble());
        break;
    case 6:
        cell.SetCellString(col, row, s.Sheet, value.toBool() ? QStringLiteral("是") : QStringLiteral("否"));
        break;
    default:
        cell.SetCellString(col, row, s.Sheet, varnolt::db::textOf(value));
        break;
    }
}

// An empty result allows the deletion. DeleteDataRows relies on this answer and does not test the
// range itself.
QString DeleteRowsRefusal(const TEntrySheet &s, int top, int bottom)
{
    // A report with no stored rows and no session still shows one blank data row, which must not
    // be deleted.
    const bool something = s.LastDataRow > s.FirstDataRow || s.RowCount > 0 || s.EditMode != 0;
    if (top < s.FirstDataRow || bottom > s.LastDataRow || !something)
        return QStringLiteral("不能删除非数据区！");
    if (s.EditMode != 0 && (top < s.EditFirstRow || bottom > s.EditLastRow))
        return QStringLiteral("请选择编辑区删除！");
    return QString();
}

// The result tells whether an insert session still has rows; when its last row goes, EditMode
// returns to 0 and the result is false. Outside an insert session it is true, even after a failed
// deletion, which the user has then been told about.
bool DeleteDataRows(TCell5 &cell, TEntrySheet &s, int top, int bottom, int unitId)
{
    const int count = bottom - top + 1;
    if (count <= 0)
        return s.EditMode == 2 ? s.EditLastRow >= s.EditFirstRow : true;
    bool alive = true;
    if (s.EditMode == 2) {
        // Rows of an insert session are removed from the sheet alone. They go before the
        // renumbering, so the first row to renumber is top: after rows 7 and 8 are deleted, the
        // old row 9 stands at row 7 and its number falls by 2.
        cell.DeleteRows(top, count, s.Sheet);
        s.LastDataRow -= count;
        s.TailRow -= count;
        ShiftSequence(cell, s, top, s.LastDataRow, count, 2);
        s.EditLastRow -= count;
        alive = s.EditLastRow >= s.EditFirstRow;
        if (!alive)
            s.EditMode = 0;
    } else {
        const int seq = SequenceColumn(s);
        varnolt::db::Connection &c = AppSvr->Conn(EntryConnIndex);
        try {
            // Table and column names cannot be bound as parameters, so they are checked and quoted
            // before they enter the SQL text.
            if (!isValidName(s.TableName) || (seq > 0 && !isValidName(s.Columns[seq - 1].FName)))
                throw varnolt::db::DbError(QStringLiteral("invalid name"), s.TableName);
            const QString table = quoteIdent(s.TableName);
            // The values must follow the order of the placeholders: the unit first, then one id
            // per row. Three rows give "IN (?,?,?)" and four values.
            QVariantList ids{unitId};
            QStringList marks;
            for (int row = top; row <= bottom; ++row) {
                bool stored = false;
                // The stored Id of a row is kept in the note of its cell in column 0.
                const qlonglong id = cell.GetCellNote(0, row, s.Sheet).trimmed().toLongLong(&stored);
                // A row without its id is none of the unit's stored rows: nothing is deleted.
                if (!stored || id <= 0)
                    throw varnolt::db::DbError(QStringLiteral("a selected row is not a stored row"), QString());
                ids << id;
                marks << QStringLiteral("?");
            }
            // Deletion, renumbering and the recalculation of quoting reports share one
            // transaction, and commit is reached only when all three succeed. The sheet is touched
            // only after that, so a failure leaves it showing the rows as before.
            varnolt::db::Transaction tx(c);
            c.execOrThrow(QStringLiteral("DELETE FROM %1 WHERE UnitId = ? AND Id IN (%2)").arg(table, marks.join(QLatin1Char(','))), ids);
            // Fewer deleted rows than selected means that an Id is gone, repeated or belongs to
            // another unit. The count must be read before the next statement replaces it.
            if (c.changes() != count)
                throw varnolt::db::DbError(QStringLiteral("the selected rows are not all stored"), QString());
            if (seq > 0) {
                const QString f = quoteIdent(s.Columns[seq - 1].FName);
                // Closes the gap in the stored numbers. The limit is the number of the last
                // selected row, still readable because the sheet has not changed yet: deleting
                // numbers 4 and 5 turns 6 into 4.
                c.execOrThrow(QStringLiteral("UPDATE %1 SET %2 = %2 - ? WHERE UnitId = ? AND %2 > ?").arg(table, f),
                              {count, unitId, qlonglong(cell.GetCellNumber(seq, bottom, s.Sheet))});
            }
            TAdoQuery q(EntryConnIndex);
            QString error;
            if (!RecalcQuotingReports(unitId, s.ReportId, s.MoneyUnit, EntryConnIndex, q, s.TableName, &error))
                throw varnolt::db::DbError(error);
            tx.commit();
        } catch (const varnolt::db::DbError &) {
            CloseProgressWindow();
            ShowError(QStringLiteral("删除失败！请稍候再试。"));
            return true;
        }
        // Here the sheet rows are still in place, so renumbering starts below the selection, at
        // bottom + 1; swapping this with DeleteRows would make it skip rows.
        ShiftSequence(cell, s, bottom + 1, s.LastDataRow, count, 2);
        cell.DeleteRows(top, count, s.Sheet);
        s.RowCount -= count;
        s.LastDataRow -= count;
        s.TailRow -= count;
        ZeroEmptyTotals(cell, s);
        if (s.TotalType == 1)
            RecalcTotalRow(cell, s);
        CloseProgressWindow();
        ShowInfo(QStringLiteral("删除成功！"));
    }
    // The tail moved up; its borders are drawn again where it now begins.
    RedrawTailBorders(cell, s);
    // The label in column 0 belongs to the first data row and went with it, so the row that moved
    // up gets it again, unless the tail has already reached that place.
    if (top == s.StartRow && s.StartRow < s.TailRow) {
        cell.SetCellString(0, s.StartRow, s.Sheet, QStringLiteral("数据区"));
        cell.SetCellFontStyle(0, s.StartRow, s.Sheet, 2);
        cell.FreezeTopRows(1, s.StartRow - 1, s.Sheet);
    }
    return alive;
}

// The first answer is for copying, the second for pasting. In a fixed form a cell of input type 5
// takes no paste; in a list only session rows do, the same limit that PasteIntoList applies to the
// selection.
TClipAvailability CopyPasteAvailability(const TCell5 &cell, const TEntrySheet &s, int col, int row)
{
    using C = ClipState;
    if (s.RepType == 2)
        return {C::Enabled, C::Unchanged};
    if (row < s.FirstDataRow || row > s.LastDataRow)
        return {C::Disabled, C::Disabled};
    if (s.RepType == 0)
        return {C::Enabled, cell.GetCellInputType(col, row, s.Sheet) == 5 ? C::Disabled : C::Enabled};
    if (s.EditMode == 0 || row < s.EditFirstRow || row > s.EditLastRow)
        return {C::Enabled, C::Disabled};
    return {C::Enabled, C::Enabled};
}

// False means only that the selection lay outside the session rows and nothing was pasted. Refused
// values do not make it false: they are taken back one by one, and the first refusal is shown at
// the end.
bool PasteIntoList(TCell5 &cell, TEntrySheet &s)
{
    int l = 0, t = 0, r = 0, b = 0;
    cell.GetSelectedRange(l, t, r, b, s.Sheet);
    if (s.EditMode == 0 || t < s.EditFirstRow || b > s.EditLastRow) {
        ShowInfo(QStringLiteral("请选择编辑区粘贴！"));
        return false;
    }
    const int sheet = s.Sheet;
    const bool oldManual = cell.CalcManaually();
    cell.setCalcManaually(true);
    const int cols = cell.GetColumnCount(sheet);
    const int rows = cell.GetRowCount(sheet);
    // What the cells held, so that a refused or misplaced pasted value can be taken back.
    struct Old {
        QString text, display;
        int type;
        double number;
        int input;
    };
    QVector<QVector<Old>> old;
    // The snapshot runs to the end of the sheet and over all columns, because the pasted block can
    // be larger than the selection. Its first line is row t, hence the index row - t.
    for (int row = t; row < rows; ++row) {
        QVector<Old> line;
        for (int col = 0; col < cols; ++col)
            line << Old{cell.GetCellString(col, row, sheet), cell.GetCellDisplayText(col, row, sheet),
                        cell.GetCellValueType(col, row, sheet), cell.GetCellNumber(col, row, sheet),
                        cell.GetCellInputType(col, row, sheet)};
        old << line;
    }
    // The input type is put back along with the value, since it is cleared in the selection before
    // the paste.
    auto restore = [&](int col, int row) {
        const Old &o = old[row - t][col];
        if (o.type == 1)
            cell.SetCellNumber(col, row, sheet, o.number);
        else
            cell.SetCellString(col, row, sheet, o.text);
        cell.SetCellInputType(col, row, sheet, o.input);
    };

    // The drop-down lists are taken off the session rows for the paste; the last loop sets them
    // again over the same rows.
    for (int row = s.EditFirstRow; row <= s.EditLastRow; ++row)
        for (int col = 1; col <= s.Columns.size(); ++col) {
            const TColData &c = s.Columns[col - 1];
            if (c.IsQuate || c.FieldType == 6)
                cell.SetDropDownListCell(col, row, sheet, QString());
        }
    // Locked cells are opened too, so the block goes in whole; values that landed in columns
    // closed to the user are undone afterwards.
    for (int row = t; row <= b; ++row)
        for (int col = l; col <= r; ++col)
            cell.SetCellInputType(col, row, sheet, 0);
    cell.PasteRange(l, t, sheet, 2);

    QString firstRefusal;
    for (int row = t; row < rows; ++row) {
        for (int col = 1; col < cols; ++col) {
            const Old &o = old[row - t][col];
            const QString now = cell.GetCellDisplayText(col, row, sheet);
            // Only cells that the paste changed are checked, so an older value that would fail
            // today does not cause a refusal.
            if (now == o.display && cell.GetCellString(col, row, sheet) == o.text)
                continue;
            const TColData *c = s.Column(col);
            // Values that fell below the session or into a column without a field are undone
            // without a message.
            if (row > s.EditLastRow || !c || c->FName.isEmpty()) {
                restore(col, row);
                continue;
            }
            // A number kept in the note, such as the sequence number, is taken from there;
            // otherwise the snapshot supplies the old value. The cell is then locked again.
            if (!UserEditable(*c)) {
                const QString note = cell.GetCellNote(col, row, sheet).trimmed();
                if (!note.isEmpty())
                    cell.SetCellNumber(col, row, sheet, note.toDouble());
                else
                    restore(col, row);
                cell.SetCellInputType(col, row, sheet, 5);
                continue;
            }
            // The pasted value itself, not its display in the cell's format (1.234 shows as 1.23).
            QString text = cell.GetCellValueType(col, row, sheet) == 1
                               ? QString::number(cell.GetCellNumber(col, row, sheet), 'g', 15)
                               : cell.GetCellString(col, row, sheet);
            QString message;
            // The whole block is already in the sheet, so duplicates within it are found as well.
            // If two pasted rows carry the same identity number, the upper one is refused and
            // restored, and the lower one then passes because its twin is gone.
            if (!CheckEnteredCell(cell, s, col, row, text, message)) {
                restore(col, row);
                if (firstRefusal.isEmpty())
                    firstRefusal = message;
                continue;
            }
            switch (c->FieldType) {
            case 1:
                cell.SetCellValueType(col, row, sheet, 1);
                // An empty text gives 0 here, so pasting a blank into a numeric cell stores zero.
                cell.SetCellNumber(col, row, sheet, text.trimmed().toDouble());
                cell.SetCellInputType(col, row, sheet, 3);
                cell.SetCellDecimals(col, row, sheet, 0);
                break;
            case 3:
            case 4:
                cell.SetCellValueType(col, row, sheet, 1);
                cell.SetCellNumber(col, row, sheet, text.trimmed().toDouble());
                cell.SetCellInputType(col, row, sheet, 2);
                cell.SetCellDecimals(col, row, sheet, s.MoneyDigits);
                break;
            // A pasted date keeps its value; only the cell's type and style are set. EditType 0
            // can occur here only for a quoting column, since UserEditable turns the others away.
            case 7:
                cell.SetCellValueType(col, row, sheet, 3);
                cell.SetCellDateStyle(col, row, sheet, c->DateStyle);
                if (c->EditType == 0)
                    cell.SetCellInputType(col, row, sheet, 5);
                break;
            default:
                cell.SetCellString(col, row, sheet, text);
                break;
            }
        }
    }

    for (int row = s.EditFirstRow; row <= s.EditLastRow; ++row)
        for (int col = 1; col <= s.Columns.size(); ++col) {
            const TColData &c = s.Columns[col - 1];
            if (c.FieldType == 6)
                cell.SetDropDownListCell(col, row, sheet, QStringLiteral("是\r\n否\r\n"), 4);
            else if (c.IsQuate)
                cell.SetDropDownListCell(col, row, sheet,
                                         c.QTableName.compare(QLatin1String("Duty"), Qt::CaseInsensitive) == 0 ? c.DutyList
                                                                                                                  : c.StandardDutyList,
                                         4);
            // Calculation is manual during the paste, so each row's formula is evaluated here and
            // its result written by hand. This follows the checks, so that it works with the
            // accepted values.
            if (c.IsCanculate && !c.Formula.isEmpty()) {
                const QString f = FormulaForRow(c, s.StartRow, row);
                cell.SetCellFormula(col, row, sheet, f);
                cell.SetCellNumber(col, row, sheet, cell.EvaluateFormula(f, sheet));
            }
        }
    // A pasted block reaching below the session rows took the tail's borders with it.
    RedrawTailBorders(cell, s);
    // The total comes after the loop above, because it may add up calculated cells.
    if (s.TotalType == 1)
        RecalcTotalRow(cell, s);
    cell.setCalcManaually(oldManual);
    if (!firstRefusal.isEmpty())
        ShowInfo(firstRefusal);
    return true;
}
