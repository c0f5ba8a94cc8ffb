/*
 * Builds a report sheet for data entry from its stored template and the unit's records, and later
 * refreshes that sheet in place. LoadReport places the template first, because its row positions
 * steer everything after it: head and tail texts, column definitions, data rows, totals and
 * labels. Sheets come in kinds by RepType: 1 is a list whose rows are inserted to match the
 * records, 0 has its rows laid out in the template, 2 has neither data step. The TEntrySheet
 * passed around holds the row bookkeeping (StartRow, TailRow, RowCount, edit range), so any step
 * that moves rows must update it before the next one runs. The reload functions write into rows
 * that already stand on the sheet and add none.
 */
#include "entry/UntEntryLoad.h"

#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "entry/UntCheckRules.h"
#include "entry/UntFormulaEngine.h"
#include "entry/UntSheetFormulas.h"
#include "platform/cell/CellModel.h"
#include "platform/cell/TCell5.h"
#include "platform/db/Database.h"
#include "templates/FormulaGrammar.h"
#include "templates/UntLoadReport.h"
#include "templates/UntNoteCodec.h"

namespace {

using varnolt::db::isValidName;
using varnolt::db::quoteIdent;

const QColor EntryReadOnlyColour(64, 255, 159);

// An empty or missing note item counts as not true, and so does any other spelling such as "1".
bool isTrueText(const QString &s) { return s.trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0; }

// Format of a row inserted directly below the first data row: as that row (its value type,
// decimals, date style, font, alignment, borders in black, drop-down list and input type; the
// text style, colours and slanted lines stay the target's). One format change per cell: a loaded
// list copies this for thousands of rows.
void CopyRowFormat(TCell5 &cell, int sheet, int from, int to)
{
    // Both rows are tested by their column 0 cell, and an invalid one ends the copy quietly.
    // Callers can therefore pass a neighbouring row without checking it first.
    CellWorkbook &book = *cell.model();
    if (!book.validCell(sheet, 0, from) || !book.validCell(sheet, 0, to))
        return;
    for (int col = 1; col < cell.GetColumnCount(sheet); ++col) {
        // The source format is held as a copy, so the change made to the target cell cannot alter
        // what is being read from it.
        const CellFormat src = book.cellFormat(sheet, col, from);
        book.modifyFormat(sheet, col, to, [&src](CellFormat &f) {
            f.valueType = src.valueType;
            f.decimals = src.decimals;
            f.dateStyle = src.dateStyle;
            f.fontIndex = src.fontIndex;
            f.fontStyle = src.fontStyle;
            f.fontSize = src.fontSize;
            f.align = src.align;
            for (size_t side = 0; side < 4; ++side)
                f.borders[side] = CellBorder{src.borders[side].style, QColor(Qt::black).rgb()};
            // An empty source list leaves the target's own list alone. Style 4 is the one
            // InsertDataRows gives its drop-down cells, so copied and freshly built cells behave
            // alike.
            if (!src.dropList.isEmpty()) {
                f.dropList = src.dropList;
                f.dropStyle = 4;
            }
            f.inputType = src.inputType;
        });
        // A cell that already holds something takes the type as the control converts it.
        if (!cell.GetCellString(col, to, sheet).isEmpty())
            cell.SetCellValueType(col, to, sheet, src.valueType);
    }
}

// Sets input type 5 on calculated columns and on columns with edit type 0, unless the column takes
// its value from a quoted list: a column that is both calculated and quoted keeps its type. Call
// it after the type switch in InsertDataRows, since that switch sets input types of its own and
// would undo this one.
void ReadOnlyRule(TCell5 &cell, const TColData &c, int col, int row, int sheet)
{
    if ((c.IsCanculate || c.EditType == 0) && !c.IsQuate)
        cell.SetCellInputType(col, row, sheet, 5);
}

// Area labels live in column 0, outside the data columns that start at 1. The font style goes with
// the text, so ClearLabel has to reset both, or the next label-free row would keep the styling.
void SetLabel(TCell5 &cell, int row, int sheet, const QString &label)
{
    cell.SetCellString(0, row, sheet, label);
    cell.SetCellFontStyle(0, row, sheet, 2);
}

void ClearLabel(TCell5 &cell, int row, int sheet)
{
    cell.SetCellString(0, row, sheet, QString());
    cell.SetCellFontStyle(0, row, sheet, 0);
}

} // namespace

// The returned function keeps a reference to the query and reads its current record at the moment
// of each call. The query must outlive it, and moving the query to another record changes the
// answers. Field names match in any letter case; an unknown name gives an invalid QVariant, which
// callers can tell from an empty text.
TUnitFields UnitFieldsOf(const TAdoQuery &unitRow)
{
    return [&unitRow](const QString &field) -> QVariant {
        for (const QString &name : unitRow.FieldNames())
            if (name.compare(field, Qt::CaseInsensitive) == 0)
                return ConditionFieldText(name, unitRow.FieldByName(name));
        return QVariant();
    };
}

// Gives a unit its starting rows in the applied fixed-row reports of the current year. A report
// that already has one record for the unit is skipped as a whole; its rows are not compared one by
// one. All reports share one transaction, so a failure in the last one also takes back the rows of
// those before it.
bool AddMissingFixedRows(const QString &unitId, const QString &unitCode)
{
    const int conn = EntryConnIndex;
    TAdoQuery reports(conn), fixedRows(conn), cols(conn);
    if (!AppSvr->OpenQuery(QStringLiteral("SELECT Id, TableName FROM ReportM WHERE YearId = ? AND IsApply <> 0 AND RepType = 0"),
                           reports, {CurYearId}))
        return false;
    // Fixed rows and columns of all reports are read once here, before the transaction begins, and
    // filtered by ReportId in memory for each report below. The ORDER BY matters: the row counter
    // k follows this order.
    if (!AppSvr->OpenQuery(QStringLiteral("SELECT r.ReportId, r.ShowStr, r.RowNum, c.FName FROM ReportFiexedRow r "
                                          "JOIN ReportCol c ON c.Id = r.ColId ORDER BY r.RowNum"),
                           fixedRows))
        return false;
    if (!AppSvr->OpenQuery(QStringLiteral("SELECT ReportId, FName, FieldType, IsFiexedCol FROM ReportCol ORDER BY ColNum"), cols))
        return false;
    if (!AppSvr->BeginTransaction(conn))
        return false;
    try {
        for (reports.First(); !reports.Eof(); reports.Next()) {
            const int reportId = reports.FieldByName(QStringLiteral("Id")).toInt();
            const QString table = reports.FieldAsString(QStringLiteral("TableName"));
            // Table and column names cannot be bound as parameters, so they are checked and quoted
            // before they go into the SQL text. Throwing leads to the rollback below instead of
            // skipping the report.
            if (!isValidName(table))
                throw varnolt::db::DbError(QStringLiteral("invalid table name"), table);
            QVariant any;
            const QString probe = QStringLiteral("SELECT Id FROM %1 WHERE UnitId = ? LIMIT 1").arg(quoteIdent(table));
            TAdoQuery has(conn);
            if (!has.Open(probe, {unitId}))
                throw varnolt::db::DbError(has.LastError(), probe);
            if (!has.IsEmpty())
                continue;
            QStringList names;
            QList<int> types;
            QList<bool> fixed;
            for (int i = 0; i < cols.RecordCount(); ++i) {
                if (cols.Value(i, QStringLiteral("ReportId")).toInt() != reportId)
                    continue;
                const QString f = cols.Value(i, QStringLiteral("FName")).toString();
                if (!isValidName(f))
                    throw varnolt::db::DbError(QStringLiteral("invalid column name"), f);
                names << f;
                types << cols.Value(i, QStringLiteral("FieldType")).toInt();
                fixed << (cols.Value(i, QStringLiteral("IsFiexedCol")).toInt() != 0);
            }
            // Counts the fixed rows of this report alone, from 1. It goes as text into the
            // FieldType 2 columns that are not fixed, so the third fixed row of a report gets "3"
            // there, whatever its RowNum is.
            int k = 0;
            for (int r = 0; r < fixedRows.RecordCount(); ++r) {
                if (fixedRows.Value(r, QStringLiteral("ReportId")).toInt() != reportId)
                    continue;
                ++k;
                QStringList columns{QStringLiteral("UnitId"), QStringLiteral("UnitCode"), QStringLiteral("OutFlag"),
                                    QStringLiteral("RecieveFlag"), QStringLiteral("RowNum")};
                QVariantList values{unitId, unitCode, 0, 0, fixedRows.Value(r, QStringLiteral("RowNum"))};
                // Being fixed is tested before the type, so a fixed column of FieldType 2 gets the
                // caption from ShowStr and not the counter. Values are appended in the same order
                // as the column names, which is what ties each value to its column in the INSERT.
                for (int c = 0; c < names.size(); ++c) {
                    columns << quoteIdent(names[c]);
                    if (fixed[c])
                        values << fixedRows.Value(r, QStringLiteral("ShowStr")).toString();
                    else if (types[c] == 2)
                        values << QString::number(k);
                    else
                        values << 0;
                }
                QStringList marks;
                for (int i = 0; i < columns.size(); ++i)
                    marks << QStringLiteral("?");
                AppSvr->ExecOrThrow(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                        .arg(quoteIdent(table), columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                                    conn, values);
            }
        }
    } catch (const std::exception &) {
        // Ends the transaction without keeping anything, then tells the user. The queries opened
        // before BeginTransaction return false without a message from this function.
        AppSvr->EndTransaction(false, conn);
        ShowError(EntryText::ReportInfoError);
        return false;
    }
    // A failed commit is reported like a failed insert, since none of the rows can be counted on
    // in either case.
    if (!AppSvr->EndTransaction(true, conn)) {
        ShowError(EntryText::ReportInfoError);
        return false;
    }
    return true;
}

// Returns the values of one column as drop-down text, each entry ended by a line break: "A" and
// "B" give "A\r\nB\r\n". The entries follow the table's first column, which need not be the column
// shown. A missing table, a missing column and a failed query all give an empty text, so the
// caller cannot tell them apart from an empty table.
QString LoadQuoteList(const QString &table, const QString &field)
{
    // Enumeration sources are system tables (StandardDuty.SD_Name, Duty.D_Name), whose names do
    // not follow the letters-only rule of data tables: they must exist in the catalogue.
    const varnolt::db::Connection &conn = AppSvr->Conn(EntryConnIndex);
    if (table.trimmed().isEmpty() || field.trimmed().isEmpty() || !conn.tableExists(table)
        || !conn.columnExists(table, field))
        return QString();
    TAdoQuery q(EntryConnIndex);
    if (!AppSvr->OpenQuery(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(quoteIdent(table)), q))
        return QString();
    QString text;
    for (q.First(); !q.Eof(); q.Next())
        text += q.FieldAsString(field) + QStringLiteral("\r\n");
    return text;
}

// Rebuilds the column definitions from the notes in row 0, one entry for each sheet column from 1
// on, so sheet column n is list entry n - 1. StartRow must already be set, because the column
// formulas are produced for that row. If more than one column qualifies as sequence or duty
// column, the last one wins.
bool ReadSheetColumns(TCell5 &cell, TEntrySheet &s)
{
    s.Columns.clear();
    s.SequenceCol = 0;
    s.StandardDutyCol = 0;
    bool ok = true;
    for (int col = 1; col < cell.GetColumnCount(s.Sheet); ++col) {
        const QString note = cell.GetCellNote(col, 0, s.Sheet);
        TColData c;
        c.FName = NoteItem(note, ColNote::FName);
        c.IsCheckOnce = NoteBool(note, ColNote::IsCheckOnce);
        c.IsFiexedCol = NoteBool(note, ColNote::IsFiexedCol);
        c.IsCanculate = NoteBool(note, ColNote::IsCanculate);
        c.IsQuate = NoteBool(note, ColNote::IsQuate);
        c.EditType = NoteInt(note, ColNote::EditType);
        c.ColNum = NoteItem(note, ColNote::ColNum);
        c.FieldType = NoteInt(note, ColNote::FieldType);
        c.IsTotal = NoteBool(note, ColNote::IsTotal);
        c.ColId = NoteInt(note, ColNote::ColId);
        c.SizeNum = NoteInt(note, ColNote::SizeNum);
        c.Caption = NoteItem(note, ColNote::Caption);
        c.DateStyle = EffectiveDateStyle(NoteItem(note, ColNote::DateStyle));
        c.QTableName = NoteItem(note, ColNote::QTableName);
        c.QFName = NoteItem(note, ColNote::QFName);
        c.Font = NoteItem(note, ColNote::Font);
        c.FontStyle = NoteItem(note, ColNote::FontStyle);
        c.FontSize = NoteItem(note, ColNote::FontSize);
        c.Align = NoteItem(note, ColNote::Align);
        if (c.ColId > 0 && c.IsCanculate) {
            QString f;
            // The call stands before "&& ok" so that it still runs after an earlier failure. The
            // remaining columns are then read completely, and the failure shows in the return
            // value.
            ok = ColumnFormulaText(c.ColId, s.StartRow, EntryConnIndex, cell, f) && ok;
            c.Formula = f.trimmed();
        }
        // The source table decides which of the two lists is filled, and InsertDataRows chooses
        // between them by the same comparison. The two tests must stay in step, or a cell would be
        // offered an empty list.
        if (c.IsQuate && !c.QTableName.isEmpty()) {
            if (c.QTableName == QLatin1String("Duty"))
                c.DutyList = LoadQuoteList(c.QTableName, c.QFName);
            else
                c.StandardDutyList = LoadQuoteList(c.QTableName, c.QFName);
        }
        s.Columns.append(c);
        if (c.FieldType == 5)
            s.SequenceCol = col;
        if (c.IsQuate && c.QTableName != QLatin1String("Duty"))
            s.StandardDutyCol = col;
    }
    return ok;
}

// Builds the query for a unit's list rows and overwrites params with the values in the order of
// the question marks. With ids "4" and "9" the filter becomes "t.Id IN (?,?)" and params holds the
// unit id, "4", "9". An empty id list means all rows of the unit. TableName is quoted but not
// checked here; the callers in this file check it first.
QString ListRowsStatement(const TEntrySheet &s, QVariantList &params, const QString &unitId, const QStringList &ids)
{
    const QString table = quoteIdent(s.TableName);
    const TColData *duty = s.Column(s.StandardDutyCol);
    const TColData *seq = s.Column(s.SequenceCol);
    QString sql = QStringLiteral("SELECT t.* FROM %1 t").arg(table);
    // A left join keeps rows whose duty is blank or not found in StandardDuty. The same condition
    // guards the sort term below, which needs the sd alias from this join.
    if (duty && isValidName(duty->FName))
        sql += QStringLiteral(" LEFT JOIN StandardDuty sd ON sd.SD_Name = t.%1").arg(quoteIdent(duty->FName));
    sql += QStringLiteral(" WHERE t.UnitId = ?");
    params = {unitId};
    if (!ids.isEmpty()) {
        QStringList marks;
        for (const QString &id : ids) {
            marks << QStringLiteral("?");
            params << id;
        }
        sql += QStringLiteral(" AND t.Id IN (%1)").arg(marks.join(QLatin1Char(',')));
    }
    QStringList order;
    // Rows with a blank duty get sort code 99; the others take the code of their duty. The
    // sequence column then orders rows of equal code, and Id is used when neither column exists.
    if (duty && isValidName(duty->FName))
        order << QStringLiteral("CASE WHEN TRIM(COALESCE(t.%1, '')) = '' THEN 99 ELSE sd.SD_Code END").arg(quoteIdent(duty->FName));
    if (seq && isValidName(seq->FName))
        order << QStringLiteral("t.%1").arg(quoteIdent(seq->FName));
    if (order.isEmpty())
        order << QStringLiteral("t.Id");
    return sql + QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
}

// Each noted cell in the visited rows names a unit field in its note and receives that field's
// text. An unknown field name empties the cell. For RepType 2 every row is visited; otherwise the
// data rows are left out, because their notes hold other things. With StartRow 4, TailRow 7 and 9
// rows, a fixed sheet visits 1 to 3 and 7 to 8, a list also row 6.
void FillHeadTail(TCell5 &cell, const TEntrySheet &s, const TAdoQuery &unitRow, const QString &unitIsAtBJ)
{
    const int sheet = s.Sheet;
    const int rows = cell.GetRowCount(sheet), cols = cell.GetColumnCount(sheet);
    QList<int> visit;
    if (s.RepType == 2) {
        for (int r = 1; r < rows; ++r)
            visit << r;
    } else {
        for (int r = 1; r < s.StartRow; ++r)
            visit << r;
        for (int r = s.RepType == 1 ? s.TailRow - 1 : s.TailRow; r < rows; ++r)
            visit << r;
    }
    auto field = [&](const QString &name) -> QString {
        for (const QString &f : unitRow.FieldNames())
            if (f.compare(name, Qt::CaseInsensitive) == 0)
                return ConditionFieldText(f, unitRow.FieldByName(f));
        return QString();
    };
    const bool leaf = field(QStringLiteral("IsLeaf")).toUpper() == QLatin1String("TRUE");
    for (int r : visit) {
        for (int c = 1; c < cols; ++c) {
            const QString note = cell.GetCellNote(c, r, sheet).trimmed();
            if (note.isEmpty())
                continue;
            QString text = field(note);
            if (s.RepType == 2) {
                const QString upper = note.toUpper();
                if (upper == QLatin1String("DEPT_NAME"))
                    text = field(QStringLiteral("Dept_Code")) + QLatin1Char(' ') + field(QStringLiteral("dept_name"));
                else if (upper == QLatin1String("NAME"))
                    text = field(QStringLiteral("Unitcode")) + QLatin1Char(' ') + field(QStringLiteral("Name"));
                else if (upper == QLatin1String("ISATBJ") && leaf) {
                    // For a leaf unit this text comes from the value handed in, not from the unit
                    // record. A value that is neither true nor false leaves the cell as the
                    // template has it, while a unit that is not a leaf shows the field's own text.
                    const QString at = unitIsAtBJ.toUpper();
                    if (at == QLatin1String("TRUE"))
                        text = EntryText::InBeijing;
                    else if (at == QLatin1String("FALSE"))
                        text = EntryText::OutsideBeijing;
                    else
                        continue;
                }
            }
            cell.SetCellString(c, r, sheet, text);
        }
    }
}

// Inserts rows and prepares them for input. The row at StartRow gets its whole format from the
// column definitions; rows below it copy the row above and then receive starting values. RowCount
// is not changed here: it stays the number of rows outside the open insert session, and the
// formulas below depend on that. With loading set, EditMode, the total formulas and the labels are
// left to the caller.
void InsertDataRows(TCell5 &cell, TEntrySheet &s, int position, int count, bool loading)
{
    if (count < 1)
        return;
    const int sheet = s.Sheet;
    const int hadRows = s.RowCount;
    // Rows already added in the open insert session. They are not in RowCount, so they have to be
    // counted separately.
    const int session = s.EditMode == 2 ? s.EditLastRow - s.EditFirstRow + 1 : 0;
    cell.InsertRows(position, count, sheet);
    const int cols = cell.GetColumnCount(sheet);
    for (int r = position; r < position + count; ++r) {
        ClearLabel(cell, r, sheet);
        // The control inserts bare rows; a row below the first data row looks like the one above it.
        if (r > s.StartRow)
            CopyRowFormat(cell, sheet, r - 1, r);
        for (int col = 1; col < cols; ++col) {
            const TColData *c = s.Column(col);
            if (!c)
                continue;
            if (r > s.StartRow) {
                // The copied format can carry input type 5 from a locked row above. It is reset
                // first, then the field type sets its own, and ReadOnlyRule locks again where the
                // column asks for it.
                cell.SetCellInputType(col, r, sheet, 0);
                switch (c->FieldType) {
                case 5: {
                    cell.SetCellInputType(col, r, sheet, 3);
                    // Continues the numbering from the row above: below 7 comes 8, also kept in
                    // the note. Rows are handled from top to bottom, so several new rows count on
                    // from each other. Rows further down are not renumbered here.
                    const double n = cell.GetCellNumber(col, r - 1, sheet) + 1;
                    cell.SetCellDecimals(col, r, sheet, 0);
                    cell.SetCellNumber(col, r, sheet, n);
                    cell.SetCellNote(col, r, sheet, QString::number(qint64(n)));
                    cell.SetCellInputType(col, r, sheet, 5);
                    break;
                }
                case 6:
                    cell.SetCellString(col, r, sheet, EntryText::No);
                    break;
                case 1:
                    cell.SetCellInputType(col, r, sheet, 3);
                    cell.SetCellNumber(col, r, sheet, 0);
                    break;
                case 3:
                case 4:
                    cell.SetCellInputType(col, r, sheet, 2);
                    cell.SetCellNumber(col, r, sheet, 0);
                    break;
                default:
                    break;
                }
                ReadOnlyRule(cell, *c, col, r, sheet);
                // The stored formula is written for StartRow, so it is moved to this row. In the
                // first-row branch it can be used as it is.
                if (!c->Formula.isEmpty())
                    cell.SetCellFormula(col, r, sheet, MoveSheetFormulaRow(c->Formula, s.StartRow, r));
            } else {
                cell.SetCellInputType(col, r, sheet, 1);
                for (int side = 0; side < 4; ++side)
                    cell.SetCellBorder(col, r, sheet, side, 2);
                ApplyColumnFont(cell, *c, col, r, sheet);
                switch (c->FieldType) {
                case 2:
                    cell.SetCellValueType(col, r, sheet, 7);
                    break;
                case 6:
                    cell.SetDropDownListCell(col, r, sheet, EntryText::Yes + QStringLiteral("\r\n") + EntryText::No
                                                                 + QStringLiteral("\r\n"), 4);
                    cell.SetCellString(col, r, sheet, EntryText::No);
                    break;
                case 7:
                    cell.SetCellValueType(col, r, sheet, 3);
                    // The low three bits hold the horizontal choice and are replaced; higher bits
                    // are kept. An alignment of 34 becomes 34 & ~7 = 32, plus 1 = 33.
                    cell.SetCellAlign(col, r, sheet, 1 + (cell.GetCellAlign(col, r, sheet) & ~7));
                    cell.SetCellDateStyle(col, r, sheet, c->DateStyle);
                    break;
                default:
                    cell.SetCellValueType(col, r, sheet, 1);
                    if (c->FieldType == 1) {
                        cell.SetCellInputType(col, r, sheet, 3);
                        cell.SetCellDecimals(col, r, sheet, 0);
                        cell.SetCellNumber(col, r, sheet, 0);
                    } else if (c->FieldType == 5) {
                        cell.SetCellDecimals(col, r, sheet, 0);
                        cell.SetCellNumber(col, r, sheet, 1);
                        cell.SetCellNote(col, r, sheet, QStringLiteral("1"));
                        cell.SetCellInputType(col, r, sheet, 5);
                    } else if (c->FieldType == 3 || c->FieldType == 4) {
                        cell.SetCellInputType(col, r, sheet, 2);
                        cell.SetCellDecimals(col, r, sheet, s.MoneyDigits);
                        cell.SetCellNumber(col, r, sheet, 0);
                    }
                    if (c->FieldType == 5 || c->FieldType == 3 || c->FieldType == 4)
                        cell.SetCellAlign(col, r, sheet, 2 + (cell.GetCellAlign(col, r, sheet) & ~7));
                    if (!c->Formula.isEmpty())
                        cell.SetCellFormula(col, r, sheet, c->Formula);
                    break;
                }
                // Comes after the type switch so that a quoted column ends with its source list,
                // whatever its field type set up before.
                if (c->IsQuate)
                    cell.SetDropDownListCell(col, r, sheet,
                                             c->QTableName == QLatin1String("Duty") ? c->DutyList : c->StandardDutyList, 4);
                ReadOnlyRule(cell, *c, col, r, sheet);
            }
        }
    }
    // A further insert widens the running session and keeps its first row: a session of 2 rows
    // from row 10 that gains 3 ends at 10 + 3 + 2 - 1 = 14. Without a session, the new rows alone
    // become the edit range.
    if (s.EditMode == 2) {
        s.EditLastRow = s.EditFirstRow + count + session - 1;
    } else {
        s.EditFirstRow = position;
        s.EditLastRow = position + count - 1;
    }
    s.FirstDataRow = s.StartRow;
    // With StartRow 4, 5 rows outside the session, 2 session rows and 1 new row, the last data row
    // is 4 + 5 + 1 + 2 - 1 = 11. The total formula below is written one row under it, so this
    // value must be set first.
    s.LastDataRow = s.StartRow + s.RowCount + count + session - 1;
    if (s.TotalType == 1 && !loading && (hadRows < 2 || position == s.StartRow)) {
        for (int col = 1; col < cols; ++col) {
            const TColData *c = s.Column(col);
            if (c && c->IsTotal)
                cell.SetCellFormula(col, s.LastDataRow + 1, sheet,
                                    QStringLiteral("sum(") + cell.CellReferenceText(col, s.FirstDataRow) + QLatin1Char(':')
                                        + cell.CellReferenceText(col, s.LastDataRow) + QLatin1Char(')'));
        }
    }
    // Set after the edit range was worked out, because the old value tells whether a session was
    // already running.
    if (!loading)
        s.EditMode = 2;
    // The tail moves down by the inserted rows even while loading. LoadReport counts on this one
    // step when it adds the rest.
    s.TailRow += count;
    // The new rows had their label column cleared, so a new first row needs the data-area label
    // again.
    if ((hadRows == 0 || position == s.StartRow) && s.LastDataRow >= s.FirstDataRow && !loading) {
        SetLabel(cell, s.StartRow, sheet, EntryText::DataArea);
        ClearLabel(cell, s.StartRow + 1, sheet);
    }
}

// Writes one record per row from firstRow down, in query order, into rows that must already exist.
// The record Id goes into the note of column 0, where ReloadEditRows looks it up later.
// withStatement marks rows of a caller's own query, and renumber replaces stored sequence numbers
// by the position in the list.
void WriteListRows(TCell5 &cell, const TEntrySheet &s, int firstRow, const TAdoQuery &rows, bool withStatement,
                   bool renumber)
{
    const int sheet = s.Sheet;
    const int cols = cell.GetColumnCount(sheet);
    for (int i = 0; i < rows.RecordCount(); ++i) {
        const int r = firstRow + i;
        cell.SetCellNote(0, r, sheet, rows.Value(i, QStringLiteral("Id")).toString());
        for (int col = 1; col < cols; ++col) {
            const TColData *c = s.Column(col);
            if (!c)
                continue;
            const QVariant v = rows.Value(i, c->FName);
            switch (c->FieldType) {
            case 1:
                cell.SetCellNumber(col, r, sheet, v.toLongLong());
                break;
            case 2:
            case 7:
                cell.SetCellString(col, r, sheet, varnolt::db::textOf(v));
                break;
            case 3:
            case 4:
                cell.SetCellNumber(col, r, sheet, RoundQuotedValue(v.toDouble()));
                break;
            case 5:
                // With a caller's statement the stored text is shown unchanged. With renumber the
                // number follows the sheet row: row 7 with StartRow 4 gives 7 - 4 + 1 = 4.
                // Otherwise the stored number is used. The note repeats the value in all three
                // cases.
                if (withStatement) {
                    cell.SetCellString(col, r, sheet, varnolt::db::textOf(v));
                    cell.SetCellNote(col, r, sheet, varnolt::db::textOf(v));
                } else if (renumber) {
                    const int n = r - s.StartRow + 1;
                    cell.SetCellNumber(col, r, sheet, n);
                    cell.SetCellNote(col, r, sheet, QString::number(n));
                } else {
                    cell.SetCellNumber(col, r, sheet, v.toLongLong());
                    cell.SetCellNote(col, r, sheet, QString::number(v.toLongLong()));
                }
                break;
            case 6:
                cell.SetCellString(col, r, sheet, varnolt::db::textOf(v) == QLatin1String("True") ? EntryText::Yes
                                                                                                  : EntryText::No);
                break;
            default:
                break;
            }
            // In a caller's query the first column, if it is an integer, becomes a running number
            // from 1 and replaces the value just written.
            if (withStatement && col == 1 && c->FieldType == 1)
                cell.SetCellNumber(col, r, sheet, i + 1);
            // Set after the value, so a calculated column ends up with its formula and not with
            // the stored number.
            if (!c->Formula.isEmpty())
                cell.SetCellFormula(col, r, sheet, MoveSheetFormulaRow(c->Formula, s.StartRow, r));
            // Every written cell ends locked, whatever input type the insert gave it.
            cell.SetCellInputType(col, r, sheet, 5);
        }
    }
}

// Writes the unit's records into the template's rows, the first by Id to firstRow and so on. A
// first load works out each cell's edit state; a refresh skips that and relies on the cell notes
// left by the first load. Cells that do not qualify for a stored value keep what the sheet holds.
bool FillFixedRows(TCell5 &cell, TEntrySheet &s, int firstRow, bool refresh, const QString &unitId,
                   const TUnitFields &unit)
{
    if (!isValidName(s.TableName))
        return false;
    TAdoQuery q(EntryConnIndex);
    if (!AppSvr->OpenQuery(QStringLiteral("SELECT * FROM %1 WHERE UnitId = ? ORDER BY Id").arg(quoteIdent(s.TableName)), q, {unitId}))
        return false;
    const int sheet = s.Sheet;
    const int cols = cell.GetColumnCount(sheet);
    for (int k = 0; k < q.RecordCount(); ++k) {
        const int r = firstRow + k;
        cell.SetCellNote(0, r, sheet, q.Value(k, QStringLiteral("Id")).toString());
        for (int col = 1; col < cols; ++col) {
            const TColData *c = s.Column(col);
            if (!c)
                continue;
            const QVariant v = q.Value(k, c->FName);
            if (c->FieldType == 2 || c->IsFiexedCol) {
                cell.SetCellString(col, r, sheet, varnolt::db::textOf(v));
            } else {
                if (!refresh)
                    UpdateCellEditState(cell, s, col, r, unit);
                const QString note = cell.GetCellNote(col, r, sheet);
                const QString editable = GetStrItem(note, QStringLiteral("|"), 7);
                const QString editType = GetStrItem(note, QStringLiteral("|"), 1).trimmed();
                // A stored value is written if item 7 of the note is true, or if it is "False"
                // while item 2 is true, or if item 1 is 3, 4 or 5. An empty item 7 does not count
                // as "False": with item 1 at "1" and item 7 empty, nothing is written even when
                // item 2 is true.
                const bool write = isTrueText(editable)
                                   || (editable.trimmed().compare(QLatin1String("False"), Qt::CaseInsensitive) == 0
                                       && isTrueText(GetStrItem(note, QStringLiteral("|"), 2)))
                                   || editType == QLatin1String("3") || editType == QLatin1String("4")
                                   || editType == QLatin1String("5");
                if (write) {
                    if (c->FieldType == 1) {
                        cell.SetCellDecimals(col, r, sheet, 0);
                        cell.SetCellNumber(col, r, sheet, v.toLongLong());
                    } else {
                        cell.SetCellDecimals(col, r, sheet, s.MoneyDigits);
                        // The value itself is rounded to two places; MoneyDigits sets the decimals
                        // of the cell and does not enter the rounding.
                        cell.SetCellNumber(col, r, sheet, RoundHalfUp(2, v.toDouble()));
                    }
                }
            }
            cell.SetCellInputType(col, r, sheet, 5);
        }
    }
    return true;
}

// Fills the sheet from the template up. An empty statement loads the records of one unit;
// otherwise the caller's statement supplies the list rows and unit.Id may name several units.
// unitRows is left open on its first record for the caller. A false return comes after the message
// was shown and can leave the sheet partly built.
bool LoadReport(TCell5 &cell, TEntrySheet &s, const TEntryUnit &unit, TAdoQuery &unitRows, const QString &statement,
                const QVariantList &params)
{
    const int sheet = s.Sheet;
    auto failed = [] {
        ShowError(EntryText::ReportInfoRetry);
        return false;
    };
    int headRow = 1, startRow = 0, tailRow = 0;
    if (!LoadReportToCell(cell, s.ReportId, false, headRow, startRow, tailRow, nullptr, EntryConnIndex, sheet))
        return failed();
    s.HeadRow = headRow;
    s.StartRow = startRow;
    s.TailRow = tailRow;

    unitRows.SetConnIndex(0);
    if (statement.isEmpty()) {
        if (!AppSvr->OpenQuery(QStringLiteral("SELECT * FROM Unit WHERE Id = ?"), unitRows, {unit.Id}))
            return failed();
    } else {
        QStringList marks;
        QVariantList ids;
        // The id list is split at commas and blanks are dropped: "3, 8," gives the two ids "3" and
        // "8".
        for (const QString &id : unit.Id.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            marks << QStringLiteral("?");
            ids << id.trimmed();
        }
        if (!AppSvr->OpenQuery(QStringLiteral("SELECT * FROM Unit WHERE Id IN (%1)").arg(marks.join(QLatin1Char(','))),
                               unitRows, ids))
            return failed();
    }
    // The head and tail take their texts from the first unit found, even if several were asked
    // for. This runs before any data row is inserted, while StartRow and TailRow are still the
    // template's positions.
    unitRows.First();
    FillHeadTail(cell, s, unitRows, unit.IsAtBJ);

    if (s.RepType != 2 && !ReadSheetColumns(cell, s))
        return failed();
    // Calculation is held back while cells are written in bulk. The list branch turns it on again
    // after its totals are done.
    cell.setCalcManaually(true);

    if (s.RepType == 1) {
        TAdoQuery rows(EntryConnIndex);
        if (statement.isEmpty()) {
            if (!isValidName(s.TableName))
                return failed();
            QVariantList p;
            const QString sql = ListRowsStatement(s, p, unit.Id);
            if (!AppSvr->OpenQuery(sql, rows, p))
                return failed();
        } else if (!AppSvr->OpenQuery(statement, rows, params)) {
            return failed();
        }
        s.RowCount = rows.RecordCount();
        if (s.RowCount > 0) {
            const int had = s.RowCount;
            s.RowCount = 0;   // the bookkeeping of the first row counts from an empty list
            // One row goes through the full set-up; the others are inserted in a single call and
            // copy its format. Their values and formulas follow in WriteListRows, which moves each
            // formula to its own row.
            InsertDataRows(cell, s, s.StartRow, 1, true);
            s.RowCount = had;
            if (had > 1) {
                cell.InsertRows(s.StartRow + 1, had - 1, sheet);
                for (int r = s.StartRow + 1; r < s.StartRow + had; ++r)
                    CopyRowFormat(cell, sheet, s.StartRow, r);
            }
        }
        s.FirstDataRow = s.StartRow;
        s.LastDataRow = s.RowCount > 0 ? s.StartRow + s.RowCount - 1 : s.StartRow;
        const bool sums = s.TotalType == 1 || !statement.isEmpty();
        if (sums) {
            AddTotalRow(cell, s, s.RowCount);
            // InsertDataRows has already moved the tail by 1. For 5 rows this adds 4 with a total
            // row, or 3 in the branch without one. The labels below are placed by TailRow, so it
            // must be final by then.
            if (s.RowCount > 0)
                s.TailRow += s.RowCount - 1;
        } else if (s.RowCount > 0) {
            s.TailRow += s.RowCount - 2;
        }
        for (int r = 1; r < cell.GetRowCount(sheet); ++r)
            ClearLabel(cell, r, sheet);
        SetLabel(cell, 1, sheet, EntryText::HeadArea);
        SetLabel(cell, s.StartRow, sheet, EntryText::DataArea);
        SetLabel(cell, s.TailRow, sheet, EntryText::TailArea);
        cell.SetColumnWidth(1, 0, 50, sheet);
        // Stored sequence numbers need not rise in a list sorted by duty, so the rows are
        // renumbered when a duty column exists.
        WriteListRows(cell, s, s.StartRow, rows, !statement.isEmpty(), s.StandardDutyCol > 0);
        if (!statement.isEmpty())
            cell.SetCellString(3, 3, sheet, QString());
        // Totals are worked out after the rows have their values, while automatic calculation is
        // still off.
        if (sums)
            RecalcTotalRow(cell, s);
        cell.setCalcManaually(false);
    } else if (s.RepType == 0) {
        // A fixed sheet's row count comes from the template, not from the records: StartRow 5 and
        // TailRow 20 give 15 rows, the last one being row 19.
        s.RowCount = s.TailRow - s.StartRow;
        if (!FillFixedRows(cell, s, s.StartRow, false, unit.Id, UnitFieldsOf(unitRows)))
            return failed();
        s.FirstDataRow = s.StartRow;
        s.LastDataRow = s.TailRow - 1;
        // Formulas go in after the stored values and the edit states, so the filling above cannot
        // write over them. LastDataRow is set before this call as well.
        LoadCellFormulas(cell, s);
        cell.setProtectFormula(false);
    }

    cell.setWorkbookReadonly(true);
    cell.SetPageNumberText(0, 0, s.RepType == 1 ? EntryText::ListPageNumber : QString(), sheet);
    cell.ShowGridLines(0, sheet);
    cell.setAllowDragdrop(false);
    cell.setAllowExtend(false);
    cell.ShowSheetLabel(0, sheet);
    cell.setHideFormulaErrorInfo(true);
    // Without a data start there is nothing to freeze. Otherwise the rows above the data stay in
    // view. A list keeps two columns; a fixed sheet keeps one, or two if it has a FieldType 2
    // column besides the fixed one.
    if (s.StartRow > 0) {
        cell.FreezeTopRows(1, s.StartRow - 1, sheet);
        int left = 2;
        if (s.RepType == 0) {
            const int fixedCol = s.FixedCol();
            left = 1;
            for (int i = 0; i < s.Columns.size(); ++i)
                if (s.Columns[i].FieldType == 2 && i + 1 != fixedCol)
                    left = 2;
        }
        cell.FreezeLeftColumns(1, left, sheet);
    }
    cell.setRdonlyCellColor(s.RepType == 2 ? QColor(Qt::white) : EntryReadOnlyColour);
    return true;
}

// Rewrites the stored values into the rows already on the sheet. For a list, the sheet must
// already have a row for each record, as none is inserted or removed. Sheet kinds without data
// rows return true, since there is nothing to reload.
bool ReloadRows(TCell5 &cell, TEntrySheet &s, const TEntryUnit &unit, const TUnitFields &unitFields)
{
    if (s.RepType == 0) {
        cell.setCalcManaually(true);
        return FillFixedRows(cell, s, s.StartRow, true, unit.Id, unitFields);
    }
    if (s.RepType != 1 || !isValidName(s.TableName))
        return true;
    s.RowCount = 0;
    QVariantList p;
    const QString sql = ListRowsStatement(s, p, unit.Id);
    TAdoQuery rows(EntryConnIndex);
    if (!AppSvr->OpenQuery(sql, rows, p))
        return false;
    cell.setCalcManaually(true);
    WriteListRows(cell, s, s.StartRow, rows, false, s.StandardDutyCol > 0);
    s.RowCount = rows.RecordCount();
    cell.MoveToCell(1, s.StartRow, s.Sheet);
    cell.setCalcManaually(false);
    return true;
}

// Reloads just the rows of the edit range whose column 0 note holds a record Id; rows without one
// are not asked for. The records are written from EditFirstRow on in list order, with their stored
// sequence numbers. If no row has an Id, nothing is written and the result is true.
bool ReloadEditRows(TCell5 &cell, TEntrySheet &s, const TEntryUnit &unit)
{
    if (!isValidName(s.TableName))
        return false;
    cell.setCalcManaually(true);
    QStringList ids;
    for (int r = s.EditFirstRow; r <= s.EditLastRow; ++r) {
        const QString id = cell.GetCellNote(0, r, s.Sheet).trimmed();
        if (!id.isEmpty())
            ids << id;
    }
    bool ok = true;
    if (!ids.isEmpty()) {
        QVariantList p;
        const QString sql = ListRowsStatement(s, p, unit.Id, ids);
        TAdoQuery rows(EntryConnIndex);
        ok = AppSvr->OpenQuery(sql, rows, p);
        if (ok)
            WriteListRows(cell, s, s.EditFirstRow, rows, false, false);
    }
    cell.setCalcManaually(false);
    return ok;
}

// Brings in stored values for cells whose note has kind 2 or 3 in item 3, then recalculates what
// depends on them. Other cells of a fixed sheet are not written by the loop, and other sheet kinds
// return true at once.
bool RefreshSheetCrossCells(TCell5 &cell, const TEntrySheet &s, const QString &unitId)
{
    if (s.RepType != 0 || !isValidName(s.TableName))
        return true;
    TAdoQuery q(EntryConnIndex);
    if (!AppSvr->OpenQuery(QStringLiteral("SELECT * FROM %1 WHERE UnitId = ? ORDER BY Id").arg(quoteIdent(s.TableName)), q, {unitId}))
        return false;
    QStringList written;
    for (int row = s.FirstDataRow; row <= s.LastDataRow; ++row) {
        int record = -1;
        // Records are matched by RowNum, which holds the sheet row here, and not by their order as
        // in FillFixedRows. A sheet row without a record is passed over.
        for (int k = 0; k < q.RecordCount() && record < 0; ++k)
            if (q.Value(k, QStringLiteral("RowNum")).toInt() == row)
                record = k;
        if (record < 0)
            continue;
        for (int col = 1; col < cell.GetColumnCount(s.Sheet); ++col) {
            const TColData *c = s.Column(col);
            const QString kind = GetStrItem(cell.GetCellNote(col, row, s.Sheet), QStringLiteral("|"), 3).trimmed();
            if (!c || (kind != QLatin1String("2") && kind != QLatin1String("3")))
                continue;
            cell.SetCellNumber(col, row, s.Sheet, RoundQuotedValue(q.Value(record, c->FName).toDouble()));
            written << cell.CellReferenceText(col, row);
        }
    }
    // The list of written cells limits the recalculation to their dependents. With nothing
    // written, that step is skipped and counts as success.
    return written.isEmpty() || RecalcDependentCells(cell, s, written);
}

// Clears the borders from the tail downwards and draws them again from the stored definitions,
// moved to where the tail stands now. TailRow must be up to date before the call.
bool RedrawTailBorders(TCell5 &cell, const TEntrySheet &s)
{
    const int sheet = s.Sheet;
    const int cols = cell.GetColumnCount(sheet), rows = cell.GetRowCount(sheet);
    // The first tail row is cleared by chosen kinds, while the rows below are cleared cell by cell
    // with kind 1.
    for (int kind : {2, 3, 5})
        cell.ClearRangeBorders(1, s.TailRow, cols - 1, s.TailRow, sheet, kind);
    for (int r = s.TailRow + 1; r < rows; ++r)
        for (int c = 1; c < cols; ++c)
            cell.ClearRangeBorders(c, r, c, r, sheet, 1);
    TAdoQuery q(EntryConnIndex);
    if (!AppSvr->OpenQuery(QStringLiteral("SELECT * FROM ReportHeadTail WHERE ReportId = ? AND HeadOrTail = 0 ORDER BY rowid"),
                           q, {s.ReportId}))
        return false;
    // The stored rows belong to a template whose tail starts one row below StartRow. With StartRow
    // 4 and TailRow 9 the shift is 4, so stored row 5 is drawn at row 9.
    const int shift = s.TailRow - s.StartRow - 1;
    for (q.First(); !q.Eof(); q.Next()) {
        const QString lineType = q.FieldAsString(QStringLiteral("LineType"));
        const int style = q.FieldByName(QStringLiteral("LineSize")).toInt();
        // LineType lists border sides divided by "|": "0|2" draws sides 0 and 2 of each cell in
        // the block. An empty text is given a count of 0 here, so it draws nothing.
        const int sides = lineType.trimmed().isEmpty() ? 0 : CountStrItems(lineType, QStringLiteral("|"));
        for (int r = q.FieldByName(QStringLiteral("StartRow")).toInt(); r <= q.FieldByName(QStringLiteral("EndRow")).toInt(); ++r)
            for (int c = q.FieldByName(QStringLiteral("StartCol")).toInt(); c <= q.FieldByName(QStringLiteral("EndCol")).toInt(); ++c)
                for (int i = 1; i <= sides; ++i) {
                    bool ok = false;
                    const int side = GetStrItem(lineType, QStringLiteral("|"), i).trimmed().toInt(&ok);
                    // An item that is not a number converts to 0, which is itself a valid side, so
                    // the flag is needed to skip it.
                    if (ok)
                        cell.SetCellBorder(c, r + shift, sheet, side, style);
                }
    }
    return true;
}
