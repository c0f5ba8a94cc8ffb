// Writes a budget template pack for the end-to-end run of a budget login (e2e_receipt.sh), which
// names the file and the year; skipped otherwise.
#include "ExchangeFixture.h"

#include "exchange/UntPackStyle.h"

using namespace xchg;

TEST_F(ExchangeTest, E2eBudgetPackOfTheYear)
{
    const QString out = qEnvironmentVariable("VARNOLT_E2E_PACK");
    const int year = qEnvironmentVariableIntValue("VARNOLT_E2E_YEAR");
    if (out.isEmpty() || year == 0)
        GTEST_SKIP() << "only for the end-to-end run";
    BudgetKind = 0;
    const int staff = makeStaffList();
    const int form = makeForm().id;
    exec(QStringLiteral("update ReportM set TableName=Caption || ?, IsApply=1"), {QString::number(year)});
    CurYear = year;
    ASSERT_EQ(WriteTemplatePack({staff, form}, 1, home.path(), home.file(QStringLiteral("e2e.RAR"))),
              TPackStylesResult::Packed);
    QFile::remove(out);
    ASSERT_TRUE(QFile::copy(home.file(QStringLiteral("e2e.RAR")), out));
}
