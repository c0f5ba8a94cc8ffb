// Saving a list report of 20 columns and 5,000 new rows for one unit (check, rows, and the
// recalculation of one fixed report that quotes it) against the floor: the same rows inserted with
// one prepared statement in one transaction.
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "core/UntSession.h"
#include "entry/UntCheckReport.h"
#include "entry/UntEntrySheet.h"
#include "entry/UntSaveReport.h"
#include "platform/cell/TCell5.h"
#include "support/ProgramFolder.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// Drives the whole layout below: data occupies sheet rows 3 to 5002 and the tail row is 5003.
constexpr int Rows = 5000;
// With Seq and Name this makes the 20 data columns. AmountName gives each one a letter, so a count
// above 26 would run past z.
constexpr int Amounts = 18;

// Runs one statement on the numbered connection: here 0 holds Unit, and 1 holds the report
// definitions and data tables. A failure prints the error and the statement and returns false; it
// does not end the program.
bool Exec(int conn, const QString &sql, const QVariantList &params = {})
{
    if (AppSvr->Conn(conn).exec(sql, params))
        return true;
    std::fprintf(stderr, "%s\n%s\n", qPrintable(AppSvr->Conn(conn).lastError()), qPrintable(sql));
    return false;
}

// Field name of amount i, counted from 0: 0 gives Amounta and 17 gives Amountr. The table
// definitions, report columns and sheet all take their names from here, so they agree.
QString AmountName(int i) { return QStringLiteral("Amount") + QChar('a' + i); }

// Processor time of this thread in microseconds: on a shared machine it moves far less than the
// clock, since waiting for the processor does not count (waiting for the disk does not either).
qint64 CpuUs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // Seconds are widened to 64 bits before the multiplication. 2 s and 500,000 ns give 2,000,500.
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Wall-clock and processor time of one step.
struct Timer {
    QElapsedTimer wall;
    qint64 cpu0 = 0;
    void start()
    {
        // The processor time is read first here and last in stop, so the clock interval lies
        // inside the processor interval.
        cpu0 = CpuUs();
        wall.start();
    }
    void stop(QList<qint64> &wallUs, QList<qint64> &cpuUs) const
    {
        // At least 1 microsecond is recorded, so the ratios printed at the end never divide by
        // zero.
        wallUs << qMax<qint64>(1, wall.nsecsElapsed() / 1000);
        cpuUs << qMax<qint64>(1, CpuUs() - cpu0);
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication is constructed, which is when Qt picks its platform plugin;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    varnolt::test::ProgramFolder folder;
    varnolt::test::ScriptedDialogs dialogs;
    TAppSvr svr;
    // Exec reaches its connections through this global, so it has to be set before the first
    // statement. It points to a local of main and is cleared before returning.
    AppSvr = &svr;
    CurUserName = QStringLiteral("USER");
    BudgetKind = 0;
    if (!svr.DataModuleCreate() || !CreateYear(2026)) {
        std::fprintf(stderr, "no year database\n");
        return 1;
    }
    // The same index as the connection below, where the report tables of this run are created.
    EntryConnIndex = 1;
    auto &year = svr.Conn(1);

    Exec(0, QStringLiteral("INSERT INTO Unit (CurYear, UnitCode, Name, UnitTypeCode, IsLeaf, IsAtBJ) VALUES (2026, '001001', '单位', '01', 1, 1)"));
    // Each new id is read straight after its insert, because the next insert on the same
    // connection would replace it.
    const int unitId = int(svr.Conn(0).lastInsertId());

    // The list: Seq, Name and 18 amounts; its data table and a floor table of the same form.
    Exec(1, QStringLiteral("INSERT INTO ReportM (YearId, Caption, TableName, RepType, MoneyUnit, BudgetType, IsApply, StartRow, TailRow, RowNum, ColNum) "
                           "VALUES (?, 'BenchList', 'BenchList', 1, 0, 1, 1, 3, 4, 6, 21)"),
         {CurYearId});
    const int listId = int(year.lastInsertId());
    // Column definitions shared by BenchList, BenchFloor and BenchLayer, so the timings differ by
    // the way of writing and not by the table. The floor and layer inserts name neither Id, which
    // SQLite assigns, nor RowNum, which stays null.
    QStringList defs{QStringLiteral("UnitId INTEGER"), QStringLiteral("UnitCode VARCHAR(200)"), QStringLiteral("OutFlag INTEGER"),
                     QStringLiteral("RecieveFlag INTEGER"), QStringLiteral("Id INTEGER PRIMARY KEY AUTOINCREMENT"),
                     QStringLiteral("RowNum INTEGER"), QStringLiteral("Seq INTEGER"), QStringLiteral("Name VARCHAR(50)")};
    QStringList names{QStringLiteral("Seq"), QStringLiteral("Name")};
    for (int i = 0; i < Amounts; ++i) {
        defs << AmountName(i) + QStringLiteral(" DOUBLE");
        names << AmountName(i);
    }
    int firstAmountCol = 0;
    for (int i = 0; i < names.size(); ++i) {
        // Seq gets type 5, Name 2 and the amounts 4. The sheet's column data further down repeats
        // this mapping and the edit types, so a change here belongs there too.
        const int type = i == 0 ? 5 : i == 1 ? 2 : 4;
        Exec(1, QStringLiteral("INSERT INTO ReportCol (ReportId, FName, FieldType, SizeNum, Caption, EditType, ColNum) VALUES (?, ?, ?, 50, ?, ?, ?)"),
             {listId, names[i], type, names[i], type == 5 ? 0 : 1, i + 1});
        // Index 2 is Amounta, the first after Seq and Name. Its column id is what the fixed
        // report's formula quotes.
        if (i == 2)
            firstAmountCol = int(year.lastInsertId());
    }
    year.createTable(QStringLiteral("BenchList"), defs.join(QLatin1Char(',')));
    year.createTable(QStringLiteral("BenchFloor"), defs.join(QLatin1Char(',')));

    // One fixed report whose one cell is the sum of the first amount column.
    Exec(1, QStringLiteral("INSERT INTO ReportM (YearId, Caption, TableName, RepType, MoneyUnit, BudgetType, IsApply, StartRow, TailRow, RowNum, ColNum) "
                           "VALUES (?, 'BenchFix', 'BenchFix', 0, 0, 1, 1, 3, 4, 6, 3)"),
         {CurYearId});
    // From here each insert needs ids from the ones before: report, then its columns, its row, the
    // cell joining Val with that row, and last the formula that sums the list's first amount
    // column into that cell.
    const int fixId = int(year.lastInsertId());
    Exec(1, QStringLiteral("INSERT INTO ReportCol (ReportId, FName, FieldType, Caption, IsFiexedCol, EditType, ColNum) VALUES (?, 'Item', 2, 'Item', 1, 0, 1)"), {fixId});
    const int itemCol = int(year.lastInsertId());
    Exec(1, QStringLiteral("INSERT INTO ReportCol (ReportId, FName, FieldType, Caption, EditType, ColNum) VALUES (?, 'Val', 4, 'Val', 1, 2)"), {fixId});
    const int valCol = int(year.lastInsertId());
    Exec(1, QStringLiteral("INSERT INTO ReportFiexedRow (ColId, ReportId, ShowStr, RowNum) VALUES (?, ?, '合计', 3)"), {itemCol, fixId});
    const int rowId = int(year.lastInsertId());
    Exec(1, QStringLiteral("INSERT INTO ReportForm (ReportId, ColId, RowId, EditType, IsCanculate, CanculateType) VALUES (?, ?, ?, 4, 1, 2)"),
         {fixId, valCol, rowId});
    const int formId = int(year.lastInsertId());
    Exec(1, QStringLiteral("INSERT INTO FormCanculate (FormId, CurReportId, SeqNum, QuateReportId, QuateColId, QuateRowId, SingleMethod, Method) "
                           "VALUES (?, ?, 1, ?, ?, -1, 'sum', '')"),
         {formId, fixId, listId, firstAmountCol});
    year.createTable(QStringLiteral("BenchFix"), QStringLiteral("UnitId INTEGER, UnitCode VARCHAR(200), OutFlag INTEGER, RecieveFlag INTEGER, "
                                                                "Id INTEGER PRIMARY KEY AUTOINCREMENT, RowNum INTEGER, Item VARCHAR(50), Val DOUBLE"));
    // The unit's data row has to exist for the reset in each run to find it. Its RowNum 3 matches
    // the fixed row defined above.
    Exec(1, QStringLiteral("INSERT INTO BenchFix (UnitId, UnitCode, OutFlag, RecieveFlag, RowNum, Item, Val) VALUES (?, '001001', 0, 0, 3, '合计', 0)"),
         {unitId});

    // The sheet of an insert session of 5,000 filled rows.
    TCell5 cell;
    TEntrySheet s;
    s.ReportId = listId;
    s.RepType = 1;
    s.TableName = QStringLiteral("BenchList");
    s.StartRow = s.FirstDataRow = s.EditFirstRow = 3;
    s.LastDataRow = s.EditLastRow = 3 + Rows - 1;
    s.TailRow = 3 + Rows;
    s.EditMode = 2;
    // One more than the 20 fields, because data columns count from 1: field i of names sits in
    // column i + 1, and amount i in column 3 + i.
    cell.SetColumnCount(int(names.size()) + 1, 0);
    cell.SetRowCount(s.TailRow + 2, 0);
    for (int i = 0; i < names.size(); ++i) {
        TColData d;
        d.FName = names[i];
        d.Caption = names[i];
        d.FieldType = i == 0 ? 5 : i == 1 ? 2 : 4;
        d.SizeNum = 50;
        d.EditType = i == 0 ? 0 : 1;
        s.Columns << d;
        // The note in row 0 carries the field name of the column.
        cell.SetCellNote(i + 1, 0, 0, names[i]);
    }
    for (int r = 0; r < Rows; ++r) {
        const int row = s.FirstDataRow + r;
        // The sequence number is stored both as the cell's number and as its note: row 3 holds 1,
        // row 5002 holds 5000.
        cell.SetCellNumber(1, row, 0, r + 1);
        cell.SetCellNote(1, row, 0, QString::number(r + 1));
        cell.SetCellString(2, row, 0, QStringLiteral("姓名%1").arg(r));
        for (int i = 0; i < Amounts; ++i) {
            cell.SetCellDecimals(3 + i, row, 0, 2);
            // Steps of 0.25 fit the two decimals set above. Row index 1000 and amount 3 give 3 +
            // 0.75 = 3.75.
            cell.SetCellNumber(3 + i, row, 0, (r % 997) + i * 0.25);
        }
    }

    // The floor: the same values, one prepared statement, one transaction.
    QStringList marks(names.size() + 4, QStringLiteral("?"));
    // The four unit and flag columns plus the 20 names take 24 placeholders, bound in this order
    // by both the floor and the layer loop.
    const QByteArray sql = QStringLiteral("INSERT INTO BenchFloor (UnitId, UnitCode, OutFlag, RecieveFlag, %1) VALUES (%2)")
                               .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))
                               .toUtf8();
    year.createTable(QStringLiteral("BenchLayer"), defs.join(QLatin1Char(',')));
    const QString layerSql = QString::fromUtf8(sql).replace(QStringLiteral("BenchFloor"), QStringLiteral("BenchLayer"));
    // The raw handle of the same connection, so the floor writes to the same database as the save.
    sqlite3 *db = year.handle();
    // Repeats the values of the Unit row inserted above, with its id.
    const TCheckUnit unit{unitId, QStringLiteral("001001"), QStringLiteral("单位"), QStringLiteral("01"), true};

    // Each step several times, one after the other, from the same state: on a shared machine the
    // best run of each tells what the code costs, the median what a user would see.
    constexpr int Runs = 7;
    QList<qint64> checkUs, saveUs, floorUs, layerUs, checkCpu, saveCpu, floorCpu, layerCpu;
    Timer t;
    for (int run = 0; run < Runs; ++run) {
        // The tables are emptied before VACUUM so that the rebuilt file holds none of the previous
        // run's rows. VACUUM fails inside an open transaction, so each step below has to end its
        // own.
        Exec(1, QStringLiteral("DELETE FROM BenchList"));
        Exec(1, QStringLiteral("DELETE FROM BenchFloor"));
        Exec(1, QStringLiteral("DELETE FROM BenchLayer"));
        // Back to zero, so that a total in this cell after the run comes from that run's
        // recalculation.
        Exec(1, QStringLiteral("UPDATE BenchFix SET Val = 0"));
        Exec(1, QStringLiteral("VACUUM"));  // every run writes into fresh pages, as the first did
        cell.SetRangeInputType(1, s.FirstDataRow, int(names.size()), s.LastDataRow, 0, 0);
        cell.MarkUndoStep();  // as the event loop closes it between two user actions
        {
            // The check alone, on the same sheet.
            TEntrySheet copy = s;
            // Works on a copy of the sheet description, so whatever it changes there does not
            // reach the save. The cell control itself is shared by both.
            TSheetCheck alone(cell, copy, unit, QStringLiteral("列表"));
            t.start();
            alone.CheckListReport(true);
            t.stop(checkUs, checkCpu);
        }
        // Closes the undo step again, so that the save does not share one with the check.
        cell.MarkUndoStep();
        {
            TEntrySheet session = s;
            TSheetCheck check(cell, session, unit, QStringLiteral("列表"));
            t.start();
            const bool saved = SaveListReport(check);
            // Stopped before the result is tested, so reporting a failure is not timed. A failed
            // save ends the program with 1, since its time would mean nothing.
            t.stop(saveUs, saveCpu);
            if (!saved) {
                std::fprintf(stderr, "save failed: %s\n", qPrintable(dialogs.texts().join(QLatin1Char('|'))));
                return 1;
            }
        }

        t.start();
        sqlite3_stmt *stmt = nullptr;
        // Without the explicit transaction SQLite would commit each of the 5,000 inserts
        // separately. Begin, prepare and commit all count towards the floor, as does reading the
        // values from the sheet.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
        for (int r = 0; r < Rows; ++r) {
            const int row = s.FirstDataRow + r;
            sqlite3_bind_int(stmt, 1, unitId);
            sqlite3_bind_text(stmt, 2, "001001", -1, SQLITE_STATIC);
            sqlite3_bind_int(stmt, 3, 0);
            sqlite3_bind_int(stmt, 4, 0);
            sqlite3_bind_int(stmt, 5, r + 1);
            const QByteArray name = cell.GetCellString(2, row, 0).toUtf8();
            // SQLite takes its own copy, because name is destroyed at the end of each pass while
            // the binding stays. The literal unit code above lasts, so it is bound without a copy.
            sqlite3_bind_text(stmt, 6, name.constData(), -1, SQLITE_TRANSIENT);
            for (int i = 0; i < Amounts; ++i)
                sqlite3_bind_double(stmt, 7 + i, cell.GetCellNumber(3 + i, row, 0));
            sqlite3_step(stmt);
            // A stepped statement must be reset before it can be bound and run again.
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        t.stop(floorUs, floorCpu);

        // Our statement layer alone: the same inserts through Connection::exec, one transaction.
        t.start();
        {
            varnolt::db::Transaction tx(year);
            for (int r = 0; r < Rows; ++r) {
                const int row = s.FirstDataRow + r;
                // Six leading values and 18 amounts fill the 24 placeholders in the order of the
                // floor's bindings.
                QVariantList values{unitId, QStringLiteral("001001"), 0, 0, r + 1, cell.GetCellString(2, row, 0)};
                for (int i = 0; i < Amounts; ++i)
                    values << cell.GetCellNumber(3 + i, row, 0);
                year.exec(layerSql, values);
            }
            tx.commit();
        }
        // Read after the block has closed, so the transaction object's destructor is timed too.
        t.stop(layerUs, layerCpu);
    }

    // Evidence that the last save recalculated the report. Amounta holds r % 997 for 5,000 rows:
    // five full cycles of 496,506 and a rest of 105, together 2,482,635. A missing row gives a
    // null value, printed as empty text.
    const QVariant total = [&] {
        varnolt::db::ResultSet r;
        year.query(QStringLiteral("SELECT Val FROM BenchFix WHERE UnitId = ?"), r, {unitId});
        return r.isEmpty() ? QVariant() : r.value(0, 0);
    }();
    // The variable only has to exist; its value is not looked at. These lines show clock times, in
    // the order of the runs.
    if (qEnvironmentVariableIsSet("BENCH_RUNS"))
        for (int run = 0; run < Runs; ++run)
            std::printf("run %d: check %lld save %lld floor %lld layer %lld us\n", run, checkUs[run], saveUs[run], floorUs[run], layerUs[run]);
    auto best = [](QList<qint64> v) { return *std::min_element(v.begin(), v.end()) / 1000.0; };
    // Sorts its own copy, so the caller's list keeps the order of the runs. With seven runs the
    // median is the fourth smallest; the result is in milliseconds.
    auto median = [](QList<qint64> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2] / 1000.0;
    };
    std::printf("rows %d x %d columns, %d runs; quoting cell now %s\n", Rows, int(names.size()), Runs, qPrintable(total.toString()));
    std::printf("%-50s %16s %16s\n", "", "clock: best/med", "processor: b/m");
    auto line = [&](const char *what, const QList<qint64> &w, const QList<qint64> &c) {
        std::printf("%-50s %7.1f %7.1f  %7.1f %7.1f ms\n", what, best(w), median(w), best(c), median(c));
    };
    line("check alone", checkUs, checkCpu);
    line("save (check, rows, recalculation)", saveUs, saveCpu);
    line("floor (one prepared insert, one transaction)", floorUs, floorCpu);
    line("the same inserts through the statement layer", layerUs, layerCpu);
    std::printf("ratio save : floor (goal: at most 2): clock best %.2f, median %.2f; processor best %.2f, median %.2f\n",
                best(saveUs) / best(floorUs), median(saveUs) / median(floorUs), best(saveCpu) / best(floorCpu),
                median(saveCpu) / median(floorCpu));
    // The summary figure uses the median processor times, which leave out waiting for the disk.
    // The exit code stays 0 whatever the ratio is.
    std::printf("ratio %.2f goal 2\n", median(saveCpu) / median(floorCpu));
    // Cleared while svr still exists, so the global does not point to a destroyed object once
    // main's locals are gone.
    AppSvr = nullptr;
    return 0;
}
