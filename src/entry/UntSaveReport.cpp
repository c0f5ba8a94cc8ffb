/*
 * Stores the rows entered on a report sheet in the report's table, and clears them again. Both
 * save routines run the sheet check first, then send their statements and the recalculation of the
 * quoting reports inside one transaction. A DbError thrown on the way, by a statement or through
 * Fail, skips the commit and ends in the failure message. A list save inserts or updates row by
 * row and finds a stored record by the id in the note of column 0; a fixed save replaces the
 * unit's rows as a whole. The sheet's own state (ids, duty lists, edit mode, locking) is changed
 * after the commit, so it follows what the database holds.
 */
#include "entry/UntSaveReport.h"

#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "entry/UntCheckReport.h"
#include "entry/UntCheckRules.h"
#include "entry/UntEntrySheet.h"
#include "entry/UntRecalc.h"
#include "platform/cell/TCell5.h"
#include "platform/db/Database.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

using varnolt::db::DbError;
using varnolt::db::isValidName;
using varnolt::db::quoteIdent;

namespace {

const QString Crlf = QStringLiteral("\r\n");
const QString YesNoList = QStringLiteral("是\r\n否\r\n");

// A quoting column counts as editable whatever its other flags say; otherwise a computed column,
// EditType 0 or the sequence column (FieldType 5) rules it out. A column with IsQuate and EditType
// 0 is therefore editable here.
bool UserEditable(const TColData &c)
{
    return c.IsQuate || !(c.IsCanculate || c.EditType == 0 || c.FieldType == 5);
}

bool IsDutyColumn(const TColData &c)
{
    return c.IsQuate && c.QTableName.compare(QLatin1String("Duty"), Qt::CaseInsensitive) == 0;
}

// Turns a problem found by this code into a DbError, so that it takes the same way out as a failed
// statement: past the commit and into the caller's catch block.
void Fail(const QString &why, const QString &statement = QString()) { throw DbError(why, statement); }

// The data columns of the sheet in grid order: (grid column, column data).
QList<QPair<int, const TColData *>> DataColumns(const TEntrySheet &s)
{
    // The pointers refer to elements of s.Columns, so the result must not be used after that list
    // is resized or gone. A bad column name throws, so the call belongs inside a try block that
    // handles DbError.
    QList<QPair<int, const TColData *>> out;
    for (int i = 0; i < s.Columns.size(); ++i) {
        const TColData &c = s.Columns[i];
        if (c.FName.isEmpty())
            continue;
        if (!isValidName(c.FName))
            Fail(QStringLiteral("invalid column name"), c.FName);
        // Grid columns are numbered from 1, one more than the index in Columns, because column 0
        // holds labels and record ids.
        out << qMakePair(i + 1, &c);
    }
    return out;
}

QString ItemOf(const QString &note, int index) { return GetStrItem(note, QStringLiteral("|"), index).trimmed(); }

// Returns a grid column, or 0 when the sheet has no sequence column; 0 is free for that since data
// columns start at 1.
int SequenceColumn(const TEntrySheet &s)
{
    for (int i = 0; i < s.Columns.size(); ++i)
        if (s.Columns[i].FieldType == 5)
            return i + 1;
    return 0;
}

// Failure arrives as a DbError, not as a false result, so callers need not test the return value.
// It works on the entry connection and has to run before the commit, so that the quoting reports
// change together with the rows they quote.
bool Recalc(const TEntrySheet &s, int unitId)
{
    TAdoQuery q(EntryConnIndex);
    QString error;
    if (!RecalcQuotingReports(unitId, s.ReportId, s.MoneyUnit, EntryConnIndex, q, s.TableName, &error))
        Fail(error);
    return true;
}

} // namespace

QList<int> FindEmptyNewRows(const TCell5 &cell, const TEntrySheet &s)
{
    QList<int> rows;
    // Outside an insert session the rows are stored records, and a blank one must stay; the empty
    // result also makes RemoveEmptyNewRows do nothing.
    if (s.EditMode != 2)
        return rows;
    for (int row = s.EditFirstRow; row <= s.EditLastRow; ++row) {
        bool empty = true;
        for (int col = 1; col <= s.Columns.size() && empty; ++col) {
            const TColData &c = s.Columns[col - 1];
            if (c.FName.isEmpty() || !UserEditable(c))
                continue;
            const QString t = cell.GetCellDisplayText(col, row, s.Sheet).trimmed();
            if (t.isEmpty())
                continue;
            if (c.FieldType == 6 && t == QStringLiteral("否"))
                continue;
            // A zero counts as blank when both the shown text and the stored number are 0. A cell
            // that holds 0.004 but shows "0.00" keeps its row. The second conversion with `ok`
            // tells a real zero from text that is not a number.
            if ((c.FieldType == 1 || c.FieldType == 3 || c.FieldType == 4) && TextToDouble(t) == 0
                && cell.GetCellNumber(col, row, s.Sheet) == 0) {
                bool ok = false;
                TextToDouble(t, &ok);
                if (ok)
                    continue;
            }
            empty = false;
        }
        if (empty)
            rows << row;
    }
    return rows;
}

void RemoveEmptyNewRows(TCell5 &cell, TEntrySheet &s, const QList<int> &rows)
{
    if (rows.isEmpty())
        return;
    // Each deletion moves the rows below up by one, so the rows are taken in ascending order and
    // corrected by the number already removed: rows 5, 7 and 8 are deleted at 5, 6 and 6.
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    int removed = 0;
    for (int row : sorted) {
        cell.DeleteRows(row - removed, 1, s.Sheet);
        ++removed;
    }
    // The lower bounds move up while the first rows stay. If a session 5..7 loses its three rows,
    // EditLastRow becomes 4, and the loops and the row count in SaveListReport then see an empty
    // range.
    s.EditLastRow -= removed;
    s.LastDataRow -= removed;
    s.TailRow -= removed;
    // The label in column 0 went with the deleted first row, so it is written on the row that has
    // moved up to StartRow. When StartRow equals TailRow no row is left above the tail to carry
    // it.
    if (sorted.first() == s.FirstDataRow && s.StartRow != s.TailRow) {
        cell.SetCellString(0, s.StartRow, s.Sheet, QStringLiteral("数据区"));
        cell.SetCellFontStyle(0, s.StartRow, s.Sheet, 2);
        cell.FreezeTopRows(1, s.StartRow - 1, s.Sheet);
    }
    const int seq = SequenceColumn(s);
    if (seq > 0 && !cell.GetCellNote(seq, 0, s.Sheet).isEmpty()) {
        // Rows above the first removed one keep their numbers. With StartRow 5, grid row 7 becomes
        // number 3, in the cell and in its note alike.
        for (int row = sorted.first(); row <= s.LastDataRow; ++row) {
            const int n = row - s.StartRow + 1;
            cell.SetCellNumber(seq, row, s.Sheet, n);
            cell.SetCellNote(seq, row, s.Sheet, QString::number(n));
        }
    }
}

QVariant SavedCellValue(const TCell5 &cell, const TEntrySheet &s, int col, int row, bool list)
{
    const TColData *c = s.Column(col);
    // On a fixed report, items 7 and 2 both "False" mark a cell that does not apply to the unit.
    // It is stored as 0 whatever text it shows; LoadCellFormulas uses the same test.
    if (!list) {
        const QString note = cell.GetCellNote(col, row, s.Sheet);
        if (ItemOf(note, 7).compare(QLatin1String("False"), Qt::CaseInsensitive) == 0
            && ItemOf(note, 2).compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return 0;
    }
    // A grid column without column data is treated as type 2 and stored as its shown text.
    switch (c ? c->FieldType : 2) {
    case 2:
    case 7: {
        const QString shown = cell.GetCellDisplayText(col, row, s.Sheet);
        return list ? CleanBlanks(shown) : shown;
    }
    case 6:
        // Anything other than "是", a blank cell included, is stored as false.
        return cell.GetCellDisplayText(col, row, s.Sheet).trimmed() == QStringLiteral("是");
    default: {
        // The number the shown text reads as; a number cell gives it without making the text.
        double n = 0;
        if (!cell.GetCellShownNumber(col, row, s.Sheet, n)) {
            const QString t = cell.GetCellDisplayText(col, row, s.Sheet).trimmed();
            // A blank number is stored as 0, not Null: as a double for types 3 and 4, as an
            // integer otherwise.
            if (t.isEmpty())
                return c && (c->FieldType == 3 || c->FieldType == 4) ? QVariant(0.0) : QVariant(0);
            bool ok = false;
            const double v = TextToDouble(t, &ok);
            // Text that does not read as a number falls back to the number the cell itself holds.
            n = ok ? v : cell.GetCellNumber(col, row, s.Sheet);
        }
        // The conversion cuts off a fraction instead of rounding: 2.9 is stored as 2.
        if (c && (c->FieldType == 1 || c->FieldType == 5))
            return qlonglong(n);
        return n;
    }
    }
}

bool SaveListReport(TSheetCheck &check)
{
    TCell5 &cell = check.Cell();
    TEntrySheet &s = check.Sheet();
    const TCheckUnit &unit = check.Unit();
    const bool inserting = s.EditMode == 2;

    // The check comes first: a failed check leaves every row, empty ones included, where it was.
    const QList<int> empty = FindEmptyNewRows(cell, s);
    if (!check.CheckListReport(true, QSet<int>(empty.begin(), empty.end())))
        return false;
    RemoveEmptyNewRows(cell, s, empty);

    // The previous calculation mode is put back on the failure path as well as after the commit; a
    // new way out of this function has to do the same.
    const bool oldManual = cell.CalcManaually();
    cell.setCalcManaually(true);
    varnolt::db::Connection &c = AppSvr->Conn(EntryConnIndex);
    QList<qint64> newIds;
    QHash<int, QStringList> newDuties;  // grid column -> names added in this save
    try {
        if (!isValidName(s.TableName))
            Fail(QStringLiteral("invalid table name"), s.TableName);
        const QString table = quoteIdent(s.TableName);
        const auto cols = DataColumns(s);
        varnolt::db::Transaction tx(c);
        const int seqCol = SequenceColumn(s);
        const int sessionRows = s.EditLastRow - s.EditFirstRow + 1;
        // Makes room in the unit's numbering before the new rows go in. Three new rows starting at
        // number 5 turn the stored 5 into 8 and 6 into 9. Run after the inserts, the statement
        // would shift the new rows too.
        if (inserting && seqCol > 0 && sessionRows > 0) {
            const QString seq = quoteIdent(s.Columns[seqCol - 1].FName);
            c.execOrThrow(QStringLiteral("UPDATE %1 SET %2 = %2 + ? WHERE UnitId = ? AND %2 >= ?").arg(table, seq),
                          {sessionRows, unit.Id, cell.GetCellDisplayText(seqCol, s.EditFirstRow, s.Sheet).trimmed().toLongLong()});
        }
        // One statement text for every row, so that it is prepared once.
        QStringList names;
        QHash<int, QStringList> knownDuties;  // grid column -> names offered before this save
        for (const auto &[col, cd] : cols) {
            names << quoteIdent(cd->FName);
            if (IsDutyColumn(*cd))
                knownDuties.insert(col, cd->DutyList.split(Crlf, Qt::SkipEmptyParts));
        }
        // The four extra marks stand for UnitId, UnitCode, OutFlag and RecieveFlag; two data
        // columns give six marks. The values of a row must be appended in the same order.
        const QStringList marks(names.size() + 4, QStringLiteral("?"));
        const QString insert = QStringLiteral("INSERT INTO %1 (UnitId, UnitCode, OutFlag, RecieveFlag%2) VALUES (%3)")
                                   .arg(table, names.isEmpty() ? QString() : QStringLiteral(", ") + names.join(QStringLiteral(", ")),
                                        marks.join(QStringLiteral(", ")));
        // The separator supplies " = ?" for each name but the last, whose mark comes from the
        // pattern: names a and b give "a = ?, b = ?". Without names the text is no valid
        // statement, which is why the loop tests names before running it.
        const QString update = QStringLiteral("UPDATE %1 SET %2 = ? WHERE Id = ? AND UnitId = ?")
                                   .arg(table, names.join(QStringLiteral(" = ?, ")));
        for (int row = s.EditFirstRow; row <= s.EditLastRow; ++row) {
            QVariantList values;
            values.reserve(cols.size() + 4);
            if (inserting)
                values << unit.Id << unit.Code << 0 << 0;
            for (const auto &[col, cd] : cols) {
                if (IsDutyColumn(*cd)) {
                    const QString duty = cell.GetCellDisplayText(col, row, s.Sheet).trimmed();
                    // A duty name is added once per column and save: it must be neither in the
                    // list offered before nor among those already added for an earlier row.
                    if (!duty.isEmpty() && duty != QStringLiteral("　") && !knownDuties.value(col).contains(duty)
                        && !newDuties.value(col).contains(duty)) {
                        c.execOrThrow(QStringLiteral("INSERT INTO Duty (D_Name) VALUES (?)"), {duty});
                        newDuties[col] << duty;
                    }
                }
                values << SavedCellValue(cell, s, col, row, true);
            }
            if (inserting) {
                c.execOrThrow(insert, values);
                // The id has to be read right after its insert, before another insert replaces it.
                // The list stays in grid-row order.
                newIds << c.lastInsertId();
            } else if (!names.isEmpty()) {
                const QString id = cell.GetCellNote(0, row, s.Sheet).trimmed();
                // Id and UnitId come last, matching the marks of the WHERE clause; the unit keeps
                // a row from changing another unit's record.
                values << id.toLongLong() << unit.Id;
                c.execOrThrow(update, values);
            }
        }
        Recalc(s, unit.Id);
        tx.commit();
    } catch (const DbError &) {
        cell.setCalcManaually(oldManual);
        CloseProgressWindow();
        ShowError(QStringLiteral("保存失败！"));
        return false;
    }
    cell.setCalcManaually(oldManual);

    // Only what is committed reaches the sheet: the new rows' ids and the duty lists.
    if (inserting) {
        // Ids are matched to rows by position. That works because the empty rows were removed
        // before the loop, so each remaining session row has exactly one id.
        for (int i = 0; i < newIds.size(); ++i)
            cell.SetCellNote(0, s.EditFirstRow + i, s.Sheet, QString::number(newIds[i]));
        s.RowCount = s.LastDataRow - s.FirstDataRow + 1;
    }
    for (auto it = newDuties.cbegin(); it != newDuties.cend(); ++it) {
        TColData &cd = s.Columns[it.key() - 1];
        // Each added name ends with a line break, as the next save splits DutyList at those breaks
        // to learn which names are known.
        for (const QString &d : it.value())
            cd.DutyList += d + Crlf;
        for (int row = s.FirstDataRow; row <= s.LastDataRow; ++row)
            cell.SetDropDownListCell(it.key(), row, s.Sheet, cd.DutyList, 4);
    }
    CloseProgressWindow();
    ShowInfo(QStringLiteral("保存成功！"));
    const int from = s.EditFirstRow, to = s.EditLastRow;
    s.EditMode = 0;
    LockRows(cell, s, from, to);
    return true;
}

bool SaveFixedReport(TSheetCheck &check)
{
    TCell5 &cell = check.Cell();
    TEntrySheet &s = check.Sheet();
    const TCheckUnit &unit = check.Unit();
    if (!check.CheckFixedReport())
        return false;
    varnolt::db::Connection &c = AppSvr->Conn(EntryConnIndex);
    try {
        if (!isValidName(s.TableName))
            Fail(QStringLiteral("invalid table name"), s.TableName);
        const QString table = quoteIdent(s.TableName);
        const auto cols = DataColumns(s);
        QStringList names;
        for (const auto &[col, cd] : cols)
            names << quoteIdent(cd->FName);
        // One mark more than in a list insert, for RowNum.
        const QStringList marks(names.size() + 5, QStringLiteral("?"));
        const QString insert = QStringLiteral("INSERT INTO %1 (UnitId, UnitCode, OutFlag, RecieveFlag, RowNum%2) VALUES (%3)")
                                   .arg(table, names.isEmpty() ? QString() : QStringLiteral(", ") + names.join(QStringLiteral(", ")),
                                        marks.join(QStringLiteral(", ")));
        varnolt::db::Transaction tx(c);
        // The old rows go inside the same transaction as the new inserts, so a failure further
        // down does not leave the unit without its rows.
        c.execOrThrow(QStringLiteral("DELETE FROM %1 WHERE UnitId = ?").arg(table), {unit.Id});
        for (int row = s.FirstDataRow; row <= s.LastDataRow; ++row) {
            // The grid row is stored as RowNum, and FixedSumStatement later groups by it to add up
            // the same line of different units.
            QVariantList values{unit.Id, unit.Code, 0, 0, row};
            for (const auto &[col, cd] : cols)
                values << SavedCellValue(cell, s, col, row, false);
            c.execOrThrow(insert, values);
        }
        Recalc(s, unit.Id);
        tx.commit();
    } catch (const DbError &) {
        CloseProgressWindow();
        ShowError(QStringLiteral("保存失败！"));
        return false;
    }
    CloseProgressWindow();
    ShowInfo(QStringLiteral("保存成功！"));
    s.EditMode = 0;
    LockRows(cell, s, s.FirstDataRow, s.LastDataRow);
    return true;
}

bool IsReportApplied(const QString &tableName)
{
    TAdoQuery q(2);
    // A failed query gives the same answer as a report that is not applied.
    if (!q.Open(QStringLiteral("SELECT Id FROM ReportM WHERE TableName = ? AND IsApply <> 0 AND YearId = ?"),
                {tableName, CurYearId}))
        return false;
    return !q.IsEmpty();
}

bool CheckAttachPrereq(const QString &tableName, QString &message)
{
    message.clear();
    if (BudgetKind != 1)
        return true;
    const QString y = QString::number(CurYear);
    struct Need {
        const char *table;
        const char *message;
    };
    // Only the two attachment-1 tables have prerequisites. With CurYear 2024,
    // "nnnfujianoneone2024" needs fujianfour2024, nnnfujiantwoone2024 and nnnfujianthreeone2024;
    // another table name leaves the list empty and passes.
    QList<Need> needs;
    if (tableName.compare(QStringLiteral("nnnfujianoneone") + y, Qt::CaseInsensitive) == 0)
        needs = {{"fujianfour", "请将附件5应设置为应用状态!需从中获取数据"},
                 {"nnnfujiantwoone", "请将附件2-1应设置为应用状态!需从中获取数据"},
                 {"nnnfujianthreeone", "请将附件3-1应设置为应用状态!需从中获取数据"}};
    else if (tableName.compare(QStringLiteral("wwwfujianonetwo") + y, Qt::CaseInsensitive) == 0)
        needs = {{"fujianfour", "请将附件5应设置为应用状态!需从中获取数据"},
                 {"wwwfujiantwotwo", "请将附件2-2应设置为应用状态!需从中获取数据"},
                 {"wwwfujianthreetwo", "请将附件3-2应设置为应用状态!需从中获取数据"}};
    // Stops at the first table that is not applied, so the message names one attachment at a time.
    for (const Need &n : needs) {
        if (!IsReportApplied(QString::fromUtf8(n.table) + y)) {
            message = QString::fromUtf8(n.message);
            return false;
        }
    }
    return true;
}

bool ClearReport(const QString &tableName, int repType, int reportId, int unitId, int moneyUnit, int connIndex)
{
    if (!AskYesNo(QStringLiteral("是否当前表的数据？清空的数据将不可恢复！"), QStringLiteral("提示")))
        return false;
    varnolt::db::Connection &c = AppSvr->Conn(connIndex);
    try {
        if (!isValidName(tableName))
            Fail(QStringLiteral("invalid table name"), tableName);
        const QString table = quoteIdent(tableName);
        varnolt::db::Transaction tx(c);
        // A list loses its rows, while a fixed report keeps them and has its numeric columns
        // (FieldType 1, 3 and 4) set to 0, so texts and row numbers survive. Another repType
        // changes nothing and skips the recalculation.
        if (repType == 1) {
            c.execOrThrow(QStringLiteral("DELETE FROM %1 WHERE UnitId = ?").arg(table), {unitId});
        } else if (repType == 0) {
            const varnolt::db::ResultSet cols = c.queryOrThrow(
                QStringLiteral("SELECT FName FROM ReportCol WHERE ReportId = ? AND FieldType IN (1, 3, 4) ORDER BY ColNum"), {reportId});
            QStringList sets;
            for (int i = 0; i < cols.rowCount(); ++i) {
                const QString f = cols.value(i, 0).toString();
                if (!isValidName(f))
                    Fail(QStringLiteral("invalid column name"), f);
                sets << quoteIdent(f) + QStringLiteral(" = 0");
            }
            // Without numeric columns there is nothing to set, and an UPDATE with an empty SET
            // list would be a syntax error.
            if (!sets.isEmpty())
                c.execOrThrow(QStringLiteral("UPDATE %1 SET %2 WHERE UnitId = ?").arg(table, sets.join(QStringLiteral(", "))), {unitId});
        }
        if (repType == 0 || repType == 1) {
            TAdoQuery q(connIndex);
            QString error;
            if (!RecalcQuotingReports(unitId, reportId, moneyUnit, connIndex, q, tableName, &error))
                Fail(error);
        }
        tx.commit();
    } catch (const DbError &) {
        CloseProgressWindow();
        ShowError(QStringLiteral("清空数据失败！请稍候再试！"));
        return false;
    }
    CloseProgressWindow();
    ShowInfo(QStringLiteral("清空数据成功！"));
    return true;
}

void LockRows(TCell5 &cell, const TEntrySheet &s, int from, int to)
{
    const int cols = cell.GetColumnCount(s.Sheet);
    // Column 0 is included in the column count, so the last data column is cols - 1. An empty
    // range, as after a session whose rows were all removed, is left alone.
    if (cols > 1 && from <= to)
        cell.SetRangeInputType(1, from, cols - 1, to, s.Sheet, 5);
}
