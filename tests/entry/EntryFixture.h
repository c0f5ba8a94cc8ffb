/*
 * Gives each entry test its own TAppSvr and a business year made by CreateYear, then lets it write
 * units and templates with plain SQL. A template is built in order: the ReportM row, its columns,
 * the fixed rows and form cells that refer to their ids, and finally applyTable, which derives the
 * data table from the columns. The connection number picks the database: units go to 0, templates
 * and their data to 1. State is shared through the globals AppSvr, CurYear, CurYearId and
 * BudgetKind, which TearDown resets.
 */
#pragma once
// A program folder with the year 2026 created and opened (budget database on connection 1), and
// small builders for units, templates and their data tables, written straight into the tables.
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "core/UntSession.h"
#include "platform/db/Database.h"
#include "platform/os/Clock.h"
#include "support/ProgramFolder.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <memory>

namespace varnolt::test {

// Filled by position, as in {"Item", 2, 1, true, 0}, so a change in the order of these fields
// would silently change the templates built below.
struct TemplateCol {
    QString FName;
    // The code decides the SQL type in applyTable; the default 4 becomes DOUBLE.
    int FieldType = 4;
    int ColNum = 1;
    bool IsFiexedCol = false;
    int EditType = 1;
    bool IsCanculate = false;
    bool IsTotal = false;
    // When empty, addCol stores FName as the caption.
    QString Caption;
};

class EntryFixture : public ::testing::Test
{
protected:
    // AppSvr has to point to the new object before anything is called through it, and the data
    // module must exist before the year is created. A failed ASSERT leaves only this function, so
    // a derived SetUp has to check HasFatalFailure before it goes on.
    void SetUp() override
    {
        CurUserName = QStringLiteral("USER");
        BudgetKind = 0;
        svr = std::make_unique<TAppSvr>();
        AppSvr = svr.get();
        ASSERT_TRUE(AppSvr->DataModuleCreate());
        ASSERT_TRUE(CreateYear(2026)) << dialogs.texts().join(QLatin1Char('|')).toStdString();
        // Drops what was recorded while the year was created, so that a test sees only its own
        // message boxes.
        dialogs.clear();
    }
    void TearDown() override
    {
        // The global is cleared before the object is destroyed, so it does not point to a dead
        // server in between.
        AppSvr = nullptr;
        svr.reset();
        CurYear = 0;
        CurYearId = 0;
        BudgetKind = 0;
    }

    varnolt::db::Connection &year() { return AppSvr->Conn(1); }

    // A failing statement marks the test as failed but returns only from this helper; the caller
    // continues with its next step.
    void exec(int conn, const QString &sql, const QVariantList &params = {})
    {
        ASSERT_TRUE(AppSvr->Conn(conn).exec(sql, params)) << AppSvr->Conn(conn).lastError().toStdString() << " "
                                                          << sql.toStdString();
    }
    qint64 insert(int conn, const QString &sql, const QVariantList &params = {})
    {
        // ASSERT cannot be used in a function that returns a value, so after a failed insert the
        // caller still receives a number, which then names no new row.
        EXPECT_TRUE(AppSvr->Conn(conn).exec(sql, params)) << AppSvr->Conn(conn).lastError().toStdString() << " "
                                                          << sql.toStdString();
        return AppSvr->Conn(conn).lastInsertId();
    }
    QVariant value(int conn, const QString &sql, const QVariantList &params = {})
    {
        varnolt::db::ResultSet r;
        EXPECT_TRUE(AppSvr->Conn(conn).query(sql, r, params)) << sql.toStdString();
        // First column of the first row. No row gives an invalid QVariant, which toInt() turns
        // into 0, so a missing row and a stored 0 look alike to such a caller.
        return r.isEmpty() ? QVariant() : r.value(0, 0);
    }

    int addUnit(const QString &code, const QString &name, const QString &type = QStringLiteral("01"),
                bool atBJ = true, bool leaf = true)
    {
        // The year is written out and must match the one SetUp creates. Parent and level come from
        // the code, three characters a level: 001001 gets parent 001 and level 2, 001 an empty
        // parent and level 1. Without qMax a code shorter than three characters would become its
        // own parent, because left() returns the whole string for a negative length.
        return int(insert(0, QStringLiteral("INSERT INTO Unit (CurYear, Dept_Code, Dept_Name, UnitTypeCode, UnitTypeName, "
                                            "UnitCode, ParenCode, IsLeaf, IDClass, Name, Address, LinkPerson, LinkPhone, Principal, "
                                            "HndlePrincipal, PersonnelPrincipal, IsAtBJ, ProCode) "
                                            "VALUES (2026, '001', '某部', ?, '行政', ?, ?, ?, ?, ?, '北京路1号', '张三', '66001234', "
                                            "'李四', '王五', '赵六', ?, '11')"),
                          {type, code, code.left(qMax(0, int(code.size()) - 3)), leaf ? 1 : 0, int(code.size()) / 3, name,
                           atBJ ? 1 : 0}));
    }

    // A template of the year: repType 0 fixed, 1 list, 2 cover.
    int addReport(const QString &caption, int repType, int moneyUnit, int startRow, int tailRow, int rowNum,
                  int colNum, int totalType = 0, int totalShowCol = 0, const QString &unitType = QStringLiteral("0"))
    {
        // The caption also serves as report number and table name, so it must be unique and usable
        // as a table name. FixA therefore sorts before ListA by number whatever the order of
        // creation, and its title becomes FixA表. IsApply stays 0 until applyTable has made the
        // data table.
        return int(insert(1, QStringLiteral("INSERT INTO ReportM (YearId, Caption, ShowStr, RepNum, RepType, TotalType, "
                                            "MoneyUnit, BudgetType, AdaptScope, UnitType, PageNum, StartRow, TailRow, RowNum, "
                                            "ColNum, TotalShowCol, TableName, IsPack, IsApply, SheetSize, PaperOrient) "
                                            "VALUES (?, ?, ?, ?, ?, ?, ?, 1, 0, ?, 1, ?, ?, ?, ?, ?, ?, 0, 0, 9, 0)"),
                          {CurYearId, caption, caption + QStringLiteral("表"), caption, repType, totalType, moneyUnit,
                           unitType, startRow, tailRow, rowNum, colNum, totalShowCol, caption}));
    }
    int addCol(int reportId, const TemplateCol &c)
    {
        return int(insert(1, QStringLiteral("INSERT INTO ReportCol (ReportId, FName, FieldType, SizeNum, DateStyle, Caption, "
                                            "IsCheckOnce, IsFiexedCol, EditType, IsCanculate, IsQuate, IsTotal, Font, FontStyle, "
                                            "FontSize, Align, ColNum) VALUES (?, ?, ?, ?, 0, ?, 0, ?, ?, ?, 0, ?, 0, 0, 9, 33, ?)"),
                          {reportId, c.FName, c.FieldType, c.FieldType == 2 ? 20 : 0,
                           c.Caption.isEmpty() ? c.FName : c.Caption, c.IsFiexedCol ? 1 : 0, c.EditType,
                           c.IsCanculate ? 1 : 0, c.IsTotal ? 1 : 0, c.ColNum}));
    }
    int addFixedRow(int reportId, int colId, const QString &text, int rowNum)
    {
        // RowNum is a row of the sheet, counted like StartRow: the rows of FixA are 4 to 6, just
        // before its tail row 7.
        return int(insert(1, QStringLiteral("INSERT INTO ReportFiexedRow (ColId, ReportId, ShowStr, RowNum) VALUES (?, ?, ?, ?)"),
                          {colId, reportId, text, rowNum}));
    }
    int addForm(int reportId, int colId, int rowId, int editType, int canculateType,
                const QString &condition = QString(), const QString &showStr = QString())
    {
        // IsCanculate is derived from canculateType, so the two cannot disagree: 0 stores a cell
        // without a formula, and a positive type needs its terms added with addTerm.
        return int(insert(1, QStringLiteral("INSERT INTO ReportForm (ReportId, ColId, RowId, EditType, EditCondition, ShowStr, "
                                            "IsCanculate, CanculateType) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                          {reportId, colId, rowId, editType, condition, showStr, canculateType > 0 ? 1 : 0, canculateType}));
    }
    void addTerm(int formId, int curReportId, int seq, int quateReportId, int quateColId, int quateRowId,
                 const QString &method, const QString &singleMethod = QString())
    {
        // The method joins a term to the one after it, so the last term carries an empty one.
        // makeFixed passes 0 as quateReportId when the quoted cell lies in the same template.
        exec(1, QStringLiteral("INSERT INTO FormCanculate (FormId, CurReportId, SeqNum, QuateReportId, QuateColId, QuateRowId, "
                               "SingleMethod, Method) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
             {formId, curReportId, seq, quateReportId, quateColId, quateRowId, singleMethod, method});
    }
    // The data table of an applied template, as applying creates it, and IsApply set.
    void applyTable(int reportId)
    {
        const QString table = value(1, QStringLiteral("SELECT TableName FROM ReportM WHERE Id = ?"), {reportId}).toString();
        varnolt::db::ResultSet cols;
        // The columns are read at this moment, so one added to the template later would have no
        // field in the data table.
        ASSERT_TRUE(year().query(QStringLiteral("SELECT FName, FieldType FROM ReportCol WHERE ReportId = ? ORDER BY ColNum"),
                                 cols, {reportId}));
        QStringList defs{QStringLiteral("UnitId INTEGER"), QStringLiteral("UnitCode VARCHAR(200)"),
                         QStringLiteral("OutFlag INTEGER"), QStringLiteral("RecieveFlag INTEGER"),
                         QStringLiteral("Id INTEGER PRIMARY KEY AUTOINCREMENT"), QStringLiteral("RowNum INTEGER")};
        for (int i = 0; i < cols.rowCount(); ++i) {
            const int t = cols.value(i, 1).toInt();
            // Types 2 and 7 become text, 3 and 4 DOUBLE, 6 BOOLEAN, and other codes INTEGER. Num
            // of FixA, with type 1, is thus an INTEGER field.
            const QString type = t == 2 || t == 7 ? QStringLiteral("VARCHAR(50)")
                                 : (t == 3 || t == 4) ? QStringLiteral("DOUBLE")
                                 : t == 6 ? QStringLiteral("BOOLEAN") : QStringLiteral("INTEGER");
            defs << varnolt::db::quoteIdent(cols.value(i, 0).toString()) + QLatin1Char(' ') + type;
        }
        // Comes before the update, so a template whose table could not be created is not marked as
        // applied.
        ASSERT_TRUE(year().createTable(table, defs.join(QLatin1Char(','))));
        exec(1, QStringLiteral("UPDATE ReportM SET IsApply = 1 WHERE Id = ?"), {reportId});
    }

    // A head cell: fixed text or bound to a Unit column.
    void headTail(int reportId, bool head, int col, int row, const QString &text, const QString &field = QString(),
                  bool title = false)
    {
        // Start and end are the same cell, so nothing is merged. With a field the cell gets
        // ShowType 2 and the text argument is ignored; ShowStr then holds H or T.
        exec(1, QStringLiteral("INSERT INTO ReportHeadTail (ReportId, HeadOrTail, Col, Row, StartCol, StartRow, EndCol, EndRow, "
                               "IsTitle, ShowType, AssociateField, ShowStr, Font, FontStyle, FontSize, Align, LineType, "
                               "LineSize, CellTextStyle) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 9, 33, '', 0, 0)"),
             {reportId, head ? 1 : 0, col, row, col, row, col, row, title ? 1 : 0, field.isEmpty() ? 1 : 2, field,
              field.isEmpty() ? text : (head ? QStringLiteral("H") : QStringLiteral("T"))});
    }

    // Fixed form FixA: rows 4..6 (工资, 补贴, 合计), columns Item (fixed), Amt, Num; tail from row 7.
    int makeFixed()
    {
        const int r = addReport(QStringLiteral("FixA"), 0, 2, 4, 7, 9, 4);
        const int item = addCol(r, {QStringLiteral("Item"), 2, 1, true, 0});
        const int amt = addCol(r, {QStringLiteral("Amt"), 4, 2});
        const int num = addCol(r, {QStringLiteral("Num"), 1, 3});
        const int r4 = addFixedRow(r, item, QStringLiteral("工资"), 4);
        const int r5 = addFixedRow(r, item, QStringLiteral("补贴"), 5);
        const int r6 = addFixedRow(r, item, QStringLiteral("合计"), 6);
        addForm(r, amt, r4, 1, 0);
        // Only units outside Beijing fill in the allowance.
        addForm(r, amt, r5, 2, 0, QStringLiteral("(IsAtBJ=False)"), QStringLiteral("不适用"));
        const int total = addForm(r, amt, r6, 4, 1);
        // Together the two terms read r4 + r5, so 工资 100 and 补贴 50 make 合计 150.
        addTerm(total, r, 1, 0, amt, r4, QStringLiteral("+"));
        addTerm(total, r, 2, 0, amt, r5, QString());
        // Num has no formula in any row, so its 合计 cell is an ordinary one and is not summed.
        for (int row : {r4, r5, r6})
            addForm(r, num, row, 1, 0);
        headTail(r, true, 1, 1, QString(), QString(), true);
        headTail(r, true, 1, 2, QStringLiteral("单位名称："));
        headTail(r, true, 2, 2, QString(), QStringLiteral("Name"));
        headTail(r, false, 1, 7, QStringLiteral("联系人："));
        headTail(r, false, 2, 7, QString(), QStringLiteral("LinkPerson"));
        // Has to stay behind the addCol calls, since the data table is made from the columns.
        applyTable(r);
        return r;
    }

    // List ListA: Name, Duty (standard duties), Amt (totalled); data row 4, tail row 5.
    int makeList()
    {
        const int r = addReport(QStringLiteral("ListA"), 1, 0, 4, 5, 7, 4, 1, 1);
        addCol(r, {QStringLiteral("Name"), 2, 1});
        const int duty = addCol(r, {QStringLiteral("Duty"), 2, 2});
        // addCol writes IsQuate as 0, so the flag is set afterwards; the ReportQuate row then
        // names the table and field the column takes its values from.
        exec(1, QStringLiteral("UPDATE ReportCol SET IsQuate = 1 WHERE Id = ?"), {duty});
        exec(1, QStringLiteral("INSERT INTO ReportQuate (ColId, ReportId, TableName, FName) VALUES (?, ?, 'StandardDuty', 'SD_Name')"),
             {duty, r});
        // IsTotal lies behind fields that keep their defaults, so it is set by name rather than by
        // position.
        TemplateCol amt{QStringLiteral("Amt"), 4, 3};
        amt.IsTotal = true;
        addCol(r, amt);
        headTail(r, true, 1, 1, QString(), QString(), true);
        headTail(r, true, 2, 2, QString(), QStringLiteral("Name"));
        headTail(r, false, 2, 5, QString(), QStringLiteral("LinkPerson"));
        applyTable(r);
        return r;
    }

    ProgramFolder folder;
    ScriptedDialogs dialogs;
    // A fixed time inside 2026, the year that SetUp creates.
    os::FixedClock clock{QDateTime(QDate(2026, 12, 18), QTime(9, 30))};
    // Declared last, so the folder, the dialogs and the clock outlive the server even if TearDown
    // has not released it.
    std::unique_ptr<TAppSvr> svr;
};

} // namespace varnolt::test
