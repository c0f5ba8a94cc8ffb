// Queries and the analysis chart at a province's size, in three business years (2024 to 2026, the
// login year 2026): 2,010 units, a list report of 20 columns with 50 rows a unit and a fixed report
// of 30 rows × 10 columns in each year's budget database. Steps: a stored fixed-row query grouped
// by unit level and a stored list query by unit, each run and rendered into a hidden control as
// the query window does it; the analysis chart over the three years by unit type. Each against the
// equivalent plain statement run by the sqlite3 shell on the same files.
#include "ProvinceData.h"

#include "core/UntSession.h"
#include "platform/cell/TCell5.h"
#include "query/UntAnalyseChart.h"
#include "query/UntAnalyseStore.h"
#include "query/UntQueryModel.h"
#include "query/UntQueryRender.h"
#include "query/UntQuerySql.h"
#include "support/ProgramFolder.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>

using namespace bench;

namespace {

constexpr int Years[] = {2024, 2025, 2026};
constexpr int LoginYear = 2026;

QString YearFile(int year) { return GetAppPath() + QString::number(year) + QStringLiteral("Y_Dazodad.mdb"); }

int YearIdOf(int year)
{
    varnolt::db::ResultSet r;
    if (!AppSvr->Conn(0).query(QStringLiteral("SELECT Id FROM Years WHERE CurYear = ?"), r, {year}) || r.isEmpty())
        Die(QStringLiteral("no year %1").arg(year));
    return r.value(0, 0).toInt();
}

// The guide's header and chosen columns for a report of the login year, as choosing them sets it.
void ChooseReport(int reportId, bool list, const QString &table)
{
    ClearQueryModel();
    QueryReportId = QString::number(reportId);
    QueryRepType = list ? QStringLiteral("1") : QStringLiteral("0");
    QueryTableName = table;
    QueryBudgetType = 1;
    if (!ReadReportColumnDescs(QueryReportId, ReportColumnDescs))
        Die(QStringLiteral("no columns"));
}
void ChooseColumn(const QString &fname, const QString &row)
{
    for (const TColDesc &d : ReportColumnDescs)
        if (d.FName == fname) {
            QueryColumns.append({d.ColNum + QLatin1Char(' ') + d.Caption, row, d.Caption});
            QueryColumnDescs.append(d);
            return;
        }
    Die(QStringLiteral("no column ") + fname);
}

// A stored query as the guide saves it; answers its id.
int SaveQuery(const QString &name, const QString &group)
{
    TGuideDefinition def;
    def.Name = name;
    def.ChooseColumns = true;
    def.GroupText = group;
    def.GuideStartRow = 4;
    int id = 0;
    if (!SaveStoredQuery(def, {}, id))
        Die(QStringLiteral("query not saved: ") + name);
    return id;
}

// The query window's run of a stored query: statement, rows, the result table in the control.
int RunStored(int id, TCell5 &cell)
{
    TSqlText s;
    int groupTop = 0;
    QString groupField;
    TAdoQuery rows(QueryBudgetType);
    QElapsedTimer t;
    t.start();
    if (!StoredResultSql(id, s, groupTop, groupField) || !AppSvr->OpenQuery(s.sql, rows, s.params))
        Die(QStringLiteral("query failed"));
    const qint64 read = t.nsecsElapsed();
    PrepareResultGrid(cell, 0, rows.Result());
    const int shown = FillResultGrid(cell, 0, rows.Result(), groupTop);
    FinishResultGrid(cell, 0);
    if (qEnvironmentVariableIsSet("BENCH_DETAIL"))
        std::printf("  query %d: statement and rows %.1f ms, rendering %.1f ms\n%s\n", id, read / 1e6,
                    (t.nsecsElapsed() - read) / 1e6, qPrintable(s.sql));
    return shown;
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
    BudgetKind = 0;
    if (!svr.DataModuleCreate())
        Die(QStringLiteral("no system database"));
    for (int y : Years)
        if (!CreateYear(y))
            Die(QStringLiteral("no year database"));
    if (!OpenYear(LoginYear) || !LoadUnitTypeNames())
        Die(QStringLiteral("the login year does not open"));

    QElapsedTimer fill;
    fill.start();
    Province login;
    QList<int> fixedReports;
    for (int y : Years) {
        Province p;
        AddUnits(p, y);
        varnolt::db::Connection own;
        varnolt::db::Connection &c = y == LoginYear ? AppSvr->Conn(1) : own;
        if (y != LoginYear && !own.open(YearFile(y)))
            Die(own.lastError());
        AddTemplates(p, c, YearIdOf(y), y, 1);
        AddRows(p, c, y);
        fixedReports << p.fixedReport;
        if (y == LoginYear)
            login = p;
    }
    std::printf("3 years of %d units, %d list rows and %d fixed rows each, written in %.1f s\n", int(login.codes.size()),
                int(login.codes.size()) * ListRowsPerUnit, int(login.codes.size()) * FixedRows, fill.nsecsElapsed() / 1e9);

    // The stored queries: three amounts of the first fixed row by second-level unit, and four list
    // columns of every person by unit.
    ChooseReport(login.fixedReport, false, login.fixedTable);
    for (const char *f : {"Amta", "Amtb", "Amtc"})
        ChooseColumn(QLatin1String(f), QStringLiteral("1 项目1"));
    const int fixedQuery = SaveQuery(QStringLiteral("按二级单位"), QStringLiteral("预算单位-二级"));
    ChooseReport(login.listReport, true, login.listTables.first());
    for (const char *f : {"bb", "jj", "kk", "ll"})
        ChooseColumn(QLatin1String(f), QString());
    const int listQuery = SaveQuery(QStringLiteral("人员按单位"), QStringLiteral("预算单位-基层"));
    ClearQueryModel();

    // The analysis: the first amount of the first fixed row, by unit type, one series a year.
    TAnalyseDefinition def;
    def.Name = QStringLiteral("三年按单位性质");
    def.XText = QStringLiteral("单位性质");
    def.SeriesText = QStringLiteral("年度");
    def.XStartYear = def.SeriesStartYear = Years[0];
    def.XEndYear = def.SeriesEndYear = LoginYear;
    for (int i = 0; i < 3; ++i) {
        TAnalyseValueRow v;
        v.Value.Key[0] = QString::number(YearIdOf(Years[i]));
        v.Value.Key[1] = QStringLiteral("1");
        v.Value.Key[2] = QString::number(fixedReports[i]);
        v.Value.Text[0] = QString::number(Years[i]);
        v.Value.Text[1] = BudgetKindNames.at(0);
        v.Value.Text[2] = QStringLiteral("03 支出明细");
        v.Value.Text[3] = QStringLiteral("2 Amta");
        v.Value.Text[4] = QStringLiteral("1 项目1");
        v.ValueRowMinRow = 4;
        v.ConditionMinRow = 4;
        def.Rows << v;
    }
    TAnalyseGuideState state;
    state.GuideMode = 1;
    if (!SaveAnalyse(state, def, QString(), true))
        Die(QStringLiteral("analysis not saved: ") + dialogs.texts().join(QLatin1Char('|')));
    const QString analyseId = state.SavedAnalyseId;

    // The floors.
    const QString systemFile = AppSvr->Conn(0).fileName();
    const QString attachSystem = QStringLiteral("ATTACH %1 AS s; ").arg(varnolt::db::quoteLiteral(systemFile));
    const QString fixedFloor =
        attachSystem + QStringLiteral("SELECT SUBSTR(a.UnitCode, 1, 6) AS g, MIN(u.Name), SUM(a.Amta), SUM(a.Amtb), SUM(a.Amtc) "
                                      "FROM %1 a JOIN s.Unit u ON u.UnitCode = SUBSTR(a.UnitCode, 1, 6) AND u.CurYear = %2 "
                                      "WHERE a.RowNum = 4 GROUP BY g ORDER BY g;")
                           .arg(login.fixedTable)
                           .arg(LoginYear);
    const QString listFloor = attachSystem + QStringLiteral("SELECT u.UnitCode, u.Name, a.bb, a.jj, a.kk, a.ll FROM %1 a "
                                                            "JOIN s.Unit u ON u.Id = a.UnitId ORDER BY u.UnitCode;")
                                                 .arg(login.listTables.first());
    QString chartFloor = attachSystem;
    for (int i = 0; i < 3; ++i)
        chartFloor += QStringLiteral("ATTACH %1 AS y%2; SELECT u.UnitTypeCode, SUM(e.Amta) FROM y%2.Expense%3 e JOIN s.Unit u "
                                     "ON u.UnitCode = e.UnitCode AND u.CurYear = %3 WHERE e.RowNum = 4 GROUP BY u.UnitTypeCode;")
                          .arg(varnolt::db::quoteLiteral(YearFile(Years[i])))
                          .arg(i)
                          .arg(Years[i]);
    const ShellFloor shell(YearFile(LoginYear));

    // Hidden controls, as the window's before it is shown; one a query, so that each run clears
    // what the same query showed before, as running it again in the window does.
    TCell5 fixedCell, listCell;
    constexpr int RunCount = 5;
    Runs fixedRuns, fixedFloorRuns, listRuns, listFloorRuns, chartRuns, chartFloorRuns;
    int fixedShown = 0, listShown = 0;
    TAnalyseChart chart;
    for (int run = 0; run < RunCount; ++run) {
        {
            StepTimer t;
            fixedShown = RunStored(fixedQuery, fixedCell);
            t.stop(fixedRuns);
        }
        shell.run(fixedFloor, fixedFloorRuns);
        {
            StepTimer t;
            listShown = RunStored(listQuery, listCell);
            t.stop(listRuns);
        }
        shell.run(listFloor, listFloorRuns);
        {
            StepTimer t;
            if (!BuildAnalyseChart(analyseId, chart))
                Die(QStringLiteral("chart failed: ") + dialogs.texts().join(QLatin1Char('|')));
            t.stop(chartRuns);
        }
        shell.run(chartFloor, chartFloorRuns);
    }

    QStringList points;
    for (const auto &s : chart.SeriesList)
        points << s.Title + QLatin1Char(':') + QString::number(s.Values.value(0), 'f', 2);
    std::printf("fixed query: %d groups; list query: %d rows; chart: %d series of %d points (%s)\n", fixedShown, listShown,
                int(chart.SeriesList.size()), chart.pointCount(), qPrintable(points.join(QLatin1Char(' '))));
    std::printf("%d runs each, best and median; the shell's own start-up (%.1f ms) taken off the floor\n", RunCount,
                shell.startMs());
    double ratio = 0;
    const struct {
        const char *name;
        const Runs &step, &floor;
    } steps[] = {{"fixed-row query by second-level unit, rendered", fixedRuns, fixedFloorRuns},
                 {"list query by unit (100,500 rows), rendered", listRuns, listFloorRuns},
                 {"analysis chart over three years by unit type", chartRuns, chartFloorRuns}};
    for (const auto &s : steps) {
        std::printf("%s\n", s.name);
        Line("  the program", s.step);
        Line("  floor: the plain statement in the sqlite3 shell", s.floor);
        ratio = std::max(ratio, Ratio(s.step, s.floor));
    }
    std::printf("peak memory %.1f MB\n", PeakKb() / 1024.0);
    std::printf("ratio %.2f goal 1.5\n", ratio);
    AppSvr = nullptr;
    return 0;
}
