/*
 * Puts query data into a sheet by two separate paths. For a result table, the sheet is sized and
 * cleared, filled with titles, records and an optional sum row, then frozen and locked. For a
 * drawn report, column settings parsed from the notes in row 0 drive either inserted list rows or
 * the filling of existing fixed rows. Both paths read the shared query globals, and filling a list
 * also moves QueryTailRow, which the total row code then relies on. So list rows must be filled
 * before the total row is added.
 */
#include "query/UntQueryRender.h"

#include <QSet>

#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "entry/UntFormulaEngine.h"
#include "platform/cell/CellModel.h"
#include "platform/cell/TCell5.h"
#include "query/UntQueryModel.h"
#include "templates/UntLoadReport.h"

#include <algorithm>

namespace {

// Separates the items of the column notes in row 0 and of the cell notes; each item is known only
// by its position, so the order must not change.
const QString Bar = QStringLiteral("|");

QString item(const QString &note, int index) { return GetStrItem(note, Bar, index); }
bool isTrue(const QString &text) { return text.trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0; }

// Adds the bold bit to the style already present, so other style bits of the cell survive.
void setBold(TCell5 &cell, int col, int row, int sheet)
{
    cell.SetCellFontStyle(col, row, sheet, cell.GetCellFontStyle(col, row, sheet) | CellCode::Bold);
}

// With decimals above 0 the stored value itself is rounded, not just its display, so sum formulas
// add the figures that are shown. With 0 or less the value is stored as passed, and callers that
// want whole numbers must round or convert it first.
void setNumber(TCell5 &cell, int col, int row, int sheet, double value, int decimals)
{
    cell.SetCellNumber(col, row, sheet, decimals > 0 ? RoundHalfUp(decimals, value) : value);
    // A number cell's type and decimals in one change of its format: a result has 100,000 of them.
    cell.model()->modifyFormat(sheet, col, row, [decimals](CellFormat &f) {
        f.valueType = CellCode::ValueNumber;
        // Keeps the decimals within -1 to 15: a setting of 20 becomes 15, and -3 becomes -1.
        f.decimals = std::clamp(decimals, -1, 15);
    });
}

// Clears the horizontal bits before setting the new ones; without that, two horizontal alignments
// could combine. The vertical alignment is kept.
void setAlignH(TCell5 &cell, int col, int row, int sheet, int h)
{
    cell.SetCellAlign(col, row, sheet, (cell.GetCellAlign(col, row, sheet) & ~CellCode::HMask) | h);
}

// The return value tells whether a yes/no could be read at all, and the answer goes to value.
// Callers show an empty cell when it returns false, so a null does not appear as 否.
bool readBool(const QVariant &v, bool &value)
{
    if (!v.isValid() || v.isNull())
        return false;
    if (v.typeId() == QMetaType::Bool) {
        value = v.toBool();
        return true;
    }
    const QString t = v.toString().trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || t == QLatin1String("-1") || t == QLatin1String("1")) {
        value = true;
        return true;
    }
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0")) {
        value = false;
        return true;
    }
    // Other numeric texts count as true unless zero: "2" gives true and "0.0" gives false, while a
    // text such as "abc" is reported as unreadable.
    bool ok = false;
    const double d = t.toDouble(&ok);
    value = ok && d != 0;
    return ok;
}

} // namespace

// ---------------------------------------------------------------- result table

void PrepareResultGrid(TCell5 &cell, int sheet, const varnolt::db::ResultSet &result)
{
    // The range starts at row 0 and column 0, so leftovers of an earlier result in the margin
    // cells go too.
    cell.ClearRange(0, 0, cell.GetColumnCount(sheet) - 1, cell.GetRowCount(sheet) - 1, sheet, 0);
    // Two rows come on top of the records: row 0 and the title row 1. With 50 records the sheet
    // has 52 rows, and the records take rows 2 to 51.
    cell.SetRowCount(result.rowCount() + 2, sheet);
    // Result field k lands in sheet column k, so the counts match; the minimum of 2 keeps column 1
    // present for a result with a single field.
    cell.SetColumnCount(qMax(2, result.columnCount()), sheet);
}

// Field 0 of the result is only the group key and is never shown; fields from 1 on go to the sheet
// column of the same number, described by QueryColumnDescs entry k - 1. The sheet must have been
// sized by PrepareResultGrid. Returns the records written, without the sum row.
int FillResultGrid(TCell5 &cell, int sheet, const varnolt::db::ResultSet &result, int groupTopN)
{
    const int fields = result.columnCount();
    // Stops at the shorter of the chosen columns and the result fields, so a mismatch leaves a
    // column untitled instead of writing past the result.
    for (int i = 0; i < QueryColumns.size() && i + 1 < fields; ++i) {
        cell.SetCellString(i + 1, 1, sheet, QueryColumns.at(i).Title);
        cell.SetCellAlign(i + 1, 1, sheet, CellCode::HCenter | CellCode::VCenter);
        setBold(cell, i + 1, 1, sheet);
    }
    int row = 2;
    QString lastKey;
    int inGroup = 0;
    for (int r = 0; r < result.rowCount(); ++r) {
        if (groupTopN > 0) {
            const QString key = varnolt::db::textOf(result.value(r, 0)).trimmed();
            // The count restarts whenever the key differs from the record before, so records of
            // one group must be adjacent. With groupTopN 2 and keys A, A, A, B the counts are 1,
            // 2, 3, 1: the third A is skipped and row does not advance, so no gap appears.
            inGroup = (r > 0 && key == lastKey) ? inGroup + 1 : 1;
            lastKey = key;
            if (inGroup > groupTopN)
                continue;
        }
        for (int k = 1; k < fields; ++k) {
            const QVariant v = result.value(r, k);
            // Beyond the end of the list, value() gives an empty descriptor; its type becomes 0
            // and the field is shown as left-aligned text.
            const int type = QueryColumnDescs.value(k - 1).FieldType.toInt();
            if (type == 6) {
                bool b = false;
                cell.SetCellString(k, row, sheet, readBool(v, b) ? (b ? QStringLiteral("是") : QStringLiteral("否")) : QString());
            } else if (type == 1 || type == 5) {
                // A null leaves the cell empty instead of showing 0; the alignment is set either
                // way.
                if (v.isValid() && !v.isNull())
                    setNumber(cell, k, row, sheet, double(qRound64(v.toDouble())), 0);
                setAlignH(cell, k, row, sheet, CellCode::HRight);
            } else if (type == 3 || type == 4) {
                if (v.isValid() && !v.isNull())
                    setNumber(cell, k, row, sheet, v.toDouble(), QueryDecimals);
                setAlignH(cell, k, row, sheet, CellCode::HRight);
            } else {
                cell.SetCellString(k, row, sheet, varnolt::db::textOf(v));
                setAlignH(cell, k, row, sheet, CellCode::HLeft);
            }
        }
        ++row;
    }
    const int records = row - 2;
    // Records skipped by the group limit leave unused rows at the end. With 10 records of which 7
    // are kept, row is 9 and the sheet has 12 rows, so 3 rows are deleted from row 9.
    if (cell.GetRowCount(sheet) > row)
        cell.DeleteRows(row, cell.GetRowCount(sheet) - row, sheet);
    for (int k = 1; k < fields; ++k)
        cell.FitColumnWidth(k, sheet);

    bool totals = false;
    for (int k = 1; k < fields; ++k) {
        const int type = QueryColumnDescs.value(k - 1).FieldType.toInt();
        // Type 5 is shown as a whole number but is not summed, so it alone does not bring about a
        // sum row.
        totals = totals || type == 1 || type == 3 || type == 4;
    }
    int lastRow = row - 1;
    // Without records the sum range would end above its own start, so no sum row is added.
    if (records > 0 && totals) {
        cell.SetRowCount(row + 1, sheet);
        cell.SetCellString(1, row, sheet, QStringLiteral("合计"));
        setBold(cell, 1, row, sheet);
        for (int k = 1; k < fields; ++k) {
            const int type = QueryColumnDescs.value(k - 1).FieldType.toInt();
            if (type != 1 && type != 3 && type != 4)
                continue;
            // With 3 records the data is in rows 2 to 4 and the sum in row 5, which gives a range
            // from row 2 to row 4. The sum row itself must stay outside the range, or the formula
            // would refer to itself.
            cell.SetCellFormula(k, row, sheet, QStringLiteral("sum(") + cell.CellReferenceText(k, 2) + QLatin1Char(':')
                                                   + cell.CellReferenceText(k, row - 1) + QLatin1Char(')'));
            cell.SetCellValueType(k, row, sheet, 1);
            cell.SetCellDecimals(k, row, sheet, type == 1 ? 0 : QueryDecimals);
            setAlignH(cell, k, row, sheet, CellCode::HRight);
            setBold(cell, k, row, sheet);
        }
        cell.RecalculateAll(sheet);
        lastRow = row;
    }
    // With only the key field there is no visible column, and the range would end at column 0,
    // before its start.
    if (fields > 1)
        cell.DrawRangeBorder(1, 1, fields - 1, lastRow, sheet, CellCode::KindGrid, CellCode::Thin);
    cell.ShowGridLines(1, sheet);
    return records;
}

// Keeps the title row and the first shown column in view while scrolling. The white read-only
// colour gives the locked cells a plain background.
void FinishResultGrid(TCell5 &cell, int sheet)
{
    cell.FreezeTopRows(1, 1, sheet);
    cell.FreezeLeftColumns(1, 1, sheet);
    cell.setWorkbookReadonly(true);
    cell.setRdonlyCellColor(Qt::white);
}

// ---------------------------------------------------------------- drawn reports

QList<TQuerySheetColumn> ReadQueryColumns(TCell5 &cell, int sheet)
{
    QList<TQuerySheetColumn> out;
    // Column 0 is skipped, but a column without a note still gets an entry. So entry i always
    // describes sheet column i + 1, which the functions below depend on.
    for (int c = 1; c < cell.GetColumnCount(sheet); ++c) {
        const QString note = cell.GetCellNote(c, 0, sheet);
        TQuerySheetColumn q;
        q.FName = item(note, 1);
        q.IsFiexedCol = isTrue(item(note, 3));
        q.IsCanculate = isTrue(item(note, 4));
        q.IsQuate = isTrue(item(note, 5));
        q.EditType = item(note, 6).toInt();
        // A missing or non-numeric item becomes 0, which the fill functions do not treat as one of
        // their special types.
        q.FieldType = item(note, 8).toInt();
        q.IsTotal = isTrue(item(note, 9));
        q.QuateTable = item(note, 14);
        // The font items stay texts so that an empty one can mean "not set", which a number could
        // not tell apart from 0.
        q.Font = item(note, 16);
        q.FontStyle = item(note, 17);
        q.FontSize = item(note, 18);
        q.Align = item(note, 19);
        out.append(q);
    }
    return out;
}

void FormatQuerySheet(TCell5 &cell, int sheet)
{
    const bool isList = QueryRepType == QLatin1String("1");
    cell.setWorkbookReadonly(true);
    cell.ShowGridLines(0, sheet);
    cell.setAllowDragdrop(false);
    cell.setAllowExtend(false);
    cell.setRdonlyCellColor(QueryReadOnlyColour);
    cell.SetPageNumberText(0, 0, isList ? QStringLiteral("第&P页/共&S页") : QString(), sheet);
    // Freezes the head rows above the data: with QueryStartRow 6 these are rows 1 to 5.
    if (QueryStartRow > 0)
        cell.FreezeTopRows(1, QueryStartRow - 1, sheet);
    // A non-fixed column of type 2 is the one WriteFixedRows fills with line numbers. Such a
    // sheet, like a list, keeps two left columns in view instead of one.
    bool plainText = false;
    for (const TQuerySheetColumn &c : ReadQueryColumns(cell, sheet))
        plainText = plainText || (c.FieldType == 2 && !c.IsFiexedCol);
    cell.FreezeLeftColumns(1, isList || plainText ? 2 : 1, sheet);
}

// A cell's note in the head or tail names what to show there. With a unit, the note is looked up
// as a field of that unit, and NAME gives code, blank and name. Without a unit, only NAME and
// UNITCODE are filled, from the root's children; other noted cells keep their text.
void FillHeadTailTexts(TCell5 &cell, int sheet, bool isList, const TUnitValue &unit, const QStringList &rootChildren)
{
    const int rows = cell.GetRowCount(sheet), cols = cell.GetColumnCount(sheet);
    QList<int> visit;
    for (int r = 1; r < QueryStartRow; ++r)
        visit << r;
    // A list begins one row before QueryTailRow. With start and tail both 5 that would be row 4,
    // already visited as a head row, so the check against QueryStartRow drops it.
    for (int r = isList ? QueryTailRow - 1 : QueryTailRow; r < rows; ++r)
        if (r >= QueryStartRow)
            visit << r;
    for (int r : visit)
        for (int c = 1; c < cols; ++c) {
            const QString note = cell.GetCellNote(c, r, sheet).trimmed();
            if (note.isEmpty())
                continue;
            if (unit) {
                if (note.compare(QLatin1String("NAME"), Qt::CaseInsensitive) == 0)
                    cell.SetCellString(c, r, sheet, unit(QStringLiteral("UnitCode")) + QLatin1Char(' ') + unit(QStringLiteral("Name")));
                else
                    cell.SetCellString(c, r, sheet, unit(note));
            } else if (note.compare(QLatin1String("NAME"), Qt::CaseInsensitive) == 0) {
                cell.SetCellString(c, r, sheet, rootChildren.join(QLatin1Char(',')));
            } else if (note.compare(QLatin1String("UNITCODE"), Qt::CaseInsensitive) == 0) {
                QStringList codes;
                // Each text is taken as code, blank, name, and the part before the first blank is
                // the code: "101 Office" gives "101".
                for (const QString &t : rootChildren)
                    codes << t.section(QLatin1Char(' '), 0, 0);
                cell.SetCellString(c, r, sheet, codes.join(QLatin1Char(',')));
            }
        }
}

// Inserts the record rows at QueryStartRow, pushing down what stood there, and moves QueryTailRow
// accordingly. Each call moves it again, so a new run needs the template's own rows and tail row
// restored first.
int FillListRows(TCell5 &cell, int sheet, const QList<TQuerySheetColumn> &columns, const TAdoQuery &rows, bool numberRows,
                 bool totalFollows)
{
    const int records = rows.RecordCount();
    const int start = QueryStartRow;
    if (records > 0) {
        cell.InsertRows(start, 1, sheet);
        for (int i = 0; i < columns.size(); ++i) {
            const TQuerySheetColumn &c = columns.at(i);
            const int col = i + 1;
            cell.SetCellInputType(col, start, sheet, 5);
            for (int side = 0; side < 4; ++side)
                cell.SetCellBorder(col, start, sheet, side, CellCode::Thin);
            // An empty item leaves the inserted cell's own setting alone; the same holds for the
            // style, size and alignment below.
            if (!c.Font.isEmpty())
                cell.SetCellFont(col, start, sheet, c.Font.toInt());
            if (!c.FontStyle.isEmpty())
                cell.SetCellFontStyle(col, start, sheet, c.FontStyle.toInt());
            if (!c.FontSize.isEmpty())
                cell.SetCellFontSize(col, start, sheet, c.FontSize.toDouble());
            if (!c.Align.isEmpty())
                cell.SetCellAlign(col, start, sheet, c.Align.toInt());
        }
        if (records > 1) {
            // The rows below take the first row's format.
            cell.InsertRows(start + 1, records - 1, sheet);
            for (int r = start + 1; r < start + records; ++r)
                for (int i = 0; i < columns.size(); ++i) {
                    const int col = i + 1;
                    cell.SetCellInputType(col, r, sheet, 5);
                    for (int side = 0; side < 4; ++side)
                        cell.SetCellBorder(col, r, sheet, side, CellCode::Thin);
                    cell.SetCellFont(col, r, sheet, cell.GetCellFontIndex(col, start, sheet));
                    cell.SetCellFontStyle(col, r, sheet, cell.GetCellFontStyle(col, start, sheet));
                    cell.SetCellFontSize(col, r, sheet, cell.GetCellFontSize(col, start, sheet));
                    cell.SetCellAlign(col, r, sheet, cell.GetCellAlign(col, start, sheet));
                }
        }
    }
    // One data row is already counted in the tail, hence records - 1. With start 5, tail 6, 5
    // records and a total, the tail becomes 11: records in rows 5 to 9, the total in row 10.
    const int grow = records > 0 ? records - 1 + (totalFollows ? 1 : 0) : (totalFollows ? 1 : 0);
    QueryTailRow += grow;
    // When a total follows, its row does not exist yet, so AddListTotalRow marks the areas after
    // inserting it.
    if (!totalFollows)
        MarkReportAreas(cell, 1, start, QueryTailRow, sheet);

    for (int r = 0; r < records; ++r) {
        const int row = start + r;
        // The margin cell's note ties the sheet row to its record's Id.
        cell.SetCellNote(0, row, sheet, varnolt::db::textOf(rows.Value(r, QStringLiteral("Id"))));
        for (int i = 0; i < columns.size(); ++i) {
            const TQuerySheetColumn &c = columns.at(i);
            const int col = i + 1;
            const QVariant v = rows.Value(r, c.FName);
            switch (c.FieldType) {
            case 1:
                if (v.isValid() && !v.isNull())
                    setNumber(cell, col, row, sheet, double(v.toLongLong()), 0);
                break;
            case 3:
            case 4:
                if (v.isValid() && !v.isNull())
                    setNumber(cell, col, row, sheet, v.toDouble(), QueryDecimals);
                break;
            case 5: {
                // With numberRows the stored number is replaced by 1, 2, 3 in display order.
                // Otherwise a null shows as 0, unlike the other number types, which leave the cell
                // empty.
                const double n = numberRows ? r + 1 : v.toDouble();
                setNumber(cell, col, row, sheet, n, 0);
                cell.SetCellNote(col, row, sheet, QString::number(qlonglong(n)));
                break;
            }
            case 6: {
                bool b = false;
                cell.SetCellString(col, row, sheet, readBool(v, b) ? (b ? QStringLiteral("是") : QStringLiteral("否")) : QString());
                break;
            }
            default:
                cell.SetCellString(col, row, sheet, varnolt::db::textOf(v));
            }
        }
    }
    return records;
}

// Call after FillListRows with totalFollows set, since QueryTailRow must already count this row.
// The caller gives the rows to sum in firstRow and lastRow.
void AddListTotalRow(TCell5 &cell, int sheet, const QList<TQuerySheetColumn> &columns, int records, int firstRow,
                     int lastRow)
{
    const int row = QueryStartRow + records;
    cell.InsertRows(row, 1, sheet);
    MarkReportAreas(cell, 1, QueryStartRow, QueryTailRow, sheet);
    if (QueryTotalShowCol > 0)
        cell.SetCellString(QueryTotalShowCol, row, sheet, QStringLiteral("合计"));
    for (int i = 0; i < columns.size(); ++i) {
        const TQuerySheetColumn &c = columns.at(i);
        const int col = i + 1;
        for (int side = 0; side < 4; ++side)
            cell.SetCellBorder(col, row, sheet, side, CellCode::Thin);
        cell.SetCellInputType(col, row, sheet, 5);
        // Without records the row keeps its label and borders but gets no formulas.
        if (!c.IsTotal || records == 0)
            continue;
        cell.SetCellValueType(col, row, sheet, 1);
        // Sums of amounts take their decimals from the money unit, not from QueryDecimals as the
        // records do.
        cell.SetCellDecimals(col, row, sheet, c.FieldType == 1 || c.FieldType == 5 ? 0 : MoneyUnitDigits(QueryMoneyUnit));
        if (!c.Font.isEmpty())
            cell.SetCellFont(col, row, sheet, c.Font.toInt());
        if (!c.FontStyle.isEmpty())
            cell.SetCellFontStyle(col, row, sheet, c.FontStyle.toInt());
        if (!c.FontSize.isEmpty())
            cell.SetCellFontSize(col, row, sheet, c.FontSize.toDouble());
        if (!c.Align.isEmpty())
            cell.SetCellAlign(col, row, sheet, c.Align.toInt());
        cell.SetCellFormula(col, row, sheet, QStringLiteral("sum(") + cell.CellReferenceText(col, firstRow) + QLatin1Char(':')
                                                 + cell.CellReferenceText(col, lastRow) + QLatin1Char(')'));
    }
    cell.RecalculateAll(sheet);
    ComputeReportTotals(cell, sheet);
}

void ComputeReportTotals(TCell5 &cell, int sheet)
{
    // The total is expected directly above QueryTailRow, so the tail must be up to date. Cells in
    // that row without a formula are left alone.
    const int row = QueryTailRow - 1;
    for (int c = 1; c < cell.GetColumnCount(sheet); ++c) {
        const QString f = cell.GetCellFormula(c, row, sheet);
        if (!f.isEmpty())
            cell.SetCellNumber(c, row, sheet, cell.EvaluateFormula(f, sheet));
    }
}

// ---------------------------------------------------------------- fixed rows

void ApplyCellEditCondition(TCell5 &cell, int col, int row, int sheet, const TUnitValue &unit, bool allMet)
{
    // Decides from the cell's note whether the cell takes a figure or shows its substitute text.
    // The verdict goes into item 7, which WriteFixedRows reads right afterwards. Items used: 1 the
    // edit type, 2 a flag, 5 the substitute text, 6 the condition.
    QString note = cell.GetCellNote(col, row, sheet);
    // A note of six items gets its seventh here, so the verdict has a place to be written.
    if (CountStrItems(note, Bar) < 7)
        note += QStringLiteral("|False");
    const int editType = item(note, 1).toInt();
    const QString showStr = item(note, 5);
    auto showText = [&](bool centred) {
        cell.SetCellString(col, row, sheet, showStr);
        cell.SetCellInputType(col, row, sheet, 5);
        if (centred)
            setAlignH(cell, col, row, sheet, CellCode::HCenter);
    };
    switch (editType) {
    case 0:
        // When item 2 is true, the cell and the verdict already in item 7 are left as they are.
        if (!isTrue(item(note, 2))) {
            showText(true);
            SetStrItem(Bar, QStringLiteral("False"), 7, note);
        }
        break;
    case 1:
        SetStrItem(Bar, QStringLiteral("True"), 7, note);
        break;
    case 4:
        SetStrItem(Bar, QStringLiteral("False"), 7, note);
        break;
    case 2:
    case 3:
    case 5: {
        // allMet skips the evaluation altogether. Without a unit each field is handed over as an
        // invalid value.
        const bool met = allMet
                         || EvalEditCondition(item(note, 6), [&](const QString &field) -> QVariant {
                                return unit ? QVariant(unit(field)) : QVariant();
                            });
        // Type 5 ends with False in item 7 in both cases. The unmet case differs by showing the
        // text and also resetting items 2 and 8.
        if (editType == 5) {
            if (met) {
                SetStrItem(Bar, QStringLiteral("False"), 7, note);
            } else {
                showText(true);
                SetStrItem(Bar, QStringLiteral("False"), 2, note);
                SetStrItem(Bar, QStringLiteral("False"), 7, note);
                SetStrItem(Bar, QString(), 8, note);
            }
        } else if (met) {
            SetStrItem(Bar, QStringLiteral("True"), 7, note);
        } else {
            // Types 2 and 3 differ here only in alignment: the text of type 2 is centred, that of
            // type 3 keeps its alignment.
            showText(editType == 2);
            SetStrItem(Bar, QStringLiteral("False"), 7, note);
        }
        break;
    }
    default:
        break;
    }
    // The changed note stays in the sheet, so a later call starts from this result and not from
    // the template's note.
    cell.SetCellNote(col, row, sheet, note);
}

// Fills the existing rows from QueryStartRow up to, but not including, QueryTailRow; no rows are
// inserted. unitIsLeaf selects which rule decides whether a figure replaces the cell's content.
void WriteFixedRows(TCell5 &cell, int sheet, const QList<TQuerySheetColumn> &columns, const TAdoQuery &rows,
                    bool unitIsLeaf, const TUnitValue &unit, bool allMet)
{
    const auto clearRow = [&](int r) {
        for (int i = 0; i < columns.size(); ++i) {
            const TQuerySheetColumn &c = columns.at(i);
            // Row captions, line numbers and columns of types 6 and 7 stay when the figures are
            // cleared.
            if (c.IsFiexedCol || c.FieldType == 2 || c.FieldType == 6 || c.FieldType == 7)
                continue;
            cell.SetCellString(i + 1, r, sheet, QString());
        }
    };
    if (rows.RecordCount() == 0) {
        for (int r = QueryStartRow; r < QueryTailRow; ++r)
            clearRow(r);
        return;
    }
    // A record belongs to the sheet row its RowNum names, as in data entry: a unit that lacks a
    // fixed row must not shift the rows below it up.
    const bool byRowNum = rows.HasField(QStringLiteral("RowNum"));
    QSet<int> placed;
    for (int rec = 0; rec < rows.RecordCount(); ++rec) {
        int row = QueryStartRow + rec;
        if (byRowNum) {
            row = rows.Value(rec, QStringLiteral("RowNum")).toInt();
            // With start 5 and tail 10, only RowNum 5 to 9 is accepted; a null RowNum reads as 0
            // and is skipped. If two records name the same row, the first one wins.
            if (row < QueryStartRow || row >= QueryTailRow || placed.contains(row))
                continue;
        }
        placed.insert(row);
        for (int i = 0; i < columns.size(); ++i) {
            const TQuerySheetColumn &c = columns.at(i);
            const int col = i + 1;
            const QVariant v = rows.Value(rec, c.FName);
            if (c.IsFiexedCol) {
                cell.SetCellString(col, row, sheet, varnolt::db::textOf(v));
                continue;
            }
            if (c.FieldType == 2) {
                // The line number follows the sheet row, not the record: with start 5, row 7 shows
                // 3 even if row 6 has no record.
                cell.SetCellString(col, row, sheet, QString::number(row - QueryStartRow + 1));
                continue;
            }
            // Must run before the note is read, because it sets item 7, on which the write test
            // depends.
            ApplyCellEditCondition(cell, col, row, sheet, unit, allMet);
            const QString note = cell.GetCellNote(col, row, sheet);
            const int editType = item(note, 1).toInt();
            const QString editable = item(note, 7);
            bool write;
            // For a leaf unit, an unmet type 2 cell has False in item 7; it is then written only
            // if item 2 is true, and otherwise keeps its substitute text. Types 3, 4 and 5 are
            // written whatever the verdict. For other units only type 0 is held back.
            if (unitIsLeaf)
                write = isTrue(editable) || (editable.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0
                                             && isTrue(item(note, 2)))
                        || editType == 3 || editType == 4 || editType == 5;
            else
                write = editType != 0;
            if (!write)
                continue;
            // A null figure is written as 0 here, while FillListRows leaves such a cell empty.
            setNumber(cell, col, row, sheet, c.FieldType == 1 ? double(qRound64(v.toDouble())) : v.toDouble(),
                      c.FieldType == 1 ? 0 : QueryDecimals);
            cell.SetCellInputType(col, row, sheet, 5);
            setAlignH(cell, col, row, sheet, CellCode::HRight);
        }
    }
    // Rows the unit has no record for show nothing, not the figures of the last run.
    if (byRowNum)
        for (int r = QueryStartRow; r < QueryTailRow; ++r)
            if (!placed.contains(r))
                clearRow(r);
}
