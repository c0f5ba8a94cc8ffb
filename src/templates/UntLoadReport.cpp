/*
 * Draws a stored report template into a sheet of the grid control, either for the designer or for
 * data entry. LoadReportToCell chooses the cache file and hands over to DrawReport, which empties
 * the sheet, reads the template's header and runs the loading steps in a fixed order. The steps
 * share state through the sheet itself: LoadReportColumns leaves each column's note and format
 * there, and LoadFixedRows and LoadFormCells read them back, so columns must come first. A failed
 * step does not stop the later ones, but it turns the result false and keeps the sheet out of the
 * cache.
 */
#include "UntLoadReport.h"

#include "FormulaGrammar.h"
#include "UntNoteCodec.h"
#include "UntTemplateTables.h"

#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "platform/cell/TCell5.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Maps kind to the connection index: 1 stays 1, and every other value, 0 included, becomes 2.
// LoadReportToCell applies the same rule to the cache file's kind, so the two have to change
// together.
int connOfKind(int kind)
{
    return kind == 1 ? 1 : 2;
}

// Runs a statement of the drawing on the query; the data module shows its failure box.
bool openQuery(TAdoQuery &q, const QString &sql, const QVariantList &params)
{
    // Without the AppSvr data module nothing is run and the step reports failure, just as for a
    // statement that fails.
    return AppSvr && AppSvr->OpenQuery(sql, q, params);
}

// Brings a flag to the one text form of BoolText, whether the query delivers it as a bool, a text
// or a number.
QString boolField(const TAdoQuery &q, const char *name)
{
    const QVariant v = q.FieldByName(QLatin1String(name));
    if (v.typeId() == QMetaType::Bool)
        return BoolText(v.toBool());
    if (v.typeId() == QMetaType::QString) {
        // Text is trimmed and compared without regard to case, so " true " counts as True. An
        // empty text is False, and any other text goes through toInt: "-1" gives True, while "0"
        // and a text that is no integer give False.
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return BoolText(true);
        if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || s.isEmpty())
            return BoolText(false);
        return BoolText(s.toInt() != 0);
    }
    // A number is True when it is not zero, so -1 counts as True; an invalid value is False.
    return BoolText(v.isValid() && v.toLongLong() != 0);
}

bool isTrue(const TAdoQuery &q, const char *name)
{
    // The comparison is exact, so it depends on BoolText spelling its true value "True".
    return boolField(q, name) == QLatin1String("True");
}

int intField(const TAdoQuery &q, const char *name)
{
    return q.FieldByName(QLatin1String(name)).toInt();
}

QString textField(const TAdoQuery &q, const char *name)
{
    return q.FieldAsString(QLatin1String(name));
}

// Tells a missing value from a stored 0, which intField cannot do because toInt gives 0 for both.
// Callers use it to leave a setting of the control alone when nothing is stored.
bool hasValue(const TAdoQuery &q, const char *name)
{
    return q.FieldByName(QLatin1String(name)).isValid();
}

// Font, style, size and alignment of a stored cell definition.
void applyStoredFormat(TCell5 &cell, int col, int row, int sheet, const TAdoQuery &q)
{
    // Each setting is written only when its field has a value, so a cell without a stored format
    // keeps what it has.
    if (hasValue(q, "Font"))
        cell.SetCellFont(col, row, sheet, intField(q, "Font"));
    if (hasValue(q, "FontStyle"))
        cell.SetCellFontStyle(col, row, sheet, intField(q, "FontStyle"));
    // A size of 0 or less is passed over as well, and the cell keeps its present size.
    if (hasValue(q, "FontSize") && q.FieldByName(QStringLiteral("FontSize")).toDouble() > 0)
        cell.SetCellFontSize(col, row, sheet, q.FieldByName(QStringLiteral("FontSize")).toDouble());
    if (hasValue(q, "Align"))
        cell.SetCellAlign(col, row, sheet, intField(q, "Align"));
}

// Design mode: gives a cell of a fixed form the format of its column's cell in the start row,
// which LoadReportColumns must have set by then. With row equal to fromRow it writes the cell's
// own values back.
void copyFormat(TCell5 &cell, int fromCol, int fromRow, int col, int row, int sheet)
{
    cell.SetCellFont(col, row, sheet, cell.GetCellFontIndex(fromCol, fromRow, sheet));
    cell.SetCellFontStyle(col, row, sheet, cell.GetCellFontStyle(fromCol, fromRow, sheet));
    cell.SetCellFontSize(col, row, sheet, cell.GetCellFontSize(fromCol, fromRow, sheet));
    cell.SetCellAlign(col, row, sheet, cell.GetCellAlign(fromCol, fromRow, sheet));
}

// The data entry counterpart of copyFormat. The format comes from the column's note in row 0,
// which LoadReportColumns writes in that mode, and not from another cell.
void formatFromColumnNote(TCell5 &cell, int col, int row, int sheet)
{
    const QString note = cell.GetCellNote(col, 0, sheet);
    cell.SetCellFont(col, row, sheet, NoteInt(note, ColNote::Font));
    cell.SetCellFontStyle(col, row, sheet, NoteInt(note, ColNote::FontStyle));
    const double size = NoteItem(note, ColNote::FontSize).toDouble();
    if (size > 0)
        cell.SetCellFontSize(col, row, sheet, size);
    cell.SetCellAlign(col, row, sheet, NoteInt(note, ColNote::Align));
}

}  // namespace

// ---------------------------------------------------------------- field list

int TFieldList::indexOf(const QString &key) const
{
    // A linear search in list order: with duplicate keys the first entry is the one found.
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).key == key)
            return i;
    return -1;
}

// The pointer leads into the list's own storage. Adding an entry can move that storage, so look
// the key up again afterwards instead of keeping the pointer. An unknown key gives nullptr.
TFieldData *TFieldList::find(const QString &key)
{
    const int i = indexOf(key);
    return i < 0 ? nullptr : &m_items[i].data;
}

const TFieldData *TFieldList::find(const QString &key) const
{
    const int i = indexOf(key);
    return i < 0 ? nullptr : &m_items.at(i).data;
}

// ---------------------------------------------------------------- colours

bool DesignColourOfNote(const QString &note, QColor &colour)
{
    // The number of items tells which kind of note this is: none for a cell without a note, fewer
    // than 19 for a column's tag, more than 19 for a cell with its own edit type. A change to the
    // length of these notes must be matched here.
    const int n = NoteItemCount(note);
    if (n == 0) {
        colour = DesignColour::NoSet;
        return true;
    }
    if (n < 19) {
        colour = NoteBool(note, ColTag::IsFiexedCol) ? DesignColour::Fixed : DesignColour::CanEdit;
        return true;
    }
    // A note of exactly 19 items decides no colour: the result is false and colour stays as the
    // caller passed it.
    if (n == 19)
        return false;
    // The fallback -1 sends a missing edit type to the default branch, which leaves colour
    // untouched like any type outside 0 to 5.
    switch (NoteInt(note, ColTag::CellEditType, -1)) {
    case 0:
        colour = DesignColour::NoEdit;
        return true;
    case 1:
        colour = DesignColour::CanEdit;
        return true;
    case 2:
    case 3:
        colour = DesignColour::Condition;
        return true;
    case 4:
    case 5:
        colour = DesignColour::Formula;
        return true;
    default:
        return false;
    }
}

// A note that decides no colour leaves the cell's background as it is; the colour is not reset.
void ColourCellByNote(TCell5 &cell, int col, int row, const QString &note, int sheet)
{
    QColor c;
    if (DesignColourOfNote(note, c))
        cell.SetCellBackColor(col, row, sheet, cell.ColorToIndex(c));
}

// Flags the fields whose FName occurs in the note's formula. It only ever sets UsedInFormula, so
// calls for several columns add up, and a formula that was changed does not clear an earlier mark.
void MarkFormulaFields(TFieldList &fields, const QString &note)
{
    if (fields.isEmpty() || note.isEmpty())
        return;
    const QString formula = NoteItem(note, ColTag::Formula);
    if (formula.isEmpty())
        return;
    // Entries without an FName are left out, because contains() finds an empty text in every
    // formula.
    for (TFieldEntry &e : fields.items())
        if (!e.data.FName.isEmpty() && formula.contains(e.data.FName))
            e.data.UsedInFormula = true;
}

QString ColumnFormulaText(const QList<TColTerm> &terms)
{
    QString f;
    // Each term is followed by its own method, so the order of the list is the order of the
    // formula: terms A and B with the methods "+" and an empty text give A+B. No terms give an
    // empty text.
    for (const TColTerm &t : terms)
        f += ColumnFormulaTermText(t.fname, t.caption) + t.method;
    return f;
}

// ---------------------------------------------------------------- steps

void MarkReportAreas(TCell5 &cell, int headRow, int startRow, int tailRow, int sheet)
{
    const int rows = cell.GetRowCount(sheet);
    // Every row below row 0 is written, also those without a label. This wipes the labels and the
    // bold style that an earlier layout left on rows that no longer begin a region.
    for (int r = 1; r < rows; ++r) {
        QString label;
        if (r == headRow)
            label = HeadAreaLabel;
        else if (r == startRow)
            label = DataAreaLabel;
        else if (r == tailRow)
            label = TailAreaLabel;
        // When two regions name the same row, the first match in the order head, data, tail
        // supplies the label.
        cell.SetCellString(0, r, sheet, label);
        cell.SetCellFontStyle(0, r, sheet, label.isEmpty() ? 0 : CellCode::Bold);
    }
    cell.SetColumnWidth(1, 0, 50, sheet);
}

bool LoadRowColSizes(TCell5 &cell, int reportId, int sheet, int connIndex)
{
    TAdoQuery q(connIndex);
    if (!openQuery(q, QStringLiteral("select * from ReportRowCol where ReportId=? order by RowOrCol,Seq"), {reportId}))
        return false;
    for (q.First(); !q.Eof(); q.Next()) {
        const int seq = intField(q, "Seq");
        const int size = intField(q, "HeiOrWid");
        // RowOrCol 1 marks a row height and any other value a column width; Seq is the row or
        // column number on the sheet.
        if (intField(q, "RowOrCol") == 1)
            cell.SetRowHeight(1, seq, size, sheet);
        else
            cell.SetColumnWidth(1, seq, size, sheet);
    }
    return true;
}

bool LoadHeadTail(TCell5 &cell, int reportId, bool design, const QString &title, int sheet, int connIndex)
{
    // rowid is the Id (its alias), and also orders a table of an older form that has no Id.
    TAdoQuery q(connIndex);
    if (!openQuery(q, QStringLiteral("select rowid as HeadTailKey, * from ReportHeadTail where ReportId=? order by rowid"),
                   {reportId}))
        return false;
    for (q.First(); !q.Eof(); q.Next()) {
        const int col = intField(q, "Col"), row = intField(q, "Row");
        const int c1 = intField(q, "StartCol"), r1 = intField(q, "StartRow");
        const int c2 = intField(q, "EndCol"), r2 = intField(q, "EndRow");
        // StartCol to EndRow span the merged block, while Col and Row name the cell that takes the
        // text, format and note.
        cell.MergeRange(c1, r1, c2, r2, sheet);
        applyStoredFormat(cell, col, row, sheet, q);
        cell.SetCellTextStyle(col, row, sheet, intField(q, "CellTextStyle"));

        const QString lineType = textField(q, "LineType");
        const int lineSize = intField(q, "LineSize");
        // LineType is a note-style list with one border side per item. An empty list draws no
        // border, and an item that is no number is skipped without spoiling the rest: the items 1,
        // x and 3 draw sides 1 and 3.
        const int sides = lineType.isEmpty() ? 0 : NoteItemCount(lineType);
        for (int i = 1; i <= sides; ++i) {
            bool ok = false;
            const int side = NoteItem(lineType, i).trimmed().toInt(&ok);
            if (!ok)
                continue;
            // The side is set on every cell of the block, not just on the cell that holds the
            // text.
            for (int r = r1; r <= r2; ++r)
                for (int c = c1; c <= c2; ++c)
                    cell.SetCellBorder(c, r, sheet, side, lineSize);
        }

        const bool isHead = isTrue(q, "HeadOrTail");
        const bool isTitle = isTrue(q, "IsTitle");
        QString text = textField(q, "ShowStr");
        // Only a title in the head shows the template's own title; a tail row flagged as title
        // keeps its stored text.
        if (isHead && isTitle)
            text = title;
        const QString field = textField(q, "AssociateField");
        if (design) {
            THeadTailTag tag;
            tag.id = intField(q, "HeadTailKey");
            tag.isHead = isHead;
            tag.isTitle = isTitle;
            tag.showType = intField(q, "ShowType");
            tag.associateField = field;
            // The tag keeps the stored ShowStr even where the cell displays the title, so the two
            // can differ.
            tag.showStr = textField(q, "ShowStr");
            cell.SetCellString(col, row, sheet, text);
            cell.SetCellNote(col, row, sheet, EncodeHeadTailTag(tag));
        } else {
            // Data entry writes the reporting unit's value into a bound cell.
            cell.SetCellString(col, row, sheet, field.isEmpty() ? text : QString());
            // In data entry the note is just the bound field's name, and it is empty for a cell
            // with fixed text.
            cell.SetCellNote(col, row, sheet, field);
            cell.SetCellInputType(col, row, sheet, CellCode::InputReadOnly);
        }
    }
    return true;
}

bool LoadReportColumns(TCell5 &cell, int reportId, bool design, int repType, int startRow, TFieldList *fields,
                       int sheet, int connIndex)
{
    TAdoQuery q(connIndex);
    // The left join keeps columns that have no ReportQuate row; their QTableName and QFName then
    // have no value.
    if (!openQuery(q,
                   QStringLiteral("select c.*, q.TableName as QTableName, q.FName as QFName from ReportCol c "
                                  "left join ReportQuate q on c.Id=q.ColId where c.ReportId=? order by c.ColNum"),
                   {reportId}))
        return false;
    bool ok = true;
    for (q.First(); !q.Eof(); q.Next()) {
        const int colNum = intField(q, "ColNum");
        const int colId = intField(q, "Id");
        // The designer keeps the column's tag and format on its cell in the start row. Data entry
        // puts both into the note of row 0, which stays in place when DrawReport deletes the start
        // row of a list.
        if (design) {
            TColumnTag t;
            t.fixedForm = repType == 0;
            t.colId = colId;
            t.fname = textField(q, "FName");
            t.fieldType = intField(q, "FieldType");
            t.sizeNum = intField(q, "SizeNum");
            t.caption = textField(q, "Caption");
            t.isCheckOnce = isTrue(q, "IsCheckOnce");
            t.isFiexedCol = isTrue(q, "IsFiexedCol");
            t.editType = intField(q, "EditType");
            t.isCanculate = isTrue(q, "IsCanculate");
            t.isQuate = isTrue(q, "IsQuate");
            t.isTotal = isTrue(q, "IsTotal");
            t.colNum = colNum;
            t.qTableName = textField(q, "QTableName");
            t.qFName = textField(q, "QFName");
            t.dateStyle = intField(q, "DateStyle");
            // The formula is stored as separate terms, and SeqNum restores their order. If this
            // query fails, the column is still drawn with an empty formula and the function
            // returns false at the end.
            if (t.isCanculate) {
                TAdoQuery f(connIndex);
                if (openQuery(f,
                              QStringLiteral("select c.*, r.FName, r.Caption from ColCanculate c, ReportCol r "
                                             "where c.ReportId=? and c.ColId=? and c.ChoiceCol=r.Id order by c.SeqNum"),
                              {reportId, colId})) {
                    QList<TColTerm> terms;
                    for (f.First(); !f.Eof(); f.Next())
                        terms.append({textField(f, "FName"), textField(f, "Caption"), textField(f, "Method")});
                    t.formula = ColumnFormulaText(terms);
                } else {
                    ok = false;
                }
            }
            cell.SetCellNote(colNum, startRow, sheet, EncodeColumnTag(t));
            applyStoredFormat(cell, colNum, startRow, sheet, q);
            if (fields) {
                TFieldData d;
                d.FName = t.fname;
                d.Caption = t.caption;
                d.FieldType = t.fieldType;
                d.IsFiexedCol = t.isFiexedCol;
                d.IsCanculate = t.isCanculate;
                d.IsQuate = t.isQuate;
                d.IsCheckOnce = t.isCheckOnce;
                d.EditType = t.editType;
                fields->add(d);
            }
        } else {
            TColumnDataNote n;
            n.fname = textField(q, "FName");
            n.isCheckOnce = isTrue(q, "IsCheckOnce");
            n.isFiexedCol = isTrue(q, "IsFiexedCol");
            n.isCanculate = isTrue(q, "IsCanculate");
            n.isQuate = isTrue(q, "IsQuate");
            n.editType = intField(q, "EditType");
            n.colNum = colNum;
            n.fieldType = intField(q, "FieldType");
            n.isTotal = isTrue(q, "IsTotal");
            n.colId = QString::number(colId);
            n.sizeNum = intField(q, "SizeNum");
            n.caption = textField(q, "Caption");
            n.dateStyle = textField(q, "DateStyle");
            n.qTableName = textField(q, "QTableName");
            n.qFName = textField(q, "QFName");
            n.font = intField(q, "Font");
            n.fontStyle = intField(q, "FontStyle");
            n.fontSize = q.FieldByName(QStringLiteral("FontSize")).toDouble();
            n.align = intField(q, "Align");
            cell.SetCellNote(colNum, 0, sheet, EncodeColumnDataNote(n));
        }
    }
    if (design && fields) {
        // This needs a second pass after all columns are in the list, because a formula may use a
        // column that comes later.
        const int cols = cell.GetColumnCount(sheet);
        for (int c = 1; c < cols; ++c)
            MarkFormulaFields(*fields, cell.GetCellNote(c, startRow, sheet));
    }
    return ok;
}

bool NumberFixedRows(int reportId, int startRow, int lastRow, TCell5 &cell, int connIndex)
{
    TAdoQuery q(connIndex);
    if (!openQuery(q,
                   QStringLiteral("select * from ReportCol where ReportId=? and FieldType=2 "
                                  "and ifnull(IsFiexedCol,0)=0 order by Id"),
                   {reportId}))
        return false;
    if (q.IsEmpty())
        return true;
    // Only the first matching column, the one with the lowest Id, is numbered; a form without such
    // a column is no failure.
    const int col = intField(q, "ColNum");
    const int sheet = cell.GetCurrentSheet();
    // The numbers start at 1 whatever the start row is: rows 4 to 6 get 1, 2 and 3. A lastRow
    // above startRow writes nothing.
    for (int r = startRow, n = 1; r <= lastRow; ++r, ++n)
        cell.SetCellString(col, r, sheet, QString::number(n));
    return true;
}

bool LoadFixedRows(TCell5 &cell, int reportId, bool design, int startRow, int sheet, int connIndex)
{
    TAdoQuery q(connIndex);
    if (!openQuery(q,
                   QStringLiteral("select r.*, c.ColNum from ReportFiexedRow r, ReportCol c "
                                  "where r.ReportId=? and c.Id=r.ColId order by r.RowNum"),
                   {reportId}))
        return false;
    for (q.First(); !q.Eof(); q.Next()) {
        const int col = intField(q, "ColNum"), row = intField(q, "RowNum");
        // Runs after NumberFixedRows in DrawReport, so a stored text replaces a running number in
        // the same cell.
        cell.SetCellString(col, row, sheet, textField(q, "ShowStr"));
        if (design) {
            copyFormat(cell, col, startRow, col, row, sheet);
            // The cell first takes its column's colour; LoadFormCells colours it again if it has a
            // definition of its own.
            ColourCellByNote(cell, col, row, cell.GetCellNote(col, startRow, sheet), sheet);
        } else {
            formatFromColumnNote(cell, col, row, sheet);
        }
    }
    return true;
}

bool LoadFormCells(TCell5 &cell, int reportId, bool design, int startRow, int sheet, int connIndex)
{
    TAdoQuery q(connIndex);
    if (!openQuery(q,
                   QStringLiteral("select f.*, r.RowNum, c.ColNum from ReportForm f, ReportFiexedRow r, ReportCol c "
                                  "where f.ReportId=? and f.ColId=c.Id and f.RowId=r.RowId order by r.RowNum"),
                   {reportId}))
        return false;
    bool ok = true;
    for (q.First(); !q.Eof(); q.Next()) {
        const int col = intField(q, "ColNum"), row = intField(q, "RowNum");
        const int formId = intField(q, "Id");
        const int editType = intField(q, "EditType");
        const int canculateType = intField(q, "CanculateType");
        if (design) {
            copyFormat(cell, col, startRow, col, row, sheet);
            // Only a cell with edit type 0 shows its ShowStr in the designer. For the other types
            // the text goes into the note alone.
            if (editType == 0)
                cell.SetCellString(col, row, sheet, textField(q, "ShowStr"));
        } else {
            formatFromColumnNote(cell, col, row, sheet);
        }

        QString formula;
        // Just edit types 3 to 5 have their terms read; for the rest formula stays empty.
        // CanculateType then chooses the source: 1 for cells of this report, 2 for cells of other
        // reports.
        if (editType >= 3 && editType <= 5) {
            if (canculateType == 1) {
                TAdoQuery t(connIndex);
                if (openQuery(t,
                              QStringLiteral("select fc.*, c.FName, c.Caption, c.ColNum, r.RowNum, r.ShowStr "
                                             "from FormCanculate fc, ReportCol c, ReportFiexedRow r "
                                             "where fc.CurReportId=? and fc.QuateColId=c.Id and fc.QuateRowId=r.RowId "
                                             "and fc.FormId=? order by fc.SeqNum"),
                              {reportId, formId})) {
                    for (t.First(); !t.Eof(); t.Next()) {
                        // The designer gets terms with field name, caption and row, while data
                        // entry gets the control's own cell references.
                        if (design)
                            formula += CellFormulaTermText(textField(t, "FName"), textField(t, "Caption"),
                                                           intField(t, "RowNum"));
                        else
                            formula += cell.CellReferenceText(intField(t, "ColNum"), intField(t, "RowNum"));
                        formula += textField(t, "Method");
                    }
                } else {
                    ok = false;
                }
            } else if (canculateType == 2 && design) {
                // Terms that quote another report are assembled for the designer only. In data
                // entry no query is made for them, and the note is written without this formula.
                TAdoQuery t(connIndex);
                if (openQuery(t,
                              QStringLiteral("select fc.*, m.Caption as mc, c.FName, c.Caption, c.ColNum "
                                             "from FormCanculate fc, ReportM m, ReportCol c "
                                             "where fc.CurReportId=? and fc.QuateReportId=m.Id and fc.QuateColId=c.Id "
                                             "and fc.FormId=? order by fc.SeqNum"),
                              {reportId, formId})) {
                    for (t.First(); !t.Eof(); t.Next())
                        formula += CrossFormulaTermText(textField(t, "SingleMethod"), textField(t, "FName"),
                                                        textField(t, "Caption"), intField(t, "QuateRowId"),
                                                        textField(t, "mc")) +
                                   textField(t, "Method");
                } else {
                    ok = false;
                }
            }
        }

        QString note;
        if (design) {
            TFormCellItems items;
            items.formId = formId;
            items.editType = editType;
            items.editCondition = textField(q, "EditCondition");
            items.showStr = textField(q, "ShowStr");
            items.isCanculate = isTrue(q, "IsCanculate");
            items.canculateType = canculateType;
            items.formula = formula;
            // The cell's tag is built on the column's note in the start row, so that note has to
            // be there already.
            note = MakeFormCellTag(cell.GetCellNote(col, startRow, sheet), items);
        } else {
            TCellDataNote n;
            n.editType = editType;
            n.isCanculate = isTrue(q, "IsCanculate");
            n.canculateType = canculateType;
            n.formId = formId;
            n.showStr = textField(q, "ShowStr");
            n.editCondition = textField(q, "EditCondition");
            if (canculateType == 1)
                n.formula = formula;
            note = EncodeCellDataNote(n);
        }
        cell.SetCellNote(col, row, sheet, note);
        if (design)
            ColourCellByNote(cell, col, row, note, sheet);
    }
    return ok;
}

bool LoadPageSetup(TCell5 &cell, int reportId, int connIndex)
{
    TAdoQuery q(connIndex);
    if (!openQuery(q, QStringLiteral("select * from ReportM where Id=?"), {reportId}))
        return false;
    // A template that is not in ReportM is no error here: nothing is set and the result is true.
    if (q.IsEmpty())
        return true;
    // Settings stay unset until the template's page setup is saved: the control keeps its own then.
    if (hasValue(q, "PaperOrient"))
        cell.SetOrientation(intField(q, "PaperOrient"));
    if (hasValue(q, "SheetSize"))
        cell.SetPaperSize(intField(q, "SheetSize"));
    // Margins are read and set on the current sheet, which is why step 6 of DrawReport makes the
    // target sheet current before it calls this.
    const int sheet = cell.GetCurrentSheet();
    auto margin = [&](const char *name, int which) {
        // A stored margin is multiplied by 10 for the control, so 15 is passed as 150. SetMargins
        // takes all four sides at once, so a side without a value gets its present margin back.
        return hasValue(q, name) ? intField(q, name) * 10 : cell.GetMargin(which, sheet);
    };
    cell.SetMargins(margin("BorderLeft", 0), margin("BorderTop", 1), margin("BorderRight", 2),
                    margin("BorderBottom", 3));
    return true;
}

// ---------------------------------------------------------------- the drawing

bool LoadReportToCell(TCell5 &cell, int reportId, bool design, int &headRow, int &startRow, int &tailRow,
                      TFieldList *fields, int kind, int sheet)
{
    const int fileKind = kind == 1 ? 1 : 2;
    // The designer passes an empty cache file name, which turns off both reading and writing the
    // cache, even though writeCache is true.
    return DrawReport(cell, reportId, design, headRow, startRow, tailRow, fields, kind, sheet,
                      design ? QString() : ReportCacheFile(CurYear, fileKind, reportId), true);
}

// Returns false at once when the header cannot be read or the template does not exist. The sheet
// is already emptied by then, headRow is 1 and the other two rows are 0.
bool DrawReport(TCell5 &cell, int reportId, bool design, int &headRow, int &startRow, int &tailRow,
                TFieldList *fields, int kind, int sheet, const QString &cacheFile, bool writeCache)
{
    const int conn = connOfKind(kind);
    // A negative sheet stands for the current one; it is resolved once here, so all steps below
    // work on the same sheet.
    if (sheet < 0)
        sheet = cell.GetCurrentSheet();

    // 1. An empty sheet.
    cell.ClearRange(1, 1, cell.GetColumnCount(sheet), cell.GetRowCount(sheet), sheet, CellCode::ClearAll);
    // The notes are cleared from row 0 and column 0 on, since data entry keeps the column notes in
    // row 0 and those of the previous template would otherwise remain.
    cell.ClearRange(0, 0, cell.GetColumnCount(sheet), cell.GetRowCount(sheet), sheet, CellCode::ClearNotes);
    cell.FreezeTopRows(1, -1, sheet);
    cell.setFormulaCellColor(0);
    cell.setNumCellColor(0);
    cell.SetOrientation(1, sheet);  // landscape until the template's own page setup says otherwise

    // 2. The template's header.
    headRow = 1;
    startRow = 0;
    tailRow = 0;
    TAdoQuery m(conn);
    if (!openQuery(m, QStringLiteral("select * from ReportM where Id=?"), {reportId}))
        return false;
    if (m.IsEmpty())
        return false;
    const int rowNum = intField(m, "RowNum");
    const int colNum = intField(m, "ColNum");
    const int repType = intField(m, "RepType");
    // The region rows are handed out before the cache is tried, so the caller gets them on that
    // path too.
    startRow = intField(m, "StartRow");
    tailRow = intField(m, "TailRow");
    const QString title = textField(m, "ShowStr");
    const bool listReport = repType == 1;

    // 3. Data mode: the cached layout when there is one drawn from the template as it is now (a
    // layout left from an earlier state of the template, or from before a receipt that reused
    // its id, is drawn again).
    QString version;
    if (!design && !cacheFile.isEmpty() && AppSvr)
        version = TemplateVersion(AppSvr->Conn(conn), reportId);
    // If the file is current but cannot be loaded, control falls through and the template is drawn
    // from its tables.
    if (!design && !cacheFile.isEmpty() && ReportCacheIsCurrent(cacheFile, version)
        && cell.LoadSheetFile(cacheFile, sheet) > 0) {
        if (listReport)
            cell.SetPrintTitleRows(1, startRow - 1, sheet);
        LoadPageSetup(cell, reportId, conn);
        return true;
    }

    // 4. Grid, region labels, sizes, head and tail.
    bool ok = true;
    // The counts include the label row and label column: a RowNum of 10 means template rows 1 to
    // 9.
    cell.SetRowCount(rowNum, sheet);
    cell.SetColumnCount(colNum, sheet);
    MarkReportAreas(cell, 1, startRow, tailRow, sheet);
    // The &= on bool evaluates its right side every time, so each step still runs after an earlier
    // one has failed.
    ok &= LoadRowColSizes(cell, reportId, sheet, conn);
    ok &= LoadHeadTail(cell, reportId, design, title, sheet, conn);

    // 5. Columns; the rows and cells of a fixed-row form.
    if (repType < 2) {
        ok &= LoadReportColumns(cell, reportId, design, repType, startRow, fields, sheet, conn);
        if (repType == 0) {
            // NumberFixedRows writes to the current sheet, so the target is made current for this
            // call and the former sheet restored afterwards.
            const int current = cell.GetCurrentSheet();
            cell.SetCurrentSheet(sheet);
            ok &= NumberFixedRows(reportId, startRow, tailRow - 1, cell, conn);
            cell.SetCurrentSheet(current);
            ok &= LoadFixedRows(cell, reportId, design, startRow, sheet, conn);
            ok &= LoadFormCells(cell, reportId, design, startRow, sheet, conn);
            // The data region ends one row above the tail. With StartRow 4, TailRow 8 and ColNum
            // 6, the grid covers columns 1 to 5 and rows 4 to 7; an empty region or a sheet with
            // only the label column gets none.
            if (tailRow - 1 >= startRow && colNum > 1)
                cell.DrawRangeBorder(1, startRow, colNum - 1, tailRow - 1, sheet, CellCode::KindGrid, CellCode::Thin);
            cell.Repaint();
        } else if (!design) {
            // The template's one data row: data entry inserts one row per record.
            cell.DeleteRows(startRow, 1, sheet);
        }
    }

    // 6. Page settings; a list repeats its head rows on every printed page.
    {
        const int current = cell.GetCurrentSheet();
        cell.SetCurrentSheet(sheet);
        ok &= LoadPageSetup(cell, reportId, conn);
        cell.SetCurrentSheet(current);
    }
    if (listReport)
        cell.SetPrintTitleRows(1, startRow - 1, sheet);

    if (!design) {
        // 7. Read-only until data entry opens the editable cells.
        const int rows = cell.GetRowCount(sheet), cols = cell.GetColumnCount(sheet);
        for (int r = 1; r < rows; ++r)
            for (int c = 1; c < cols; ++c)
                cell.SetCellInputType(c, r, sheet, CellCode::InputReadOnly);
        // 8. The cache, only of a complete drawing.
        if (ok && writeCache && repType < 2 && !cacheFile.isEmpty() && !version.isEmpty()) {
            QDir().mkpath(QFileInfo(cacheFile).absolutePath());
            // The sheet is saved under a pending name first and takes the cache file's place only
            // after a successful save, so a failed save does not end up under the cache name.
            const QString pending = PendingCacheFile(cacheFile);
            if (cell.SaveSheetFile(pending, sheet) > 0)
                PlaceReportCache(pending, cacheFile, version);
            else
                QFile::remove(pending);
        }
    }
    return ok;
}
