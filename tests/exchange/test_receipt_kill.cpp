// kill -9 in the middle of a real template receipt (receipt_child, a process of its own) at
// several moments: afterwards every database passes SQLite's integrity check and holds either what
// it held before or what the finished receipt gives (all of them the same one), and every template
// draws as it did before, or as the finished receipt draws it. (The data receipt's twin is with
// the data receipt's tests.)
#include "ExchangeFixture.h"
#include "ReceiptState.h"

#include "exchange/UntPackStyle.h"
#include "exchange/UntRecieveStyle.h"
#include "templates/UntApplyReport.h"

using namespace xchg;

using ReceiptKillTest = ExchangeTest;

TEST_F(ReceiptKillTest, ATemplateReceiptKilledAtAnyMomentLeavesItsBeforeOrItsAfter)
{
    // The year holds 24 applied templates with cached layouts (ids 1 to 24); the pack carries the
    // issuing office's versions of them, drawn differently, which the receipt puts under the
    // same ids.
    QList<int> ids;
    for (char c = 'a'; c < 'a' + 12; ++c) {
        ids << makeStaffList(QStringLiteral("list") + QLatin1Char(c));
        ids << makeForm(QStringLiteral("form") + QLatin1Char(c)).id;
    }
    exec(QStringLiteral("update ReportM set ShowStr=ShowStr || '（下发）', IsApply=1"));
    const QString pack = yearFolder() + TemplatePackName(Year, conn());
    ASSERT_EQ(WriteTemplatePack(ids, conn(), yearFolder(), pack), TPackStylesResult::Packed);
    exec(QStringLiteral("update ReportM set ShowStr=replace(ShowStr, '（下发）', ''), IsApply=0, IsPack=0"));
    for (int id : ids) {
        TCell5 cell;
        QString why;
        ASSERT_TRUE(ApplyReport(id, cell, ReportCacheFile(Year, conn(), id), conn(), &why)) << why.toStdString();
    }
    exec(QStringLiteral("insert into lista2008 (UnitId, UnitCode, xm) values (1, '001', '张三')"));
    TemplateDrawings();
    const ReceiptState before = CaptureReceiptState(home.path());
    KillReceiptAtManyMoments(home.path(), svr,
                             {QStringLiteral("template"), pack, QString::number(Year), QString::number(YearId),
                              QString::number(conn())});
}
