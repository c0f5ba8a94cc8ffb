// The grammar of formula and condition texts: the three syntax checks, the parsed forms of stored
// texts, and the references of sheet formulas.
#include "templates/FormulaGrammar.h"

#include <gtest/gtest.h>

#include <ostream>

// googletest finds this by argument type, so it has to stand in QString's own namespace, the
// global one, and not in the unnamed one below. Without it a failure would not show the text in
// readable form.
static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Texts are kept as plain UTF-8 literals and turned into QString only in the test body, so the
// tables can be written as constants.
struct CheckCase {
    const char *text;
    bool valid;
};

// Used by googletest to print the parameter, so a failing case is named by its text and not by the
// bytes of the struct.
std::ostream &operator<<(std::ostream &os, const CheckCase &c)
{
    return os << '"' << c.text << "\" " << (c.valid ? "passes" : "fails");
}

class ConditionCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(ConditionCheck, DecidesLikeTheEditor)
{
    EXPECT_EQ(CheckConditionText(QString::fromUtf8(GetParam().text)), GetParam().valid);
}

// A text passes when it is empty or made of "(field=value)" groups with exactly one "and" or "or"
// between neighbours. A connective at either end, two in a row, an empty field or an unpaired
// bracket fails. Brackets must also pair in order: ")(Name=abc" has one of each and still fails.
INSTANTIATE_TEST_SUITE_P(Texts, ConditionCheck, testing::Values(
    CheckCase{"", true},
    CheckCase{"(IsAtBJ=True)", true},
    CheckCase{"(Name=abc)and(IsAtBJ=True)", true},
    CheckCase{"(UnitTypeCode=01)and(IsAtBJ=False)or(IsAtBJ=True)", true},
    // Values holding the connectives' letters are still one value each.
    CheckCase{"(Name=Portland)or(Address=andor)", true},
    CheckCase{"(Name=中文)and(UnitCode=001)", true},
    CheckCase{"and(Name=abc)and(IsAtBJ=True)", false},
    CheckCase{"(Name=abc)and(IsAtBJ=True)and", false},
    CheckCase{"(Name=abc)or", false},
    CheckCase{"(Name=abc)andor(IsAtBJ=True)", false},
    CheckCase{"(=abc)", false},
    CheckCase{"(Name=abc", false},
    CheckCase{"Name=abc)", false},
    CheckCase{")(Name=abc", false},
    CheckCase{"and", false},
    CheckCase{"or", false}));

// listSource says whether the formula's source is a list; it picks the rule set, so one text can
// pass under one value and fail under the other.
struct FormulaCase {
    const char *text;
    bool listSource;
    bool valid;
};

std::ostream &operator<<(std::ostream &os, const FormulaCase &c)
{
    return os << '"' << c.text << "\" " << (c.listSource ? "list " : "") << (c.valid ? "passes" : "fails");
}

class FormulaCheck : public testing::TestWithParam<FormulaCase> {};

TEST_P(FormulaCheck, DecidesLikeTheEditor)
{
    EXPECT_EQ(CheckFormulaText(QString::fromUtf8(GetParam().text), GetParam().listSource), GetParam().valid);
}

// Without a list source each term needs a field name, a "/" and a row of digits: "(C/a:6)" passes,
// "(C/a:x)" and "(姓名:6)" do not. With one, each term must begin with "sum", and then -1 is
// accepted as its row. The last case gives a valid list formula to the fixed rules, which refuse
// it.
INSTANTIATE_TEST_SUITE_P(Texts, FormulaCheck, testing::Values(
    FormulaCase{"", false, true},
    FormulaCase{"", true, true},
    FormulaCase{"(C/住房补贴:6)+(D/提租补贴:7)", false, true},
    FormulaCase{"(C/a:6)-(D/b:7)+(E/c:12)", false, true},
    FormulaCase{"+(C/a:6)", false, false},
    FormulaCase{"(C/a:6)+", false, false},
    FormulaCase{"(C/a:6)+-(D/b:7)", false, false},
    FormulaCase{"(C/a:x)", false, false},
    FormulaCase{"(C/a:6)+(D/b:x)", false, false},
    FormulaCase{"(C/a)", false, false},
    FormulaCase{"(C/a:6", false, false},
    // Terms that lost their column's name.
    FormulaCase{"(/姓名:6)", false, false},
    FormulaCase{"(C/a:6)+(/b:7)", false, false},
    FormulaCase{"(姓名:6)", false, false},
    FormulaCase{"sum(/a:-1:人员表)", true, false},
    // A fixed-row source across reports.
    FormulaCase{"(C/a:3:附表一)+(D/b:4:附表一)", false, true},
    // A list source: sum terms only.
    FormulaCase{"sum(C/a:-1:人员表)", true, true},
    FormulaCase{"sum(C/a:-1:人员表)+sum(D/b:-1:人员表)", true, true},
    FormulaCase{"sum(C/a:-1:人员表)-sum(D/b:-1:人员表)", true, true},
    FormulaCase{"(C/a:-1:人员表)", true, false},
    FormulaCase{"sum(C/a:-1:人员表)+(D/b:-1:人员表)", true, false},
    FormulaCase{"sum(C/a:-1:人员表)sum(D/b:-1:人员表)", true, false},
    FormulaCase{"sum(C/a:-1:人员表)+", true, false},
    FormulaCase{"sum", true, false},
    FormulaCase{"sum+sum(C/a:-1:人员表)", true, false},
    // A list term's row is not checked for digits; a fixed one is.
    FormulaCase{"sum(C/a:-1:人员表)", false, false}));

class ColumnFormulaCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(ColumnFormulaCheck, DecidesLikeTheEditor)
{
    EXPECT_EQ(CheckColumnFormulaText(QString::fromUtf8(GetParam().text)), GetParam().valid);
}

// Column formulas have no row: a term is "(name:caption)", as the calculation runs within one row
// of the list. Operators follow the same rule as in cell formulas, one between two terms and none
// at the ends.
INSTANTIATE_TEST_SUITE_P(Texts, ColumnFormulaCheck, testing::Values(
    CheckCase{"", true},
    CheckCase{"(B:工资)", true},
    CheckCase{"(B:工资)+(C:补贴)-(D:扣款)", true},
    CheckCase{"+(B:工资)", false},
    CheckCase{"(B:工资)-", false},
    CheckCase{"(B:工资)+-(C:补贴)", false},
    CheckCase{"(B:工资", false}));

TEST(FormulaMessages, AreTheSystemsTexts)
{
    EXPECT_EQ(FormulaInvalidMessage(), QStringLiteral("当前公式不合法，请重新输入！"));
    EXPECT_EQ(FormulaValidMessage(), QStringLiteral("公式合法!"));
}

TEST(StoredFormulas, ColumnFormulaTermsCarryTheOperatorAfterThem)
{
    // The term functions write only the bracketed part, and the caller puts the operators between.
    // Parsing gives each operator to the term before it, so three terms have "+", "-" and an empty
    // one at the end.
    const QString text = ColumnFormulaTermText("B", "工资") + "+" + ColumnFormulaTermText("C", "补贴") + "-"
                         + ColumnFormulaTermText("D", "扣款");
    EXPECT_EQ(text, QStringLiteral("(B:工资)+(C:补贴)-(D:扣款)"));
    const auto terms = ParseColumnFormula(text);
    ASSERT_EQ(terms.size(), 3);
    EXPECT_EQ(terms[0].FName, "B");
    EXPECT_EQ(terms[0].Caption, QStringLiteral("工资"));
    EXPECT_EQ(terms[0].Method, "+");
    EXPECT_EQ(terms[1].Method, "-");
    EXPECT_EQ(terms[2].FName, "D");
    EXPECT_EQ(terms[2].Method, "");
}

TEST(StoredFormulas, ATermWithoutNameIsLeftOut)
{
    // The parser drops a term without a field name and keeps the rest, so the number of parsed
    // terms may be lower than the number of brackets in the text.
    const auto terms = ParseColumnFormula("(:x)+(B:y)");
    ASSERT_EQ(terms.size(), 1);
    EXPECT_EQ(terms[0].FName, "B");
}

TEST(StoredFormulas, InReportCellFormula)
{
    const QString text = CellFormulaTermText("C", "住房补贴", 6) + "+" + CellFormulaTermText("D", "提租", 17);
    EXPECT_EQ(text, QStringLiteral("(C/住房补贴:6)+(D/提租:17)"));
    const auto terms = ParseCellFormula(text);
    ASSERT_EQ(terms.size(), 2);
    EXPECT_EQ(terms[0].FName, "C");
    EXPECT_EQ(terms[0].Caption, QStringLiteral("住房补贴"));
    EXPECT_EQ(terms[0].rowNumber(), 6);
    EXPECT_FALSE(terms[0].HasSource);
    EXPECT_EQ(terms[0].SingleMethod, "");
    EXPECT_EQ(terms[0].Method, "+");
    EXPECT_EQ(terms[1].rowNumber(), 17);
    EXPECT_EQ(terms[1].Method, "");
}

TEST(StoredFormulas, CrossReportCellFormula)
{
    // Row -1 stands for the whole list and is summed, so the term has "sum" in front and the
    // source's caption as its last part. Row keeps the text "-1" while rowNumber() gives it as a
    // number.
    const QString text = CrossFormulaTermText("sum", "E", "金额", -1, "人员表") + "-"
                         + CrossFormulaTermText("sum", "F", "扣", -1, "人员表");
    EXPECT_EQ(text, QStringLiteral("sum(E/金额:-1:人员表)-sum(F/扣:-1:人员表)"));
    const auto terms = ParseCellFormula(text);
    ASSERT_EQ(terms.size(), 2);
    EXPECT_EQ(terms[0].SingleMethod, "sum");
    EXPECT_EQ(terms[0].Row, "-1");
    EXPECT_EQ(terms[0].rowNumber(), -1);
    EXPECT_TRUE(terms[0].HasSource);
    EXPECT_EQ(terms[0].SourceCaption, QStringLiteral("人员表"));
    EXPECT_EQ(terms[0].Method, "-");
    EXPECT_EQ(terms[1].SingleMethod, "sum");
    EXPECT_EQ(terms[1].FName, "F");
    EXPECT_EQ(CrossFormulaSourceCaption(text), QStringLiteral("人员表"));

    // A source can also be a report with fixed rows: HasSource does not depend on "sum", so
    // SingleMethod is empty here and the row is a real one.
    const auto fixed = ParseCellFormula("(C/a:3:附表一)+(D/b:4:附表一)");
    ASSERT_EQ(fixed.size(), 2);
    EXPECT_EQ(fixed[1].SingleMethod, "");
    EXPECT_EQ(fixed[1].rowNumber(), 4);
    EXPECT_EQ(fixed[1].SourceCaption, QStringLiteral("附表一"));
}

TEST(StoredFormulas, EditConditionGroups)
{
    // Connectives are read in either case and given back in capitals: "and" becomes "AND". The
    // last group has none after it.
    const auto terms = ParseEditCondition("(UnitTypeCode=01)and(IsAtBJ=False)OR(Name=a=b)");
    ASSERT_EQ(terms.size(), 3);
    EXPECT_EQ(terms[0].Field, "UnitTypeCode");
    EXPECT_EQ(terms[0].Value, "01");
    EXPECT_EQ(terms[0].Connective, "AND");
    EXPECT_EQ(terms[1].Value, "False");
    EXPECT_EQ(terms[1].Connective, "OR");
    // The value is everything after the first "=".
    EXPECT_EQ(terms[2].Field, "Name");
    EXPECT_EQ(terms[2].Value, "a=b");
    EXPECT_EQ(terms[2].Connective, "");
    EXPECT_TRUE(ParseEditCondition("").isEmpty());
}

// ---- Sheet formulas ----

TEST(SheetFormulas, BuiltFromTermsAndTheirOperators)
{
    // Each entry is column number, row and the operator after it. Column numbers start at 1 and go
    // on past Z: 2 is B, 26 is Z, 27 is AA. The last operator is left empty, or the formula would
    // end in it.
    EXPECT_EQ(SheetFormulaText({{2, 12, "+"}, {3, 12, "-"}, {4, 12, ""}}), QStringLiteral("B12+C12-D12"));
    EXPECT_EQ(SheetFormulaText({{27, 6, "-"}, {3, 70, ""}}), QStringLiteral("AA6-C70"));
    EXPECT_EQ(SheetFormulaText({}), QString());
}

TEST(SheetFormulas, ReferencesAreWholeWords)
{
    // A range gives only its two corners, E6 and E8; the cells between them are not listed. Plain
    // numbers such as 0 are left out.
    EXPECT_EQ(SheetFormulaReferenceTexts("C70+C7"), (QStringList{"C70", "C7"}));
    EXPECT_EQ(SheetFormulaReferenceTexts("AC7-C7+0"), (QStringList{"AC7", "C7"}));
    EXPECT_EQ(SheetFormulaReferenceTexts("sum(E6:E8)"), (QStringList{"E6", "E8"}));
    EXPECT_EQ(SheetFormulaReferenceTexts("B12+C12-D12"), (QStringList{"B12", "C12", "D12"}));
    EXPECT_TRUE(SheetFormulaReferenceTexts("").isEmpty());
}

struct UseCase {
    const char *formula;
    const char *cell;
    bool uses;
};

std::ostream &operator<<(std::ostream &os, const UseCase &c)
{
    return os << '"' << c.formula << "\" " << (c.uses ? "uses " : "does not use ") << c.cell;
}

class SheetFormulaUse : public testing::TestWithParam<UseCase> {};

TEST_P(SheetFormulaUse, ByParsedReferences)
{
    EXPECT_EQ(SheetFormulaUses(GetParam().formula, QString(GetParam().cell)), GetParam().uses);
}

// A plain text search would find C7 in both C70 and AC7, so references are compared by column and
// row. Unlike the list of reference texts, a range counts as using the cells inside it, E7 in
// E6:E8, and letter case does not matter.
INSTANTIATE_TEST_SUITE_P(Cells, SheetFormulaUse, testing::Values(
    UseCase{"C70+C7", "C7", true},
    UseCase{"C70", "C7", false},
    UseCase{"AC7", "C7", false},
    UseCase{"AC7+C70", "C7", false},
    UseCase{"C7+C8", "C7", true},
    UseCase{"D7-C9", "D7", true},
    UseCase{"C7+C8", "c8", true},
    UseCase{"sum(E6:E8)", "E7", true},
    UseCase{"sum(E6:E8)", "E9", false},
    UseCase{"sum(E6:E8)", "F7", false},
    UseCase{"AA10+AB11", "AB11", true},
    UseCase{"AA10+AB11", "B11", false}));

TEST(SheetFormulas, ReplacingC7NeverTouchesAC7OrC70)
{
    // Both uses of C7 are replaced in one pass, and the operators around them stay, so the result
    // is still a formula.
    EXPECT_EQ(ReplaceSheetReference("AC7+C70+C7-C7", "C7", "0"), QStringLiteral("AC7+C70+0-0"));
    EXPECT_EQ(ReplaceSheetReference("AC7+C70", "C7", "0"), QStringLiteral("AC7+C70"));
    EXPECT_EQ(ReplaceSheetReference("D7-C9", "D7", "0"), QStringLiteral("0-C9"));
}

TEST(SheetFormulas, MovingAListRowFormulaTouchesOnlyThatRow)
{
    // A column formula of start row 6 copied into row 16: C16 and B60 of other rows stay.
    EXPECT_EQ(MoveSheetFormulaRow("B6+C16-D6+B60", 6, 16), QStringLiteral("B16+C16-D16+B60"));
    // Corners of a range are moved one by one: E6 is in the row being moved and becomes E5, E8 is
    // not and stays, so the range grows by a row.
    EXPECT_EQ(MoveSheetFormulaRow("sum(E6:E8)", 6, 5), QStringLiteral("sum(E5:E8)"));
}

TEST(SheetFormulas, RewriteKeepsWhatTheMapLeavesAlone)
{
    // An empty result from the callback means "keep this reference", and it keeps its spelling
    // too: b6 stays in lower case. Only column 3 is mapped here, so C7 becomes X7.
    const QString out = RewriteSheetFormula("b6+C7", [](int col, int row) {
        return col == 3 ? QStringLiteral("X%1").arg(row) : QString();
    });
    EXPECT_EQ(out, QStringLiteral("b6+X7"));
}

TEST(SheetFormulas, EvaluationAddsAndSubtractsReferencesOnly)
{
    // Each cell's value gives away its address, so a mixed-up column or row changes the sum: 307 +
    // 308 - 409 = 206.
    auto cell = [](int col, int row) { return col * 100.0 + row; };  // C7 = 307
    EXPECT_DOUBLE_EQ(EvalSheetFormula("C7+C8-D9", cell), 307 + 308 - 409);
    EXPECT_DOUBLE_EQ(EvalSheetFormula(" C7 + 0 - D9 ", cell), 307 - 409);
    EXPECT_DOUBLE_EQ(EvalSheetFormula("", cell), 0);
    // Something that is not a reference reads as 0.
    EXPECT_DOUBLE_EQ(EvalSheetFormula("C7+abc+5", cell), 307);
    EXPECT_DOUBLE_EQ(EvalSheetFormula("-C7", cell), -307);
}

TEST(SheetFormulas, PartsKeepTheirSigns)
{
    // Here a part carries the sign before it, the other way round from the stored formulas, where
    // the operator belongs to the term it follows. The 0 stays in as a part of its own that is no
    // reference. Column AC is 26 + 3 = 29.
    const auto parts = ParseSheetFormula("C70+0-AC7");
    ASSERT_EQ(parts.size(), 3);
    EXPECT_TRUE(parts[0].IsReference);
    EXPECT_EQ(parts[0].Row, 70);
    EXPECT_FALSE(parts[1].IsReference);
    EXPECT_EQ(parts[2].Sign, QLatin1Char('-'));
    EXPECT_EQ(parts[2].Col, 29);
    EXPECT_EQ(parts[2].Row, 7);
}

} // namespace
