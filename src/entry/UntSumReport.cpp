/*
 * Draws a report template and fills it with the totals of several chosen units. DrawSumSheet comes
 * first: it lays out the template and sets the row and column bounds. FillFixedSums then writes a
 * note into the data cells, derives the columns to add from those notes, and places the rows of
 * one grouped query by their RowNum. LabelSumRegions and FinishSumSheet rely on the row count and
 * the notes left by that step. The statement builders check table and column names before putting
 * them into SQL text, and pass unit codes as bound parameters.
 */
#include "entry/UntSumReport.h"

#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "core/UntShowProgress.h"
#include "entry/UntEntryLoad.h"
#include "entry/UntFormulaEngine.h"
#include "platform/cell/TCell5.h"
#include "platform/db/Database.h"
#include "templates/UntLoadReport.h"
#include "templates/UntNoteCodec.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <stdexcept>

namespace {

using varnolt::db::isValidName;
using varnolt::db::quoteIdent;
using varnolt::db::textOf;

// Background of read-only cells on the sheet; drawSheet uses white instead for RepType 2.
const QColor SumReadOnlyColour(64, 255, 159);

// The template's ReportM row is gone (the tree was built before it was deleted).
struct NoTemplate : std::exception {};

// The columns of the attachment lists that a summed list fills; jj to pp are summed.
const QStringList ListSumColumns = {QStringLiteral("jj"), QStringLiteral("kk"), QStringLiteral("ll"),
                                    QStringLiteral("mm"), QStringLiteral("nn"), QStringLiteral("oo"),
                                    QStringLiteral("pp")};

// Amounts are added as whole ten-thousandths, which SQLite adds exactly as integers, so a sum
// over many rows does not drift in binary and rounds as the recalculation rounds (to 4 decimals,
// then half up to 2).
QString exactSum(const QString &column)
{
    // 0.1 and 0.2 are added as 1000 + 2000 = 3000 and come back as 0.3. Dividing by 10000.0 rather
    // than 10000 keeps SQLite from cutting off the decimals, and IFNULL gives 0 when the column
    // has nothing but Nulls.
    return QStringLiteral("IFNULL(SUM(CAST(ROUND(%1 * 10000) AS INTEGER)), 0) / 10000.0").arg(column);
}

bool isTextType(int fieldType) { return fieldType == 2 || fieldType == 6 || fieldType == 7; }

// Flags may come back as text or as numbers. The text "True" in any case, or a text holding a
// nonzero integer such as "-1", is true; other text, Null and 0 are false.
bool boolValue(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        return s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || s.toInt() != 0;
    }
    return v.isValid() && !v.isNull() && v.toLongLong() != 0;
}

// Gives differently stored flags one spelling, because the notes built from them are later
// compared as text.
QString boolText(const QVariant &v) { return BoolText(boolValue(v)); }

// A statement of the sum's own that must succeed; its failure ends the unit of work.
void openOrThrow(TAdoQuery &q, const QString &sql, const QVariantList &params = {})
{
    // DrawSumSheet turns exceptions into messages, but FillFixedSums has no handler, so there the
    // error goes on to its caller.
    if (!q.Open(sql, params))
        throw varnolt::db::DbError(q.LastError(), sql);
}

void closeProgressWindow()
{
    if (frmShowProgress)
        frmShowProgress->hide();
}

void setAllBorders(TCell5 &cell, int col, int row, int sheet, int style)
{
    // Counts through the side codes, so the values from Left to Bottom must stay consecutive.
    for (int side = CellCode::Left; side <= CellCode::Bottom; ++side)
        cell.SetCellBorder(col, row, sheet, side, style);
}

// A chosen unit's value of a head or tail cell's Unit column, as the sum shows it.
QString unitFieldText(const varnolt::db::ResultSet &unit, const QString &field)
{
    const QString value = textOf(unit.value(0, field)).trimmed();
    // An empty value returns before the code is put in front, so a unit without a name does not
    // show up as a bare code.
    if (value.isEmpty())
        return value;
    // Names are shown behind their code, for example "0101 Finance"; other fields are shown as
    // they are.
    const QString upper = field.trimmed().toUpper();
    if (upper == QLatin1String("DEPT_NAME"))
        return textOf(unit.value(0, QStringLiteral("Dept_Code"))) + QLatin1Char(' ') + value;
    if (upper == QLatin1String("NAME"))
        return textOf(unit.value(0, QStringLiteral("UnitCode"))) + QLatin1Char(' ') + value;
    return value;
}

void drawSheet(TCell5 &cell, TEntrySheet &s, TSumSheet &sum, const QStringList &unitIds)
{
    const int sheet = s.Sheet;
    const int conn = EntryConnIndex;
    TAdoQuery m(conn);
    openOrThrow(m, QStringLiteral("SELECT * FROM ReportM WHERE Id = ?"), {s.ReportId});
    // Reported by its own exception type, so that DrawSumSheet can show an information text
    // instead of the general error.
    if (m.IsEmpty())
        throw NoTemplate();

    // A refresh draws the sheet again from nothing.
    cell.ClearRange(0, 0, cell.GetColumnCount(sheet), cell.GetRowCount(sheet), sheet, CellCode::ClearAll);
    cell.FreezeTopRows(1, -1, sheet);
    cell.FreezeLeftColumns(1, -1, sheet);

    // Both counts include row 0 and column 0; the loops over the template therefore run from 1 to
    // below the count.
    sum.TemplateRowCount = m.FieldByName(QStringLiteral("RowNum")).toInt();
    sum.TemplateColCount = m.FieldByName(QStringLiteral("ColNum")).toInt();
    sum.SumTitle.clear();
    s.StartRow = m.FieldByName(QStringLiteral("StartRow")).toInt();
    s.TailRow = m.FieldByName(QStringLiteral("TailRow")).toInt();
    cell.SetRowCount(sum.TemplateRowCount, sheet);
    cell.SetColumnCount(sum.TemplateColCount, sheet);

    TAdoQuery sizes(conn);
    openOrThrow(sizes, QStringLiteral("SELECT * FROM ReportRowCol WHERE ReportId = ? ORDER BY RowOrCol, Seq"), {s.ReportId});
    for (sizes.First(); !sizes.Eof(); sizes.Next()) {
        const int seq = sizes.FieldByName(QStringLiteral("Seq")).toInt();
        const int size = sizes.FieldByName(QStringLiteral("HeiOrWid")).toInt();
        if (sizes.FieldByName(QStringLiteral("RowOrCol")).toInt() == 1)
            cell.SetRowHeight(1, seq, size, sheet);
        else
            cell.SetColumnWidth(1, seq, size, sheet);
    }

    // The chosen units, in the order they were chosen.
    QVector<varnolt::db::ResultSet> units;
    // Units are read from connection 0, not from the entry connection that holds the template. An
    // id without a record is left out.
    for (const QString &id : unitIds) {
        TAdoQuery u(0);
        openOrThrow(u, QStringLiteral("SELECT * FROM Unit WHERE Id = ?"), {id});
        if (!u.IsEmpty())
            units.append(u.Result());
    }

    TAdoQuery ht(conn);
    openOrThrow(ht, QStringLiteral("SELECT * FROM ReportHeadTail WHERE ReportId = ? ORDER BY rowid"), {s.ReportId});
    for (ht.First(); !ht.Eof(); ht.Next()) {
        const int col = ht.FieldByName(QStringLiteral("Col")).toInt(), row = ht.FieldByName(QStringLiteral("Row")).toInt();
        const int c1 = ht.FieldByName(QStringLiteral("StartCol")).toInt(), r1 = ht.FieldByName(QStringLiteral("StartRow")).toInt();
        const int c2 = ht.FieldByName(QStringLiteral("EndCol")).toInt(), r2 = ht.FieldByName(QStringLiteral("EndRow")).toInt();
        cell.MergeRange(c1, r1, c2, r2, sheet);
        // A cell takes the units' values unless it is a title or has ShowType 1; those show the
        // template's own text.
        const bool variable = ht.FieldByName(QStringLiteral("ShowType")).toInt() != 1
                              && !boolValue(ht.FieldByName(QStringLiteral("IsTitle")));
        if (variable) {
            const QString field = ht.FieldAsString(QStringLiteral("AssociateField")).trimmed();
            // The values are joined in the order of the units, and units with an empty field add
            // nothing, so no stray commas appear. SumTitle is set anew for each such cell and ends
            // with the text of the last one.
            QStringList values;
            for (const varnolt::db::ResultSet &u : units) {
                const QString v = field.isEmpty() ? QString() : unitFieldText(u, field);
                if (!v.isEmpty())
                    values << v;
            }
            sum.SumTitle = values.join(QLatin1Char(','));
            cell.SetCellString(col, row, sheet, sum.SumTitle);
        } else {
            cell.SetCellString(col, row, sheet, ht.FieldAsString(QStringLiteral("ShowStr")));
        }
        // Null means the template gives no setting. It is tested because toInt would turn Null
        // into 0, which would then be applied as a real code.
        if (!ht.FieldByName(QStringLiteral("Font")).isNull())
            cell.SetCellFont(col, row, sheet, ht.FieldByName(QStringLiteral("Font")).toInt());
        if (!ht.FieldByName(QStringLiteral("FontStyle")).isNull())
            cell.SetCellFontStyle(col, row, sheet, ht.FieldByName(QStringLiteral("FontStyle")).toInt());
        if (ht.FieldByName(QStringLiteral("FontSize")).toDouble() > 0)
            cell.SetCellFontSize(col, row, sheet, ht.FieldByName(QStringLiteral("FontSize")).toDouble());
        if (!ht.FieldByName(QStringLiteral("Align")).isNull())
            cell.SetCellAlign(col, row, sheet, ht.FieldByName(QStringLiteral("Align")).toInt());
        cell.SetCellTextStyle(col, row, sheet, ht.FieldByName(QStringLiteral("CellTextStyle")).toInt());
        // LineType lists side codes: "0|2" draws sides 0 and 2 with LineSize. The border is set on
        // each cell of the merged range, not just on its first cell, and parts that are not
        // numbers are skipped.
        const QString lineType = ht.FieldAsString(QStringLiteral("LineType"));
        const int lineSize = ht.FieldByName(QStringLiteral("LineSize")).toInt();
        const int sides = lineType.trimmed().isEmpty() ? 0 : CountStrItems(lineType, QStringLiteral("|"));
        for (int i = 1; i <= sides; ++i) {
            bool ok = false;
            const int side = GetStrItem(lineType, QStringLiteral("|"), i).trimmed().toInt(&ok);
            if (!ok)
                continue;
            for (int r = r1; r <= r2; ++r)
                for (int c = c1; c <= c2; ++c)
                    cell.SetCellBorder(c, r, sheet, side, lineSize);
        }
    }

    // NumberFixedRows writes into the control's current sheet.
    const int current = cell.GetCurrentSheet();
    cell.SetCurrentSheet(sheet);
    const bool numbered = NumberFixedRows(s.ReportId, s.StartRow, s.TailRow - 1, cell, conn);
    // The former sheet is selected again before the result is tested, so a failure does not leave
    // the control on another sheet.
    cell.SetCurrentSheet(current);
    if (!numbered)
        throw std::runtime_error("numbering the fixed rows failed");

    // Locks the whole template area. FillFixedSums gives its cells other input types while it
    // formats them and locks them again at the end.
    for (int r = 1; r < sum.TemplateRowCount; ++r)
        for (int c = 1; c < sum.TemplateColCount; ++c)
            cell.SetCellInputType(c, r, sheet, CellCode::InputReadOnly);

    if (s.RepType == 2) {
        cell.setRdonlyCellColor(Qt::white);
        cell.SetPrintTitleRows(1, 0, sheet);
    } else {
        cell.setRdonlyCellColor(SumReadOnlyColour);
        cell.SetPrintTitleRows(1, s.StartRow, sheet);
    }
}

} // namespace

// Codes select by prefix, so a code also takes in the units whose longer codes begin with it.
// Codes are grouped by length to need one comparison per length: "01", "02" and "0305" give
// (SUBSTR(c, 1, 2) IN (?,?) OR SUBSTR(c, 1, 4) IN (?)). The codes are appended to `params` in the
// order of their marks, shortest length first, behind what the list already holds.
QString UnitCodeCondition(const QStringList &codes, QVariantList &params, const QString &column)
{
    QMap<int, QStringList> byLength;
    for (const QString &code : codes) {
        const QString c = code.trimmed();
        // Blank codes are dropped, as a prefix of length 0 would match each unit; duplicates are
        // dropped too.
        if (!c.isEmpty() && !byLength[int(c.size())].contains(c))
            byLength[int(c.size())] << c;
    }
    // Without a code the condition matches nothing. Leaving it out would add up all units.
    if (byLength.isEmpty())
        return QStringLiteral("(1 = 0)");
    QStringList groups;
    for (auto it = byLength.cbegin(); it != byLength.cend(); ++it) {
        QStringList marks;
        for (const QString &c : it.value()) {
            marks << QStringLiteral("?");
            params << c;
        }
        groups << QStringLiteral("SUBSTR(%1, 1, %2) IN (%3)").arg(column).arg(it.key()).arg(marks.join(QLatin1Char(',')));
    }
    return QLatin1Char('(') + groups.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

// False means that a statement failed. True with an empty list means that the report is summed
// from variant tables and none of them is applied; callers have to tell the two apart.
bool SumSourceTables(const QString &tableName, int repType, QStringList &tables)
{
    tables.clear();
    QStringList variants;
    // For BudgetKind 1 these attachments are added up from two variant tables instead of their
    // own. With CurYear 2024, a fixed report "fujianone2024" reads nnnfujianoneone2024 and
    // wwwfujianonetwo2024, as far as each is applied.
    if (BudgetKind == 1) {
        if (repType == 0 && tableName.startsWith(QLatin1String("fujianone"), Qt::CaseInsensitive))
            variants = {QStringLiteral("nnnfujianoneone"), QStringLiteral("wwwfujianonetwo")};
        else if (repType == 1 && tableName.startsWith(QLatin1String("fujiantwo"), Qt::CaseInsensitive))
            variants = {QStringLiteral("nnnfujiantwoone"), QStringLiteral("wwwfujiantwotwo")};
        else if (repType == 1 && tableName.startsWith(QLatin1String("fujianthree"), Qt::CaseInsensitive))
            variants = {QStringLiteral("nnnfujianthreeone"), QStringLiteral("wwwfujianthreetwo")};
    }
    // A report outside those cases is summed from its own table, without asking whether it is
    // applied.
    if (variants.isEmpty()) {
        tables << tableName;
        return true;
    }
    for (const QString &caption : variants) {
        TAdoQuery q(EntryConnIndex);
        if (!q.Open(QStringLiteral("SELECT Id FROM ReportM WHERE Caption = ? AND IsApply <> 0 AND YearId = ?"),
                    {caption, CurYearId}))
            return false;
        if (!q.IsEmpty())
            tables << caption + QString::number(CurYear);
    }
    return true;
}

// Needs at least one table, since the inner query would otherwise be empty. A bad table name
// throws std::invalid_argument, which is not a DbError.
QString ListSumStatement(const QStringList &tables, const QStringList &codes, QVariantList &params)
{
    QStringList parts;
    for (const QString &t : tables) {
        if (!isValidName(t))
            throw std::invalid_argument("invalid table name");
        QStringList cols{QStringLiteral("UnitId")};
        for (const QString &c : ListSumColumns)
            cols << quoteIdent(c);
        // The codes are bound again for each table: two tables and three codes make six
        // parameters, in the order of the tables.
        parts << QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                     .arg(cols.join(QStringLiteral(", ")), quoteIdent(t), UnitCodeCondition(codes, params));
    }
    QStringList sums, outer;
    for (const QString &c : ListSumColumns) {
        sums << exactSum(quoteIdent(c)) + QStringLiteral(" AS ") + quoteIdent(c);
        outer << QStringLiteral("s.") + quoteIdent(c);
    }
    // Gives one row per unit. The constants stand in for list columns that have no meaning in a
    // sum, so the result keeps their names and places. UNION ALL is needed because UNION would
    // merge equal rows and lose their amounts. The join drops units that have no Unit record.
    return QStringLiteral("SELECT '' AS sd_code, s.UnitId AS unitid, u.UnitCode AS unitcode, '' AS rownum, '' AS aa, "
                          "u.Name AS bb, '' AS cc, '' AS dd, '' AS ee, 'False' AS ff, '' AS gg, 0 AS hh, 0 AS ii, %1, "
                          "u.Name AS id "
                          "FROM (SELECT UnitId, %2 FROM (%3) GROUP BY UnitId) s JOIN Unit u ON u.Id = s.UnitId "
                          "ORDER BY u.UnitCode")
        .arg(outer.join(QStringLiteral(", ")), sums.join(QStringLiteral(", ")), parts.join(QStringLiteral(" UNION ALL ")));
}

// Builds one result row per RowNum over the tables and units. `read` names the columns taken from
// the source tables, `select` what is made of them after grouping.
QString FixedSumStatement(const QStringList &tables, const QString &fixedName, const QVector<TSumColumn> &columns,
                          const QStringList &codes, QVariantList &params)
{
    if (!isValidName(fixedName))
        throw std::invalid_argument("invalid column name");
    QStringList read{QStringLiteral("RowNum"), quoteIdent(fixedName)};
    QStringList select{QStringLiteral("RowNum"), QStringLiteral("MIN(%1) AS %1").arg(quoteIdent(fixedName))};
    // Two grid columns may show the same field. It is read once, compared without regard to case
    // and starting with the fixed column, because a name occurring twice in the inner query could
    // not be told apart in the outer one.
    QSet<QString> seen{fixedName.toLower()};
    for (const TSumColumn &c : columns) {
        if (!isValidName(c.FName))
            throw std::invalid_argument("invalid column name");
        const QString name = quoteIdent(c.FName);
        if (!seen.contains(c.FName.toLower())) {
            read << name;
            seen.insert(c.FName.toLower());
        }
        // A text is shown if the units agree on it and left empty if they differ. MIN and MAX
        // ignore Null, so a unit without a value does not spoil the agreement.
        if (isTextType(c.FieldType))
            select << QStringLiteral("CASE WHEN MIN(%1) = MAX(%1) THEN MIN(%1) ELSE '' END AS %1").arg(name);
        else
            select << exactSum(name) + QStringLiteral(" AS ") + quoteIdent(c.FName + QString::number(c.Col));
    }
    QStringList parts;
    for (const QString &t : tables) {
        if (!isValidName(t))
            throw std::invalid_argument("invalid table name");
        parts << QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                     .arg(read.join(QStringLiteral(", ")), quoteIdent(t), UnitCodeCondition(codes, params));
    }
    // One row per fixed row: rows of different units whose fixed text differs still add up.
    return QStringLiteral("SELECT %1 FROM (%2) GROUP BY RowNum ORDER BY RowNum")
        .arg(select.join(QStringLiteral(", ")), parts.join(QStringLiteral(" UNION ALL ")));
}

bool DrawSumSheet(TCell5 &cell, TEntrySheet &s, TSumSheet &sum, const QStringList &unitIds)
{
    try {
        drawSheet(cell, s, sum, unitIds);
        return true;
    } catch (const NoTemplate &) {
        closeProgressWindow();
        ShowInfo(SumText::NoReportInfo);
    } catch (const std::exception &) {
        closeProgressWindow();
        ShowError(EntryText::ReportInfoRetry);
    }
    return false;
}

// Returns 1 when the sheet is filled, 0 when no source table is applied, and -1 when finding the
// tables or the sum query fails; the template queries throw instead. StartRow and TemplateColCount
// must have been set by DrawSumSheet.
int FillFixedSums(TCell5 &cell, TEntrySheet &s, const TSumSheet &sum, const QStringList &codes)
{
    const int sheet = s.Sheet;
    const int conn = EntryConnIndex;

    // 1. The fixed rows.
    TAdoQuery fixedRows(conn);
    openOrThrow(fixedRows, QStringLiteral("SELECT r.RowNum, r.ShowStr, c.ColNum FROM ReportFiexedRow r "
                                          "JOIN ReportCol c ON c.Id = r.ColId WHERE r.ReportId = ? ORDER BY r.RowNum"),
                {s.ReportId});
    // RowNum is used directly as the grid row. The set later decides which rows get notes and
    // which result rows are accepted.
    QSet<int> rowNums;
    for (fixedRows.First(); !fixedRows.Eof(); fixedRows.Next()) {
        const int col = fixedRows.FieldByName(QStringLiteral("ColNum")).toInt();
        const int row = fixedRows.FieldByName(QStringLiteral("RowNum")).toInt();
        cell.SetCellInputType(col, row, sheet, CellCode::InputText);
        setAllBorders(cell, col, row, sheet, CellCode::Thin);
        cell.SetCellString(col, row, sheet, fixedRows.FieldAsString(QStringLiteral("ShowStr")));
        rowNums.insert(row);
    }
    // One record is counted as one grid row, so the data area computed below assumes one record
    // per row and no gaps: StartRow 6 with 10 records ends at row 15.
    s.RowCount = fixedRows.RecordCount();

    // 2. The notes and formats of the fixed area's cells.
    TAdoQuery cols(conn), forms(conn);
    openOrThrow(cols, QStringLiteral("SELECT * FROM ReportCol WHERE ReportId = ? ORDER BY ColNum"), {s.ReportId});
    openOrThrow(forms, QStringLiteral("SELECT f.*, r.RowNum FROM ReportForm f JOIN ReportFiexedRow r ON r.RowId = f.RowId "
                                      "WHERE f.ReportId = ?"),
                {s.ReportId});
    // Lets each cell find its form record without a search through the list; -1 stands for none.
    QHash<QString, int> formOf;   // "colId:rowNum" -> record
    for (int i = 0; i < forms.RecordCount(); ++i)
        formOf.insert(forms.Value(i, QStringLiteral("ColId")).toString() + QLatin1Char(':')
                          + forms.Value(i, QStringLiteral("RowNum")).toString(),
                      i);
    for (int i = 0; i < cols.RecordCount(); ++i) {
        auto v = [&](const char *name) { return cols.Value(i, QLatin1String(name)); };
        const int col = v("ColNum").toInt();
        if (col < 1 || col >= cell.GetColumnCount(sheet))
            continue;
        const bool fixedCol = boolValue(v("IsFiexedCol"));
        const int fieldType = v("FieldType").toInt();
        // Filled with nothing but the font settings, as the carrier that ApplyColumnFont takes.
        TColData font;
        font.Font = textOf(v("Font"));
        font.FontStyle = textOf(v("FontStyle"));
        font.FontSize = textOf(v("FontSize"));
        font.Align = textOf(v("Align"));
        // These 13 column items are followed by four items of the cell, 17 in all. Their order is
        // the contract with the SumNote positions that NoteItem reads here and in FinishSumSheet,
        // so an item cannot be inserted or moved on one side alone.
        QStringList items{textOf(v("FName")), boolText(v("IsCheckOnce")), BoolText(fixedCol), boolText(v("IsCanculate")),
                          boolText(v("IsQuate")), textOf(v("EditType")), QString::number(col), QString::number(fieldType),
                          boolText(v("IsTotal")), textOf(v("Id")), textOf(v("SizeNum")), textOf(v("Caption")),
                          textOf(v("DateStyle"))};
        for (int row : rowNums) {
            const int f = formOf.value(textOf(v("Id")) + QLatin1Char(':') + QString::number(row), -1);
            // Without a form record a cell of an ordinary column gets no note, and the fill step
            // passes over it. A cell of the fixed column gets four empty items so that its note
            // has the full length.
            if (f < 0 && !fixedCol)
                continue;
            QStringList note = items;
            if (f >= 0)
                note << textOf(forms.Value(f, QStringLiteral("EditType")))
                     << boolText(forms.Value(f, QStringLiteral("IsCanculate")))
                     << textOf(forms.Value(f, QStringLiteral("CanculateType")))
                     << textOf(forms.Value(f, QStringLiteral("ShowStr")));
            else
                note << QString() << QString() << QString() << QString();
            cell.SetCellNote(col, row, sheet, note.join(QLatin1Char('|')));
            // Type 2 is text, type 1 a whole number, and the rest take the decimals of the money
            // unit.
            if (fieldType == 2) {
                cell.SetCellValueType(col, row, sheet, CellCode::ValueText);
            } else {
                cell.SetCellValueType(col, row, sheet, CellCode::ValueNumber);
                if (fieldType == 1) {
                    cell.SetCellInputType(col, row, sheet, CellCode::InputInteger);
                    cell.SetCellDecimals(col, row, sheet, 0);
                } else {
                    cell.SetCellInputType(col, row, sheet, CellCode::InputDecimal);
                    cell.SetCellDecimals(col, row, sheet, s.MoneyDigits);
                }
            }
            ApplyColumnFont(cell, font, col, row, sheet);
            setAllBorders(cell, col, row, sheet, CellCode::Thin);
        }
    }

    // 3. The data area.
    s.FirstDataRow = s.StartRow;
    s.LastDataRow = s.StartRow + s.RowCount - 1;

    // 4. The columns, from the notes of the first data row.
    QString fixedName;
    int fixedCol = 0;
    QVector<TSumColumn> columns;
    for (int col = 1; col < sum.TemplateColCount; ++col) {
        // The first data row speaks for the whole column: a column whose cell there has no note is
        // not summed.
        const QString note = cell.GetCellNote(col, s.StartRow, sheet);
        const QString name = NoteItem(note, SumNote::FName).trimmed();
        if (name.isEmpty())
            continue;
        if (NoteBool(note, SumNote::IsFiexedCol)) {
            fixedName = name;
            fixedCol = col;
        } else {
            columns.append({col, name, NoteInt(note, SumNote::FieldType)});
        }
    }

    // Puts back the read-only state that the formatting above replaced by input types.
    auto readOnly = [&] {
        for (int row = s.FirstDataRow; row <= s.LastDataRow; ++row)
            for (int col = 1; col < sum.TemplateColCount; ++col)
                cell.SetCellInputType(col, row, sheet, CellCode::InputReadOnly);
    };
    if (fixedName.isEmpty()) {
        // A template without fixed column has no rows to sum into.
        readOnly();
        return 1;
    }

    // 5. and 6. The source and the sums.
    QStringList tables;
    // The report type is passed as 0 because this function handles fixed reports.
    if (!SumSourceTables(s.TableName, 0, tables))
        return -1;
    if (tables.isEmpty())
        return 0;
    QVariantList params;
    const QString sql = FixedSumStatement(tables, fixedName, columns, codes, params);
    TAdoQuery q(conn);
    if (!q.Open(sql, params))
        return -1;

    // 7. Each result row goes to the grid row of its fixed row, so a fixed row that no summed unit
    // has stays empty instead of pulling the rows below it up.
    for (q.First(); !q.Eof(); q.Next()) {
        const int row = q.FieldByName(QStringLiteral("RowNum")).toInt();
        // Stored rows whose RowNum the template does not have are ignored, so nothing is written
        // outside the fixed rows.
        if (!rowNums.contains(row))
            continue;
        for (int col = 1; col < sum.TemplateColCount; ++col) {
            const QString note = cell.GetCellNote(col, row, sheet);
            if (note.isEmpty())
                continue;
            const QString name = NoteItem(note, SumNote::FName);
            const int fieldType = NoteInt(note, SumNote::FieldType);
            // A cell that is neither entered nor computed shows its fixed text, centred, even
            // though the query returns a sum for its column.
            if (NoteItem(note, SumNote::CellEditType).trimmed() == QLatin1String("0")
                && NoteItem(note, SumNote::CellIsCanculate).trimmed() == QLatin1String("False")) {
                cell.SetCellString(col, row, sheet, NoteItem(note, SumNote::CellShowStr));
                cell.SetCellAlign(col, row, sheet, CellCode::HCenter | CellCode::VCenter);
            } else if (col == fixedCol) {
                cell.SetCellString(col, row, sheet, q.FieldAsString(fixedName));
            } else if (isTextType(fieldType)) {
                cell.SetCellString(col, row, sheet, q.FieldAsString(name));
            } else {
                const double total = RoundQuotedValue(q.FieldByName(name + QString::number(col)).toDouble());
                // Whole-number columns are rounded once more, not cut off: 12.6 is shown as 13.
                if (fieldType == 1) {
                    cell.SetCellDecimals(col, row, sheet, 0);
                    cell.SetCellNumber(col, row, sheet, double(qRound64(total)));
                } else {
                    cell.SetCellDecimals(col, row, sheet, s.MoneyDigits);
                    cell.SetCellNumber(col, row, sheet, total);
                }
            }
        }
    }
    readOnly();
    return 1;
}

void LabelSumRegions(TCell5 &cell, const TEntrySheet &s)
{
    const int sheet = s.Sheet;
    cell.SetColumnWidth(1, 0, 50, sheet);
    auto label = [&](int row, const QString &text) {
        cell.SetCellString(0, row, sheet, text);
        cell.SetCellFontStyle(0, row, sheet, CellCode::Bold);
    };
    label(1, EntryText::HeadArea);
    // Other report types get the head label alone. The tail label follows the last fixed row, at
    // row 16 for StartRow 6 and 10 rows, so RowCount must already be set by FillFixedSums.
    if (s.RepType == 0) {
        label(s.StartRow, EntryText::DataArea);
        label(s.StartRow + s.RowCount, EntryText::TailArea);
    }
}

void FinishSumSheet(TCell5 &cell, const TEntrySheet &s)
{
    const int sheet = s.Sheet;
    if (s.StartRow > 0) {
        // A fixed report freezes the rows above StartRow, whereas RepType 1 freezes StartRow as
        // well.
        if (s.RepType == 0) {
            cell.FreezeTopRows(1, s.StartRow - 1, sheet);
            // One column stays in view on the left, or two if the first data row has a text column
            // (FieldType 2) that is not the fixed one. This reads the notes, so on a sheet without
            // them it stays at one.
            int left = 1;
            for (int col = 1; col < cell.GetColumnCount(sheet); ++col) {
                const QString note = cell.GetCellNote(col, s.StartRow, sheet);
                if (NoteItem(note, SumNote::FieldType).trimmed() == QLatin1String("2")
                    && NoteItem(note, SumNote::IsFiexedCol).trimmed().toUpper() == QLatin1String("FALSE"))
                    left = 2;
            }
            cell.FreezeLeftColumns(1, left, sheet);
        } else if (s.RepType == 1) {
            cell.FreezeTopRows(1, s.StartRow, sheet);
        }
    }
    cell.ShowGridLines(0, sheet);
    cell.ShowSheetLabel(0, sheet);
    cell.setHideFormulaErrorInfo(true);
}
