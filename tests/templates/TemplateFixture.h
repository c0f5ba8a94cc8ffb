/*
 * Each test gets its own program folder with three open databases: the system one on connection 0
 * and one for each budget kind. SetUp also fills the login globals, because the code under test
 * takes its year, kind and server from them. The builders write template rows straight into the
 * tables in a fixed order: addTemplate gives the id that everything else needs, columns and fixed
 * rows give the ids for form cells, and form cells give the ids for their terms. makeStaffList and
 * makeForm run that order for one list and one fixed form.
 */
#pragma once
// A business year of our own for the template tests: the final-accounts and budget databases made
// from the shipped template database with the thirteen links to the system tables, connected on
// connections 1 and 2, and a small builder of templates as the designer stores them.
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "platform/cell/TCell5.h"
#include "support/ProgramFolder.h"
#include "support/ScriptedDialogs.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

// Has to stand in the global namespace, where QString lives, for GoogleTest to find it by
// argument-dependent lookup. With it a failed comparison prints readable text and not a list of
// characters.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace tpl {

using namespace varnolt;

// Filled by position in the builders below, so a new member belongs at the end. For example {true,
// 1, 2, 3, 2, ...} is a head cell from column 1, row 2 to column 3, row 2.
struct HeadCell {
    bool head = true;
    int col = 1, row = 1, col2 = 0, row2 = 0;  // col2/row2 0: the cell alone
    QString text;
    bool isTitle = false;
    int showType = 1;
    QString field;
    int fontStyle = 0;
    double fontSize = 10;
    int align = 0;
    QString lineType;  // "0|1|2|3"
    int lineSize = 2;
};

// Also filled by position, so the order of the members is part of its use. The defaults describe
// an editable text column of 20 characters.
struct Column {
    QString fname;
    int fieldType = 2;
    // Stored only for fieldType 2; addColumn writes 0 for the other types.
    int sizeNum = 20;
    QString caption;
    int colNum = 1;
    bool isCheckOnce = false;
    bool isFixed = false;
    int editType = 1;
    bool isCanculate = false;
    bool isQuate = false;
    bool isTotal = false;
    int dateStyle = 0;
    int align = 0;
    // Stored only when isQuate is set, as a row of ReportQuate.
    QString quoteTable, quoteField;
};

class TemplateTest : public ::testing::Test
{
public:
    // Declared before svr, so VARNOLT_HOME is set before the server is made, and the folder is
    // removed only after the server is gone.
    test::ProgramFolder home;
    test::ScriptedDialogs boxes;
    std::unique_ptr<TAppSvr> svr;
    static constexpr int Year = 2008;
    static constexpr int YearId = 1;

    QString sys() const { return home.file(QStringLiteral("System_Dazodad.mdb")); }
    // Kind 1 gives 2008Y_Dazodad.mdb and kind 2 gives 2008J_Dazodad.mdb; the kind is also the
    // connection number the file is opened on.
    QString yearFile(int kind) const
    {
        return home.file(QStringLiteral("%1%2_Dazodad.mdb").arg(Year).arg(kind == 1 ? "Y" : "J"));
    }

    void SetUp() override
    {
        svr = std::make_unique<TAppSvr>();
        // The template functions are handed a connection number and no server, so the global must
        // point at this one before they are called.
        AppSvr = svr.get();
        ASSERT_TRUE(svr->ConnectDB(sys(), QStringLiteral("admin"), QString(), 0));
        for (int kind : {1, 2}) {
            const QString file = yearFile(kind);
            ASSERT_TRUE(QFile::copy(home.file(QStringLiteral("Tem_Dazodad.mdb")), file));
            // QFile::copy carries the permissions of the source over. Adding the owner's write
            // permission keeps a read-only template database from giving a year database that
            // cannot be changed.
            QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::WriteOwner);
            for (const char *t : {"Users", "Dept", "Duty", "Unit", "StandardDuty", "Years", "ImportSet", "SelCondition",
                                  "SelCon_rel", "SelCon_Con", "TotalAnalyse", "TotalAnalyse_rel", "TotalAnalyse_Con"})
                svr->LinkTable(sys(), file, QLatin1String(t), QLatin1String(t));
            // Connected last, after the file has its links, so that the connection finds the
            // system tables from the start.
            ASSERT_TRUE(svr->ConnectDB(file, QStringLiteral("admin"), QString(), kind));
        }
        // What a login would have left behind. BudgetKind 1 makes conn() give 2, so unless a test
        // changes it, the fixture works on the 2008J file.
        CurYear = Year;
        CurYearId = YearId;
        BudgetKind = 1;
    }
    void TearDown() override
    {
        // Destroys the server while its files still exist, then clears the global so that no later
        // test meets a dangling pointer.
        svr.reset();
        AppSvr = nullptr;
    }

    // BudgetKind 0 gives connection 1 and BudgetKind 1 gives connection 2. It is worked out on
    // each call, so a test that changes BudgetKind moves all the helpers below to the other
    // database at once.
    int conn() const { return BudgetKind + 1; }
    db::Connection &db() { return svr->Conn(conn()); }

    void exec(const QString &sql, const QVariantList &params = {})
    {
        // ASSERT_TRUE leaves only this helper. The failure is recorded, but the calling test goes
        // on with its next line.
        ASSERT_TRUE(db().exec(sql, params)) << db().lastError().toStdString() << " / " << sql.toStdString();
    }
    QString value(const QString &sql, const QVariantList &params = {})
    {
        db::ResultSet r;
        // EXPECT and not ASSERT, since a fatal assertion can stand only in a function returning
        // void.
        EXPECT_TRUE(db().query(sql, r, params)) << db().lastError().toStdString();
        return db::textOf(r.value(0, 0));
    }
    QStringList column(const QString &sql, const QVariantList &params = {})
    {
        db::ResultSet r;
        EXPECT_TRUE(db().query(sql, r, params)) << db().lastError().toStdString();
        QStringList out;
        // Only the first column is read, in the order the query delivers, so a test that compares
        // lists needs an "order by".
        for (int i = 0; i < r.rowCount(); ++i)
            out << db::textOf(r.value(i, 0));
        return out;
    }

    // A template row as the property dialog makes it, with its default system columns and sizes.
    int addTemplate(const QString &caption, int repType, int rowNum = 10, int colNum = 16, int startRow = 6,
                    int tailRow = 7, const QString &title = QStringLiteral("住房改革支出表"))
    {
        // Type 2 has neither a definition row nor a tail, so both are stored as -1 whatever the
        // caller passed.
        if (repType == 2)
            startRow = tailRow = -1;
        // The table name is the caption followed by the year: "form" gives form2008, the name the
        // tests look for after applying. BudgetType is the connection number, so a template always
        // carries the kind of the database it is written to.
        db().execOrThrow(
            QStringLiteral("insert into ReportM (YearId, Caption, ShowStr, RepNum, RepType, TotalType, MoneyUnit, "
                           "BudgetType, AdaptScope, UnitType, PageNum, StartRow, TailRow, RowNum, ColNum, TotalShowCol, "
                           "TableName) values (?,?,?,?,?,0,0,?,0,'0',1,?,?,?,?,0,?)"),
            {YearId, caption, title, QStringLiteral("表1"), repType, conn(), startRow, tailRow, rowNum, colNum,
             caption + QString::number(Year)});
        // Read before the inserts below, which would change the last insert id.
        const int id = int(db().lastInsertId());
        // The two arrays run in parallel: names[i] has the type types[i]. These six come before
        // the template's own columns in the data table, so a test reaches its own columns by
        // skipping six.
        static const char *names[] = {"UnitId", "UnitCode", "OutFlag", "RecieveFlag", "Id", "RowNum"};
        static const int types[] = {1, 2, 1, 1, 5, 1};
        for (int i = 0; i < 6; ++i)
            db().execOrThrow(QStringLiteral("insert into ReportHiddenField values (?,?,?,'')"),
                             {id, QLatin1String(names[i]), types[i]});
        // rowNum and colNum are one more than the last index, as row and column 0 count too:
        // rowNum 10 gives heights for rows 1 to 9. In the second value of a row, 1 stands for a
        // row and 2 for a column. The first row is higher and the first column wider than the
        // rest.
        for (int r = 1; r < rowNum; ++r)
            db().execOrThrow(QStringLiteral("insert into ReportRowCol values (?,1,?,?)"), {id, r, r == 1 ? 36 : 22});
        for (int c = 1; c < colNum; ++c)
            db().execOrThrow(QStringLiteral("insert into ReportRowCol values (?,2,?,?)"), {id, c, c == 1 ? 150 : 90});
        return id;
    }
    void addHead(int id, const HeadCell &h)
    {
        // A missing end falls back to the start, so {true, 2, 4, 0, 0, ...} is stored as a range
        // from column 2, row 4 to the same cell. The two ends fall back independently.
        const int c2 = h.col2 ? h.col2 : h.col, r2 = h.row2 ? h.row2 : h.row;
        db().execOrThrow(
            QStringLiteral("insert into ReportHeadTail (ReportId, HeadOrTail, Col, Row, StartCol, StartRow, EndCol, EndRow, "
                           "IsTitle, ShowType, AssociateField, ShowStr, Font, FontStyle, FontSize, Align, LineType, "
                           "LineSize, CellTextStyle) values (?,?,?,?,?,?,?,?,?,?,?,?,0,?,?,?,?,?,0)"),
            {id, h.head, h.col, h.row, h.col, h.row, c2, r2, h.isTitle, h.showType, h.field, h.text, h.fontStyle,
             h.fontSize, h.align, h.lineType, h.lineSize});
    }
    int addColumn(int id, const Column &c)
    {
        db().execOrThrow(
            QStringLiteral("insert into ReportCol (ReportId, FName, FieldType, SizeNum, DateStyle, Caption, IsCheckOnce, "
                           "IsFiexedCol, EditType, IsCanculate, IsQuate, IsTotal, Font, FontStyle, FontSize, Align, ColNum) "
                           "values (?,?,?,?,?,?,?,?,?,?,?,?,0,0,10,?,?)"),
            {id, c.fname, c.fieldType, c.fieldType == 2 ? c.sizeNum : 0, c.dateStyle, c.caption, c.isCheckOnce,
             c.isFixed, c.editType, c.isCanculate, c.isQuate, c.isTotal, c.align, c.colNum});
        // Taken before the ReportQuate insert, which needs it as its key and may change the last
        // insert id.
        const int colId = int(db().lastInsertId());
        if (c.isQuate)
            db().execOrThrow(QStringLiteral("insert into ReportQuate values (?,?,?,?)"),
                             {colId, id, c.quoteTable, c.quoteField});
        return colId;
    }
    // Returns the id of the row, which is what addFormCell and addCellTerm expect; rowNum is its
    // place on the sheet and is not interchangeable with it.
    int addFixedRow(int id, int colId, int rowNum, const QString &text)
    {
        db().execOrThrow(QStringLiteral("insert into ReportFiexedRow (ColId, ReportId, ShowStr, RowNum) values (?,?,?,?)"),
                         {colId, id, text, rowNum});
        return int(db().lastInsertId());
    }
    // Places a cell where a column and a fixed row cross, both given by id. IsCanculate is derived
    // from canculateType, so 0 means not computed and the two stored values cannot disagree.
    int addFormCell(int id, int colId, int rowId, int editType, int canculateType = 0, const QString &cond = QString(),
                    const QString &text = QString())
    {
        db().execOrThrow(QStringLiteral("insert into ReportForm (ReportId, ColId, RowId, EditType, EditCondition, ShowStr, "
                                        "IsCanculate, CanculateType) values (?,?,?,?,?,?,?,?)"),
                         {id, colId, rowId, editType, cond, text, canculateType != 0, canculateType});
        return int(db().lastInsertId());
    }
    // Adds one operand of a computed cell; `method` is the operator that follows it and is empty
    // for the last one. The terms (1, "+"), (2, "+"), (3, "") over rows 4, 5 and 6 of column 4
    // make D4+D5+D6. The form's own cells are given with quoteReport 0.
    void addCellTerm(int id, int formId, int seq, int quoteReport, int quoteCol, int quoteRow, const QString &method,
                     const QString &single = QString())
    {
        // There is no column list, so the values must follow the order of the table, where the
        // cell's id comes before the template's.
        db().execOrThrow(QStringLiteral("insert into FormCanculate values (?,?,?,?,?,?,?,?)"),
                         {formId, id, seq, quoteReport, quoteCol, quoteRow, single, method});
    }
    // Adds one term of a computed column; as in addCellTerm, the owner's id comes before the
    // template's in the table.
    void addColTerm(int id, int colId, int seq, int choice, const QString &method)
    {
        db().execOrThrow(QStringLiteral("insert into ColCanculate values (?,?,?,?,?)"), {colId, id, seq, choice, method});
    }

    // A list of staff: a title over the columns, the unit's name, the column captions in row 4,
    // the definition row 5, a tail of two rows.
    int makeStaffList(const QString &caption = QStringLiteral("staff"))
    {
        // The counts 8 and 6 give seven rows and five columns; the definition row is 5 and the
        // tail begins at row 6.
        const int id = addTemplate(caption, 1, 8, 6, 5, 6, QStringLiteral("行政单位住房补贴发放人员明细表"));
        exec(QStringLiteral("update ReportM set TotalType=1, TotalShowCol=1 where Id=?"), {id});
        addHead(id, {true, 1, 1, 5, 1, QString(), true, 2, QString(), 2, 16, 4});
        addHead(id, {true, 1, 2, 3, 2, QStringLiteral("H"), false, 2, QStringLiteral("Name"), 0, 10, 1});
        addHead(id, {true, 4, 2, 5, 2, QStringLiteral("单位：元"), false, 1, QString(), 0, 10, 2});
        const char16_t *caps[] = {u"序号", u"姓名", u"身份证号码", u"职务", u"补贴金额"};
        // The caption cells leave their end at 0, so each stays a single cell; caps counts from 0
        // and the columns from 1.
        for (int c = 1; c <= 5; ++c)
            addHead(id, {true, c, 4, 0, 0, QString::fromUtf16(caps[c - 1]), false, 1, QString(), 2, 10, 4 + 32,
                         QStringLiteral("0|1|2|3"), 2});
        addHead(id, {false, 1, 6, 2, 6, QStringLiteral("填表人："), false, 1, QString(), 0, 10, 1});
        addHead(id, {false, 3, 6, 5, 6, QStringLiteral("T"), false, 2, QStringLiteral("LinkPerson"), 0, 10, 1});
        addHead(id, {false, 1, 7, 5, 7, QStringLiteral("说明：本表按人填列。"), false, 1, QString(), 0, 9, 1});
        // The five columns differ on purpose: column 1 is not editable, column 3 is checked once,
        // column 4 quotes SD_Name from StandardDuty, one of the tables linked in SetUp, and column
        // 5 is totalled.
        addColumn(id, {QStringLiteral("xh"), 5, 0, QStringLiteral("序号"), 1, false, false, 0});
        addColumn(id, {QStringLiteral("xm"), 2, 20, QStringLiteral("姓名"), 2});
        addColumn(id, {QStringLiteral("sfzh"), 2, 30, QStringLiteral("身份证号码"), 3, true});
        addColumn(id, {QStringLiteral("zw"), 2, 20, QStringLiteral("职务"), 4, false, false, 1, false, true, false, 0,
                       0, QStringLiteral("StandardDuty"), QStringLiteral("SD_Name")});
        addColumn(id, {QStringLiteral("je"), 4, 0, QStringLiteral("补贴金额"), 5, false, false, 1, false, false, true,
                       0, 2});
        return id;
    }

    // A fixed form: items in column 1 (the fixed column), a row number column, two amounts and a
    // computed total; rows 4 to 7 are data rows, row 7 sums rows 4 to 6.
    struct Form {
        // Ids of the inserted rows, so that a test can change or refer to single parts of the
        // form.
        int id = 0;
        int fixedCol = 0, seqCol = 0, planCol = 0, doneCol = 0;
        // In sheet order: rowIds[0] belongs to row 4 and rowIds[3] to row 7, the total.
        QList<int> rowIds;
        // The ReportForm id of the total in the last column, the cell that owns the three terms.
        int totalForm = 0;
    };
    Form makeForm(const QString &caption = QStringLiteral("form"), bool withSeqColumn = true)
    {
        Form f;
        // The counts 10 and 5 give nine rows and four columns. Data starts in row 4 and the tail
        // in row 8, which leaves rows 4 to 7 for the four items.
        f.id = addTemplate(caption, 0, 10, 5, 4, 8, QStringLiteral("住房改革支出决算表"));
        addHead(f.id, {true, 1, 1, 4, 1, QString(), true, 2, QString(), 2, 16, 4});
        addHead(f.id, {true, 1, 2, 2, 2, QStringLiteral("H"), false, 2, QStringLiteral("Name"), 0, 10, 1});
        addHead(f.id, {true, 3, 2, 4, 2, QStringLiteral("单位：万元"), false, 1, QString(), 0, 10, 2});
        const char16_t *caps[] = {u"项目", u"行次", u"预算数", u"决算数"};
        for (int c = 1; c <= 4; ++c)
            addHead(f.id, {true, c, 3, 0, 0, QString::fromUtf16(caps[c - 1]), false, 1, QString(), 2, 10, 4 + 32,
                           QStringLiteral("0|1|2|3"), 2});
        addHead(f.id, {false, 1, 8, 4, 8, QStringLiteral("单位负责人：              填表人："), false, 1, QString(), 0,
                       10, 1});
        f.fixedCol = addColumn(f.id, {QStringLiteral("xm"), 2, 40, QStringLiteral("项目"), 1, false, true, 0});
        // Column 2 exists either way. The flag only chooses between text of length 10 and
        // fieldType 1.
        if (withSeqColumn)
            f.seqCol = addColumn(f.id, {QStringLiteral("hc"), 2, 10, QStringLiteral("行次"), 2, false, false, 0,
                                        false, false, false, 0, 4});
        else
            f.seqCol = addColumn(f.id, {QStringLiteral("hc"), 1, 0, QStringLiteral("行次"), 2, false, false, 0});
        f.planCol = addColumn(f.id, {QStringLiteral("ysj"), 4, 0, QStringLiteral("预算数"), 3, false, false, 1, false,
                                     false, false, 0, 2});
        f.doneCol = addColumn(f.id, {QStringLiteral("jsj"), 4, 0, QStringLiteral("决算数"), 4, false, false, 1, false,
                                     false, false, 0, 2});
        const char16_t *items[] = {u"一、住房公积金", u"二、提租补贴", u"三、购房补贴", u"合计"};
        // The fixed rows come first because every form cell below needs the id of its row.
        for (int r = 0; r < 4; ++r)
            f.rowIds << addFixedRow(f.id, f.fixedCol, 4 + r, QString::fromUtf16(items[r]));
        for (int r = 0; r < 4; ++r) {
            addFormCell(f.id, f.seqCol, f.rowIds[r], 0);
            addFormCell(f.id, f.planCol, f.rowIds[r], r == 3 ? 4 : 1, r == 3 ? 1 : 0);
            // Rows 4 and 5 get edit type 1, row 6 gets edit type 2 with a condition, and row 7
            // gets edit type 4 with calculation type 1. One column thus holds a plain, a
            // conditional and a computed cell.
            const int done = addFormCell(f.id, f.doneCol, f.rowIds[r], r == 3 ? 4 : (r == 2 ? 2 : 1), r == 3 ? 1 : 0,
                                         r == 2 ? QStringLiteral("(IsAtBJ=True)") : QString());
            if (r == 3)
                f.totalForm = done;
        }
        // 决算数 of 合计 = rows 4 + 5 + 6 of the same column.
        for (int r = 0; r < 3; ++r)
            addCellTerm(f.id, f.totalForm, r + 1, 0, f.doneCol, f.rowIds[r], r < 2 ? QStringLiteral("+") : QString());
        return f;
    }
};

}  // namespace tpl
