#pragma once
// Everything a receipt can change, captured for before/after comparisons: every table of the
// system, budget and final-accounts databases (schema and rows, AUTOINCREMENT counters included),
// the files of the program and year folders, the cached layouts, and how every template of the
// year draws in data mode. Header only: the kill test's parent and the in-process tests share it.
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "platform/cell/TCell5.h"
#include "platform/db/Database.h"
#include "templates/UntLoadReport.h"
#include "templates/UntTemplateTables.h"

#include <QDir>
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QProcess>
#include <QFile>
#include <QMap>
#include <QStringList>

#include <csignal>
#include <memory>

namespace xchg {

// Schema and rows of every table of one database file, read through a connection of its own.
inline QStringList DatabaseDump(const QString &file)
{
    QStringList out;
    varnolt::db::Connection c;
    if (!c.open(file))
        return {QStringLiteral("cannot open ") + file + QStringLiteral(": ") + c.lastError()};
    varnolt::db::ResultSet master;
    if (!c.query(QStringLiteral("select type, name, ifnull(sql,'') from main.sqlite_master order by type, name"),
                 master))
        return {QStringLiteral("cannot read ") + file};
    for (int i = 0; i < master.rowCount(); ++i) {
        const QString type = master.value(i, 0).toString(), name = master.value(i, 1).toString();
        out << type + QLatin1Char(' ') + name + QLatin1Char(' ') + master.value(i, 2).toString();
        if (type != QLatin1String("table"))
            continue;
        varnolt::db::ResultSet rows;
        if (!c.query(QStringLiteral("select * from main.%1 order by rowid").arg(varnolt::db::quoteIdent(name)), rows)) {
            out << QStringLiteral("cannot read table ") + name;
            continue;
        }
        for (int r = 0; r < rows.rowCount(); ++r) {
            QStringList row;
            for (int col = 0; col < rows.columnCount(); ++col)
                row << varnolt::db::textOf(rows.value(r, col));
            out << name + QLatin1Char(':') + row.join(QChar(0x1F));
        }
    }
    return out;
}

// "ok" when SQLite finds nothing wrong with the file.
inline QString IntegrityOf(const QString &file)
{
    varnolt::db::Connection c;
    if (!c.open(file))
        return c.lastError();
    varnolt::db::ResultSet r;
    if (!c.query(QStringLiteral("PRAGMA main.integrity_check"), r))
        return c.lastError();
    QStringList lines;
    for (int i = 0; i < r.rowCount(); ++i)
        lines << r.value(i, 0).toString();
    return lines.join(QLatin1Char('\n'));
}

// Name -> bytes of the files directly in `folder` (bytes only when `withBytes`).
inline QMap<QString, QByteArray> FolderFiles(const QString &folder, bool withBytes)
{
    QMap<QString, QByteArray> out;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QByteArray bytes;
        if (withBytes) {
            QFile f(QDir(folder).filePath(name));
            if (f.open(QIODevice::ReadOnly))
                bytes = f.readAll();
        }
        out.insert(name, bytes);
    }
    return out;
}

// What a drawn sheet shows and holds, cell by cell, independent of how the control numbers its
// formats and colours inside (a layout loaded from a file and the same layout drawn afresh give
// the same text).
inline QByteArray DrawingText(const TCell5 &cell, int sheet)
{
    QStringList out;
    const int rows = cell.GetRowCount(sheet), cols = cell.GetColumnCount(sheet);
    out << QStringLiteral("size %1x%2 orientation %3 paper %4").arg(rows).arg(cols).arg(cell.GetOrientation(sheet))
               .arg(cell.GetPaperSize(sheet));
    QStringList sizes;
    for (int r = 0; r < rows; ++r)
        sizes << QString::number(cell.GetRowHeight(r, sheet));
    sizes << QStringLiteral("|");
    for (int c = 0; c < cols; ++c)
        sizes << QString::number(cell.GetColumnWidth(c, sheet));
    out << sizes.join(QLatin1Char(' '));
    const auto colour = [&](int index) { return index < 0 ? QStringLiteral("-") : cell.IndexToColor(index).name(); };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            QStringList d;
            d << cell.GetCellString(c, r, sheet) << QString::number(cell.GetCellNumber(c, r, sheet), 'g', 15)
              << cell.GetCellFormula(c, r, sheet) << cell.GetCellNote(c, r, sheet)
              << QString::number(cell.GetCellInputType(c, r, sheet)) << QString::number(cell.GetCellFontIndex(c, r, sheet))
              << QString::number(cell.GetCellFontStyle(c, r, sheet)) << QString::number(cell.GetCellFontSize(c, r, sheet))
              << QString::number(cell.GetCellAlign(c, r, sheet)) << colour(cell.GetCellBackColor(c, r, sheet))
              << colour(cell.GetCellTextColor(c, r, sheet));
            for (int side = 0; side < 4; ++side)
                d << QString::number(cell.GetCellBorder(c, r, sheet, side));
            int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
            if (cell.GetMergedRange(c, r, sheet, c1, r1, c2, r2))
                d << QStringLiteral("merged %1,%2-%3,%4").arg(c1).arg(r1).arg(c2).arg(r2);
            out << QStringLiteral("%1,%2:").arg(c).arg(r) + d.join(QChar(0x1F));
        }
    return out.join(QLatin1Char('\n')).toUtf8();
}

// "<kind>:<id>" -> the data-mode drawing of every list and fixed form of the login's year, in
// both kinds (the first bytes say whether it drew).
inline QMap<QString, QByteArray> TemplateDrawings()
{
    QMap<QString, QByteArray> out;
    for (int kind : {1, 2}) {
        varnolt::db::Connection &c = AppSvr->Conn(kind);
        if (!c.isOpen())
            continue;
        varnolt::db::ResultSet ids;
        if (!c.query(QStringLiteral("select Id from ReportM where YearId=? and RepType<2 order by Id"), ids,
                     {CurYearId})) {
            out.insert(QStringLiteral("%1:?").arg(kind), c.lastError().toUtf8());
            continue;
        }
        for (int i = 0; i < ids.rowCount(); ++i) {
            const int id = ids.value(i, 0).toInt();
            TCell5 cell;
            int head = 0, start = 0, tail = 0;
            const bool ok = LoadReportToCell(cell, id, false, head, start, tail, nullptr, kind, 0);
            out.insert(QStringLiteral("%1:%2").arg(kind).arg(id),
                       (ok ? QByteArray("drawn\n") : QByteArray("failed\n")) + DrawingText(cell, 0));
        }
    }
    return out;
}

struct ReceiptState {
    QStringList system, budget, final;
    QMap<QString, QByteArray> programFiles, yearFiles, caches, drawings;

    bool operator==(const ReceiptState &) const = default;

    // What differs from `other`, in a few words for a failure message.
    QString differenceFrom(const ReceiptState &o) const
    {
        QStringList d;
        auto lines = [&](const char *what, const QStringList &a, const QStringList &b) {
            if (a == b)
                return;
            for (qsizetype i = 0; i < qMax(a.size(), b.size()); ++i)
                if (a.value(i) != b.value(i)) {
                    d << QStringLiteral("%1 line %2: [%3] was [%4]").arg(QLatin1String(what)).arg(i).arg(a.value(i),
                                                                                                     b.value(i));
                    break;
                }
        };
        auto files = [&](const char *what, const QMap<QString, QByteArray> &a, const QMap<QString, QByteArray> &b) {
            if (a == b)
                return;
            QStringList names;
            for (auto it = a.begin(); it != a.end(); ++it)
                if (b.value(it.key(), "\x01missing") != it.value())
                    names << it.key();
            for (auto it = b.begin(); it != b.end(); ++it)
                if (!a.contains(it.key()))
                    names << QStringLiteral("-") + it.key();
            d << QStringLiteral("%1: %2").arg(QLatin1String(what), names.join(QLatin1Char(',')));
        };
        lines("system", system, o.system);
        lines("budget", budget, o.budget);
        lines("final", final, o.final);
        files("program folder", programFiles, o.programFiles);
        files("year folder", yearFiles, o.yearFiles);
        files("caches", caches, o.caches);
        files("drawings", drawings, o.drawings);
        return d.join(QStringLiteral("; "));
    }
};

// The state of program folder `home` (with the trailing "/") in the login's year.
inline ReceiptState CaptureReceiptState(const QString &home, bool withDrawings = true)
{
    ReceiptState s;
    const QString year = QString::number(CurYear);
    s.system = DatabaseDump(home + QStringLiteral("System_Dazodad.mdb"));
    s.budget = DatabaseDump(home + year + QStringLiteral("Y_Dazodad.mdb"));
    s.final = DatabaseDump(home + year + QStringLiteral("J_Dazodad.mdb"));
    s.programFiles = FolderFiles(home, false);
    s.yearFiles = FolderFiles(home + year, false);
    s.caches = FolderFiles(ReportCacheFolder(CurYear), true);
    if (withDrawings)
        s.drawings = TemplateDrawings();
    return s;
}

// ---- The kill test: copies of a program folder and a receipt in a child process ----

inline void CopyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QFileInfo &e : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = QDir(to).filePath(e.fileName());
        if (e.isDir())
            CopyTree(e.filePath(), target);
        else
            QFile::copy(e.filePath(), target);
    }
}

inline void EmptyFolder(const QString &folder)
{
    for (const QFileInfo &e : QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (e.isDir())
            QDir(e.filePath()).removeRecursively();
        else
            QFile::remove(e.filePath());
    }
}

struct ChildRun {
    bool started = false;  // the receipt itself had begun
    bool killed = false;
    int code = -1;
    qint64 ms = 0;  // from the start of the receipt to its end or the kill
    QByteArray out;
};

// Runs receipt_child on program folder `home` and kills it (SIGKILL) `killAfter` ms after the
// receipt began; never when negative.
inline ChildRun RunReceiptChild(const QString &home, const QStringList &args, qint64 killAfter)
{
    ChildRun r;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VARNOLT_HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(RECEIPT_CHILD), args);
    if (!p.waitForStarted(20000))
        return r;
    QElapsedTimer clock;
    while (!r.out.contains("receiving") && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(100);
        r.out += p.readAll();
    }
    clock.start();
    r.started = r.out.contains("receiving");
    if (killAfter >= 0 && !p.waitForFinished(int(killAfter))) {
        ::kill(pid_t(p.processId()), SIGKILL);
        r.killed = true;
    }
    p.waitForFinished(180000);
    r.ms = clock.elapsed();
    r.out += p.readAll();
    if (!r.killed && p.exitStatus() == QProcess::NormalExit)
        r.code = p.exitCode();
    return r;
}

// The connections of the office in program folder `home` (system, budget, final accounts of the
// login's year), as the login opens them; null when one does not open.
inline std::unique_ptr<TAppSvr> ConnectOffice(const QString &home)
{
    auto office = std::make_unique<TAppSvr>();
    const QString year = QString::number(CurYear);
    if (!office->ConnectDB(home + QStringLiteral("System_Dazodad.mdb"), QStringLiteral("admin"), QString(), 0)
        || !office->ConnectDB(home + year + QStringLiteral("Y_Dazodad.mdb"), QStringLiteral("admin"), QString(), 1)
        || !office->ConnectDB(home + year + QStringLiteral("J_Dazodad.mdb"), QStringLiteral("admin"), QString(), 2))
        return nullptr;
    return office;
}

// The three databases of a state as one text.
inline QString DatabasesOf(const ReceiptState &s)
{
    return (s.system + s.budget + s.final).join(QLatin1Char('\n'));
}

// The kill test of one receipt in program folder `home`, whose office `svr` has open (it is closed
// while the child runs and opened again to look): the receipt of `args` runs once to its end, for
// what it gives and how long it takes; then, each time on the folder as it was, it is killed at
// moments spread over that time and beyond. After every kill each database passes SQLite's
// integrity check, and the three hold together either what they held before (and every template
// draws as before) or what the finished receipt gives (and every template draws as after it).
inline void KillReceiptAtManyMoments(const QString &home, std::unique_ptr<TAppSvr> &svr, const QStringList &args)
{
    const auto disconnect = [&] {
        svr.reset();
        AppSvr = nullptr;
    };
    const auto reconnect = [&] {
        svr = ConnectOffice(home);
        AppSvr = svr.get();
        return svr != nullptr;
    };
    const QString year = QString::number(CurYear);
    const QStringList files = {home + QStringLiteral("System_Dazodad.mdb"), home + year + QStringLiteral("Y_Dazodad.mdb"),
                               home + year + QStringLiteral("J_Dazodad.mdb")};
    TemplateDrawings();  // every layout is cached before anything is compared
    const ReceiptState before = CaptureReceiptState(home);
    QTemporaryDir stash;
    disconnect();
    CopyTree(home, stash.path());

    const ChildRun full = RunReceiptChild(home, args, -1);
    ASSERT_EQ(full.code, 0) << full.out.toStdString();
    ASSERT_TRUE(reconnect());
    const ReceiptState after = CaptureReceiptState(home);
    ASSERT_NE(DatabasesOf(after), DatabasesOf(before));
    disconnect();

    int beforeSeen = 0, afterSeen = 0;
    for (const double at : {0.0, 0.05, 0.15, 0.3, 0.45, 0.6, 0.75, 0.85, 0.92, 0.97, 1.0, 1.1, 1.5, 3.0}) {
        SCOPED_TRACE(at);
        EmptyFolder(home);
        CopyTree(stash.path(), home);
        const ChildRun r = RunReceiptChild(home, args, qint64(at * double(full.ms)));
        ASSERT_TRUE(r.started) << r.out.toStdString();
        for (const QString &file : files)
            EXPECT_EQ(IntegrityOf(file), QStringLiteral("ok")) << file.toStdString();
        ASSERT_TRUE(reconnect());
        const ReceiptState s = CaptureReceiptState(home);
        disconnect();
        if (DatabasesOf(s) == DatabasesOf(before)) {
            ++beforeSeen;
            EXPECT_TRUE(s.drawings == before.drawings)
                << "killed after " << r.ms << " ms: " << s.differenceFrom(before).toStdString();
        } else {
            ++afterSeen;
            EXPECT_EQ(DatabasesOf(s), DatabasesOf(after))
                << "killed after " << r.ms << " ms: half a receipt: " << s.differenceFrom(after).toStdString();
            EXPECT_TRUE(s.drawings == after.drawings)
                << "killed after " << r.ms << " ms: " << s.differenceFrom(after).toStdString();
        }
    }
    ::testing::Test::RecordProperty("receipt_ms", int(full.ms));
    // Kills came both before and after the commit.
    EXPECT_GT(beforeSeen, 0);
    EXPECT_GT(afterSeen, 0);
    ASSERT_TRUE(reconnect());
}

}  // namespace xchg
