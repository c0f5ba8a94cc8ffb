// The sum view at a province's size: 2,010 units in four levels, a list report of 20 columns with
// 50 rows a unit (100,500 rows) and a fixed report of 30 rows × 10 columns (60,300 rows), summed
// for the root (every level-1 unit) into the data-entry window's hidden control, against the one
// GROUP BY statement that gives the same sums, run by the sqlite3 shell on the same file.
#include "ProvinceData.h"

#include "entry/UntBuildReport.h"
#include "entry/UntSumReport.h"
#include "platform/cell/TCell5.h"
#include "support/ProgramFolder.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using namespace bench;

namespace {

QTreeWidgetItem *NodeOf(QTreeWidget *tree, const QString &text)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0).contains(text))
            return *it;
    return nullptr;
}

// The unit-code condition the sum builds, spelt for the shell.
QString CodeCondition(const QStringList &codes, const QString &column)
{
    QStringList quoted;
    for (const QString &c : codes)
        quoted << varnolt::db::quoteLiteral(c);
    return QStringLiteral("SUBSTR(%1, 1, 3) IN (%2)").arg(column, quoted.join(QLatin1Char(',')));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    varnolt::test::ProgramFolder folder;
    varnolt::test::ScriptedDialogs dialogs;
    TAppSvr svr;
    AppSvr = &svr;
    CurUserName = QStringLiteral("USER");
    BudgetKind = 1;
    if (!svr.DataModuleCreate() || !CreateYear(2026))
        Die(QStringLiteral("no year database"));
    EntryConnIndex = 2;

    QElapsedTimer fill;
    fill.start();
    Province p;
    AddUnits(p, 2026);
    AddTemplates(p, AppSvr->Conn(2), CurYearId, 2026, 2);
    AddRows(p, AppSvr->Conn(2), 2026);
    std::printf("%d units, %d list rows, %d fixed rows written in %.1f s\n", int(p.codes.size()),
                int(p.codes.size()) * ListRowsPerUnit, int(p.codes.size()) * FixedRows, fill.nsecsElapsed() / 1e9);

    // The window in its sum view for the root: every level-1 unit chosen.
    QStringList ids;
    for (int i = 0; i < p.codes.size(); ++i)
        if (p.topCodes.contains(p.codes[i]))
            ids << QString::number(p.ids[i]);
    TfrmBuildReport form;
    form.FSumMode = 1;
    form.SetSumUnits(ids.join(QLatin1Char(',')), p.topCodes.join(QLatin1Char(',')));
    form.show();
    QApplication::processEvents();
    const long peakBefore = PeakKb();

    const QString yearFile = AppSvr->Conn(2).fileName();
    const QString systemFile = AppSvr->Conn(0).fileName();
    const ShellFloor shell(yearFile);
    QStringList listSums, fixedSums;
    for (const QString &c : {QStringLiteral("jj"), QStringLiteral("kk"), QStringLiteral("ll"), QStringLiteral("mm"),
                             QStringLiteral("nn"), QStringLiteral("oo"), QStringLiteral("pp")})
        listSums << QStringLiteral("SUM(%1)").arg(c);
    for (int a = 0; a < FixedAmounts; ++a)
        fixedSums << QStringLiteral("SUM(Amt%1)").arg(QChar('a' + a));
    QStringList variantRows;
    for (const QString &t : p.listTables)
        variantRows << QStringLiteral("SELECT UnitId, jj, kk, ll, mm, nn, oo, pp FROM %1 WHERE %2")
                           .arg(t, CodeCondition(p.topCodes, QStringLiteral("UnitCode")));
    const QString listFloor =
        QStringLiteral("ATTACH %1 AS s; SELECT t.UnitId, u.UnitCode, u.Name, %2 FROM (%3) t JOIN s.Unit u ON u.Id = t.UnitId "
                       "GROUP BY t.UnitId ORDER BY u.UnitCode;")
            .arg(varnolt::db::quoteLiteral(systemFile), listSums.join(QLatin1Char(',')),
                 variantRows.join(QStringLiteral(" UNION ALL ")));
    const QString fixedFloor = QStringLiteral("SELECT RowNum, MIN(Item), %1 FROM %2 WHERE %3 GROUP BY RowNum ORDER BY RowNum;")
                                   .arg(fixedSums.join(QLatin1Char(',')), p.fixedTable,
                                        CodeCondition(p.topCodes, QStringLiteral("UnitCode")));

    constexpr int RunCount = 7;
    struct Step {
        const char *name;
        QString node;
        QString floor;
        Runs sum, floorRuns;
    } steps[] = {{"list: one row per unit (2,010 rows), 7 sums", QStringLiteral("人员名单"), listFloor, {}, {}},
                 {"fixed: 30 rows x 9 sums over 60,300 rows", QStringLiteral("支出明细"), fixedFloor, {}, {}}};
    for (Step &s : steps) {
        QTreeWidgetItem *node = NodeOf(form.tvReport, s.node);
        if (!node)
            Die(QStringLiteral("no report node ") + s.node);
        form.tvReport->setCurrentItem(node);
        QApplication::processEvents();
        for (int run = 0; run < RunCount; ++run) {
            StepTimer t;
            if (!form.LoadSumReport())
                Die(QStringLiteral("sum failed: ") + dialogs.texts().join(QLatin1Char('|')));
            t.stop(s.sum);
            QApplication::processEvents();  // the paint that the load asked for, outside the step
            shell.run(s.floor, s.floorRuns);
        }
        std::printf("%s: %d rows shown\n", s.name, form.FCur.RepType == 1 ? form.FCur.RowCount : form.FCur.LastDataRow - form.FCur.FirstDataRow + 1);
    }
    if (qEnvironmentVariableIsSet("BENCH_DETAIL")) {
        // The statements alone, through our statement layer, without the sheet.
        QStringList tables;
        SumSourceTables(QStringLiteral("fujiantwo2026"), 1, tables);
        QVariantList params;
        const QString sql = ListSumStatement(tables, p.topCodes, params);
        Runs alone;
        for (int run = 0; run < RunCount; ++run) {
            StepTimer t;
            varnolt::db::ResultSet r;
            if (!AppSvr->Conn(2).query(sql, r, params))
                Die(AppSvr->Conn(2).lastError());
            t.stop(alone);
        }
        Line("list statement alone through the statement layer", alone);
        std::printf("%s\n", qPrintable(sql));
    }
    // What the sheet shows, so that a faster sum that sums differently is seen at once.
    std::printf("first amount of the fixed sheet's first row: %s\n",
                qPrintable(form.CllReport->GetCellDisplayText(2, 4, form.FCur.Sheet)));

    std::printf("%d runs each, best and median; the shell's own start-up (%.1f ms) taken off the floor\n", RunCount,
                shell.startMs());
    double ratio = 0;
    for (const Step &s : steps) {
        std::printf("%s\n", s.name);
        Line("  LoadSumReport into the hidden control", s.sum);
        Line("  floor: the GROUP BY statement in the sqlite3 shell", s.floorRuns);
        ratio = std::max(ratio, Ratio(s.sum, s.floorRuns));
    }
    std::printf("peak memory %.1f MB (%.1f MB before the sums)\n", PeakKb() / 1024.0, peakBefore / 1024.0);
    std::printf("ratio %.2f goal 1.5\n", ratio);
    AppSvr = nullptr;
    return 0;
}
