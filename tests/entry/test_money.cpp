// Money units, rounding, the combination of formula terms, the value of a cross-report formula
// from the database, and the bound on formula rounds.
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "entry/UntFormulaEngine.h"
#include "support/ProgramFolder.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using varnolt::test::ProgramFolder;
using varnolt::test::ScriptedDialogs;

static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

struct RoundCase {
    int digits;
    double value;
    double expected;
};

std::ostream &operator<<(std::ostream &os, const RoundCase &c)
{
    return os << "RoundHalfUp(" << c.digits << ", " << c.value << ")";
}

class Rounding : public testing::TestWithParam<RoundCase> {};

TEST_P(Rounding, HalfUpOnTheDecimalDigits)
{
    // Exact equality: the answer is the double nearest to the rounded decimal.
    EXPECT_EQ(RoundHalfUp(GetParam().digits, GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, Rounding, testing::Values(
    RoundCase{2, 0.125, 0.13},
    RoundCase{2, -0.125, -0.12},
    RoundCase{2, 2.675, 2.68},
    RoundCase{2, 1.005, 1.01},
    RoundCase{2, -2.675, -2.67},
    // Below the half, a negative value goes to the larger magnitude like a positive one does.
    RoundCase{2, -0.126, -0.13},
    RoundCase{0, -0.7, -1},
    RoundCase{0, -1.5, -1},
    RoundCase{0, 2.5, 3},
    RoundCase{2, 0.0, 0.0},
    RoundCase{2, 0.124999, 0.12},
    RoundCase{2, 1e-10, 0.0},
    RoundCase{4, 1.23456, 1.2346},
    RoundCase{2, 12345678901.235, 12345678901.24},
    RoundCase{2, 0.1 + 0.2, 0.3},
    RoundCase{2, 99.995, 100.0},
    // Values that already have their decimals come back as they are, the large ones included.
    RoundCase{2, 123.45, 123.45},
    RoundCase{2, -7.1, -7.1},
    RoundCase{0, 42, 42},
    RoundCase{2, 90071992547409.91, 90071992547409.91},
    RoundCase{4, 0.0001, 0.0001}));

TEST(Rounding, QuotedValuesGoToFourDecimalsFirst)
{
    // 0.12496 is 0.1250 at four decimals, and that rounds up.
    EXPECT_EQ(RoundQuotedValue(0.12496), 0.13);
    EXPECT_EQ(RoundQuotedValue(0.12494), 0.12);
    EXPECT_EQ(RoundQuotedValue(1.2345675), 1.23);
    EXPECT_EQ(RoundQuotedValue(-0.0049), 0.0);
}

TEST(MoneyUnits, EveryPairOfUnits)
{
    const double x = 12345.67;
    // Rows: target unit 0..4; columns: source unit 0..4.
    const double expected[5][5] = {
        {12345.67, 12345670, 123456700, 1234567000000, x},
        {12.34567, 12345.67, 123456.7, 1234567000, x},
        {1.234567, 1234.567, 12345.67, 123456700, x},
        {0.0001234567, 0.1234567, 1.234567, 12345.67, x},
        {x, x, x, x, x},
    };
    for (int to = 0; to <= 4; ++to)
        for (int from = 0; from <= 4; ++from)
            EXPECT_EQ(ConvertMoney(to, from, x), expected[to][from]) << "to " << to << " from " << from;
    // Outside the known units nothing changes either.
    EXPECT_EQ(ConvertMoney(7, 0, x), x);
    EXPECT_EQ(ConvertMoney(0, -1, x), x);
    EXPECT_EQ(ConvertMoney(2, 0, -5000.0), -0.5);
}

TEST(MoneyUnits, TwoDigitsForEveryUnit)
{
    for (int unit = 0; unit <= 4; ++unit)
        EXPECT_EQ(MoneyUnitDigits(unit), 2);
}

TEST(FormulaTerms, AnEmptyOperatorLeavesTheNextTermOut)
{
    EXPECT_EQ(CombineFormulaTerms({}), 0.0);
    EXPECT_EQ(CombineFormulaTerms({{5, ""}}), 5.0);
    EXPECT_EQ(CombineFormulaTerms({{5, "+"}, {3, "-"}, {1, ""}}), 7.0);
    // The left-out term's own operator still joins the term after it.
    EXPECT_EQ(CombineFormulaTerms({{5, ""}, {3, "+"}, {1, ""}}), 6.0);
    EXPECT_EQ(CombineFormulaTerms({{0.1, "+"}, {0.2, ""}}), 0.3);
    EXPECT_EQ(AddExact(1.1, -0.1), 1.0);
}

TEST(FormulaRounds, AChainEndsAndACycleStops)
{
    // D7 = C7 + C8, E7 = D7 - C9.
    const QMap<QString, QStringList> readers = {{"C7", {"D7"}}, {"D7", {"E7"}}};
    QStringList walked;
    auto round = [&](const QStringList &changed) {
        QStringList next;
        for (const QString &c : changed)
            for (const QString &r : readers.value(c))
                if (!next.contains(r))
                    next << r;
        walked << next;
        return next;
    };
    EXPECT_TRUE(RunFormulaRounds(QStringList{"C7"}, 2, round));
    EXPECT_EQ(walked, (QStringList{"D7", "E7"}));

    // D7 = E7 + 1, E7 = D7 - 1: the rounds would never end.
    const QMap<QString, QStringList> cycle = {{"C7", {"D7"}}, {"D7", {"E7"}}, {"E7", {"D7"}}};
    int rounds = 0;
    EXPECT_FALSE(RunFormulaRounds(QStringList{"C7"}, 2, [&](const QStringList &changed) {
        ++rounds;
        QStringList next;
        for (const QString &c : changed)
            next << cycle.value(c);
        return next;
    }));
    EXPECT_LE(rounds, 3);
    EXPECT_EQ(FormulaCycleMessage(), QStringLiteral("计算公式存在循环引用！"));
}

// ---- The value of a cross-report formula, from a year database ----

class CrossFormula : public testing::Test
{
protected:
    void SetUp() override
    {
        m_svr = std::make_unique<TAppSvr>();
        AppSvr = m_svr.get();
        ASSERT_TRUE(AppSvr->ConnectDB(m_home.file("Tem_Dazodad.mdb"), QString(), QString(), 1));
        exec("INSERT INTO ReportM (Id, Caption, RepType, MoneyUnit, StartRow, TableName) VALUES "
             "(1, 'RYB', 1, 0, 5, 'ryb'), (2, 'HZB', 0, 2, 5, 'hzb'), (3, 'GDB', 0, 1, 5, 'gdb')");
        exec("INSERT INTO ReportCol (Id, ReportId, FName, FieldType) VALUES "
             "(10, 1, 'JE', 4), (11, 1, 'KK', 4), (20, 3, 'SR', 4), (30, 2, 'HJ', 4)");
        exec("CREATE TABLE ryb (Id INTEGER PRIMARY KEY AUTOINCREMENT, UnitId INTEGER, UnitCode TEXT, RowNum INTEGER, "
             "JE REAL, KK REAL)");
        exec("CREATE TABLE gdb (Id INTEGER PRIMARY KEY AUTOINCREMENT, UnitId INTEGER, UnitCode TEXT, RowNum INTEGER, "
             "SR REAL)");
        // Unit 7: JE 12345.67 + 50 + Null, KK 49; unit 8 has rows of its own.
        exec("INSERT INTO ryb (UnitId, RowNum, JE, KK) VALUES (7, 1, 12345.67, 20), (7, 2, 50, 29), (7, 3, NULL, NULL), "
             "(8, 1, 1000000, 1000000)");
        exec("INSERT INTO gdb (UnitId, RowNum, SR) VALUES (7, 5, 111), (7, 6, 2500.5), (7, 6, 999), (8, 6, 77)");
    }
    void TearDown() override
    {
        AppSvr = nullptr;
        m_svr.reset();
    }
    void exec(const QString &sql) { ASSERT_TRUE(AppSvr->ExecSQL(sql, 1)) << sql.toStdString(); }
    void formula(int formId, int reportId, int canculateType)
    {
        exec(QStringLiteral("INSERT INTO ReportForm (Id, ReportId, ColId, EditType, IsCanculate, CanculateType) "
                            "VALUES (%1, %2, 30, 4, 1, %3)").arg(formId).arg(reportId).arg(canculateType));
    }
    void term(int formId, int seq, int quoteReport, int quoteCol, int quoteRow, const QString &single, const QString &method)
    {
        ASSERT_TRUE(AppSvr->ExecSQL("INSERT INTO FormCanculate (FormId, CurReportId, SeqNum, QuateReportId, QuateColId, "
                                    "QuateRowId, SingleMethod, Method) VALUES (?, 2, ?, ?, ?, ?, ?, ?)",
                                    1, {formId, seq, quoteReport, quoteCol, quoteRow, single, method}));
    }

    ScriptedDialogs m_dialogs;
    ProgramFolder m_home;
    std::unique_ptr<TAppSvr> m_svr;
};

TEST_F(CrossFormula, AYuanListSumInTenThousandYuan)
{
    formula(100, 2, 2);
    term(100, 1, 1, 10, -1, "sum", "");
    // 12395.67 yuan are 1.239567 ten thousand yuan: 1.2396, then 1.24.
    EXPECT_EQ(CalcFormulaValue(100, 2, 7, 1, muTenThousand), 1.24);
    // The same formula in yuan, and a unit without rows.
    EXPECT_EQ(CalcFormulaValue(100, 2, 7, 1, muYuan), 12395.67);
    EXPECT_EQ(CalcFormulaValue(100, 2, 9, 1, muTenThousand), 0.0);
    // Persons are never converted.
    EXPECT_EQ(CalcFormulaValue(100, 2, 7, 1, muPersons), 12395.67);
    EXPECT_TRUE(m_dialogs.boxes().empty());
}

TEST_F(CrossFormula, TermsAreRoundedAsTheRecalculationWritesThem)
{
    // 49 yuan twice: each is 0.0049 ten thousand yuan, 0.00 as written; unrounded they would sum
    // to 0.0098, which rounds to 0.01 and would fail a value the recalculation wrote.
    formula(101, 2, 2);
    term(101, 1, 1, 11, -1, "sum", "+");
    term(101, 2, 1, 11, -1, "sum", "");
    EXPECT_EQ(CalcFormulaValue(101, 2, 7, 1, muTenThousand), 0.0);
}

TEST_F(CrossFormula, ATermAfterAnEmptyOperatorIsLeftOut)
{
    formula(102, 2, 2);
    term(102, 1, 1, 10, -1, "sum", "");
    term(102, 2, 1, 11, -1, "sum", "");
    EXPECT_EQ(CalcFormulaValue(102, 2, 7, 1, muYuan), 12395.67);
}

TEST_F(CrossFormula, AFixedSourceRowAndItsMoneyUnit)
{
    // Row 6 of the thousand-yuan source: its first row in Id order, 2500.5 thousand = 250.05 ten thousand.
    formula(103, 2, 2);
    term(103, 1, 3, 20, 6, "", "-");
    term(103, 2, 3, 20, 5, "", "");
    EXPECT_EQ(CalcFormulaValue(103, 2, 7, 1, muTenThousand), 238.95);
    // With "sum" the rows of that RowNum add up.
    formula(104, 2, 2);
    term(104, 1, 3, 20, 6, "sum", "");
    EXPECT_EQ(CalcFormulaValue(104, 2, 7, 1, muThousand), 3499.5);
}

TEST_F(CrossFormula, OnlyCrossReportCellsCount)
{
    formula(105, 2, 1);
    term(105, 1, 1, 10, -1, "sum", "");
    EXPECT_EQ(CalcFormulaValue(105, 2, 7, 1, muYuan), 0.0);
    EXPECT_TRUE(m_dialogs.boxes().empty());
}

TEST_F(CrossFormula, AFailureShowsItsMessageAndGivesZero)
{
    exec("INSERT INTO ReportM (Id, Caption, RepType, MoneyUnit, TableName) VALUES (4, 'WYY', 1, 0, 'wyy')");
    exec("INSERT INTO ReportCol (Id, ReportId, FName, FieldType) VALUES (40, 4, 'JE', 4)");
    formula(106, 2, 2);
    term(106, 1, 1, 10, -1, "sum", "+");
    term(106, 2, 4, 40, -1, "sum", "");  // the quoted template is not applied: no table
    EXPECT_EQ(CalcFormulaValue(106, 2, 7, 1, muYuan), 0.0);
    ASSERT_EQ(m_dialogs.boxes().size(), 1u);
    EXPECT_EQ(m_dialogs.boxes()[0].caption, QStringLiteral("错误信息"));
    EXPECT_EQ(m_dialogs.boxes()[0].text, QStringLiteral("\r计算错误！"));
}

TEST_F(CrossFormula, NamesFromTheTemplateAreValidatedBeforeTheyReachAStatement)
{
    exec("INSERT INTO ReportM (Id, Caption, RepType, MoneyUnit, TableName) VALUES (5, 'BAD', 1, 0, 'ryb; DROP TABLE ryb')");
    formula(107, 2, 2);
    term(107, 1, 5, 10, -1, "sum", "");
    EXPECT_EQ(CalcFormulaValue(107, 2, 7, 1, muYuan), 0.0);
    EXPECT_EQ(m_dialogs.lastText(), QStringLiteral("\r计算错误！"));
    double v = -1;
    QString error;
    EXPECT_FALSE(ReadQuotedTermValue(1, "ryb", "JE", 7, -1, "sum(JE)+max", v, &error));
    EXPECT_EQ(v, 0.0);
    EXPECT_TRUE(AppSvr->Conn(1).tableExists("ryb"));
}

} // namespace
