/*
 * Opens and creates the session's business years, with helpers for unit codes, provinces and
 * passwords. A year is one or two database files in the program folder plus rows in the system
 * database on connection 0; OpenYear reads those rows into shared globals and connects the files
 * on 1 and 2. CreateYear makes files and links first, noting them in a CreatedYear for undo, then
 * writes the rows and goes through OpenYear. EnsureProvinceTable comes after that, because its
 * linking step reads CurYear.
 */
#include "core/UntSession.h"

#include "core/Secrets.h"
#include "core/UntAppSvr.h"
#include "core/UntMainHost.h"
#include "core/UntPassword.h"
#include "core/UntPublic.h"
#include "core/UntScramble.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

using varnolt::db::Connection;
using varnolt::db::DbError;

namespace {

// The shared system tables every year database reaches through links of the same name.
const char *const kLinkedTables[] = {"Users",        "Dept",       "Duty",         "Unit",
                                     "StandardDuty", "Years",      "ImportSet",    "SelCondition",
                                     "SelCon_rel",   "SelCon_Con", "TotalAnalyse", "TotalAnalyse_rel",
                                     "TotalAnalyse_Con"};

QString systemDBFile() { return GetAppPath() + TAppSvr::SystemDBName(); }
// Example: 2010 gives 2010Y_Dazodad.mdb here and 2010J_Dazodad.mdb from finalFileName. The names
// carry no folder; OperationDatabase stores them like this, and callers put GetAppPath() in front.
QString budgetFileName(int y) { return QString::number(y) + QStringLiteral("Y_Dazodad.mdb"); }
QString finalFileName(int y) { return QString::number(y) + QStringLiteral("J_Dazodad.mdb"); }

// Connects one of the year's databases, or closes the connection when the year has none of that
// kind, so that it never stays on another year's file.
bool connectYearDB(const QString &file, int index, int year)
{
    // No file for this kind counts as success, so a year with only one of its two databases can
    // still be opened.
    if (file.isEmpty()) {
        AppSvr->Conn(index).close();
        return true;
    }
    if (AppSvr->ConnectDB(GetAppPath() + file, QStringLiteral("admin"), varnolt::secrets::databasePassword(),
                          index))
        return true;
    AppSvr->Conn(index).close();
    ShowError(QString::number(year) + QStringLiteral("年业务数据库连接失败！请检查！"));
    return false;
}

// What one year creation made, so that a failure can take it back.
struct CreatedYear {
    QString folder;                 // made by this call, else empty
    QStringList files;              // database files copied by this call
    QList<QPair<QString, QString>> linksInKeptFiles;  // (file, link) added to files that were already there

    // A database is either in `files` or in `linksInKeptFiles`, as provideYearFile copied or kept
    // it, so a kept file loses only the links added by this call and its data stays.
    void undo() const
    {
        for (const auto &fl : linksInKeptFiles) {
            Connection c;
            if (c.open(fl.first))
                c.dropLink(fl.second);
        }
        for (const QString &f : files) {
            QFile::remove(f);
            // SQLite keeps its rollback journal beside the database under this suffix; left
            // behind, it could be taken for the journal of a later file of the same name.
            QFile::remove(f + QStringLiteral("-journal"));
        }
        // Empty when the folder was there before the call, which keeps an older folder and its
        // contents from being deleted.
        if (!folder.isEmpty())
            QDir(folder).removeRecursively();
    }
};

// Copies the template to `target` unless a file of that name is already there: an existing
// file may hold data of an earlier installation and is kept (it only gets its missing links).
bool provideYearFile(const QString &templ, const QString &target, CreatedYear &made, bool &kept)
{
    kept = QFileInfo::exists(target);
    if (kept)
        return true;
    if (!QFile::copy(templ, target))
        return false;
    // The copy takes over the template's permissions, so a read-only template would give a
    // database that can't be written; the owner's write right is added to whatever is set.
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    made.files << target;
    return true;
}

void linkSharedTables(const QString &target, bool kept, CreatedYear &made)
{
    // One handle on the new file makes all thirteen links; nothing else has the file open yet.
    Connection c;
    if (!c.open(target))
        throw DbError(c.lastError(), target);
    // A fresh copy is taken to have none of the links, so only a kept file is asked for its
    // tables.
    const QStringList existing = kept ? c.tables() : QStringList();
    varnolt::db::Transaction tx(c);
    for (const char *t : kLinkedTables) {
        const QString name = QString::fromLatin1(t);
        if (existing.contains(name, Qt::CaseInsensitive))
            continue;
        c.createLink(name, systemDBFile(), name);
    }
    tx.commit();
    // Recorded after the commit, so that undo drops only links that were really written. Links in
    // a fresh copy need no record, since undo deletes the whole file.
    if (kept)
        for (const char *t : kLinkedTables)
            if (!existing.contains(QString::fromLatin1(t), Qt::CaseInsensitive))
                made.linksInKeptFiles << qMakePair(target, QString::fromLatin1(t));
}

} // namespace

QString YearPanelText(int year)
{
    return QStringLiteral("系统业务年度:[") + QString::number(year) + QStringLiteral("]");
}

// The globals are filled before the databases are connected, so after false they already describe
// the requested year. A year without a Years row gets CurYearId 0 and an empty path.
bool OpenYear(int year)
{
    TAdoQuery q(0);
    AppSvr->OpenQuery(QStringLiteral("select * from years where curyear=?"), q, {year});
    CurYear = year;
    CurYearId = q.IsEmpty() ? 0 : q.FieldByName(QStringLiteral("id")).toInt();
    CurYearPath = q.IsEmpty() ? QString() : q.FieldByName(QStringLiteral("path")).toString();

    // Cleared first, so a kind without a row stays empty and connectYearDB closes its connection.
    // DataType 1 is the budget database, any other value the final one; the last row read of a
    // kind wins.
    BudgetDBFile.clear();
    FinalDBFile.clear();
    AppSvr->OpenQuery(QStringLiteral("select * from OperationDatabase where curyear=?"), q, {year});
    for (q.First(); !q.Eof(); q.Next()) {
        const QString path = q.FieldByName(QStringLiteral("DataPath")).toString();
        if (q.FieldByName(QStringLiteral("DataType")).toInt() == 1)
            BudgetDBFile = path;
        else
            FinalDBFile = path;
    }

    if (!connectYearDB(BudgetDBFile, 1, year))
        return false;
    if (!connectYearDB(FinalDBFile, 2, year))
        return false;

    // The forms migrated from 2006 mark their calculated cells as formulas.
    if (year == 2006 && !FinalDBFile.isEmpty())
        AppSvr->ExecSQL(QStringLiteral("update ReportForm set EditType=4 where EditType=0 and IsCanculate=1"), 2);
    return true;
}

bool YearExists(int year)
{
    int count = -1;
    AppSvr->QueryRecordCount(QStringLiteral("select * from Years where curYear=?"), count, 0, {year});
    return count > 0;
}

bool CreateYear(int year)
{
    const QString home = GetAppPath();
    const QString y = QString::number(year);
    CreatedYear made;

    const QString folder = home + y;
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder)) {
            ShowError(QStringLiteral("创建本地") + QDir::toNativeSeparators(folder) + QDir::separator()
                      + QStringLiteral("文件目录失败！"));
            return false;
        }
        // Set only when the folder was missing, because undo removes this folder with all it
        // holds.
        made.folder = folder;
    }

    const QString templ = home + QStringLiteral("Tem_Dazodad.mdb");
    if (!QFileInfo::exists(templ)) {
        made.undo();
        ShowError(QStringLiteral("模板数据库不存在,请核实!Tem_Dazodad.mdb"));
        return false;
    }

    const bool withBudget = year != 2007;
    const QString budgetFile = home + budgetFileName(year);
    const QString finalFile = home + finalFileName(year);
    try {
        bool budgetKept = false, finalKept = false;
        if (withBudget && !provideYearFile(templ, budgetFile, made, budgetKept))
            throw DbError(QStringLiteral("cannot copy the template"), budgetFile);
        if (!provideYearFile(templ, finalFile, made, finalKept))
            throw DbError(QStringLiteral("cannot copy the template"), finalFile);
        linkSharedTables(finalFile, finalKept, made);
        if (withBudget)
            linkSharedTables(budgetFile, budgetKept, made);

        // The rows last, in one transaction: the year exists exactly when all of it is there.
        if (!AppSvr->BeginTransaction(0))
            throw DbError(QStringLiteral("cannot begin a transaction"), QString());
        // The inner handler rolls the rows back and rethrows, so the outer one can take back the
        // files and links afterwards.
        try {
            if (withBudget)
                AppSvr->ExecOrThrow(QStringLiteral("insert into OperationDatabase (CurYear, DataType, DataPath) values (?, 1, ?)"),
                                    0, {year, budgetFileName(year)});
            AppSvr->ExecOrThrow(QStringLiteral("insert into Years (CurYear, path) values (?, ?)"), 0,
                                {year, y + QLatin1Char('\\')});
            AppSvr->ExecOrThrow(QStringLiteral("insert into OperationDatabase (CurYear, DataType, DataPath) values (?, 2, ?)"),
                                0, {year, finalFileName(year)});
        } catch (...) {
            AppSvr->EndTransaction(false, 0);
            throw;
        }
        if (!AppSvr->EndTransaction(true, 0))
            throw DbError(QStringLiteral("commit failed"), QString());
    } catch (const DbError &) {
        made.undo();
        ShowError(QStringLiteral("创建") + y + QStringLiteral("年度失败！"));
        return false;
    }

    if (!OpenYear(year))
        return false;
    // Reached only once OpenYear has succeeded, so a year that failed to open isn't remembered as
    // LastYear here.
    WriteIniValue(QStringLiteral("LastLoadMess"), QStringLiteral("LastYear"), y);
    SetMainStatusText(2, YearPanelText(year));
    EnsureProvinceTable();
    return true;
}

// With an empty rule GetParentCode finds no level to walk and gives "" for every code.
void LoadUnitCodeRule()
{
    QVariant v;
    AppSvr->QueryFirstValue(QStringLiteral("select Sys_Value from Options where Sys_Code='01'"), v, 0);
    UnitCodeRule = v.isNull() ? QString() : v.toString();
}

// Each digit of the rule is the length of one level's part; the loop adds them up until the sum
// equals the code's length. With rule "322", code "1230145" has 7 characters: the sums run 3, 5,
// 7, so it sits on level 3 and its parent is the first 5, "12301". "123" matches on level 1 and
// gives ""; 4 characters match no sum and give "" too.
QString GetParentCode(const QString &code, const QString &rule)
{
    int sum = 0;
    for (int level = 1; level <= rule.size(); ++level) {
        // digitValue gives -1 for a character that is no digit; it counts as length 0 here, so the
        // sum never shrinks.
        const int digit = qMax(0, rule.at(level - 1).digitValue());
        const int before = sum;
        sum += digit;
        if (sum == code.size())
            return level >= 2 ? code.left(before).trimmed() : QString();
    }
    return QString();
}

QString GetParentCode(const QString &code)
{
    return GetParentCode(code, UnitCodeRule);
}

// Works on the files of CurYear, so the year must be set before the call. A file that is missing
// or already has the table is skipped, so a repeated call adds no second link.
void LinkProvinceTable()
{
    const QString home = GetAppPath();
    QStringList files;
    if (CurYear > 2007)
        files << home + budgetFileName(CurYear);
    files << home + finalFileName(CurYear);
    for (const QString &f : files) {
        if (!QFileInfo::exists(f) || AppSvr->HasProvinceTable(f))
            continue;
        AppSvr->LinkTable(systemDBFile(), f, QStringLiteral("Province"), QStringLiteral("Province"));
    }
}

// An existing table stands for a loaded list: only the links are then brought up to date. With
// Province.txt missing no table is made, so a later call tries again.
void EnsureProvinceTable()
{
    try {
        if (AppSvr->Conn(0).tableExists(QStringLiteral("Province"))) {
            LinkProvinceTable();
            return;
        }
    } catch (const DbError &) {
        ShowError(QStringLiteral("添加省份失败！"));
        return;
    }

    const QString file = GetAppPath() + QStringLiteral("Province.txt");
    if (!QFileInfo::exists(file)) {
        ShowInfo(QStringLiteral("省份文件不存在！"));
        return;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        ShowError(QStringLiteral("添加省份失败！"));
        return;
    }
    const QString text = QStringDecoder("GBK").decode(f.readAll());
    f.close();

    // The table and its rows appear together: a failure leaves no empty table behind that would
    // stop the next login from loading the list.
    if (!AppSvr->BeginTransaction(0)) {
        ShowError(QStringLiteral("添加省份失败！"));
        return;
    }
    try {
        AppSvr->ExecOrThrow(QStringLiteral("Create Table Province ( ProCode varchar(10) COLLATE NOCASE Primary Key, "
                                           "ProName varchar(50) COLLATE NOCASE Not Null )"),
                            0);
        // The CR of a CR LF ending is cut so it doesn't end up in the name. Only lines with
        // exactly one comma are taken, so blank lines drop out.
        for (QString line : text.split(QLatin1Char('\n'))) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            const QStringList parts = line.split(QLatin1Char(','));
            if (parts.size() != 2)
                continue;
            // A line the table refuses (a code given twice) is passed over.
            AppSvr->ExecSQL(QStringLiteral("insert into Province (ProCode, ProName) values (?, ?)"), 0,
                            {parts[0], parts[1]});
        }
        if (!AppSvr->EndTransaction(true, 0))
            throw DbError(QStringLiteral("commit failed"), QString());
        LinkProvinceTable();
    } catch (const DbError &) {
        AppSvr->EndTransaction(false, 0);
        ShowError(QStringLiteral("添加省份失败！"));
    }
}

// A statement that fails also gives 3, the same as an unknown id. The id is trimmed here and in
// SaveUserPassword alike, so both address the same row.
int CheckUserPassword(const QString &userId, const QString &password)
{
    TAdoQuery q(0);
    if (!AppSvr->OpenQuery(QStringLiteral("select pass from users where id=?"), q, {userId.trimmed()}))
        return 3;
    if (q.IsEmpty())
        return 3;
    const QString stored = q.FieldByName(QStringLiteral("pass")).toString();
    if (stored.isEmpty())
        return 1;
    return varnolt::CheckStoredPassword(stored, password) == varnolt::StoredPasswordCheck::Match ? 1 : 2;
}

bool SaveUserPassword(const QString &userId, const QString &password)
{
    const QString stored = varnolt::HashUserPassword(password);
    if (!AppSvr->BeginTransaction(0))
        return false;
    const bool ok = AppSvr->ExecSQL(QStringLiteral("update users set pass=? where ID=?"), 0,
                                    {stored, userId.trimmed()});
    // Commits or rolls back depending on the update; both results count, because an update that
    // ran is lost when the commit fails.
    const bool committed = AppSvr->EndTransaction(ok, 0);
    return ok && committed;
}
