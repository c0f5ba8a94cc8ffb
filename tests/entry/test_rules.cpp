// Cell rules of data entry: whole numbers, amounts and text length, and edit conditions.
#include "core/UntAppSvr.h"
#include "entry/UntCheckRules.h"
#include "entry/UntFormulaEngine.h"
#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <QMap>
#include <cstring>
#include <ostream>

// It stands in the global namespace with QString, where argument-dependent lookup from the test
// library finds it. Being static, it does not clash with the same function in another test source.
static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The answers are codes: 0 accepted, 1 too small, 2 too large, 3 not a number. The text is UTF-8,
// since some cases are not ASCII.
struct IntegerCase {
    const char *text;
    int budget;     // answer in the budget database
    int final;      // answer in the final-accounts database
};

std::ostream &operator<<(std::ostream &os, const IntegerCase &c) { return os << '"' << c.text << '"'; }

class IntegerText : public testing::TestWithParam<IntegerCase> {};

// One text is checked under both rule sets, because the second argument alone decides whether
// negative values are allowed.
TEST_P(IntegerText, BudgetAndFinalAccounts)
{
    const QString text = QString::fromUtf8(GetParam().text);
    EXPECT_EQ(CheckIntegerText(text, true), GetParam().budget) << "budget";
    EXPECT_EQ(CheckIntegerText(text, false), GetParam().final) << "final accounts";
}

// The order of the tests shows in the answers. In the budget a leading minus decides at once, so
// "-1x" gives 1 there and 3 in the final accounts. Leading zeros count towards the length:
// "000123" is only 123 and still gives 2. The accepted range ends at 32767 on both sides, so
// -32768 is already too small.
INSTANTIATE_TEST_SUITE_P(Texts, IntegerText, testing::Values(
    IntegerCase{"", 0, 0},
    IntegerCase{"   ", 0, 0},
    IntegerCase{"0", 0, 0},
    IntegerCase{" 42 ", 0, 0},
    IntegerCase{"+42", 0, 0},
    IntegerCase{"9999", 0, 0},
    IntegerCase{"32767", 0, 0},
    IntegerCase{"32768", 2, 2},
    IntegerCase{"99999", 2, 2},
    IntegerCase{"000123", 2, 2},
    IntegerCase{"-1", 1, 0},
    IntegerCase{"-32767", 1, 0},
    IntegerCase{"-32768", 1, 1},
    IntegerCase{"-40000", 1, 1},
    IntegerCase{"12a", 3, 3},
    IntegerCase{"1.5", 3, 3},
    IntegerCase{"-1x", 1, 3},
    IntegerCase{"１２", 3, 3},   // full-width digits are no digits
    // A lone sign is taken: the check writes it as 0.
    IntegerCase{"+", 0, 0},
    IntegerCase{"-", 1, 0}));

// Only code 1 has a text that depends on the database, as the budget's lower limit is zero and the
// other one is -32767.
TEST(IntegerText, Messages)
{
    EXPECT_EQ(IntegerTextMessage(1, true), QStringLiteral("数据不能为负数！"));
    EXPECT_EQ(IntegerTextMessage(1, false), QStringLiteral("数据不能小于 -32767！"));
    EXPECT_EQ(IntegerTextMessage(2, true), QStringLiteral("数据不能大于 32767！"));
    EXPECT_EQ(IntegerTextMessage(2, false), QStringLiteral("数据不能大于 32767！"));
    EXPECT_EQ(IntegerTextMessage(3, false), QStringLiteral("数据字符非法！"));
    EXPECT_EQ(IntegerTextMessage(0, true), QString());
}

// Codes: 0 accepted, 1 bad character, 2 more than 14 integer digits, 3 too many decimals, 4
// negative.
struct DecimalCase {
    const char *text;
    int code;
};

std::ostream &operator<<(std::ostream &os, const DecimalCase &c) { return os << '"' << c.text << '"'; }

class DecimalText : public testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalText, TwoDigits)
{
    EXPECT_EQ(CheckDecimalText(QString::fromUtf8(GetParam().text), 2), GetParam().code);
}

// A leading minus is judged before the characters, so "-abc" gives 4, while "+-1" gives 1 because
// its minus is not in front. Integer digits are counted as typed: fifteen zeros before ".5" give 2
// although the value is small. A lone sign is accepted, a lone point is not.
INSTANTIATE_TEST_SUITE_P(Texts, DecimalText, testing::Values(
    DecimalCase{"", 0},
    DecimalCase{"0", 0},
    DecimalCase{"12.5", 0},
    DecimalCase{" +12.50 ", 0},
    DecimalCase{"12.", 0},
    DecimalCase{".5", 0},
    DecimalCase{"12345678901234.99", 0},
    DecimalCase{"12345678901234", 0},
    DecimalCase{"123456789012345", 2},
    DecimalCase{"123456789012345.1", 2},
    DecimalCase{"1.234", 3},
    DecimalCase{"-1", 4},
    DecimalCase{"-abc", 4},
    DecimalCase{"1,000", 1},
    DecimalCase{"1e5", 1},
    DecimalCase{"1..2", 1},
    DecimalCase{"1.2.3", 1},
    DecimalCase{".", 1},
    DecimalCase{"+", 0},
    DecimalCase{" \t ", 0},
    DecimalCase{"+.5", 0},
    DecimalCase{"1 2", 1},
    DecimalCase{"１２", 1},
    DecimalCase{"12.a", 1},
    DecimalCase{"+-1", 1},
    DecimalCase{"000000000000000.5", 2}));

// TextToDouble gives exactly QString::toDouble's value and answer, plain decimals or not.
TEST(DecimalText, ReadAsQtReadsIt)
{
    // Besides ordinary amounts the list holds signed zeros, 9007199254740993, which is 2^53 + 1
    // and has no exact double, digit strings too long for 64 bits, and texts that are no plain
    // decimals.
    const char *texts[] = {"0", "-0", "-0.00", "+5", ".5", "5.", "12.50", "00012.5", "0.1", "0.3",
                           "123456789012345.67", "9007199254740993", "1234567890123456789012", "0.000000000000000000000001",
                           "1e5", " 1", "1 ", "", "+", "-", ".", "1..2", "1,5", "inf", "nan", "１"};
    for (const char *t : texts) {
        bool ok1 = false, ok2 = false;
        const QString s = QString::fromUtf8(t);
        const double a = TextToDouble(s, &ok1), b = s.toDouble(&ok2);
        EXPECT_EQ(ok1, ok2) << t;
        // The bytes are compared because == would take -0 for 0 and would never find a NaN equal
        // to itself.
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << t << " " << a << " " << b;
    }
    // Every shape of plain decimal a cell shows, from a fixed sequence.
    quint64 seed = 88172645463325252ull;
    // A xorshift generator: each call changes seed and returns it. The start value must not be
    // zero, since zero would stay zero for ever. As it is fixed, a failing text comes up again on
    // every run.
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    for (int i = 0; i < 20000; ++i) {
        QString s;
        // About a quarter of the texts get a sign, half of those a minus.
        if (next() % 4 == 0)
            s += next() % 2 ? QLatin1Char('-') : QLatin1Char('+');
        // Length is 1 to 24 digits and dotAt 0 to len. At 0 the text starts with the point; at len
        // the loop never reaches it and the text has no point. A trailing point, as in "5.",
        // therefore comes only from the fixed list above.
        const int len = 1 + int(next() % 24), dotAt = int(next() % (len + 1));
        for (int j = 0; j < len; ++j) {
            if (j == dotAt)
                s += QLatin1Char('.');
            s += QLatin1Char(char('0' + next() % 10));
        }
        bool ok1 = false, ok2 = false;
        const double a = TextToDouble(s, &ok1), b = s.toDouble(&ok2);
        // A fatal assertion, so that one wrong rule stops at its first text instead of filling the
        // log with thousands.
        ASSERT_EQ(ok1, ok2) << s.toStdString();
        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << s.toStdString();
    }
}

// The code must come from a check with the same number of digits, because the text for code 3
// states that number. Code 0 gives an empty text.
TEST(DecimalText, MessagesNameTheDigits)
{
    EXPECT_EQ(DecimalTextMessage(1, 2), QStringLiteral("数据字符非法！"));
    EXPECT_EQ(DecimalTextMessage(2, 2), QStringLiteral("数据整数位长度不能超过14位！"));
    EXPECT_EQ(DecimalTextMessage(3, 2), QStringLiteral("数据小数位不能超过2位！"));
    EXPECT_EQ(DecimalTextMessage(4, 2), QStringLiteral("数据不能为负数！"));
    EXPECT_EQ(DecimalTextMessage(0, 2), QString());
}

// A Chinese character takes two bytes and an ASCII letter one: 中文ab is 2 + 2 + 1 + 1 = 6. Outer
// spaces are not counted, so the padded text still fits 6, while 中文abc needs 7.
TEST(TextLength, GbkBytes)
{
    EXPECT_EQ(GbkLength(QStringLiteral("中文ab")), 6);
    EXPECT_EQ(GbkLength(QString()), 0);
    EXPECT_EQ(GbkLength(QStringLiteral("abc")), 3);
    EXPECT_EQ(GbkLength(QStringLiteral("住房改革")), 8);
    EXPECT_TRUE(TextFitsSize(QStringLiteral("  中文ab  "), 6));
    EXPECT_FALSE(TextFitsSize(QStringLiteral("中文abc"), 6));
    EXPECT_EQ(TextLengthMessage(20), QStringLiteral("数据长度不能超过20位！"));
}

// ---- Edit conditions ----

struct ConditionCase {
    const char *condition;
    const char *typeCode;
    bool atBj;
    bool holds;
};

std::ostream &operator<<(std::ostream &os, const ConditionCase &c)
{
    return os << '"' << c.condition << "\" type " << c.typeCode << (c.atBj ? " in Beijing" : " elsewhere");
}

class EditCondition : public testing::TestWithParam<ConditionCase> {};

// The evaluator knows no database here: it asks for each field by name through a callback, so a
// map can stand for the Unit row.
TEST_P(EditCondition, ReadFromTheLeft)
{
    const ConditionCase &c = GetParam();
    // The Unit row as the database gives it: the yes/no column as 1/0.
    const QMap<QString, QVariant> row = {{"UnitTypeCode", QString(c.typeCode)},
                                         {"IsAtBJ", qlonglong(c.atBj ? 1 : 0)},
                                         {"Name", QStringLiteral("财政部")}};
    // Names match in any letter case, and an unknown one gives a null QVariant, which the
    // condition then compares as empty text.
    auto field = [&](const QString &name) {
        for (auto it = row.begin(); it != row.end(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                return it.value();
        return QVariant();
    };
    EXPECT_EQ(EvalEditCondition(QString::fromUtf8(c.condition), field), c.holds);
}

// Type 02 in Beijing tells the two readings apart: (A and B) or C would hold through C, but the
// expected answer is false because A fails.
INSTANTIATE_TEST_SUITE_P(Units, EditCondition, testing::Values(
    ConditionCase{"", "01", true, true},
    ConditionCase{"(IsAtBJ=True)", "01", true, true},
    ConditionCase{"(IsAtBJ=True)", "01", false, false},
    ConditionCase{"(IsAtBJ=False)", "01", false, true},
    // "A and B or C" means A and (B or C): every unit of type 01, no other.
    ConditionCase{"(UnitTypeCode=01)and(IsAtBJ=False)or(IsAtBJ=True)", "01", true, true},
    ConditionCase{"(UnitTypeCode=01)and(IsAtBJ=False)or(IsAtBJ=True)", "01", false, true},
    ConditionCase{"(UnitTypeCode=01)and(IsAtBJ=False)or(IsAtBJ=True)", "02", true, false},
    ConditionCase{"(UnitTypeCode=01)and(IsAtBJ=False)or(IsAtBJ=True)", "02", false, false},
    ConditionCase{"(UnitTypeCode=02)or(IsAtBJ=True)", "01", true, true},
    ConditionCase{"(UnitTypeCode=02)or(IsAtBJ=True)", "01", false, false},
    ConditionCase{"(UnitTypeCode=01)OR(IsAtBJ=True)", "01", false, true},
    // Values compare exactly.
    ConditionCase{"(IsAtBJ=true)", "01", true, false},
    ConditionCase{"(UnitTypeCode=1)", "01", true, false},
    ConditionCase{"(Name=财政部)", "01", true, true},
    // A field the row does not have reads as empty.
    ConditionCase{"(Missing=)", "01", true, true},
    ConditionCase{"(Missing=x)", "01", true, false}));

// A number becomes True or False only for IsAtBJ, in any letter case, and -1 counts as True like
// 1. UnitTypeCode keeps its digit, so 1 stays "1". A real boolean is converted under another name
// too, and null reads as empty.
TEST(EditCondition, BooleansReadAsTrueAndFalse)
{
    EXPECT_EQ(ConditionFieldText("IsAtBJ", qlonglong(1)), "True");
    EXPECT_EQ(ConditionFieldText("isatbj", qlonglong(-1)), "True");
    EXPECT_EQ(ConditionFieldText("IsAtBJ", qlonglong(0)), "False");
    EXPECT_EQ(ConditionFieldText("Name", QVariant(true)), "True");
    EXPECT_EQ(ConditionFieldText("UnitTypeCode", QStringLiteral("01")), "01");
    EXPECT_EQ(ConditionFieldText("UnitTypeCode", qlonglong(1)), "1");
    EXPECT_EQ(ConditionFieldText("Name", QVariant()), "");
}

} // namespace

namespace {

// The condition on a Unit row as the database gives it back.
TEST(EditCondition, OnAStoredUnitRow)
{
    // Declared before the server so that it is destroyed after it, and the folder outlasts the
    // connection to the database in it.
    varnolt::test::ProgramFolder home;
    TAppSvr svr;
    AppSvr = &svr;
    ASSERT_TRUE(svr.ConnectDB(home.file("System_Dazodad.mdb"), QString(), QString(), 0));
    ASSERT_TRUE(svr.ExecSQL("INSERT INTO Unit (CurYear, UnitTypeCode, UnitCode, Name, IsAtBJ) VALUES "
                            "(2009, '01', '001', ?, 1), (2009, '02', '002', ?, 0)",
                            0, {QStringLiteral("甲单位"), QStringLiteral("乙单位")}));
    TAdoQuery unit(0);
    // The order by code matters: First must land on the Beijing unit of type 01 and Next on the
    // other.
    ASSERT_TRUE(unit.Open("SELECT * FROM Unit WHERE UnitCode IN ('001', '002') ORDER BY UnitCode"));
    ASSERT_EQ(unit.RecordCount(), 2);
    const QString condition = "(UnitTypeCode=01)and(IsAtBJ=False)or(IsAtBJ=True)";
    unit.First();
    EXPECT_TRUE(EvalEditCondition("(IsAtBJ=True)", unit));
    // Type 01 holds, IsAtBJ=False does not, and the alternative IsAtBJ=True does, so the whole
    // condition is met.
    EXPECT_TRUE(EvalEditCondition(condition, unit));
    EXPECT_TRUE(EvalEditCondition(QStringLiteral("(Name=甲单位)"), unit));
    unit.Next();
    EXPECT_TRUE(EvalEditCondition("(IsAtBJ=False)", unit));
    // Type 02 fails the first term, so IsAtBJ=False, which holds for this row, cannot help.
    EXPECT_FALSE(EvalEditCondition(condition, unit));
    // The global must not keep pointing at a local object that ends with this test.
    AppSvr = nullptr;
}

} // namespace
