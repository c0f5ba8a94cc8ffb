/*
 * Checks the formulas of a template held in a grid and writes the template to the database from
 * the cells' text, formats and '|'-separated notes. A save runs in one transaction: sizes first,
 * then head and tail cells, then columns, and formulas last, because formulas are stored by column
 * and row ids that exist only once those rows are inserted. New ids go back into the notes, where
 * the later steps read them, and a failed save puts the old notes back. Saving does not run the
 * formula check itself, so a caller that wants the row and column of a fault calls CheckFormulas
 * first.
 */
#include "UntSaveTemplate.h"

#include "FormulaGrammar.h"
#include "UntLoadReport.h"
#include "UntNoteCodec.h"

#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "core/UntShowProgress.h"
#include "platform/cell/TCell5.h"

#include <QHash>
#include <QList>

using varnolt::db::Connection;
using varnolt::db::DbError;
using varnolt::db::ResultSet;

// Takes the row before the column, the reverse of the cell calls below, which take col, row.
QString SaveText::FormulaFault(int row, int col)
{
    return QStringLiteral("第%1行第%2列公式设置有误!").arg(row).arg(col);
}

// ---------------------------------------------------------------- tags

QString DefaultFormCellTag(const QString &columnTag)
{
    // With more than 17 items the seven from FormId on are overwritten in place; a shorter tag
    // gets the default cell items appended. Appending in both cases would leave old cell items at
    // their positions, where they would still be the ones read.
    if (NoteItemCount(columnTag) > 17) {
        QString tag = columnTag;
        const QString values[] = {QString(), QStringLiteral("1"), QString(), QString(), QStringLiteral("False"),
                                  QStringLiteral("0"), QString()};
        for (int i = 0; i < 7; ++i)
            SetNoteItem(tag, ColTag::FormId + i, values[i]);
        return tag;
    }
    return columnTag + DefaultCellItems;
}

// Takes 23 items as a complete tag and returns it unchanged. A tag with 18 to 22 items has the
// seven items from FormId on reset to the defaults, so a partly filled set is not kept.
QString CompleteCellTag(const QString &tag)
{
    return NoteItemCount(tag) < 23 ? DefaultFormCellTag(tag) : tag;
}

// Only a border style above 1 counts as a line. Sides 0 to 3 with styles 2, 1, 3, 0 give lineType
// "0|2" and lineSize 3: one size is kept for the whole cell, that of the last side with a line.
// Without lines the results are an empty text and 0.
void CellLineType(const TCell5 &cell, int col, int row, int sheet, QString &lineType, int &lineSize)
{
    QStringList sides;
    lineSize = 0;
    for (int side = 0; side <= 3; ++side) {
        const int style = cell.GetCellBorder(col, row, sheet, side);
        if (style > 1) {
            sides << QString::number(side);
            lineSize = style;
        }
    }
    lineType = sides.join(QLatin1Char('|'));
}

// ---------------------------------------------------------------- the check

namespace {

// In the start row an empty note means that the column is not defined; in a data row it means that
// the cell has no settings of its own.
bool isTagged(const QString &note)
{
    return !note.isEmpty();
}

// Items are numbered from 1, so the count is also the number of the last item. A note without
// items gives an empty text, which rowIdOf then fails to read as a number.
QString lastItem(const QString &note)
{
    const int n = NoteItemCount(note);
    return n > 0 ? NoteItem(note, n) : QString();
}

}  // namespace

// Looks column by column from the left, and downwards within a column, and stops at the first
// fault. row and col are set only when the result is true. Templates of repType 2 have no formulas
// to check and pass at once.
bool FindFormulaFault(const TTemplateGrid &grid, const TFieldList &fields, int &row, int &col)
{
    if (!grid.cell || grid.repType == 2)
        return false;
    const TCell5 &cell = *grid.cell;
    const int cols = cell.GetColumnCount(grid.sheet);
    // The last column of the grid is left out here and in the save's loops over cells; only
    // SaveRowCol includes it, for its width.
    for (int c = 1; c < cols; ++c) {
        if (grid.repType == 0) {
            for (int r = grid.startRow; r < grid.tailRow; ++r) {
                const QString tag = cell.GetCellNote(c, r, grid.sheet);
                // Only calculated cells of CanculateType 1 are checked, whose terms quote rows of
                // this template. Type 2 quotes other templates, whose rows this grid cannot
                // confirm; SaveCellFormula looks those templates and columns up when it writes.
                if (NoteItemCount(tag) <= 22 || NoteItem(tag, ColTag::CellIsCanculate) != QLatin1String("True") ||
                    NoteItem(tag, ColTag::CanculateType) != QLatin1String("1"))
                    continue;
                const QString formula = NoteItem(tag, ColTag::CellFormula).trimmed();
                bool bad = formula.isEmpty();
                for (const CellFormulaTerm &t : ParseCellFormula(formula)) {
                    bool ok = false;
                    const int quoted = t.rowNumber(&ok);
                    // The quoted row must be a data row. With startRow 4 and tailRow 10, rows 4 to
                    // 9 pass, while 10, -1 or a text that is no number is a fault. The column name
                    // is not tested here; an unknown one makes columnId throw during the save.
                    if (!ok || quoted < grid.startRow || quoted >= grid.tailRow)
                        bad = true;
                }
                if (bad) {
                    row = r;
                    col = c;
                    return true;
                }
            }
        } else if (grid.repType == 1) {
            // A list template keeps its column definitions, formula included, in the notes of the
            // start row, so one row per column is enough.
            const QString tag = cell.GetCellNote(c, grid.startRow, grid.sheet);
            if (NoteItem(tag, ColTag::IsCanculate) != QLatin1String("True"))
                continue;
            const QString formula = NoteItem(tag, ColTag::Formula).trimmed();
            bool bad = formula.isEmpty() || !CheckColumnFormulaText(formula);
            const QVector<ColumnFormulaTerm> terms = ParseColumnFormula(formula);
            if (terms.isEmpty())
                bad = true;
            for (const ColumnFormulaTerm &t : terms)
                if (fields.indexOf(t.FName + QLatin1Char('-') + t.Caption) < 0)
                    bad = true;
            if (bad) {
                row = grid.startRow;
                col = c;
                return true;
            }
        }
    }
    return false;
}

// True means that the save may go on. On false the user has already been told the cell, so the
// caller needs no message of its own.
bool CheckFormulas(const TTemplateGrid &grid, const TFieldList &fields)
{
    int row = 0, col = 0;
    if (!FindFormulaFault(grid, fields, row, col))
        return true;
    ShowInfo(SaveText::FormulaFault(row, col));
    return false;
}

// ---------------------------------------------------------------- the save

namespace {

// One save: the statements on the kind's connection, and the notes it changes in the grid so that
// a failed save can give the grid back as it was.
class TemplateWriter
{
public:
    // Dereferences g.cell at once, so the grid must have a cell control; SaveTemplate tests that
    // first. The grid and the connection are held by reference and must outlive the writer.
    TemplateWriter(const TTemplateGrid &g, Connection &c) : grid(g), cell(*g.cell), conn(c) {}

    void run()
    {
        SaveRowCol();
        SaveHeadTail(true);
        // For repType 2 the head pass has already written the whole grid, so there is no tail,
        // column or formula to add.
        if (grid.repType != 2) {
            SaveHeadTail(false);
            SaveColumns();
            const int cols = cell.GetColumnCount(grid.sheet);
            // A second pass over the columns, after SaveColumns has inserted them all: a formula
            // in column 2 may quote column 5, whose id could not be found while column 2 was being
            // inserted. The id read from the note is the one SaveColumns has just put there.
            for (int c = 1; c < cols; ++c) {
                const QString tag = note(c, grid.startRow);
                if (!isTagged(tag))
                    continue;
                const int colId = NoteInt(tag, ColTag::ColId);
                if (grid.repType == 1) {
                    // Cell settings need the row ids kept in the fixed column, so without a fixed
                    // column none are written, and the fixed column itself gets none.
                    if (NoteBool(tag, ColTag::IsCanculate))
                        SaveColFormula(colId, NoteItem(tag, ColTag::Formula));
                } else if (grid.repType == 0 && m_fixedCol > 0 && c != m_fixedCol) {
                    SaveCellForms(c, colId);
                }
            }
        }
    }

    void restoreNotes()
    {
        // Goes from the newest change to the oldest because one cell can be changed twice: the
        // start row of the fixed column first gets its column id and then a row id. Undone in
        // forward order, it would end up with the column id of the failed save.
        for (auto it = m_changed.crbegin(); it != m_changed.crend(); ++it)
            cell.SetCellNote(it->col, it->row, grid.sheet, it->note);
    }

private:
    struct ChangedNote {
        int col, row;
        QString note;
    };

    QString note(int col, int row) const { return cell.GetCellNote(col, row, grid.sheet); }
    void setNote(int col, int row, const QString &text)
    {
        // Records the old note before it is overwritten. A note changed by a direct SetCellNote
        // would be missed by restoreNotes.
        m_changed.append({col, row, note(col, row)});
        cell.SetCellNote(col, row, grid.sheet, text);
    }
    void exec(const QString &sql, const QVariantList &params = {}) { conn.execOrThrow(sql, params); }
    int insert(const QString &sql, const QVariantList &params)
    {
        conn.execOrThrow(sql, params);
        // The id must be read before any other insert runs on this connection.
        return int(conn.lastInsertId());
    }
    QVariant first(const QString &sql, const QVariantList &params)
    {
        const ResultSet r = conn.queryOrThrow(sql, params);
        return r.isEmpty() ? QVariant() : r.value(0, 0);
    }

    // The id of a column of a template by its name; the save fails when there is none, since a
    // term pointing at no column would be stored as a formula that reads nothing.
    int columnId(int reportId, const QString &fname, const QString &formula)
    {
        const QVariant v = first(QStringLiteral("select Id from ReportCol where ReportId=? and FName=?"),
                                 {reportId, fname.trimmed()});
        if (!v.isValid())
            throw DbError(QStringLiteral("公式中的列不存在：%1").arg(fname), formula);
        return v.toInt();
    }

    void SaveRowCol()
    {
        const int rows = cell.GetRowCount(grid.sheet), cols = cell.GetColumnCount(grid.sheet);
        exec(QStringLiteral("delete from ReportRowCol where ReportId=?"), {grid.reportId});
        exec(QStringLiteral("update ReportM set RowNum=?, ColNum=?, StartRow=?, TailRow=?, TotalShowCol=? where Id=?"),
             {rows, cols, grid.startRow, grid.tailRow, grid.totalShowCol, grid.reportId});
        // Has to follow the update directly, since the next statement would replace the count. No
        // matching ReportM row means that the template is gone, and the throw keeps sizes and
        // cells from being stored for it.
        if (conn.changes() != 1)
            throw DbError(QStringLiteral("表样不存在"), QStringLiteral("update ReportM"));
        const QString sql = QStringLiteral("insert into ReportRowCol (ReportId, RowOrCol, Seq, HeiOrWid) values (?,?,?,?)");
        // Sizes are stored for all rows and columns including the last, unlike the cells. RowOrCol
        // 1 marks a row height and 2 a column width.
        for (int r = 1; r <= rows; ++r)
            exec(sql, {grid.reportId, 1, r, cell.GetRowHeight(r, grid.sheet)});
        for (int c = 1; c <= cols; ++c)
            exec(sql, {grid.reportId, 2, c, cell.GetColumnWidth(c, grid.sheet)});
    }

    void SaveHeadTail(bool head)
    {
        exec(QStringLiteral("delete from ReportHeadTail where ReportId=? and HeadOrTail=?"), {grid.reportId, head});
        const int rows = cell.GetRowCount(grid.sheet), cols = cell.GetColumnCount(grid.sheet);
        // With 12 rows, startRow 4 and tailRow 10 the head is rows 1 to 3 and the tail rows 10 and
        // 11; rows 4 to 9 are left to SaveColumns and SaveCellForms. For repType 2 the range stays
        // 1 to 11. A startRow of 1 gives an empty head.
        int from = 1, to = rows - 1;
        if (grid.repType != 2) {
            if (head)
                to = grid.startRow - 1;
            else
                from = grid.tailRow;
        }
        const QString sql = QStringLiteral(
            "insert into ReportHeadTail (ReportId, HeadOrTail, Col, Row, StartCol, StartRow, EndCol, EndRow, IsTitle, "
            "ShowType, AssociateField, ShowStr, Font, FontStyle, FontSize, Align, LineType, LineSize, CellTextStyle) "
            "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        for (int c = 1; c < cols; ++c) {
            for (int r = from; r <= to; ++r) {
                int c1, r1, c2, r2;
                if (!cell.GetMergedRange(c, r, grid.sheet, c1, r1, c2, r2))
                    continue;
                const bool merged = c1 != c2 || r1 != r2;
                // Of a merged range the top row and the left column are written, each cell with
                // the bounds of the whole range. For columns 2 to 4 and rows 1 to 3 that is (2,1),
                // (3,1), (4,1), (2,2) and (2,3); the other four cells are skipped.
                if (merged && c != c1 && r != r1)
                    continue;
                THeadTailTag tag;
                const bool tagged = DecodeHeadTailTag(note(c, r), tag);
                QString lineType;
                int lineSize = 0;
                CellLineType(cell, c, r, grid.sheet, lineType, lineSize);
                // A cell whose note does not decode is still stored with its text and format, as
                // show type 1, no title and no associated field.
                exec(sql, {grid.reportId, head, c, r, c1, r1, c2, r2, tagged && tag.isTitle, tagged ? tag.showType : 1,
                           tagged ? tag.associateField : QString(), cell.GetCellString(c, r, grid.sheet),
                           cell.GetCellFontIndex(c, r, grid.sheet), cell.GetCellFontStyle(c, r, grid.sheet),
                           cell.GetCellFontSize(c, r, grid.sheet), cell.GetCellAlign(c, r, grid.sheet), lineType,
                           lineSize, cell.GetCellTextStyle(c, r, grid.sheet)});
            }
        }
    }

    void SaveColumns()
    {
        // The order of the steps matters: the names of quoted columns can be read only while the
        // old rows exist, and the quoting terms can be moved only when the new ids are known.
        const bool fixed = grid.repType == 0;
        // 1. This template's columns that other templates' cell formulas quote.
        const ResultSet quoted = conn.queryOrThrow(
            QStringLiteral("select Id, FName from ReportCol where ReportId=? and Id in "
                           "(select QuateColId from FormCanculate where QuateReportId=?)"),
            {grid.reportId, grid.reportId});

        // 2. Every row of the columns is written again.
        exec(QStringLiteral("delete from ReportCol where ReportId=?"), {grid.reportId});
        exec(QStringLiteral("delete from ReportQuate where ReportId=?"), {grid.reportId});
        if (fixed) {
            exec(QStringLiteral("delete from ReportFiexedRow where ReportId=?"), {grid.reportId});
            exec(QStringLiteral("delete from ReportForm where ReportId=?"), {grid.reportId});
            // Removes only the terms this template owns. Terms of other templates that quote it
            // have another CurReportId and stay for step 4.
            exec(QStringLiteral("delete from FormCanculate where CurReportId=?"), {grid.reportId});
        } else {
            exec(QStringLiteral("delete from ColCanculate where ReportId=?"), {grid.reportId});
        }

        // 3. One row per defined column.
        QList<QPair<int, QString>> created;
        const int cols = cell.GetColumnCount(grid.sheet);
        for (int c = 1; c < cols; ++c) {
            QString tag = note(c, grid.startRow);
            if (!isTagged(tag))
                continue;
            // The column's definition and its font and alignment both come from the start row;
            // ColNum keeps its position in the grid.
            const int id = insert(
                QStringLiteral("insert into ReportCol (ReportId, FName, FieldType, SizeNum, DateStyle, Caption, "
                               "IsCheckOnce, IsFiexedCol, EditType, IsCanculate, IsQuate, IsTotal, Font, FontStyle, "
                               "FontSize, Align, ColNum) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                {grid.reportId, NoteItem(tag, ColTag::FName), NoteInt(tag, ColTag::FieldType),
                 NoteInt(tag, ColTag::SizeNum), NoteInt(tag, ColTag::DateStyle), NoteItem(tag, ColTag::Caption),
                 NoteBool(tag, ColTag::IsCheckOnce), NoteBool(tag, ColTag::IsFiexedCol),
                 NoteInt(tag, ColTag::EditType), NoteBool(tag, ColTag::IsCanculate), NoteBool(tag, ColTag::IsQuate),
                 NoteBool(tag, ColTag::IsTotal), cell.GetCellFontIndex(c, grid.startRow, grid.sheet),
                 cell.GetCellFontStyle(c, grid.startRow, grid.sheet), cell.GetCellFontSize(c, grid.startRow, grid.sheet),
                 cell.GetCellAlign(c, grid.startRow, grid.sheet), c});
            // The old id in the note belongs to a deleted row. run takes the id from here for the
            // column's formulas.
            SetNoteItem(tag, ColTag::ColId, QString::number(id));
            setNote(c, grid.startRow, tag);
            created.append({id, NoteItem(tag, ColTag::FName).trimmed()});
            if (NoteBool(tag, ColTag::IsQuate))
                exec(QStringLiteral("insert into ReportQuate (ColId, ReportId, TableName, FName) values (?,?,?,?)"),
                     {id, grid.reportId, NoteItem(tag, ColTag::QTableName), NoteItem(tag, ColTag::QFName)});
            if (fixed && NoteBool(tag, ColTag::IsFiexedCol)) {
                // Must come after setNote above: SaveFixedRows appends to the note as it stands in
                // the grid, and storing tag afterwards would wipe the row id from the start row.
                SaveFixedRows(c, id);
                m_fixedCol = c;
            }
        }

        // 4. Other templates' terms follow the columns to their new ids (by name, as the formulas
        // name them); a fixed table's columns get new ids on every save just as a list's do.
        for (int i = 0; i < quoted.rowCount(); ++i) {
            const int oldId = quoted.value(i, 0).toInt();
            const QString name = varnolt::db::textOf(quoted.value(i, 1)).trimmed();
            // Only the column id needs to follow. Terms that quote another template hold its row
            // as a plain row number, which a new save of that template does not renumber.
            for (const auto &n : created)
                if (n.second.compare(name, Qt::CaseInsensitive) == 0)
                    exec(QStringLiteral("update FormCanculate set QuateColId=? where QuateReportId=? and QuateColId=?"),
                         {n.first, grid.reportId, oldId});
        }
    }

    void SaveFixedRows(int col, int colId)
    {
        for (int r = grid.startRow; r < grid.tailRow; ++r) {
            const int rowId = insert(
                QStringLiteral("insert into ReportFiexedRow (ColId, ReportId, ShowStr, RowNum) values (?,?,?,?)"),
                {colId, grid.reportId, cell.GetCellString(col, r, grid.sheet), r});
            // The row id is appended as the last item, where rowIdOf looks for it, so the items
            // before it keep their positions. An empty note becomes "|12" for row id 12.
            setNote(col, r, note(col, r) + QLatin1Char('|') + QString::number(rowId));
        }
    }

    int rowIdOf(int row)
    {
        bool ok = false;
        // Works only after SaveFixedRows has put the ids into the notes of the fixed column. The
        // range test is needed as well, since a note in a head or tail row may also end in a
        // number, which would be taken for a row id.
        const int id = lastItem(note(m_fixedCol, row)).toInt(&ok);
        if (!ok || row < grid.startRow || row >= grid.tailRow)
            throw DbError(QStringLiteral("第%1行不是固定行").arg(row));
        return id;
    }

    void SaveCellForms(int col, int colId)
    {
        const QString sql = QStringLiteral("insert into ReportForm (ReportId, ColId, RowId, EditType, EditCondition, "
                                           "ShowStr, IsCanculate, CanculateType) values (?,?,?,?,?,?,?,?)");
        for (int r = grid.startRow; r < grid.tailRow; ++r) {
            const int rowId = rowIdOf(r);
            const QString raw = note(col, r);
            // Every data cell gets a ReportForm row; one without a note is stored as edit type 1,
            // not calculated.
            if (!isTagged(raw)) {
                insert(sql, {grid.reportId, colId, rowId, 1, QString(), QString(), false, 0});
                continue;
            }
            // The completed tag is used for writing only; the note in the grid stays as it was.
            const QString tag = CompleteCellTag(raw);
            const int editType = NoteInt(tag, ColTag::CellEditType);
            const int canculateType = NoteInt(tag, ColTag::CanculateType);
            const int formId = insert(sql, {grid.reportId, colId, rowId, editType, NoteItem(tag, ColTag::EditCondition),
                                            NoteItem(tag, ColTag::CellShowStr),
                                            NoteBool(tag, ColTag::CellIsCanculate), canculateType});
            // Only edit types 3 to 5 have their terms stored. For other types a formula left in
            // the note is not written to FormCanculate.
            if (editType >= 3 && editType <= 5)
                SaveCellFormula(formId, NoteItem(tag, ColTag::CellFormula).trimmed(), canculateType);
        }
    }

    void SaveCellFormula(int formId, const QString &formula, int canculateType)
    {
        int seq = 0;
        // Ids of source templates by caption, so a formula that quotes one template several times
        // looks it up once.
        QHash<QString, int> sources;
        for (const CellFormulaTerm &t : ParseCellFormula(formula)) {
            // Terms without a column name are passed over before seq is raised, so the stored
            // numbers run 1, 2, 3 without gaps.
            if (t.FName.isEmpty())
                continue;
            int quoteReport = 0, quoteCol = 0, quoteRow = 0;
            QString single;
            bool ok = false;
            const int row = t.rowNumber(&ok);
            if (!ok)
                throw DbError(QStringLiteral("公式中的行号有误"), formula);
            // QuateRowId depends on the type. For type 2 it is the row number as written, with -1
            // kept, and the template is found by its caption within the same year. Otherwise it is
            // the id of the fixed row, and QuateReportId stays 0 for this template. If row 6 has
            // id 41, an own term stores 41, while a term for row 6 of another template stores 6.
            if (canculateType == 2) {
                single = t.SingleMethod;
                const QString source = t.SourceCaption;
                if (!sources.contains(source)) {
                    const QVariant id = first(QStringLiteral("select Id from ReportM where Caption=? and YearId=?"),
                                              {source, grid.yearId});
                    if (!id.isValid())
                        throw DbError(QStringLiteral("公式引用的表样不存在：%1").arg(source), formula);
                    sources.insert(source, id.toInt());
                }
                quoteReport = sources.value(source);
                quoteCol = columnId(quoteReport, t.FName, formula);
                quoteRow = row == -1 ? -1 : row;
            } else {
                quoteCol = columnId(grid.reportId, t.FName, formula);
                quoteRow = rowIdOf(row);
            }
            exec(QStringLiteral("insert into FormCanculate (FormId, CurReportId, SeqNum, QuateReportId, QuateColId, "
                                "QuateRowId, SingleMethod, Method) values (?,?,?,?,?,?,?,?)"),
                 {formId, grid.reportId, ++seq, quoteReport, quoteCol, quoteRow, single, t.Method});
        }
    }

    void SaveColFormula(int colId, const QString &formula)
    {
        int seq = 0;
        for (const ColumnFormulaTerm &t : ParseColumnFormula(formula.trimmed())) {
            if (t.FName.isEmpty())
                continue;
            // A column formula can quote only columns of its own template; an unknown name throws
            // and ends the whole save.
            const int choice = columnId(grid.reportId, t.FName, formula);
            exec(QStringLiteral("insert into ColCanculate (ColId, ReportId, SeqNum, ChoiceCol, Method) values (?,?,?,?,?)"),
                 {colId, grid.reportId, ++seq, choice, t.Method});
        }
    }

    const TTemplateGrid &grid;
    TCell5 &cell;
    Connection &conn;
    // Grid column that holds the fixed rows, set by SaveColumns; 0 while there is none, which is
    // no valid column because they count from 1.
    int m_fixedCol = 0;
    // Old notes in the order of change, oldest first.
    QList<ChangedNote> m_changed;
};

}  // namespace

bool SaveTemplate(const TTemplateGrid &grid, QString *reason)
{
    if (!grid.cell || !AppSvr || !TAppSvr::ValidIndex(grid.connIndex)) {
        if (reason)
            *reason = QStringLiteral("没有可保存的表样");
        return false;
    }
    Connection &conn = AppSvr->Conn(grid.connIndex);
    // Created outside the try block so that the handlers can still reach it. The transaction lives
    // inside, so it is already destroyed, uncommitted, when restoreNotes runs.
    TemplateWriter writer(grid, conn);
    try {
        varnolt::db::Transaction tx(conn);
        writer.run();
        // Inside the try block too, so a commit that throws also gives the notes back. After a
        // good commit the grid keeps the new ids.
        tx.commit();
        return true;
    } catch (const DbError &e) {
        writer.restoreNotes();
        if (reason)
            *reason = e.statement().isEmpty() ? e.message() : e.message() + QStringLiteral("\r") + e.statement();
    } catch (const std::exception &e) {
        writer.restoreNotes();
        if (reason)
            *reason = QString::fromLocal8Bit(e.what());
    }
    return false;
}

bool SaveTemplateWithProgress(const TTemplateGrid &grid)
{
    QString reason;
    bool ok = false;
    {
        // The inner block ends the progress display before the error is shown.
        ShowProgressScope progress(SaveText::Progress);
        ok = SaveTemplate(grid, &reason);
    }
    if (!ok)
        ShowError(SaveText::Failed, reason);
    return ok;
}
