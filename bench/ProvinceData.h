#pragma once
// The data of an office above a whole province, for the benchmarks of sums, queries and charts:
// a tree of about 2,000 units in four levels, a list report of 20 columns with 50 rows a unit and
// a fixed report of 30 rows × 10 columns, written straight into the tables of one business year.
// In final accounts the list is attachment 2 (the sum view sums lists only as the attachment
// summary "fujiantwo" over its two variants): units in Beijing fill "nnnfujiantwoone", the others
// "wwwfujiantwotwo". In the budget it is one list, PersonList.
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "core/UntSession.h"
#include "platform/db/Database.h"
#include "templates/UntTemplateTables.h"

#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QStringList>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace bench {

// Level widths: 10 departments, 4 offices each, 7 sections each, 6 groups each (2,010 units).
constexpr int Fanout[4] = {10, 4, 7, 6};
constexpr int ListRowsPerUnit = 50;
constexpr int FixedRows = 30;
constexpr int FixedAmounts = 9;

// The list's columns: the summary layout (a code, aa … pp) and three more amounts.
inline const QStringList &ListColumns()
{
    static const QStringList c{QStringLiteral("sdcode"), QStringLiteral("aa"), QStringLiteral("bb"), QStringLiteral("cc"),
                               QStringLiteral("dd"),      QStringLiteral("ee"), QStringLiteral("ff"), QStringLiteral("gg"),
                               QStringLiteral("hh"),      QStringLiteral("ii"), QStringLiteral("jj"), QStringLiteral("kk"),
                               QStringLiteral("ll"),      QStringLiteral("mm"), QStringLiteral("nn"), QStringLiteral("oo"),
                               QStringLiteral("pp"),      QStringLiteral("qq"), QStringLiteral("rr"), QStringLiteral("ss")};
    return c;
}
// FieldType of each list column: texts, a sequence, a yes/no, head counts, amounts.
inline int ListType(const QString &c)
{
    if (c == QLatin1String("aa"))
        return 5;
    if (c == QLatin1String("ff"))
        return 6;
    if (c == QLatin1String("hh") || c == QLatin1String("ii"))
        return 1;
    if (c >= QLatin1String("jj"))
        return 4;
    return 2;
}

inline void Die(const QString &what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(1);
}

inline void Exec(varnolt::db::Connection &c, const QString &sql, const QVariantList &params = {})
{
    if (!c.exec(sql, params))
        Die(c.lastError() + QLatin1Char('\n') + sql);
}
inline void Exec(int conn, const QString &sql, const QVariantList &params = {}) { Exec(AppSvr->Conn(conn), sql, params); }

inline qint64 Insert(varnolt::db::Connection &c, const QString &sql, const QVariantList &params = {})
{
    Exec(c, sql, params);
    return c.lastInsertId();
}
inline qint64 Insert(int conn, const QString &sql, const QVariantList &params = {})
{
    return Insert(AppSvr->Conn(conn), sql, params);
}

// The data table of a template as applying it creates it (columns and indexes).
inline void CreateDataTable(varnolt::db::Connection &c, int reportId)
{
    InsertNewTemplateRows(c, reportId);
    TDataTableDef def;
    QString reason;
    if (!BuildDataTableDef(c, reportId, def, reason))
        Die(reason);
    for (const QString &sql : DataTableStatements(def))
        Exec(c, sql);
}

struct Province {
    QStringList codes;       // every unit, parents first
    QList<int> ids;          // their Unit ids (per year: the ids of `year`)
    QStringList topCodes;    // the level-1 units: the root's children
    QList<bool> atBJ;        // IsAtBJ of each unit
    int listReport = 0;      // final accounts: the summary "fujiantwo"; budget: the list
    int fixedReport = 0;
    QStringList listTables;  // the data tables of the list: the variants' (in Beijing, elsewhere) or the list's
    QString fixedTable;
};

// The unit rule "3333" and the units of `year` (codes the same every year).
inline void AddUnits(Province &p, int year)
{
    Exec(0, QStringLiteral("INSERT OR REPLACE INTO Options (Sys_Code, Sys_Value) VALUES ('01', '3333')"));
    UnitCodeRule = QStringLiteral("3333");
    p.codes.clear();
    p.ids.clear();
    p.topCodes.clear();
    p.atBJ.clear();
    const QStringList types{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03")};
    const QStringList typeNames{QStringLiteral("行政单位"), QStringLiteral("事业单位"), QStringLiteral("企业单位")};
    varnolt::db::Transaction tx(AppSvr->Conn(0));
    int serial = 0;
    std::function<void(const QString &, int)> add = [&](const QString &parent, int level) {
        for (int i = 1; i <= Fanout[level]; ++i) {
            const QString code = parent + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
            const bool leaf = level == 3;
            const int t = serial++ % 3;
            const int id = int(Insert(0, QStringLiteral("INSERT INTO Unit (CurYear, Dept_Code, Dept_Name, UnitTypeCode, UnitTypeName, "
                                                        "UnitCode, ParenCode, IsLeaf, IDClass, Name, LinkPerson, IsAtBJ, ProCode) "
                                                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '张三', ?, '11')"),
                                      {year, code.left(3), QStringLiteral("部门%1").arg(code.left(3)), types[t], typeNames[t], code,
                                       level == 0 ? code : parent, leaf ? 1 : 0, level + 1, QStringLiteral("单位%1").arg(code),
                                       serial % 2}));
            p.codes << code;
            p.ids << id;
            p.atBJ << (serial % 2 != 0);
            if (level == 0)
                p.topCodes << code;
            if (!leaf)
                add(code, level + 1);
        }
    };
    add(QString(), 0);
    tx.commit();
}

// The templates of the year, applied, with their data tables, in that year's database of the kind
// (budgetType 1 budget, 2 final accounts).
inline void AddTemplates(Province &p, varnolt::db::Connection &c, int yearId, int year, int budgetType)
{
    const QString reportSql = QStringLiteral(
        "INSERT INTO ReportM (YearId, Caption, ShowStr, RepNum, RepType, TotalType, MoneyUnit, BudgetType, AdaptScope, UnitType, "
        "PageNum, StartRow, TailRow, RowNum, ColNum, TotalShowCol, TableName, IsPack, IsApply, SheetSize, PaperOrient) "
        "VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?, '0', 1, ?, ?, ?, ?, ?, ?, 0, 1, 9, 1)");
    const QString colSql = QStringLiteral(
        "INSERT INTO ReportCol (ReportId, FName, FieldType, SizeNum, DateStyle, Caption, IsCheckOnce, IsFiexedCol, EditType, "
        "IsCanculate, IsQuate, IsTotal, Font, FontStyle, FontSize, Align, ColNum) "
        "VALUES (?, ?, ?, ?, 0, ?, 0, ?, ?, 0, 0, ?, 0, 0, 9, 33, ?)");
    const QString headSql = QStringLiteral(
        "INSERT INTO ReportHeadTail (ReportId, HeadOrTail, Col, Row, StartCol, StartRow, EndCol, EndRow, IsTitle, ShowType, "
        "AssociateField, ShowStr, Font, FontStyle, FontSize, Align, LineType, LineSize, CellTextStyle) "
        "VALUES (?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 9, 33, '', 0, 0)");
    varnolt::db::Transaction tx(c);

    // The list and its two variants: data row 4, tail row 5.
    const QStringList &cols = ListColumns();
    auto addList = [&](const QString &caption, int adaptScope) {
        const QString table = caption + QString::number(year);
        const int id = int(Insert(c, reportSql, {yearId, caption, QStringLiteral("人员名单"), QStringLiteral("02"), 1, 1, budgetType,
                                                 adaptScope, 4, 5, 7, int(cols.size()) + 1, 1, table}));
        for (int i = 0; i < cols.size(); ++i) {
            const int t = ListType(cols[i]);
            Insert(c, colSql, {id, cols[i], t, t == 2 ? 50 : 0, cols[i], 0, t == 5 ? 0 : 1, t == 4 ? 1 : 0, i + 1});
        }
        Insert(c, headSql, {id, 1, 1, 1, 1, 1, 1, 1, 1, QString(), QStringLiteral("人员名单")});
        Insert(c, headSql, {id, 3, 3, 3, 3, 3, 3, 0, 2, QStringLiteral("Name"), QStringLiteral("H")});
        CreateDataTable(c, id);
        return std::pair{id, table};
    };
    if (budgetType == 2) {
        p.listReport = addList(QStringLiteral("fujiantwo"), 1).first;
        p.listTables = {addList(QStringLiteral("nnnfujiantwoone"), 0).second, addList(QStringLiteral("wwwfujiantwotwo"), 0).second};
    } else {
        const auto [id, table] = addList(QStringLiteral("PersonList"), 0);
        p.listReport = id;
        p.listTables = {table};
    }

    // The fixed report: rows 4 … 33, column 1 the fixed item, columns 2 … 10 amounts; tail row 34.
    p.fixedTable = QStringLiteral("Expense%1").arg(year);
    p.fixedReport = int(Insert(c, reportSql, {yearId, QStringLiteral("Expense"), QStringLiteral("支出明细"), QStringLiteral("03"), 0, 0,
                                              budgetType, 0, 4,
                                                 4 + FixedRows, 6 + FixedRows, FixedAmounts + 2, 0, p.fixedTable}));
    const int item = int(Insert(c, colSql, {p.fixedReport, QStringLiteral("Item"), 2, 50, QStringLiteral("项目"), 1, 0, 0, 1}));
    QList<int> amountCols;
    for (int a = 0; a < FixedAmounts; ++a) {
        const QString name = QStringLiteral("Amt%1").arg(QChar('a' + a));
        amountCols << int(Insert(c, colSql, {p.fixedReport, name, 4, 0, name, 0, 1, 0, a + 2}));
    }
    for (int r = 0; r < FixedRows; ++r) {
        const int rowId = int(Insert(c, QStringLiteral("INSERT INTO ReportFiexedRow (ColId, ReportId, ShowStr, RowNum) VALUES (?, ?, ?, ?)"),
                                     {item, p.fixedReport, QStringLiteral("项目%1").arg(r + 1), 4 + r}));
        for (int col : amountCols)
            Insert(c, QStringLiteral("INSERT INTO ReportForm (ReportId, ColId, RowId, EditType, IsCanculate, CanculateType) "
                                        "VALUES (?, ?, ?, 1, 0, 0)"),
                   {p.fixedReport, col, rowId});
    }
    Insert(c, headSql, {p.fixedReport, 1, 1, 1, 1, 1, 1, 1, 1, QString(), QStringLiteral("支出明细")});
    Insert(c, headSql, {p.fixedReport, 2, 2, 2, 2, 2, 2, 0, 2, QStringLiteral("Name"), QStringLiteral("H")});
    CreateDataTable(c, p.fixedReport);
    tx.commit();
}

// Every unit's rows: 50 list rows and 30 fixed rows, amounts with cents that differ by unit and
// year, so that sums over many rows test the exact rounding as well.
inline void AddRows(const Province &p, varnolt::db::Connection &c, int year)
{
    const QStringList &cols = ListColumns();
    QStringList marks(cols.size() + 5, QStringLiteral("?"));
    QStringList listSql;
    for (const QString &t : p.listTables)
        listSql << QStringLiteral("INSERT INTO %1 (UnitId, UnitCode, OutFlag, RecieveFlag, RowNum, %2) VALUES (%3)")
                       .arg(varnolt::db::quoteIdent(t), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    QStringList fixedCols{QStringLiteral("Item")};
    for (int a = 0; a < FixedAmounts; ++a)
        fixedCols << QStringLiteral("Amt%1").arg(QChar('a' + a));
    QStringList fmarks(fixedCols.size() + 5, QStringLiteral("?"));
    const QString fixedSql = QStringLiteral("INSERT INTO %1 (UnitId, UnitCode, OutFlag, RecieveFlag, RowNum, %2) VALUES (%3)")
                                 .arg(varnolt::db::quoteIdent(p.fixedTable), fixedCols.join(QLatin1Char(',')),
                                      fmarks.join(QLatin1Char(',')));
    varnolt::db::Transaction tx(c);
    for (int u = 0; u < p.codes.size(); ++u) {
        const QString &code = p.codes[u];
        for (int r = 0; r < ListRowsPerUnit; ++r) {
            QVariantList v{p.ids[u], code, 0, 0, 4 + r};
            for (const QString &col : cols) {
                switch (ListType(col)) {
                case 5: v << r + 1; break;
                case 6: v << ((r % 3) == 0); break;
                case 1: v << (r % 5); break;
                case 4: v << ((u * 37 + r * 11 + year) % 100000) / 100.0 + (col.at(0).unicode() - 'j'); break;
                default:
                    v << (col == QLatin1String("bb") ? QStringLiteral("职工%1").arg(r) : QStringLiteral("%1%2").arg(col).arg(r % 7));
                }
            }
            c.execOrThrow(listSql[p.atBJ[u] ? 0 : int(listSql.size()) - 1], v);
        }
        for (int r = 0; r < FixedRows; ++r) {
            QVariantList v{p.ids[u], code, 0, 0, 4 + r, QStringLiteral("项目%1").arg(r + 1)};
            for (int a = 0; a < FixedAmounts; ++a)
                v << ((u * 13 + r * 7 + a * 3 + year) % 10000) / 100.0;
            c.execOrThrow(fixedSql, v);
        }
    }
    tx.commit();
}

// ---- measuring ----

inline long PeakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

inline qint64 Best(const QList<qint64> &v) { return *std::min_element(v.begin(), v.end()); }
inline qint64 Median(QList<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Run times in microseconds, by the clock and in processor time (on a shared machine the
// processor time moves far less than the clock: waiting for a processor does not count).
struct Runs {
    QList<qint64> wall, cpu;
};

inline qint64 ThreadCpuUs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

inline qint64 ChildrenCpuUs()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return (qint64(u.ru_utime.tv_sec) + u.ru_stime.tv_sec) * 1000000 + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

// Times one step of this program.
class StepTimer
{
public:
    StepTimer() : m_cpu(ThreadCpuUs()) { m_wall.start(); }
    void stop(Runs &r) const
    {
        r.wall << std::max<qint64>(1, m_wall.nsecsElapsed() / 1000);
        r.cpu << std::max<qint64>(1, ThreadCpuUs() - m_cpu);
    }

private:
    QElapsedTimer m_wall;
    qint64 m_cpu;
};

// Runs the sqlite3 shell on `file` with `sql` (its output discarded): the floor, a plain statement
// with no program around it but the shell. Answers its clock and processor time.
inline std::pair<qint64, qint64> ShellUs(const QString &file, const QString &sql)
{
    QProcess shell;
    shell.setStandardOutputFile(QProcess::nullDevice());
    const qint64 cpu0 = ChildrenCpuUs();
    QElapsedTimer t;
    t.start();
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file, sql});
    if (!shell.waitForFinished(600000) || shell.exitCode() != 0)
        Die(QStringLiteral("sqlite3 failed: ") + QString::fromLocal8Bit(shell.readAllStandardError()));
    return {t.nsecsElapsed() / 1000, ChildrenCpuUs() - cpu0};
}

// The floor of one statement, less the shell's own start-up (its best over a few empty runs).
class ShellFloor
{
public:
    explicit ShellFloor(const QString &file) : m_file(file)
    {
        for (int i = 0; i < 5; ++i) {
            const auto [w, c] = ShellUs(file, QStringLiteral("SELECT 1;"));
            m_wall = i == 0 ? w : std::min(m_wall, w);
            m_cpu = i == 0 ? c : std::min(m_cpu, c);
        }
    }
    void run(const QString &sql, Runs &r) const
    {
        const auto [w, c] = ShellUs(m_file, sql);
        r.wall << std::max<qint64>(1, w - m_wall);
        r.cpu << std::max<qint64>(1, c - m_cpu);
    }
    double startMs() const { return m_wall / 1000.0; }

private:
    QString m_file;
    qint64 m_wall = 0, m_cpu = 0;
};

inline void Line(const char *what, const Runs &r)
{
    std::printf("%-54s clock %7.1f %7.1f  processor %7.1f %7.1f ms\n", what, Best(r.wall) / 1000.0,
                Median(r.wall) / 1000.0, Best(r.cpu) / 1000.0, Median(r.cpu) / 1000.0);
}

// The ratios of a step to its floor; answers the median by processor time.
inline double Ratio(const Runs &step, const Runs &floor)
{
    auto q = [](qint64 a, qint64 b) { return double(a) / double(b); };
    const double cpuMedian = q(Median(step.cpu), Median(floor.cpu));
    std::printf("  ratio: clock best %.2f median %.2f; processor best %.2f median %.2f\n", q(Best(step.wall), Best(floor.wall)),
                q(Median(step.wall), Median(floor.wall)), q(Best(step.cpu), Best(floor.cpu)), cpuMedian);
    return cpuMedian;
}

} // namespace bench
