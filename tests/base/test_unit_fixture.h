/*
 * Builds a working set of databases for one business year and gives tests short helpers to fill
 * and query them. SetUp connects the system database, adds the provinces, then makes and opens
 * 2010; that order matters, because opening a year looks up the Years row that making it inserted.
 * Connection 0 is the system database, 1 the budget database and 2 the final-accounts database.
 * The helpers share the globals CurYear and CurYearId, so units and templates go to the year
 * opened last unless a year is passed. Parents must be added before their subordinates, and
 * templates before their rows.
 */
#pragma once
// A program folder with the shipped system database and the budget and final-accounts databases
// of one business year, linked as year creation links them, opened on the data module's
// connections; helpers put units, applied templates and report rows in place with plain SQL.
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "support/ProgramFolder.h"
#include "support/ScriptedDialogs.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

// Readable texts in failure output.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace unittest {

using namespace varnolt;

// One data column of a template. FName is kept as a bare pointer, so it must outlive the call that
// uses it; string literals do.
struct TColDef {
    const char *FName;
    int FieldType;
};

class UnitFixture : public ::testing::Test
{
protected:
    // Members are destroyed in reverse order, so the folder, declared first, outlives the server
    // that has files in it open.
    test::ProgramFolder home;
    test::ScriptedDialogs boxes;
    std::unique_ptr<TAppSvr> svr;

    QString sys() const { return home.file(QStringLiteral("System_Dazodad.mdb")); }
    db::Connection &c0() { return AppSvr->Conn(0); }
    db::Connection &year(int index) { return AppSvr->Conn(index); }

    void SetUp() override
    {
        svr = std::make_unique<TAppSvr>();
        // AppSvr is a plain pointer to the object svr owns. It has to be set before c0() or year()
        // is called, as both go through it.
        AppSvr = svr.get();
        ASSERT_TRUE(svr->ConnectDB(sys(), QStringLiteral("admin"), QString(), 0));
        c0().execOrThrow(QStringLiteral("create table if not exists Province (ProCode varchar(10) primary key, "
                                        "ProName varchar(50) not null)"));
        c0().execOrThrow(QStringLiteral("insert into Province values ('110000','北京市'),('120000','天津市'),"
                                        "('310000','上海市')"));
        UnitCodeRule = QStringLiteral("3333333");
        BudgetKind = 0;
        CurFunction = 0;
        MakeYear(2010);
        OpenTestYear(2010);
    }
    void TearDown() override
    {
        // The server goes first, while the program folder still exists. The two file names are
        // global and are emptied so that the next test does not start with them.
        svr.reset();
        BudgetDBFile.clear();
        FinalDBFile.clear();
    }

    // The year's files, rows and links; 2007 has no budget database.
    void MakeYear(int y)
    {
        c0().execOrThrow(QStringLiteral("insert into Years (CurYear, path) values (?, ?)"), {y, QString::number(y) + "\\"});
        // Kind 1 is the budget file and kind 2 the final-accounts file: 2010 gives
        // 2010Y_Dazodad.mdb and 2010J_Dazodad.mdb, both copied from the same template.
        for (int kind : {1, 2}) {
            if (kind == 1 && y == 2007)
                continue;
            const QString name = QString::number(y) + (kind == 1 ? "Y" : "J") + "_Dazodad.mdb";
            const QString file = home.file(name);
            ASSERT_TRUE(QFile::copy(home.file(QStringLiteral("Tem_Dazodad.mdb")), file));
            // A copy can take over the read-only permission of its source, and the year's file
            // must be writable for the links and rows that follow.
            QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::WriteOwner);
            for (const char *t : {"Users", "Dept", "Duty", "Unit", "StandardDuty", "Years", "Province"})
                svr->LinkTable(sys(), file, QLatin1String(t), QLatin1String(t));
            c0().execOrThrow(QStringLiteral("insert into OperationDatabase (CurYear, DataType, DataPath) values (?,?,?)"),
                             {y, kind, name});
        }
    }

    void OpenTestYear(int y)
    {
        CurYear = y;
        // The id is looked up, not assumed, since ReportM rows refer to the year by it. Without a
        // Years row for y the id would not be a valid one, so MakeYear(y) has to come first.
        db::ResultSet r = c0().queryOrThrow(QStringLiteral("select id from Years where CurYear=?"), {y});
        CurYearId = r.value(0, 0).toInt();
        BudgetDBFile = y == 2007 ? QString() : QString::number(y) + "Y_Dazodad.mdb";
        FinalDBFile = QString::number(y) + "J_Dazodad.mdb";
        // Both are closed before anything is opened, so that a year without a budget database
        // leaves connection 1 closed and not on the file of the year before.
        AppSvr->Conn(1).close();
        AppSvr->Conn(2).close();
        if (!BudgetDBFile.isEmpty())
            ASSERT_TRUE(svr->ConnectDB(home.file(BudgetDBFile), QString(), QString(), 1));
        ASSERT_TRUE(svr->ConnectDB(home.file(FinalDBFile), QString(), QString(), 2));
        ASSERT_TRUE(svr->ConnectDB(sys(), QString(), QString(), 0));
    }

    // A unit row as the window stores it; the level and parent follow from the code (3 per level).
    qint64 AddUnit(const QString &code, const QString &name, bool leaf = true, const QString &type = "01",
                   bool atBJ = false, const QString &proCode = QStringLiteral("120000"), int yearOf = 0)
    {
        // "101001" has six digits, so it is level 2 and its parent is "101". A top-level code is
        // stored as its own parent.
        const int level = int(code.size() / 3);
        const QString parent = level > 1 ? code.left(code.size() - 3) : code;
        QString benelux = name;
        if (level > 1) {
            // The full name is built on the parent's stored one, for example 国务院办公厅/秘书局. If the
            // parent's row is not there yet, the unit keeps its bare name, which is why parents
            // come first.
            db::ResultSet p = c0().queryOrThrow(QStringLiteral("select Benelux from Unit where CurYear=? and UnitCode=?"),
                                                {yearOf ? yearOf : CurYear, parent});
            if (!p.isEmpty())
                benelux = p.value(0, 0).toString() + "/" + name;
        }
        // The leaf flag is stored as passed and the parent's row is not touched, so a caller that
        // adds subordinates must pass false for the parent. Top-level units count as departments
        // and get a null province.
        c0().execOrThrow(
            QStringLiteral("insert into Unit (CurYear,Dept_id,Dept_Code,Dept_Name,UnitTypeCode,UnitTypeName,UnitCode,"
                           "ParenCode,IsDept,IsLeaf,IDClass,Name,Benelux,Address,LinkPerson,LinkPhone,Principal,"
                           "HndlePrincipal,PersonnelPrincipal,IsAtBJ,Remark,ProCode) values "
                           "(?,?,?,?,?,?,?,?,?,?,?,?,?,'地址','联系人','010-1','负责人','经办','人事',?,'',?)"),
            {yearOf ? yearOf : CurYear, 1, code.left(3), QStringLiteral("国务院办公厅"), type,
             type == "01" ? QStringLiteral("行政单位") : QStringLiteral("事业单位"), code, parent, int(level == 1),
             int(leaf), level, name, benelux, int(atBJ), level == 1 ? QVariant() : QVariant(proCode)});
        return c0().lastInsertId();
    }

    // An applied template with its data table (system columns first, then the data columns).
    QString ApplyTemplate(int index, const QString &caption, int repType, const QString &unitType,
                          std::initializer_list<TColDef> cols, bool applied = true)
    {
        db::Connection &c = year(index);
        // The year is part of the table name: "ysbiao" becomes ysbiao2010 while 2010 is open.
        const QString table = caption + QString::number(CurYear);
        c.execOrThrow(QStringLiteral("insert into ReportM (YearId,Caption,ShowStr,RepNum,RepType,BudgetType,UnitType,"
                                     "TableName,IsApply) values (?,?,?,?,?,?,?,?,?)"),
                      {CurYearId, caption, caption, "1", repType, index, unitType, table, int(applied)});
        // Read before the column rows are inserted, because those inserts change the last id on
        // this connection.
        const qint64 id = c.lastInsertId();
        QString ddl = QStringLiteral("create table ") + table +
                      " (Id integer primary key autoincrement, UnitId integer, UnitCode varchar, OutFlag integer, "
                      "RecieveFlag integer, RowNum integer";
        for (const TColDef &d : cols) {
            c.execOrThrow(QStringLiteral("insert into ReportCol (ReportId,FName,FieldType) values (?,?,?)"),
                          {id, QLatin1String(d.FName), d.FieldType});
            // Type 2 becomes text, type 1 an integer that starts at 0, and other types a double
            // without a default, so null until set.
            ddl += QStringLiteral(", ") + d.FName +
                   (d.FieldType == 2 ? " varchar(20)" : d.FieldType == 1 ? " integer default 0" : " double");
        }
        // A template that is not applied keeps its ReportM and ReportCol rows but gets no table;
        // the name is returned all the same.
        if (applied)
            c.execOrThrow(ddl + ")");
        return table;
    }

    void AddRow(int index, const QString &table, const QString &code, const QString &assignments = QString())
    {
        // The row goes in with its code alone, then the assignments are run as raw SQL on that
        // same row. last_insert_rowid() belongs to the connection, so both statements must use the
        // same one.
        year(index).execOrThrow(QStringLiteral("insert into ") + table + " (UnitCode, RowNum) values (?, 1)", {code});
        if (!assignments.isEmpty())
            year(index).execOrThrow(QStringLiteral("update ") + table + " set " + assignments +
                                    " where Id=last_insert_rowid()");
    }

    qint64 Count(int index, const QString &sql, const QVariantList &params = {})
    {
        return AppSvr->Conn(index).queryOrThrow(sql, params).value(0, 0).toLongLong();
    }
    qint64 Rows(int index, const QString &table, const QString &code)
    {
        return Count(index, "select count(*) from " + table + " where UnitCode=?", {code});
    }
    QVariant UnitValue(const QString &code, const QString &column, int y = 0)
    {
        return c0().queryOrThrow("select " + column + " from Unit where CurYear=? and UnitCode=?", {y ? y : CurYear, code})
            .value(0, 0);
    }
    bool UnitExists(const QString &code, int y = 0)
    {
        return Count(0, "select count(*) from Unit where CurYear=? and UnitCode=?", {y ? y : CurYear, code}) > 0;
    }
    // A statement of the final-accounts database that fails whenever its table is written.
    void BreakTable(int index, const QString &table)
    {
        // Deletes and updates each need their own trigger; inserts still pass. SQLite triggers
        // fire per row, so a statement that matches no row does not fail. Call this after the rows
        // are in, since AddRow with assignments ends in an update.
        year(index).execOrThrow("create trigger break_" + table + "_d before delete on " + table +
                                " begin select raise(abort, 'injected failure'); end");
        year(index).execOrThrow("create trigger break_" + table + "_u before update on " + table +
                                " begin select raise(abort, 'injected failure'); end");
    }
};

} // namespace unittest
