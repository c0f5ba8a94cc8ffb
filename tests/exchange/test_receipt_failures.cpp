// Receipts under failure: whichever statement fails (the commit included), nothing is
// half-written in any of the three databases, no file is left behind and every template draws as
// it drew before; a cached layout that no longer fits its template is drawn again.
#include "ExchangeFixture.h"
#include "ReceiptState.h"

#include "exchange/UntPackStyle.h"
#include "exchange/UntRecieveStyle.h"
#include "platform/cell/TCell5.h"
#include "templates/UntApplyReport.h"
#include "templates/UntTemplateTables.h"

using namespace xchg;

namespace {

class ReceiptFailureTest : public ExchangeTest
{
public:
    QString pack() const { return yearFolder() + TemplatePackName(Year, conn()); }

    void apply(int id)
    {
        TCell5 cell;
        QString why;
        ASSERT_TRUE(ApplyReport(id, cell, ReportCacheFile(Year, conn(), id), conn(), &why)) << why.toStdString();
    }

    // The year holds two applied templates with data and cached layouts (ids 1 and 2) and an
    // import setting; the pack in the year folder carries the issuing office's versions of them,
    // drawn differently, which a receipt puts under the same ids.
    void prepareYearAndPack()
    {
        const int staff = makeStaffList();
        const tpl::TemplateTest::Form form = makeForm();
        ASSERT_EQ(staff, 1);
        ASSERT_EQ(form.id, 2);
        exec(QStringLiteral("insert into ImportSet values (?,?,?,?,?,?,?,?)"),
             {Year, 2, "staff2008", "xm", Year - 1, 2, "staff2007", "xm"});
        exec(QStringLiteral("update ReportM set ShowStr=ShowStr || '（下发）', IsApply=1"));
        exec(QStringLiteral("update ReportHeadTail set ShowStr='下发的说明' where ReportId=? and Row=7"), {staff});
        ASSERT_EQ(WriteTemplatePack({staff, form.id}, conn(), yearFolder(), pack()), TPackStylesResult::Packed);

        exec(QStringLiteral("update ReportM set ShowStr=replace(ShowStr, '（下发）', ''), IsApply=0, IsPack=0"));
        exec(QStringLiteral("update ReportHeadTail set ShowStr='本地的说明' where ReportId=? and Row=7"), {staff});
        apply(staff);
        apply(form.id);
        exec(QStringLiteral("insert into staff2008 (UnitId, UnitCode, xm, je) values (1, '001', '张三', 12.5)"));
        exec(QStringLiteral("insert into form2008 (UnitId, UnitCode, xm, ysj) values (1, '001', '合计', 3)"));
        // Every template has drawn once, so the caches are all there before anything is compared.
        TemplateDrawings();
        boxes.clear();
    }

    ReceiptState state() { return CaptureReceiptState(home.path()); }

    void expectNoTransactionOpen(const std::string &k)
    {
        for (int i = 0; i <= 2; ++i)
            EXPECT_FALSE(svr->Conn(i).inTransaction()) << "connection " << i << " after failing statement " << k;
    }
};

}  // namespace

TEST_F(ReceiptFailureTest, ATemplateReceiptFailingAtAnyStatementLeavesEverythingAsItWas)
{
    prepareYearAndPack();
    const ReceiptState before = state();
    const QStringList tables = ReadStylePackInfo(pack(), 2);
    ASSERT_EQ(tables, TemplatePackTables());

    TCell5 cell;
    int k = 1;
    for (;; ++k) {
        ASSERT_LT(k, 20000) << "the receipt never finished";
        boxes.clear();
        db::testhook::FailStatementAt(k);
        const bool received = ImportStylePack(pack(), tables, 2, cell);
        const bool injected = db::testhook::FailureInjected();
        const std::string failed = std::to_string(k) + " (" + db::testhook::InjectedStatement().toStdString() + ")";
        db::testhook::FailStatementAt(0);
        if (!injected) {
            ASSERT_TRUE(received);
            break;
        }
        ASSERT_FALSE(received) << "statement " << failed << " failed and the receipt reported success";
        ASSERT_FALSE(boxes.texts().isEmpty());
        EXPECT_EQ(boxes.lastText(), err(RecieveStyleText::ImportFailed)) << failed;
        EXPECT_FALSE(boxes.texts().contains(RecieveStyleText::Imported)) << failed;
        expectNoTransactionOpen(failed);
        const ReceiptState after = state();
        ASSERT_TRUE(after == before) << "after failing statement " << failed << ": "
                                     << after.differenceFrom(before).toStdString();
    }
    EXPECT_GT(k, 100) << k;  // the receipt really ran through its statements

    // The run that finished gives the pack's templates under the same ids, drawn as the pack's.
    EXPECT_EQ(boxes.texts(), QStringList({RecieveStyleText::Imported}));
    EXPECT_EQ(column(QStringLiteral("select Id || ShowStr from ReportM where YearId=1 order by Id")),
              QStringList({"1行政单位住房补贴发放人员明细表（下发）", "2住房改革支出决算表（下发）"}));
    const QMap<QString, QByteArray> drawn = TemplateDrawings();
    EXPECT_NE(drawn.value(QStringLiteral("2:1")), before.drawings.value(QStringLiteral("2:1")));
    EXPECT_NE(drawn.value(QStringLiteral("2:2")), before.drawings.value(QStringLiteral("2:2")));
    TCell5 sheet;
    int head, start, tail;
    ASSERT_TRUE(LoadReportToCell(sheet, 1, false, head, start, tail, nullptr, 2, 0));
    EXPECT_EQ(sheet.GetCellString(1, 6, 0), QStringLiteral("下发的说明"));
}

TEST_F(ReceiptFailureTest, OldLayoutsLeftUnderTheNamesOfReceivedTemplatesAreDrawnAgain)
{
    prepareYearAndPack();
    const QString cells = ReportCacheFolder(Year);
    const QMap<QString, QByteArray> oldLayouts = FolderFiles(cells, true);
    ASSERT_EQ(oldLayouts.keys(), QStringList({"2008_2_1.rep", "2008_2_2.rep"}));
    const QMap<QString, QByteArray> oldDrawings = TemplateDrawings();
    // What a receipt that was killed before its commit left.
    writeAll(cells + QStringLiteral("2008_2_7.rep.new"), "half a layout");

    TCell5 cell;
    ASSERT_TRUE(ImportStylePack(pack(), ReadStylePackInfo(pack(), 2), 2, cell));
    EXPECT_EQ(FolderFiles(cells, false).keys(), QStringList({"2008_2_1.rep", "2008_2_2.rep"}));
    const QMap<QString, QByteArray> received = TemplateDrawings();
    ASSERT_EQ(received.keys(), oldDrawings.keys());
    for (const QString &k : received.keys())
        EXPECT_NE(received.value(k), oldDrawings.value(k)) << k.toStdString();

    // A kill between the commit and the renames leaves the old layouts under the new templates'
    // names: they no longer fit and the templates draw as received.
    for (auto it = oldLayouts.begin(); it != oldLayouts.end(); ++it)
        writeAll(cells + it.key(), it.value());
    EXPECT_EQ(TemplateDrawings(), received);
    EXPECT_NE(FolderFiles(cells, true), oldLayouts);  // drawn again and kept
}
