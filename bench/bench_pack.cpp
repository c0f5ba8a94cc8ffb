// A data pack of 100,000 list rows (20 columns, 50 units) sent from one program folder (数据上报, the
// audit included) and received into another (数据接收), against a floor measured in the same run:
// the same rows written as CSV by the sqlite3 shell, zipped and unzipped by Info-ZIP under the
// archive password, and loaded with the shell's .import in one transaction.
// Prints each step's best and median over several runs, the audit on its own, the peak memory of
// each step, and last the line "ratio <median> goal 2" for (send + receive) : floor.
#include "core/Secrets.h"
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "core/UntSession.h"
#include "core/UntShowProgress.h"
#include "exchange/UntPackData_Two.h"
#include "exchange/UntPackFile.h"
#include "platform/db/Database.h"
#include "platform/os/Shell.h"
#include "support/ProgramFolder.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#ifdef VARNOLT_BENCH_RECEIVE
#include "exchange/UntRecieveData_Two.h"
#endif

namespace {

// Units times RowsPerUnit gives the 100,000 rows. MakeData derives unit, person, duty, date and
// amounts from the row index alone, so a rerun builds the same data. SamePersons must stay no
// larger than RowsPerUnit: the repeats are then confined to the last unit and the persons they
// repeat to the first.
constexpr int Units = 50;
constexpr int RowsPerUnit = 2000;
constexpr int Amounts = 15;
constexpr int SamePersons = 50;  // rows that repeat another unit's person under the 15-digit number
constexpr int Year = 2026;

// A failed statement prints the error with its SQL and ends the process, so callers go on without
// testing the result, which can only be true.
bool Exec(int conn, const QString &sql, const QVariantList &params = {})
{
    if (AppSvr->Conn(conn).exec(sql, params))
        return true;
    std::fprintf(stderr, "%s\n%s\n", qPrintable(AppSvr->Conn(conn).lastError()), qPrintable(sql));
    std::exit(1);
}

// Peak resident memory of a step: the kernel's high-water mark, reset before the step.
void ResetPeak()
{
    // On Linux, writing 5 to this file resets the process's peak resident size to its present
    // size. Without the reset, a small step would report the peak of a larger one before it. If
    // the file can't be opened, the peak simply stays cumulative.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Reads the mark that ResetPeak lowers. The line looks like "VmHWM:   204800 kB": the six
// characters of the label are cut off, the number is taken up to the blank, and 204800 / 1024
// gives 200 MB. Answers 0 where the file or the line is absent.
double PeakMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// One row of the final table: a time in milliseconds per run and the highest peak over the runs.
// best() and median() need at least one time, so callers test ms for emptiness first.
struct Step {
    const char *name;
    QList<double> ms;
    double peakMb = 0;
    double best() const { return *std::min_element(ms.begin(), ms.end()); }
    double median() const
    {
        QList<double> v = ms;
        std::sort(v.begin(), v.end());
        // With an even number of runs this is the upper of the two middle values: of 4 sorted
        // times it takes index 2, the third.
        return v[v.size() / 2];
    }
};

// Runs `f` timed, with the step's peak memory.
void Measure(Step &s, const std::function<void()> &f)
{
    ResetPeak();
    QElapsedTimer t;
    t.start();
    f();
    // The clock is read before PeakMb, so parsing the status file doesn't count as part of the
    // step.
    s.ms << double(t.nsecsElapsed()) / 1e6;
    s.peakMb = qMax(s.peakMb, PeakMb());
}

// Runs a child process to its end and ends the benchmark if it fails, so a broken floor step can't
// pass as a fast one. With stdoutFile the child writes straight into that file, and its output
// doesn't pass through this process's memory.
void Run(const QString &program, const QStringList &args, const QString &stdoutFile = QString())
{
    QProcess p;
    if (!stdoutFile.isEmpty())
        p.setStandardOutputFile(stdoutFile);
    p.start(program, args);
    // The wait is limited to 10 minutes and also fails if the program can't be started. The exit
    // status is tested before the exit code because the code means nothing after a crash.
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        std::exit(1);
    }
}

// Gives "jea" for 0 up to "jeo" for 14. The suffix is a single letter, so i must stay below 26.
QString AmountName(int i) { return QStringLiteral("je%1").arg(QChar('a' + i)); }

// An 18-digit number, unique per row: area, birth date, sequence and a check character.
QString IdOf(int i)
{
    // i / 9000 and i % 9000 together determine i, which is what keeps the numbers distinct. For i
    // = 9001 the parts are 1101 01, 19600102, 001 and 1. The 9,000 birth dates run from 1960 into
    // 1984, so the century is 19 throughout and Id15Of loses nothing by dropping it.
    const QString birth = QDate(1960, 1, 1).addDays(i % 9000).toString(QStringLiteral("yyyyMMdd"));
    return QStringLiteral("1101%1%2%3").arg(i / 9000, 2, 10, QLatin1Char('0')).arg(birth).arg(i % 1000, 3, 10, QLatin1Char('0')) +
           QLatin1Char('1');
}

// The 15-digit form of the same number: century and check character dropped.
QString Id15Of(int i)
{
    const QString id = IdOf(i);
    // Keeps characters 0 to 5, skips the century at 6 and 7, and takes the nine from 8 to 16: six
    // digits of birth date and three of sequence. Character 17, the last, is left out.
    return id.left(6) + id.mid(8, 9);
}

// A year of templates: one applied list of 20 columns whose audit runs every rule a list has (a
// date, a quoted duty, identity-card numbers, a column formula).
void MakeTemplate(int &listId, QStringList &columns)
{
    auto &year = AppSvr->Conn(1);
    Exec(1, QStringLiteral("INSERT INTO ReportM (YearId, Caption, ShowStr, RepNum, TableName, RepType, MoneyUnit, BudgetType, "
                           "AdaptScope, UnitType, IsApply, StartRow, TailRow, RowNum, ColNum) "
                           "VALUES (?, 'BenchPack', '人员明细表', '表1', 'BenchPack', 1, 0, 1, 0, '0', 1, 5, 6, 8, 21)"),
         {CurYearId});
    listId = int(year.lastInsertId());
    // The fixed leading columns of the data table; the loop below appends the list's own columns.
    // MakeData's insert names these columns, and the floor's table repeats them in the same order.
    QStringList defs{QStringLiteral("UnitId INTEGER"), QStringLiteral("UnitCode VARCHAR(200)"), QStringLiteral("OutFlag INTEGER"),
                     QStringLiteral("RecieveFlag INTEGER"), QStringLiteral("Id INTEGER PRIMARY KEY AUTOINCREMENT"),
                     QStringLiteral("RowNum INTEGER")};
    struct Col {
        QString name, caption;
        int type, dateStyle;
        bool id, quote, formula;
    };
    // 4 columns here, 15 amounts and the total make the 20 of the list. Their order becomes the
    // order of `columns`, and MakeData appends its values by position, so a change here needs the
    // same change there.
    QList<Col> cols{{QStringLiteral("xm"), QStringLiteral("姓名"), 2, 0, false, false, false},
                    {QStringLiteral("sfzh"), QStringLiteral("身份证号码"), 2, 0, true, false, false},
                    {QStringLiteral("zw"), QStringLiteral("职务"), 2, 0, false, true, false},
                    {QStringLiteral("rq"), QStringLiteral("日期"), 7, 22, false, false, false}};
    for (int i = 0; i < Amounts; ++i)
        cols.append({AmountName(i), QStringLiteral("金额%1").arg(i + 1), 4, 0, false, false, false});
    cols.append({QStringLiteral("hj"), QStringLiteral("合计"), 4, 0, false, false, true});
    QHash<QString, int> ids;
    for (int i = 0; i < cols.size(); ++i) {
        const Col &c = cols[i];
        // The flags are bound as id, formula, quote, while the struct holds id, quote, formula:
        // IsCanculate comes before IsQuate in the statement.
        Exec(1, QStringLiteral("INSERT INTO ReportCol (ReportId, FName, FieldType, SizeNum, DateStyle, Caption, IsCheckOnce, "
                               "IsFiexedCol, EditType, IsCanculate, IsQuate, IsTotal, ColNum) VALUES (?,?,?,?,?,?,?,0,1,?,?,0,?)"),
             {listId, c.name, c.type, c.type == 2 ? 30 : 0, c.dateStyle, c.caption, c.id, c.formula, c.quote, i + 1});
        // The id must be read before the next insert on this connection, as the quote row below
        // would replace it. The map then lets the formula rows refer to columns by name.
        ids.insert(c.name, int(year.lastInsertId()));
        if (c.quote)
            Exec(1, QStringLiteral("INSERT INTO ReportQuate (ColId, ReportId, TableName, FName) VALUES (?, ?, 'Duty', 'D_Name')"),
                 {ids.value(c.name), listId});
        defs << c.name + (c.type == 4 ? QStringLiteral(" DOUBLE") : QStringLiteral(" VARCHAR(30)"));
        columns << c.name;
    }
    // Two rows make the formula hj = jea + jeb: the first carries the "+" that joins it to the
    // next, the second ends the formula with an empty method. MakeData stores the same sum in hj.
    Exec(1, QStringLiteral("INSERT INTO ColCanculate (ColId, ReportId, SeqNum, ChoiceCol, Method) VALUES (?, ?, 1, ?, '+')"),
         {ids.value(QStringLiteral("hj")), listId, ids.value(AmountName(0))});
    Exec(1, QStringLiteral("INSERT INTO ColCanculate (ColId, ReportId, SeqNum, ChoiceCol, Method) VALUES (?, ?, 2, ?, '')"),
         {ids.value(QStringLiteral("hj")), listId, ids.value(AmountName(1))});
    if (!year.createTable(QStringLiteral("BenchPack"), defs.join(QLatin1Char(','))))
        std::exit(1);
    // The quoted column zw refers to D_Name in this table, so these four names must match the
    // duties that MakeData writes.
    for (const char *duty : {"科员", "副科长", "科长", "处长"})
        Exec(0, QStringLiteral("INSERT INTO Duty (D_Name, issys) VALUES (?, 0)"), {QString::fromUtf8(duty)});
}

// The office and its 50 units, 2,000 rows each.
void MakeData(const QStringList &columns)
{
    // The parent office has code 001. The units below get 001001 to 001050, so the prefix 001
    // selects the whole office, which the floor's query relies on.
    Exec(0, QStringLiteral("INSERT INTO Unit (CurYear, UnitTypeCode, UnitCode, ParenCode, IsDept, IsLeaf, IDClass, Name, Benelux, IsAtBJ) "
                           "VALUES (?, '01', '001', '', 1, 0, 1, '某部', '某部', 1)"),
         {Year});
    QList<int> unitIds;
    for (int u = 1; u <= Units; ++u) {
        Exec(0, QStringLiteral("INSERT INTO Unit (CurYear, UnitTypeCode, UnitCode, ParenCode, IsDept, IsLeaf, IDClass, Name, Benelux, IsAtBJ) "
                               "VALUES (?, '01', ?, '001', 0, 1, 2, ?, ?, 1)"),
             {Year, QStringLiteral("001%1").arg(u, 3, 10, QLatin1Char('0')), QStringLiteral("第%1处").arg(u),
              QStringLiteral("处%1").arg(u)});
        unitIds << int(AppSvr->Conn(0).lastInsertId());
    }
    // Five more marks than list columns, for UnitId, UnitCode, OutFlag, RecieveFlag and RowNum. Id
    // is not named in the insert, so the table numbers the rows itself.
    QStringList marks(columns.size() + 5, QStringLiteral("?"));
    const QString insert = QStringLiteral("INSERT INTO BenchPack (UnitId, UnitCode, OutFlag, RecieveFlag, RowNum, %1) VALUES (%2)")
                               .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    static const char *duties[] = {"科员", "副科长", "科长", "处长"};
    // One transaction holds the 100,000 inserts; otherwise SQLite would commit after each of them,
    // which is far slower.
    varnolt::db::Transaction tx(AppSvr->Conn(1));
    const int total = Units * RowsPerUnit;
    for (int i = 0; i < total; ++i) {
        const int u = i / RowsPerUnit;
        // The last rows repeat persons of the first unit under their 15-digit numbers.
        const bool repeat = i >= total - SamePersons;
        // With 100,000 rows, row 99,950 becomes person 0 and row 99,999 person 49. Name and number
        // come from `person`, while unit, duty, date and amounts still follow i, so the same
        // person appears in the first and the last unit.
        const int person = repeat ? i - (total - SamePersons) : i;
        QVariantList v{unitIds[u], QStringLiteral("001%1").arg(u + 1, 3, 10, QLatin1Char('0')), 0, 0, QVariant(),
                       QStringLiteral("姓名%1").arg(person), repeat ? Id15Of(person) : IdOf(person),
                       QString::fromUtf8(duties[i % 4]), QStringLiteral("2026-%1-15").arg(1 + i % 12, 2, 10, QLatin1Char('0'))};
        double a = 0, b = 0;
        for (int k = 0; k < Amounts; ++k) {
            // Steps of 0.25 are exact in binary, so the stored total equals the sum of its parts
            // without rounding. Row 998 has 998 % 997 = 1, hence jea = 10, jeb = 10.25 and hj =
            // 20.25.
            const double x = (i % 997) * 10 + k * 0.25;
            v << x;
            if (k == 0)
                a = x;
            if (k == 1)
                b = x;
        }
        v << a + b;
        AppSvr->Conn(1).execOrThrow(insert, v);
    }
    tx.commit();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // BENCH_RUNS sets the number of runs; if it is unset, not a number or not positive, 5 runs are
    // made.
    const int runs = qMax(1, qEnvironmentVariableIntValue("BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_RUNS") : 5);
    // Message boxes get their answers from this script, since nobody is there to click them; their
    // texts also tell later whether a step succeeded.
    varnolt::test::ScriptedDialogs dialogs;
    varnolt::os::setShellOpenHandler([](const QUrl &) { return true; });
    CurUserName = QStringLiteral("USER");
    BudgetKind = 0;

    // ---- Program folder A: the reporting office ----
    varnolt::test::ProgramFolder folderA;
    const QString homeA = folderA.path();
    // svrA owns the server, and the global AppSvr only points to it. It is declared after folderA
    // and before the form, so on return the form goes first, then the server, then the folder.
    auto svrA = std::make_unique<TAppSvr>();
    AppSvr = svrA.get();
    if (!svrA->DataModuleCreate() || !CreateYear(Year)) {
        std::fprintf(stderr, "no year database\n");
        return 1;
    }
    int listId = 0;
    QStringList columns;
    MakeTemplate(listId, columns);

    // ---- Program folder B: the office above, with the same templates and none of A's units ----
    varnolt::test::ProgramFolder folderB;
    const QString homeB = folderB.path();
    for (const QString &f : {QStringLiteral("System_Dazodad.mdb"), QStringLiteral("%1Y_Dazodad.mdb").arg(Year),
                             QStringLiteral("%1J_Dazodad.mdb").arg(Year)}) {
        // QFile::copy doesn't overwrite, so a file already in B must go first. The copy is made
        // after MakeTemplate and before MakeData, which is why B gets the templates and duties but
        // no units or rows. A database that A doesn't have is skipped.
        QFile::remove(homeB + f);
        if (QFile::exists(homeA + f) && !QFile::copy(homeA + f, homeB + f))
            return 1;
    }
    QDir().mkpath(homeB + QString::number(Year));
    // What follows, the data, the audit and the sending, works in folder A.
    qputenv("VARNOLT_HOME", QFile::encodeName(homeA));

    QElapsedTimer gen;
    gen.start();
    MakeData(columns);
    std::printf("rows %d (%d units x %d) x %d columns; made in %.0f ms\n", Units * RowsPerUnit, Units, RowsPerUnit,
                int(columns.size()), gen.nsecsElapsed() / 1e6);
    const QString yearDbA = homeA + QStringLiteral("%1Y_Dazodad.mdb").arg(Year);
    // Built with the year, office code and office name that MakeData stores. The loop deletes this
    // file before a run and expects it after the send.
    const QString pack = homeA + QString::number(Year) + QLatin1Char('/') +
                         DataPackName(Year, 1, QStringLiteral("001"), QStringLiteral("某部"));

    TfrmPackData_two form;
    form.show();
    QTreeWidgetItem *node = form.FindUnitNode(QStringLiteral("001"));
    if (!node)
        return 1;
    // The export click takes no unit code, so the office to send is chosen by selecting its node.
    form.tvPackData->setCurrentItem(node);

    Step audit{"audit alone (checks before sending)"}, send{"send (audit, export, scramble, zip)"},
        receive{"receive"}, floorOut{"  floor: sqlite3 export to CSV"}, floorZip{"  floor: zip -P -9"},
        floorUnzip{"  floor: unzip -P"}, floorIn{"  floor: sqlite3 .import, one transaction"}, floor{"floor (all four)"};
    const QString work = homeA + QStringLiteral("floor/");
    QDir().mkpath(work);
    // The columns stand in the same order as in `defs` below, because the import fills the floor's
    // table by position.
    const QString select = QStringLiteral("SELECT UnitId, UnitCode, OutFlag, RecieveFlag, Id, RowNum, %1 FROM BenchPack "
                                          "WHERE substr(UnitCode,1,3)='001' ORDER BY Id")
                               .arg(columns.join(QLatin1Char(',')));
    QStringList defs{QStringLiteral("UnitId INTEGER"), QStringLiteral("UnitCode VARCHAR(200)"), QStringLiteral("OutFlag INTEGER"),
                     QStringLiteral("RecieveFlag INTEGER"), QStringLiteral("Id INTEGER"), QStringLiteral("RowNum INTEGER")};
    for (const QString &c : columns)
        defs << c + QStringLiteral(" TEXT");
    const QString password = varnolt::secrets::packArchivePassword();

    for (int run = 0; run < runs; ++run) {
        // Puts the rows back as MakeData wrote them and removes the old pack, so the runs start
        // alike and a pack found after the send comes from this run.
        Exec(1, QStringLiteral("UPDATE BenchPack SET OutFlag=0"));
        QFile::remove(pack);
        {
            QList<TRpt *> list;
            dialogs.clear();
            // The repeated persons raise this question. The answer is queued before the call
            // because the audit waits for it.
            dialogs.answerYes();  // "上报的数据可能存在重复的人！是否继续上报?"
            ShowProgressScope scope(PackDataText::Auditing);
            bool ok = false;
            Measure(audit, [&] { ok = form.CheckPackData(QStringLiteral("001"), list); });
            // The reports that the audit puts into the list belong to the caller; they are freed
            // outside the timed part.
            qDeleteAll(list);
            if (!ok) {
                std::fprintf(stderr, "audit refused: %s\n", qPrintable(dialogs.texts().join(QLatin1Char('|'))));
                return 1;
            }
        }
        // The send audits again and asks the same question, so it needs an answer of its own.
        // Clearing first also keeps the audit's texts out of the check below.
        dialogs.clear();
        dialogs.answerYes();
        Measure(send, [&] { form.tBtnExportClick(); });
        // The click returns no result, so success is read from the last message and from the pack
        // on disk.
        if (dialogs.lastText() != PackDataText::Packed || !QFile::exists(pack)) {
            std::fprintf(stderr, "send failed: %s\n", qPrintable(dialogs.texts().join(QLatin1Char('|'))));
            return 1;
        }

#ifdef VARNOLT_BENCH_RECEIVE
        // Receipt in B, from the state B had before any receipt.
        // (Added when the receipt form is on main.)
#endif

        // The floor.
        QDir(work).removeRecursively();
        // The folder was just emptied, so zip starts a new archive instead of updating the last
        // one and the import goes into a new database.
        QDir().mkpath(work + QStringLiteral("out"));
        const QString csv = work + QStringLiteral("rows.csv");
        const QString zipFile = work + QStringLiteral("rows.zip");
        const QString floorDb = work + QStringLiteral("floor.db");
        // Creating the empty table comes before the clock starts, so it is not counted in the
        // floor.
        Run(QStringLiteral("sqlite3"), {floorDb, QStringLiteral("CREATE TABLE BenchFloor (%1)").arg(defs.join(QLatin1Char(',')))});
        QElapsedTimer all;
        all.start();
        Measure(floorOut, [&] { Run(QStringLiteral("sqlite3"), {QStringLiteral("-csv"), QStringLiteral("-header"), yearDbA, select}, csv); });
        // -j stores the file without its folders, so that unzip puts rows.csv directly into out,
        // where the import looks for it.
        Measure(floorZip, [&] { Run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-9"), QStringLiteral("-j"),
                                                            QStringLiteral("-P"), password, zipFile, csv}); });
        Measure(floorUnzip, [&] { Run(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("-P"),
                                                                password, zipFile, QStringLiteral("-d"), work + QStringLiteral("out")}); });
        // The shell runs its arguments in order on one connection, so the import falls between
        // BEGIN and COMMIT. --skip 1 passes over the header line that the export wrote.
        Measure(floorIn, [&] {
            Run(QStringLiteral("sqlite3"), {floorDb, QStringLiteral("BEGIN"),
                                            QStringLiteral(".import --csv --skip 1 %1 BenchFloor").arg(work + QStringLiteral("out/rows.csv")),
                                            QStringLiteral("COMMIT")});
        });
        // Times the four steps as a whole, so the floor's median is that of complete runs and not
        // the sum of four medians. No peak is taken, so its table line leaves that column blank.
        floor.ms << all.nsecsElapsed() / 1e6;
    }

    std::printf("%d runs; the floor's steps run as child processes, so their peaks are not this process's\n", runs);
    std::printf("%-44s %10s %10s %10s\n", "", "best ms", "median ms", "peak MB");
    auto line = [](const Step &s, bool peak = true) {
        // A step with no times has no best or median to print.
        if (s.ms.isEmpty())
            return;
        if (peak)
            std::printf("%-44s %10.0f %10.0f %10.0f\n", s.name, s.best(), s.median(), s.peakMb);
        else
            std::printf("%-44s %10.0f %10.0f %10s\n", s.name, s.best(), s.median(), "");
    };
    line(audit);
    line(send);
    line(receive);
    line(floorOut, false);
    line(floorZip, false);
    line(floorUnzip, false);
    line(floorIn, false);
    line(floor, false);
    const double sumBest = send.best() + (receive.ms.isEmpty() ? 0 : receive.best());
    // A receive step without times counts as 0. With medians of 900 ms for sending and 500 ms for
    // the floor, the last line then reads "ratio 1.80 goal 2".
    const double sumMedian = send.median() + (receive.ms.isEmpty() ? 0 : receive.median());
    std::printf("ratio (send + receive) : floor: best %.2f\n", sumBest / floor.best());
    std::printf("ratio %.2f goal 2\n", sumMedian / floor.median());
    // BENCH_KEEP=<folder> keeps the last pack for a closer look.
    if (qEnvironmentVariableIsSet("BENCH_KEEP"))
        QFile::copy(pack, qEnvironmentVariable("BENCH_KEEP") + QStringLiteral("/bench.RAR"));
    // The form is closed while AppSvr still points to the server. The pointer is cleared
    // afterwards, before svrA frees the server on return.
    form.close();
    AppSvr = nullptr;
    return 0;
}
