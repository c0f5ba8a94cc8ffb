/*
 * Decides what a design-time cell offers from plain values: its row, its tag and its column's tag
 * go in, and flags, default tags or descriptive text come out, with nothing stored between calls.
 * RegionOfRow is the base for both the default tag and the tools, and a cover (type 2) skips it
 * because all its cells count as head. Tags are records split by "|" and read by item number, so
 * the defaults must keep their items in exactly this order. A tag with more than 22 items carries
 * cell settings besides the column's.
 */
#include "UntCellTags.h"

#include "UntNoteCodec.h"
#include "UntSaveTemplate.h"
#include "UntTemplateTables.h"

// Both upper bounds are exclusive. With startRow 5 and tailRow 8, rows 1 to 4 are head, 5 to 7 are
// data and 8 onward are tail. Row 0 fails both tests there and also ends as tail.
TRegion RegionOfRow(int row, int startRow, int tailRow)
{
    if (row >= 1 && row < startRow)
        return TRegion::Head;
    if (row >= startRow && row < tailRow)
        return TRegion::Data;
    return TRegion::Tail;
}

// The third item, True or False, is all that separates a head default from a tail default. The
// cell's text is joined on as the last item, so a "|" inside it would split into further items.
QString DefaultHeadTag(bool head, const QString &cellText)
{
    return (head ? QStringLiteral("H||True|False|1||") : QStringLiteral("H||False|False|1||")) + cellText;
}

QString DefaultColumnTag(int repType, int col)
{
    // Type 0 gets the DF mark and the extra cell items at the end; other types get D and stop
    // after the column's items. In both, the column number is the 13th item.
    if (repType == 0)
        return QStringLiteral("DF|||1|0||False|False|1|False|False|False|") + QString::number(col) +
               QStringLiteral("||||0") + DefaultCellItems;
    return QStringLiteral("D|||1|0||False|False|1|False|False|False|") + QString::number(col) + QStringLiteral("||||0");
}

QString DefaultTagOfCell(int repType, int col, int row, int startRow, int tailRow, const QString &cellText)
{
    // Tested before the region, because a cover is head throughout, whatever startRow and tailRow
    // hold.
    if (repType == 2)
        return DefaultHeadTag(true, cellText);
    switch (RegionOfRow(row, startRow, tailRow)) {
    case TRegion::Head:
        return DefaultHeadTag(true, cellText);
    case TRegion::Tail:
        return DefaultHeadTag(false, cellText);
    case TRegion::Data:
        break;
    }
    return DefaultColumnTag(repType, col);
}

QString CellSettingsTag(const QString &cellTag, const QString &columnTag, int col)
{
    // More than 22 items means the cell already has its own settings, which must come back
    // unchanged. A shorter tag is completed from itself. An empty one borrows the column's tag or,
    // without that, the type 0 default, so the completion never starts from an empty record.
    if (NoteItemCount(cellTag) > 22)
        return cellTag;
    if (!cellTag.isEmpty())
        return DefaultFormCellTag(cellTag);
    const QString column = columnTag.isEmpty() ? DefaultColumnTag(0, col) : columnTag;
    return DefaultFormCellTag(column);
}

namespace {

bool isNumberType(const QString &t)
{
    return t == QLatin1String("1") || t == QLatin1String("3") || t == QLatin1String("4");
}

}  // namespace

TCellTools CellToolsOf(const TCellState &s)
{
    TCellTools t;
    const bool cover = s.repType == 2;
    const TRegion region = cover ? TRegion::Head : RegionOfRow(s.row, s.startRow, s.tailRow);
    if (region != TRegion::Data) {
        t.isHeadOrTail = true;
        t.setFormula = true;
        t.merge = true;
        // The early return leaves the column commands at their false defaults, so a head or tail
        // cell offers just the formula and merge commands.
        t.inputType = -1;
        return t;
    }
    const bool list = s.repType == 1;
    const bool fixed = s.repType == 0;
    const bool inStartRow = s.row == s.startRow;
    // An empty cell in the start row stands in for its column, so the column's tag is read
    // instead. In lower rows an empty tag stays empty.
    const QString &tag = s.cellTag.isEmpty() && inStartRow ? s.columnTag : s.cellTag;
    const bool hasColumn = !s.columnTag.isEmpty();

    if (list)
        t.inputType = 5;
    else
        t.inputType = hasColumn && NoteBool(s.columnTag, ColTag::IsFiexedCol) ? 0 : 5;

    t.setFormula = true;
    // In a fixed table the formula command is limited to the start row, unless the column's note
    // is a head tag. A list keeps it in all data rows.
    if (fixed && NoteItem(s.columnTag, 1) != QLatin1String("H"))
        t.setFormula = inStartRow;
    // The item must read exactly "False", so a column whose item is blank does not get this
    // command.
    t.setForm = fixed && hasColumn && NoteItem(s.columnTag, ColTag::IsFiexedCol) == QLatin1String("False");
    if (list && inStartRow && !tag.isEmpty()) {
        const QString type = NoteItem(tag, ColTag::FieldType);
        const bool notEditable = NoteItem(tag, ColTag::EditType) == QLatin1String("0");
        // A text column (type 2) that is not editable offers selField; a type 3 column that is not
        // editable offers canculate. The total command asks for a name and a number type but
        // ignores whether the column is editable.
        t.selField = type == QLatin1String("2") && notEditable;
        t.canculate = isNumberType(type) && notEditable;
        t.total = !NoteItem(tag, ColTag::FName).isEmpty() && isNumberType(type);
        t.totalPressed = t.total && NoteBool(tag, ColTag::IsTotal);
    }
    t.showTotal = list && inStartRow && s.totalType == 1;
    t.showTotalChecked = t.showTotal && s.totalShowCol == s.col;
    t.merge = false;
    return t;
}

TFormatButtons FormatButtonsOf(int fontStyle, int align, int textStyle)
{
    TFormatButtons b;
    b.bold = fontStyle == 2;
    b.italic = fontStyle == 4;
    b.underline = fontStyle == 8;
    b.wrap = textStyle == 2;
    // An alignment code is a horizontal part (1 left, 2 right, 4 centre) plus a vertical part (8
    // top, 16 bottom, 32 middle). For 33 = 1 + 32 this switch sets left and the next one sets
    // middle. A missing part leaves its three buttons off.
    switch (align) {
    case 1: case 9: case 17: case 33: b.left = true; break;
    case 2: case 10: case 18: case 34: b.right = true; break;
    case 4: case 12: case 20: case 36: b.centre = true; break;
    default: break;
    }
    switch (align) {
    case 8: case 9: case 10: case 12: b.top = true; break;
    case 16: case 17: case 18: case 20: b.bottom = true; break;
    case 32: case 33: case 34: case 36: b.middle = true; break;
    default: break;
    }
    return b;
}

QString DescribeTag(const QString &tag, int repType)
{
    if (tag.isEmpty())
        return QString();
    if (NoteItem(tag, 1) == QLatin1String("H")) {
        QString s;
        if (NoteBool(tag, HeadTag::HeadOrTail)) {
            s = QStringLiteral("表头");
            if (NoteBool(tag, HeadTag::IsTitle))
                s += QStringLiteral(",显示标题");
        } else {
            s = QStringLiteral("表尾");
        }
        const QString field = NoteItem(tag, HeadTag::AssociateField);
        // Both tests are needed: a cell of display type 2 may show the title and have no field to
        // name.
        if (NoteItem(tag, HeadTag::ShowType) == QLatin1String("2") && !field.isEmpty())
            s += QLatin1Char(',') + UnitFieldCaptionOf(field);
        return s;
    }
    static const char16_t *types[] = {u"整型数字", u"文本", u"单精度浮点数", u"双精度浮点数", u"自动编号", u"是/否", u"日期"};
    QString s = QStringLiteral("数据区\r\n");
    const QString name = NoteItem(tag, ColTag::FName), caption = NoteItem(tag, ColTag::Caption);
    if (!name.isEmpty())
        s += QStringLiteral("列标识:") + name;
    if (!caption.isEmpty())
        s += QStringLiteral(",列名称:") + caption;
    const int type = NoteInt(tag, ColTag::FieldType);
    // The range test guards the array: type 1 reads types[0] and type 7 reads types[6]. Another
    // value adds no type text.
    if (type >= 1 && type <= 7)
        s += (name.isEmpty() ? QStringLiteral("数据类型:") : QStringLiteral(",数据类型:")) +
             QString::fromUtf16(types[type - 1]);
    if (NoteBool(tag, ColTag::IsCheckOnce))
        s += QStringLiteral(",身份证号码");
    if (NoteBool(tag, ColTag::IsFiexedCol))
        s += QStringLiteral(",固定列");
    if (repType == 1)
        s += NoteItem(tag, ColTag::EditType) == QLatin1String("0") ? QStringLiteral(",不可编辑") : QStringLiteral(",可编辑");
    if (NoteBool(tag, ColTag::IsCanculate))
        s += QStringLiteral(",计算列");
    if (NoteBool(tag, ColTag::IsQuate))
        s += QStringLiteral(",枚举引用列");
    if (NoteBool(tag, ColTag::IsTotal))
        s += QStringLiteral(",汇总列");
    if (NoteItemCount(tag) > 22) {
        static const char16_t *edits[] = {u",不可编辑", u",可编辑", u",条件编辑（无审核公式）", u",条件编辑（含审核公式）",
                                          u",计算公式（无计算条件）", u",计算公式（含计算条件）"};
        s += QStringLiteral("\r\n当前表格");
        // The default of -1 lies outside 0 to 5, so a missing edit type adds nothing instead of
        // being described as type 0.
        const int e = NoteInt(tag, ColTag::CellEditType, -1);
        if (e >= 0 && e <= 5)
            s += QString::fromUtf16(edits[e]);
        if (NoteBool(tag, ColTag::CellIsCanculate))
            s += QStringLiteral(",计算表格");
        const QString kind = NoteItem(tag, ColTag::CanculateType);
        if (kind == QLatin1String("1"))
            s += QStringLiteral(",当前表格公式");
        else if (kind == QLatin1String("2"))
            s += QStringLiteral(",跨表公式");
    }
    return s;
}

bool HasRecordBreakingChar(const QString &text)
{
    // "|" separates the items of a tag, and the brackets and ":" mark out a formula term, so a
    // stored text holding one of them could be read back in pieces. An empty text gives false.
    for (QChar ch : text)
        if (ch == QLatin1Char('|') || ch == QLatin1Char(':') || ch == QLatin1Char('/') || ch == QLatin1Char('(') ||
            ch == QLatin1Char(')'))
            return true;
    return false;
}

QString RecordBreakingCharMessage()
{
    return QStringLiteral("不能输入字符“|”、“:”、“/”、“(”、“)”！");
}
