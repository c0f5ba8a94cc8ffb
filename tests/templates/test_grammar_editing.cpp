// The editor's buttons: which texts they build, and when they refuse.
#include "templates/FormulaEditing.h"
#include "templates/FormulaGrammar.h"

#include <gtest/gtest.h>

#include <ostream>

// Builds condition and formula texts step by step through the editor's functions, which change the
// caller's string and return whether the step was accepted. Each building test mixes refused calls
// with accepted ones and then compares the whole string, so a refusal that still altered the text
// would show there. The finished texts also go through CheckEditorText. The cut tests start from
// literal texts instead, and the key tests only ask a predicate, which gets a position and a key.
// PrintTo stays outside the unnamed namespace because GoogleTest finds it by argument-dependent
// lookup on QString.
static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

TEST(ConditionButtons, BuildAConditionThatPasses)
{
    QString c;
    EXPECT_FALSE(ConditionAddEqual(c));
    // The flag picks the word: true gives "and", false gives "or", as the final text shows.
    EXPECT_FALSE(ConditionAddConnective(c, true));
    EXPECT_TRUE(ConditionAddField(c, "Name"));
    EXPECT_FALSE(ConditionAddField(c, "IsAtBJ"));       // a field only after a connective
    EXPECT_FALSE(ConditionAddValue(c, "abc"));          // a value only after "="
    EXPECT_TRUE(ConditionAddEqual(c));
    EXPECT_FALSE(ConditionAddEqual(c));
    // A refused empty value leaves the condition still waiting for one, so "abc" is accepted next.
    EXPECT_FALSE(ConditionAddValue(c, ""));
    EXPECT_TRUE(ConditionAddValue(c, "abc"));
    EXPECT_FALSE(ConditionAddEqual(c));
    EXPECT_TRUE(ConditionAddConnective(c, true));
    // Two connectives in a row are refused even when they differ.
    EXPECT_FALSE(ConditionAddConnective(c, false));
    EXPECT_FALSE(ConditionAddEqual(c));
    EXPECT_FALSE(ConditionAddField(c, ""));
    EXPECT_TRUE(ConditionAddField(c, "IsAtBJ"));
    EXPECT_TRUE(ConditionAddEqual(c));
    EXPECT_TRUE(ConditionAddValue(c, "True"));
    EXPECT_TRUE(ConditionAddConnective(c, false));
    EXPECT_TRUE(ConditionAddField(c, "UnitTypeCode"));
    EXPECT_TRUE(ConditionAddEqual(c));
    EXPECT_TRUE(ConditionAddValue(c, "01"));
    EXPECT_EQ(c, QStringLiteral("(Name=abc)and(IsAtBJ=True)or(UnitTypeCode=01)"));
    EXPECT_TRUE(CheckEditorText(0, c, false));
}

TEST(ConditionButtons, CutOnlyWholeItems)
{
    QString c = "(Name=abc)and(IsAtBJ=True)";
    EXPECT_FALSE(ConditionCutSelection(c, 1, 4));      // "Name"
    EXPECT_FALSE(ConditionCutSelection(c, 0, 0));
    // The text has 26 characters, so 20 + 40 runs past its end.
    EXPECT_FALSE(ConditionCutSelection(c, 20, 40));
    EXPECT_EQ(c, QStringLiteral("(Name=abc)and(IsAtBJ=True)"));
    EXPECT_TRUE(ConditionCutSelection(c, 10, 3));      // "and"
    // A cut need not leave a complete condition: the two items now stand side by side with no
    // connective.
    EXPECT_EQ(c, QStringLiteral("(Name=abc)(IsAtBJ=True)"));
    EXPECT_TRUE(ConditionCutSelection(c, 0, 10));      // "(Name=abc)"
    EXPECT_EQ(c, QStringLiteral("(IsAtBJ=True)"));
    EXPECT_EQ(SelectItemMessage(), QStringLiteral("请选择特定列项进行操作！"));
}

TEST(FormulaButtons, WithinTheReport)
{
    QString f;
    EXPECT_FALSE(FormulaAddOperator(f, '+'));
    EXPECT_TRUE(FormulaAddTerm(f, FormulaKind::InReport, "C", "住房补贴", 6));
    EXPECT_FALSE(FormulaAddTerm(f, FormulaKind::InReport, "D", "提租", 7));   // no operator yet
    // Refused at a point where '+' is accepted on the next line, so the operator itself is the
    // reason, not its place.
    EXPECT_FALSE(FormulaAddOperator(f, '*'));
    EXPECT_TRUE(FormulaAddOperator(f, '+'));
    EXPECT_FALSE(FormulaAddOperator(f, '-'));
    EXPECT_TRUE(FormulaAddTerm(f, FormulaKind::InReport, "D", "提租", 7));
    EXPECT_EQ(f, QStringLiteral("(C/住房补贴:6)+(D/提租:7)"));
    EXPECT_TRUE(CheckEditorText(1, f, false));
}

TEST(FormulaButtons, AListSourceNeedsSumFirst)
{
    QString f;
    EXPECT_FALSE(FormulaAddTerm(f, FormulaKind::ListSource, "E", "金额", 0, "人员表"));
    EXPECT_TRUE(FormulaAddSum(f));
    EXPECT_FALSE(FormulaAddSum(f));
    // The row argument is 0, yet the built term carries -1 in the row's place.
    EXPECT_TRUE(FormulaAddTerm(f, FormulaKind::ListSource, "E", "金额", 0, "人员表"));
    EXPECT_TRUE(FormulaAddOperator(f, '-'));
    // One sum covers one term only; after the operator the next list term needs its own.
    EXPECT_FALSE(FormulaAddTerm(f, FormulaKind::ListSource, "F", "扣", 0, "人员表"));
    EXPECT_TRUE(FormulaAddSum(f));
    EXPECT_TRUE(FormulaAddTerm(f, FormulaKind::ListSource, "F", "扣", 0, "人员表"));
    EXPECT_EQ(f, QStringLiteral("sum(E/金额:-1:人员表)-sum(F/扣:-1:人员表)"));
    EXPECT_TRUE(CheckEditorText(1, f, true));
}

TEST(FormulaButtons, AFixedSourceTermNamesRowAndSource)
{
    QString f;
    EXPECT_TRUE(FormulaAddTerm(f, FormulaKind::FixedSource, "C", "a", 3, "附表一"));
    EXPECT_TRUE(FormulaAddOperator(f, '+'));
    EXPECT_TRUE(FormulaAddTerm(f, FormulaKind::FixedSource, "D", "b", 4, "附表一"));
    EXPECT_EQ(f, QStringLiteral("(C/a:3:附表一)+(D/b:4:附表一)"));
    EXPECT_TRUE(CheckEditorText(1, f, false));
    // The caption is the third part of a term, and both terms here name the same source.
    EXPECT_EQ(CrossFormulaSourceCaption(f), QStringLiteral("附表一"));
}

TEST(FormulaButtons, CutOnlyWholeItems)
{
    QString f = "sum(E/a:-1:S)-sum(F/b:-1:S)";
    EXPECT_FALSE(FormulaCutSelection(f, 4, 3));        // "E/a"
    // Neighbouring items can go in one cut, here the operator together with the sum after it.
    EXPECT_TRUE(FormulaCutSelection(f, 13, 4));        // "-sum"
    EXPECT_EQ(f, QStringLiteral("sum(E/a:-1:S)(F/b:-1:S)"));
    EXPECT_TRUE(FormulaCutSelection(f, 13, 10));       // "(F/b:-1:S)"
    EXPECT_EQ(f, QStringLiteral("sum(E/a:-1:S)"));
    QString g = "(C/工资or补贴:6)";
    // The selection is one complete term, but the "or" inside its caption is enough to refuse it.
    EXPECT_FALSE(FormulaCutSelection(g, 0, g.size()));  // holds "or"
}

// A length of 0 means a bare caret at start; otherwise the key acts on the selected characters.
struct KeyCase {
    const char *formula;
    int start;
    int length;
    char key;   // '\b' for backspace
    bool allowed;
};

std::ostream &operator<<(std::ostream &os, const KeyCase &c)
{
    // The key is printed as a number because backspace is a control character; it appears as 8.
    return os << '"' << c.formula << "\" at " << c.start << '+' << c.length << " key " << int(c.key);
}

class MemoKeys : public testing::TestWithParam<KeyCase> {};

// Being a digit is not enough: backspace at 3 in "(C1/a:6)" would remove the "1" of the name and
// is refused. Emptying a row number is allowed, as when "17" is deleted whole.
TEST_P(MemoKeys, OnlyRowDigitsChange)
{
    const KeyCase &c = GetParam();
    // The formulas in the table are plain ASCII, so positions counted in the literal match QString
    // indexes.
    EXPECT_EQ(FormulaMemoKeyAllowed(QString::fromLatin1(c.formula), c.start, c.length, QChar(c.key)), c.allowed);
}

// "(C/a:6)+(D/b:17)": positions 0 "(", 4 ":", 5 "6", 6 ")", 12 ":", 13 "1", 14 "7", 15 ")".
INSTANTIATE_TEST_SUITE_P(Keys, MemoKeys, testing::Values(
    KeyCase{"(C/a:6)+(D/b:17)", 5, 0, '3', true},     // right after ":"
    KeyCase{"(C/a:6)+(D/b:17)", 6, 0, '3', true},     // after "6", before ")"
    KeyCase{"(C/a:6)+(D/b:17)", 14, 0, '0', true},
    KeyCase{"(C/a:6)+(D/b:17)", 13, 2, '9', true},    // over "17"
    KeyCase{"(C/a:6)+(D/b:17)", 7, 0, '3', false},    // after ")"
    KeyCase{"(C/a:6)+(D/b:17)", 2, 0, '3', false},    // inside the name
    KeyCase{"(C/a:6)+(D/b:17)", 5, 0, 'x', false},
    KeyCase{"(C/a:6)+(D/b:17)", 5, 0, '+', false},
    KeyCase{"(C/a:6)+(D/b:17)", 4, 2, '3', false},    // selection holds ":"
    KeyCase{"(C/a:6)+(D/b:17)", 5, 2, '\b', false},   // selection holds ")"
    KeyCase{"(C/a:6)+(D/b:17)", 6, 0, '\b', true},    // deletes "6"
    KeyCase{"(C/a:6)+(D/b:17)", 7, 0, '\b', false},   // would delete ")"
    KeyCase{"(C/a:6)+(D/b:17)", 13, 2, '\b', true},
    KeyCase{"(C/a:6)+(D/b:17)", 0, 0, '\b', false},
    // Over a column's name or caption, or into a name that ends in a digit.
    KeyCase{"(C/a:6)+(D/b:17)", 1, 1, '\b', false},
    KeyCase{"(C/a:6)+(D/b:17)", 1, 3, '\b', false},
    KeyCase{"(C/a:6)+(D/b:17)", 3, 1, '\b', false},
    KeyCase{"(C/a:6)+(D/b:17)", 3, 1, '5', false},
    KeyCase{"(C1/a:6)", 3, 0, '\b', false},
    KeyCase{"(C1/a:6)", 2, 1, '\b', false},
    KeyCase{"(C1/a:16)", 7, 1, '\b', true}));

TEST(EditorMessages, Texts)
{
    // The comparison is exact: this text uses an ASCII comma and exclamation mark, while
    // SelectItemMessage ends in a full-width one.
    EXPECT_EQ(FormulaNeedsAdjustMessage(), QStringLiteral("公式需调整,请重新设置!"));
}

} // namespace
