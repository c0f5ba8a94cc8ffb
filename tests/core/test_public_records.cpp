// "|"-records, date styles of report cells, number formats, blank cleaning and key filters.
#include "core/UntPublic.h"

#include <QStringDecoder>
#include <gtest/gtest.h>
#include <ostream>

// Checks the text helpers for records, dates, numbers, blanks and keys, mostly by running tables
// of inputs and expected outputs through them. The record tests hold reading, counting and writing
// of items to the same rules, and one date table serves both directions of conversion. SetStrItem
// and ClearStringsObjects change their argument in place, and MakeZeroFormat also sets the shared
// CurNumFormat; the other helpers are judged by what they return. PrintTo is global so that gtest
// finds it for QString.
static void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Each row checks both forms of GetStrItem: the item's text and its place in the source.
struct GetCase {
    const char *source;
    int index;
    const char *item;      // as text
    // The position counts from 1 in characters, not GBK bytes: in 单位|编码 the second item starts at
    // 4, after two characters and the delimiter.
    const char *position;  // "position|length"
};

// Past the end, positions go on as if delimiters were appended. "a|b" has 3 characters, so item 3
// starts at 5 after one appended delimiter, item 4 at 6 and item 5 at 7, each with length 0.
const GetCase kGetCases[] = {
    {"a|b", 1, "a", "1|1"},
    {"a|b", 2, "b", "3|1"},
    {"a|b", 3, "", "5|0"},      // past the end: after one appended delimiter
    {"a|b|", 2, "b", "3|1"},    // a trailing delimiter adds no item
    {"a|b|", 3, "", "5|0"},     // ...but it is the delimiter of the next one
    {"a||c", 2, "", "3|0"},     // an empty item is an item
    {"a||c", 3, "c", "4|1"},
    {"a|b", 5, "", "7|0"},
    {"", 1, "", "1|0"},
    {"", 2, "", "2|0"},
    {"abc|de", 0, "de", "5|2"},   // 0 or less: the last item
    {"abc|de", -3, "de", "5|2"},
    {"abc|de|", 0, "de", "5|2"},
    {"单位|编码", 2, "编码", "4|2"},
};

TEST(StrItems, GetStrItemBothForms)
{
    for (const GetCase &c : kGetCases) {
        const QString src = QString::fromUtf8(c.source);
        SCOPED_TRACE(std::string(c.source) + " #" + std::to_string(c.index));
        EXPECT_EQ(GetStrItem(src, "|", c.index, true), QString::fromUtf8(c.item));
        EXPECT_EQ(GetStrItem(src, "|", c.index, false), QString::fromUtf8(c.position));
    }
}

TEST(StrItems, CountStrItems)
{
    // A delimiter closes an item rather than opening a new one, so "a|b" and "a|b|" both count 2
    // and "|" counts 1. Only the empty text has no items.
    const std::pair<const char *, int> cases[] = {
        {"", 0}, {"a", 1}, {"a|b", 2}, {"a|b|", 2}, {"a||c", 3}, {"|", 1}, {"||", 2}, {"a||", 2},
    };
    for (auto [src, n] : cases)
        EXPECT_EQ(CountStrItems(src, "|"), n) << src;
}

TEST(StrItems, SetStrItem)
{
    struct Case {
        const char *source;
        int index;
        const char *value;
        const char *result;
    };
    // Missing delimiters are filled in: item 3 of "a" gives "a||v". Index 0 replaces the last
    // item, as it does for reading, and a trailing delimiter stays where it was.
    const Case cases[] = {
        {"", 1, "v", "v"},
        {"a", 3, "v", "a||v"},
        {"a|", 2, "v", "a|v"},
        {"a|b|c", 2, "X", "a|X|c"},
        {"a|b|", 1, "X", "X|b|"},
        {"a||c", 2, "X", "a|X|c"},
        {"a|b", 0, "X", "a|X"},
        {"a|b", 2, "", "a|"},
        {"", 3, "v", "||v"},
    };
    for (const Case &c : cases) {
        QString s = QString::fromUtf8(c.source);
        SetStrItem("|", QString::fromUtf8(c.value), c.index, s);
        EXPECT_EQ(s, QString::fromUtf8(c.result)) << c.source << " #" << c.index;
    }
}

TEST(StrItems, SetThenGetAgreeWithLongerDelimiters)
{
    QString s;
    SetStrItem("<>", "x", 3, s);
    // Items 1 and 2 are empty, so "<><>x" has its second item at 3, right after the first
    // two-character delimiter. A step of one character would give 2.
    EXPECT_EQ(s, "<><>x");
    EXPECT_EQ(CountStrItems(s, "<>"), 3);
    EXPECT_EQ(GetStrItem(s, "<>", 3), "x");
    EXPECT_EQ(GetStrItem(s, "<>", 2, false), "3|0");
}

struct DateCase {
    int style;
    const char *date;
    const char *cell;
};

// Read from date to cell and back again. Style 99 is unknown and passes the text through unchanged
// in both directions.
const DateCase kDateCases[] = {
    {12, "2010-03-04", "2010年03月04日"},
    {13, "2010-03-04", "2010年03月"},
    {22, "2010-03-04", "2010-03-04"},
    {24, "2010-03-04", "2010-03"},
    {27, "2010-03-04", "2010.03.04"},
    {28, "2010-03-04", "2010.03"},
    {99, "2010-03-04", "2010-03-04"},
};

TEST(DateStyles, DateToCellText)
{
    for (const DateCase &c : kDateCases)
        EXPECT_EQ(DateToCellText(c.style, QString::fromUtf8(c.date)), QString::fromUtf8(c.cell)) << c.style;
    EXPECT_EQ(DateToCellText(12, "  2010-03-04 "), "2010年03月04日");
}

TEST(DateStyles, CellTextToDateGivesBackADate)
{
    for (const DateCase &c : kDateCases) {
        const QString back = CellTextToDate(c.style, QString::fromUtf8(c.cell));
        // Styles without a day come back as the first of the month.
        const QString expect = (c.style == 13 || c.style == 24 || c.style == 28) ? "2010-03-01" : "2010-03-04";
        EXPECT_EQ(back, expect) << c.style;
        EXPECT_TRUE(ParseDateText(back).isValid()) << c.style;
    }
    // The digits are taken as they stand and not padded, so the result is "2010-3-4";
    // ParseDateText has to accept that form.
    EXPECT_EQ(CellTextToDate(12, " 2010年3月4日 "), "2010-3-4");
    EXPECT_EQ(ParseDateText("2010-3-4"), QDate(2010, 3, 4));
    // The added day is always two digits, even beside a one-digit month.
    EXPECT_EQ(CellTextToDate(13, "2010年3月"), "2010-3-01");
}

TEST(DateStyles, IsValidDateText)
{
    struct Case {
        int style;
        const char *text;
        bool valid;
    };
    // Valid text needs the style's own marks in order, enough characters and a day that exists.
    // One-digit months and days pass, as in "2010-2-3". Unlike the conversions, an unknown style
    // is refused here.
    const Case cases[] = {
        {12, "2010年3月4日", true},      // 12 GBK bytes
        {12, "2010年03月04日", true},    // 14
        {12, "2010-03-04", false},       // wrong marks
        {12, "2010年02月30日", false},   // no such day
        {12, "2010月03年04日", false},   // marks out of order
        {13, "2010年3月", true},
        {13, "2010年13月", false},
        {22, "2010-02-30", false},
        {22, "2010-2-3", true},
        {22, "2010-03-04", true},
        {22, " 2010-03-04 ", true},      // trimmed first
        {22, "2010-03-04x", false},
        {22, "2010/03/04", false},
        {24, "2010-13", false},
        {24, "2010-12", true},
        {24, "2010-1", true},
        {24, "201-1", false},            // too short
        {27, "2010.03.04", true},
        {27, "2010.3.32", false},
        {28, "2010.03", true},
        {28, "2010-03", false},
        {11, "2010-03-04", false},       // no such style
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsValidDateText(c.style, QString::fromUtf8(c.text)), c.valid) << c.style << " " << c.text;
}

TEST(NumberFormat, MakeZeroFormatSetsTheCurrentFormat)
{
    const std::pair<int, const char *> cases[] = {{2, "0.00"}, {0, "0"}, {1, "0.0"}, {4, "0.0000"}, {-1, "0"}};
    for (auto [digits, fmt] : cases) {
        // The call comes before the look at CurNumFormat, which keeps the last format set. A
        // negative digit count gives the same "0" as zero digits.
        EXPECT_EQ(MakeZeroFormat(digits), fmt);
        EXPECT_EQ(CurNumFormat, fmt);
    }
}

TEST(CleanBlanks, FullWidthAndGbkBlankPairs)
{
    QStringDecoder gbk("GBK");
    // The length 9 is the byte count of the three pairs plus the digits 1, 2 and 3. The literal is
    // split because a digit right after \xA0 or \xFF would be read as part of the hex escape.
    const QString fromFile = gbk.decode(QByteArray("\xA3\xA0" "12\xFF\xFF" "3\xA1\xA1", 9));
    // A full-width blank becomes one plain blank, while the pairs A3 A0 and FF FF become two.
    // Blanks at the ends go; those inside stay, so "1", A3 A0, "2" gives "1  2".
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("　123.45　"), "123.45"},
        {QStringLiteral("　　12　3　"), QStringLiteral("12 3")},
        {QStringLiteral(" \t12 "), "12"},
        {fromFile, "12  3"},
        {gbk.decode(QByteArray("1\xA3\xA0" "2", 4)), "1  2"},
        {QStringLiteral("张　三"), QStringLiteral("张 三")},
        {QString(), QString()},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(CleanBlanks(in), out) << in.toStdString();
}

TEST(KeyFilters, LettersAndDigits)
{
    // Backspace passes both filters, so that typing can still be corrected. A refused key comes
    // back as a null character.
    const QString letters = "AZaz\b";
    for (QChar c : letters) {
        EXPECT_EQ(KeyLettersOnly(c), c);
    }
    for (QChar c : QString("09_ -.中\r")) {
        EXPECT_TRUE(KeyLettersOnly(c).isNull()) << int(c.unicode());
    }
    for (QChar c : QString("0189\b")) {
        EXPECT_EQ(KeyDigitsOnly(c), c);
    }
    // The full-width １ is refused. QChar::isDigit would accept it, so that test alone is not
    // enough for this filter.
    for (QChar c : QString("aZ.-１ ")) {
        EXPECT_TRUE(KeyDigitsOnly(c).isNull()) << int(c.unicode());
    }
}

TEST(ListsAndValues, FixedTables)
{
    // ASSERT stops the test here if the size is wrong, as the lines below index the table up to 6.
    ASSERT_EQ(CompareOps.size(), 7u);
    EXPECT_EQ(CompareOps[0].caption, QStringLiteral("等于"));
    EXPECT_EQ(CompareOps[1].sql, "<>");
    EXPECT_EQ(CompareOps[4].caption, QStringLiteral("不小于"));
    EXPECT_EQ(CompareOps[4].sql, ">=");
    EXPECT_EQ(CompareOps[5].sql, "<=");
    EXPECT_EQ(CompareOps[6].caption, QStringLiteral("类似于"));
    EXPECT_EQ(CompareOps[6].sql, "LIKE");
    EXPECT_EQ(LogicOps[0].sql, "AND");
    EXPECT_EQ(LogicOps[1].caption, QStringLiteral("或者"));
    ASSERT_EQ(LevelNames.size(), 11);
    EXPECT_EQ(LevelNames.first(), QStringLiteral("基层"));
    EXPECT_EQ(LevelNames.last(), QStringLiteral("十级"));
    EXPECT_EQ(IifVariant(true, 1, "b"), QVariant(1));
    EXPECT_EQ(IifVariant(false, 1, "b"), QVariant("b"));

    // Both entries point to the same variable on the stack, so ClearStringsObjects may empty the
    // list but must not delete what the pointers refer to.
    int owned = 0;
    QList<QPair<QString, int *>> list{{"a", &owned}, {"b", &owned}};
    ClearStringsObjects(list);
    EXPECT_TRUE(list.isEmpty());
}

} // namespace
