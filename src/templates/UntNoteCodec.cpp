/*
 * Packs the settings of head and tail cells, columns and form cells into single strings with "|"
 * between the items, and unpacks them again. Each record has an encoder that fixes the order of
 * the items and a decoder that fetches them by index constants, so order and constants must change
 * together. Design tags for heads and columns start with a kind mark that their decoders test;
 * data-mode notes have none, so the caller must know which sort it holds. Values are joined
 * unescaped: a text containing "|" would move the items after it.
 */
#include "UntNoteCodec.h"

#include "core/UntPublic.h"

#include <QStringList>

namespace {
const QString Bar = QStringLiteral("|");
}

QString NoteItem(const QString &note, int index)
{
    return GetStrItem(note, Bar, index);
}

// Changes `note` in place. The helper takes its arguments in another order, with the string last.
void SetNoteItem(QString &note, int index, const QString &value)
{
    SetStrItem(Bar, value, index, note);
}

int NoteItemCount(const QString &note)
{
    return CountStrItems(note, Bar);
}

QString BoolText(bool value)
{
    // Fixed words independent of the language of the program, since NoteBool() has to recognise
    // them in stored notes.
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

bool NoteBool(const QString &note, int index)
{
    // Case and surrounding blanks do not matter, so " true " counts as true. Anything else, "1" or
    // an empty item included, is false.
    return NoteItem(note, index).trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

int NoteInt(const QString &note, int index, int fallback)
{
    // The fallback covers an empty item as well as text that is no whole number: "12 " gives 12,
    // "3.5" gives the fallback.
    bool ok = false;
    const int v = NoteItem(note, index).trimmed().toInt(&ok);
    return ok ? v : fallback;
}

QString NoteNumber(double value)
{
    return QString::number(value, 'g', 15);
}

// ---------------------------------------------------------------- design tags

QString EncodeHeadTailTag(const THeadTailTag &t)
{
    return QStringList{QStringLiteral("H"), QString::number(t.id), BoolText(t.isHead), BoolText(t.isTitle),
                       QString::number(t.showType), t.associateField, t.showStr}
        .join(Bar);
}

bool DecodeHeadTailTag(const QString &note, THeadTailTag &t)
{
    // The mark is tested before anything is assigned, so `t` is unchanged when false is returned.
    if (NoteItem(note, HeadTag::Kind) != QLatin1String("H"))
        return false;
    t.id = NoteInt(note, HeadTag::Id);
    t.isHead = NoteBool(note, HeadTag::HeadOrTail);
    t.isTitle = NoteBool(note, HeadTag::IsTitle);
    // An unreadable show type counts as 1, unlike the id above, which takes the general fallback.
    t.showType = NoteInt(note, HeadTag::ShowType, 1);
    t.associateField = NoteItem(note, HeadTag::AssociateField);
    t.showStr = NoteItem(note, HeadTag::ShowStr);
    return true;
}

QString EncodeColumnTag(const TColumnTag &t)
{
    // The mark carries fixedForm, so the flag needs no item of its own: "DF" when set, "D" when
    // not. For colId 5 and fname "F1" the tag begins "D|5|F1|".
    return QStringList{t.fixedForm ? QStringLiteral("DF") : QStringLiteral("D"),
                       QString::number(t.colId),
                       t.fname,
                       QString::number(t.fieldType),
                       QString::number(t.sizeNum),
                       t.caption,
                       BoolText(t.isCheckOnce),
                       BoolText(t.isFiexedCol),
                       QString::number(t.editType),
                       BoolText(t.isCanculate),
                       BoolText(t.isQuate),
                       BoolText(t.isTotal),
                       QString::number(t.colNum),
                       t.qTableName,
                       t.qFName,
                       t.formula,
                       QString::number(t.dateStyle)}
        .join(Bar);
}

bool DecodeColumnTag(const QString &note, TColumnTag &t)
{
    const QString kind = NoteItem(note, ColTag::Kind);
    // Compares the whole item, so "D" does not also match "DF". A foreign tag leaves `t` as it
    // was.
    if (kind != QLatin1String("D") && kind != QLatin1String("DF"))
        return false;
    t.fixedForm = kind == QLatin1String("DF");
    t.colId = NoteInt(note, ColTag::ColId);
    t.fname = NoteItem(note, ColTag::FName);
    t.fieldType = NoteInt(note, ColTag::FieldType);
    t.sizeNum = NoteInt(note, ColTag::SizeNum);
    t.caption = NoteItem(note, ColTag::Caption);
    t.isCheckOnce = NoteBool(note, ColTag::IsCheckOnce);
    t.isFiexedCol = NoteBool(note, ColTag::IsFiexedCol);
    t.editType = NoteInt(note, ColTag::EditType);
    t.isCanculate = NoteBool(note, ColTag::IsCanculate);
    t.isQuate = NoteBool(note, ColTag::IsQuate);
    t.isTotal = NoteBool(note, ColTag::IsTotal);
    t.colNum = NoteInt(note, ColTag::ColNum);
    t.qTableName = NoteItem(note, ColTag::QTableName);
    t.qFName = NoteItem(note, ColTag::QFName);
    t.formula = NoteItem(note, ColTag::Formula);
    t.dateStyle = NoteInt(note, ColTag::DateStyle);
    return true;
}

// Works on a copy of the column tag: the column's own items stay in front and the cell's settings
// are written behind them. The result can still be read by DecodeColumnTag(), while
// DecodeFormCellItems() reads the added part.
QString MakeFormCellTag(const QString &columnTag, const TFormCellItems &cell)
{
    const QStringList items{QString::number(cell.formId), QString::number(cell.editType), cell.editCondition,
                            cell.showStr, BoolText(cell.isCanculate), QString::number(cell.canculateType)};
    // Set item by item: a tag that already carries cell settings keeps its length, a shorter one
    // grows to them.
    QString tag = columnTag;
    // Entry i goes to index FormId + i, so the list above must follow the order of the ColTag
    // constants from FormId on without gaps. The formula is set separately through its own
    // constant.
    for (int i = 0; i < items.size(); ++i)
        SetNoteItem(tag, ColTag::FormId + i, items.at(i));
    SetNoteItem(tag, ColTag::CellFormula, cell.formula);
    return tag;
}

// Does not test the kind mark. An edit type that is empty or no number becomes 1, as in
// DecodeCellDataNote().
TFormCellItems DecodeFormCellItems(const QString &tag)
{
    TFormCellItems c;
    c.formId = NoteInt(tag, ColTag::FormId);
    c.editType = NoteInt(tag, ColTag::CellEditType, 1);
    c.editCondition = NoteItem(tag, ColTag::EditCondition);
    c.showStr = NoteItem(tag, ColTag::CellShowStr);
    c.isCanculate = NoteBool(tag, ColTag::CellIsCanculate);
    c.canculateType = NoteInt(tag, ColTag::CanculateType);
    c.formula = NoteItem(tag, ColTag::CellFormula);
    return c;
}

// ---------------------------------------------------------------- data-mode notes

QString EncodeColumnDataNote(const TColumnDataNote &n)
{
    // The order differs from the design tag: fname comes first and colId tenth. Here colId and
    // dateStyle are texts and pass through unconverted, whereas the design tag holds them as
    // numbers.
    return QStringList{n.fname,
                       BoolText(n.isCheckOnce),
                       BoolText(n.isFiexedCol),
                       BoolText(n.isCanculate),
                       BoolText(n.isQuate),
                       QString::number(n.editType),
                       QString::number(n.colNum),
                       QString::number(n.fieldType),
                       BoolText(n.isTotal),
                       n.colId,
                       QString::number(n.sizeNum),
                       n.caption,
                       n.dateStyle,
                       n.qTableName,
                       n.qFName,
                       QString::number(n.font),
                       QString::number(n.fontStyle),
                       NoteNumber(n.fontSize),
                       QString::number(n.align)}
        .join(Bar);
}

TColumnDataNote DecodeColumnDataNote(const QString &note)
{
    TColumnDataNote n;
    n.fname = NoteItem(note, ColNote::FName);
    n.isCheckOnce = NoteBool(note, ColNote::IsCheckOnce);
    n.isFiexedCol = NoteBool(note, ColNote::IsFiexedCol);
    n.isCanculate = NoteBool(note, ColNote::IsCanculate);
    n.isQuate = NoteBool(note, ColNote::IsQuate);
    n.editType = NoteInt(note, ColNote::EditType);
    n.colNum = NoteInt(note, ColNote::ColNum);
    n.fieldType = NoteInt(note, ColNote::FieldType);
    n.isTotal = NoteBool(note, ColNote::IsTotal);
    n.colId = NoteItem(note, ColNote::ColId);
    n.sizeNum = NoteInt(note, ColNote::SizeNum);
    n.caption = NoteItem(note, ColNote::Caption);
    n.dateStyle = NoteItem(note, ColNote::DateStyle);
    n.qTableName = NoteItem(note, ColNote::QTableName);
    n.qFName = NoteItem(note, ColNote::QFName);
    n.font = NoteInt(note, ColNote::Font);
    n.fontStyle = NoteInt(note, ColNote::FontStyle);
    // Reads what NoteNumber() wrote; text that is no number gives 0.
    n.fontSize = NoteItem(note, ColNote::FontSize).toDouble();
    n.align = NoteInt(note, ColNote::Align);
    return n;
}

QString EncodeCellDataNote(const TCellDataNote &n)
{
    QString note = QStringList{QString::number(n.editType), BoolText(n.isCanculate), QString::number(n.canculateType),
                               QString::number(n.formId), n.showStr, n.editCondition}
                       .join(Bar);
    // The last two items are added together or not at all, so that the formula keeps its place
    // even when `editable` is empty. With edit type 1, form 12 and formula "A" alone,
    // "1|False|0|12||" grows to "1|False|0|12||||A".
    if (!n.editable.isEmpty() || !n.formula.isEmpty())
        note += Bar + n.editable + Bar + n.formula;
    return note;
}

TCellDataNote DecodeCellDataNote(const QString &note)
{
    TCellDataNote n;
    n.editType = NoteInt(note, CellNote::EditType, 1);
    n.isCanculate = NoteBool(note, CellNote::IsCanculate);
    n.canculateType = NoteInt(note, CellNote::CanculateType);
    n.formId = NoteInt(note, CellNote::FormId);
    n.showStr = NoteItem(note, CellNote::ShowStr);
    n.editCondition = NoteItem(note, CellNote::EditCondition);
    n.editable = NoteItem(note, CellNote::Editable);
    n.formula = NoteItem(note, CellNote::Formula);
    return n;
}
