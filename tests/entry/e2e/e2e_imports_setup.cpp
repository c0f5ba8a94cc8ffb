// Prepares a copy of the program folder for the past-year import run of the real program: the
// business years 2008, 2010 and 2009 (opened last) with their databases, the department 001
// with the leaf unit 001001 (type 02, in Beijing, its auxiliary information complete) in 2009, and
// in each year the applied final-accounts list 人员名单 (姓名, 身份证号, 职务 from the standard duties,
// 金额) with its data table People<year>. The 2008 list holds two rows of 001001: 张三 with a good
// identity-card number and 李四 with the number 12345.
//   e2e_imports_setup <program folder>
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "core/UntSession.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QStringList>
#include <cstdio>
#include <memory>

namespace {

// Nothing may wait for a user here: every box is printed and answered No.
class PrintedDialogs : public varnolt::ui::Dialogs
{
public:
    void message(varnolt::ui::BoxIcon, const QString &caption, const QString &text) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
        ++shown;
    }
    bool question(const QString &caption, const QString &text) override
    {
        message(varnolt::ui::BoxIcon::Question, caption, text);
        return false;
    }
    varnolt::ui::Answer overwriteQuestion(const QString &caption, const QString &text) override
    {
        message(varnolt::ui::BoxIcon::Question, caption, text);
        return varnolt::ui::Answer::NoToAll;
    }
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString folderName(const QString &, const QString &) override { return {}; }
    int execModal(QDialog *) override { return QDialog::Rejected; }
    int shown = 0;
};

int Year = 2009;
constexpr int Final = 2;   // the final-accounts connection

struct Failed {
    QString what;
};

qint64 exec(int conn, const QString &sql, const QVariantList &params = {})
{
    varnolt::db::Connection &c = AppSvr->Conn(conn);
    if (!c.exec(sql, params))
        throw Failed{c.lastError() + QStringLiteral(" in ") + sql};
    return c.lastInsertId();
}

QVariant value(int conn, const QString &sql, const QVariantList &params = {})
{
    varnolt::db::ResultSet r;
    if (!AppSvr->Conn(conn).query(sql, r, params))
        throw Failed{AppSvr->Conn(conn).lastError() + QStringLiteral(" in ") + sql};
    return r.isEmpty() ? QVariant() : r.value(0, 0);
}

int unit(const QString &code, const QString &name, bool dept)
{
    return int(exec(0, QStringLiteral("INSERT INTO Unit (CurYear, Dept_Code, Dept_Name, UnitTypeCode, UnitTypeName, UnitCode, "
                                      "ParenCode, IsDept, IsLeaf, IDClass, Name, Benelux, Address, LinkPerson, LinkPhone, "
                                      "Principal, HndlePrincipal, PersonnelPrincipal, IsAtBJ, ProCode) "
                                      "VALUES (?, '001', '某部', '02', '事业', ?, ?, ?, ?, ?, ?, ?, '北京路1号', '张三', "
                                      "'66001234', '李四', '王五', '赵六', 1, '110000')"),
                    {Year, code, dept ? code : code.left(3), dept ? 1 : 0, dept ? 0 : 1, int(code.size()) / 3, name,
                     dept ? name : QStringLiteral("某部/") + name}));
}

int report(const QString &caption, const QString &title, int repType, int startRow, int tailRow, int rowNum,
           int colNum, int totalType)
{
    return int(exec(Final, QStringLiteral("INSERT INTO ReportM (YearId, Caption, ShowStr, RepNum, RepType, TotalType, "
                                          "MoneyUnit, BudgetType, AdaptScope, UnitType, PageNum, StartRow, TailRow, RowNum, "
                                          "ColNum, TotalShowCol, TableName, IsPack, IsApply, SheetSize, PaperOrient) "
                                          "VALUES (?, ?, ?, ?, ?, ?, 0, 2, 0, '0', 1, ?, ?, ?, ?, 1, ?, 0, 0, 9, 0)"),
                    {CurYearId, caption, title, caption, repType, totalType, startRow, tailRow, rowNum, colNum,
                     caption}));
}

int column(int reportId, const QString &fname, const QString &caption, int fieldType, int colNum, bool fixed,
           int editType, bool total = false)
{
    return int(exec(Final, QStringLiteral("INSERT INTO ReportCol (ReportId, FName, FieldType, SizeNum, DateStyle, Caption, "
                                          "IsCheckOnce, IsFiexedCol, EditType, IsCanculate, IsQuate, IsTotal, Font, FontStyle, "
                                          "FontSize, Align, ColNum) VALUES (?, ?, ?, ?, 0, ?, 0, ?, ?, 0, 0, ?, 0, 0, 9, 33, ?)"),
                    {reportId, fname, fieldType, fieldType == 2 ? 20 : 0, caption, fixed ? 1 : 0, editType, total ? 1 : 0,
                     colNum}));
}

void headTail(int reportId, bool head, int col, int row, const QString &text, const QString &field = QString(),
              bool title = false)
{
    exec(Final, QStringLiteral("INSERT INTO ReportHeadTail (ReportId, HeadOrTail, Col, Row, StartCol, StartRow, EndCol, EndRow, "
                               "IsTitle, ShowType, AssociateField, ShowStr, Font, FontStyle, FontSize, Align, LineType, "
                               "LineSize, CellTextStyle) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 9, 33, '', 0, 0)"),
         {reportId, head ? 1 : 0, col, row, col, row, col, row, title ? 1 : 0, field.isEmpty() ? 1 : 2, field,
          field.isEmpty() ? text : QString()});
}

int form(int reportId, int colId, int rowId, int editType, int canculateType)
{
    return int(exec(Final, QStringLiteral("INSERT INTO ReportForm (ReportId, ColId, RowId, EditType, EditCondition, ShowStr, "
                                          "IsCanculate, CanculateType) VALUES (?, ?, ?, ?, '', '', ?, ?)"),
                    {reportId, colId, rowId, editType, canculateType > 0 ? 1 : 0, canculateType}));
}

// The data table as applying a template creates it, and the template marked applied.
void apply(int reportId)
{
    const QString table = value(Final, QStringLiteral("SELECT TableName FROM ReportM WHERE Id = ?"), {reportId}).toString();
    varnolt::db::ResultSet cols;
    if (!AppSvr->Conn(Final).query(QStringLiteral("SELECT FName, FieldType FROM ReportCol WHERE ReportId = ? ORDER BY ColNum"),
                                   cols, {reportId}))
        throw Failed{QStringLiteral("columns of ") + table};
    QStringList defs{QStringLiteral("UnitId INTEGER"), QStringLiteral("UnitCode VARCHAR(200)"), QStringLiteral("OutFlag INTEGER"),
                     QStringLiteral("RecieveFlag INTEGER"), QStringLiteral("Id INTEGER PRIMARY KEY AUTOINCREMENT"),
                     QStringLiteral("RowNum INTEGER")};
    for (int i = 0; i < cols.rowCount(); ++i) {
        const int t = cols.value(i, 1).toInt();
        const QString type = t == 2 || t == 7 ? QStringLiteral("VARCHAR(50)")
                             : (t == 3 || t == 4) ? QStringLiteral("DOUBLE")
                             : t == 6 ? QStringLiteral("BOOLEAN") : QStringLiteral("INTEGER");
        defs << varnolt::db::quoteIdent(cols.value(i, 0).toString()) + QLatin1Char(' ') + type;
    }
    if (!AppSvr->Conn(Final).createTable(table, defs.join(QLatin1Char(','))))
        throw Failed{QStringLiteral("table ") + table};
    exec(Final, QStringLiteral("UPDATE ReportM SET IsApply = 1 WHERE Id = ?"), {reportId});
}

void peopleList()
{
    const QString table = QStringLiteral("People") + QString::number(Year);
    const int r = report(table, QStringLiteral("人员名单"), 1, 4, 5, 7, 5, 0);
    column(r, QStringLiteral("Name"), QStringLiteral("姓名"), 2, 1, false, 1);
    const int id = column(r, QStringLiteral("IdCard"), QStringLiteral("身份证号"), 2, 2, false, 1);
    exec(Final, QStringLiteral("UPDATE ReportCol SET IsCheckOnce = 1 WHERE Id = ?"), {id});
    const int duty = column(r, QStringLiteral("Duty"), QStringLiteral("职务"), 2, 3, false, 1);
    exec(Final, QStringLiteral("UPDATE ReportCol SET IsQuate = 1 WHERE Id = ?"), {duty});
    exec(Final, QStringLiteral("INSERT INTO ReportQuate (ColId, ReportId, TableName, FName) VALUES (?, ?, 'StandardDuty', 'SD_Name')"),
         {duty, r});
    column(r, QStringLiteral("Amt"), QStringLiteral("金额"), 4, 4, false, 1);
    headTail(r, true, 1, 1, QString(), QString(), true);
    headTail(r, true, 1, 2, QStringLiteral("单位名称："));
    headTail(r, true, 2, 2, QString(), QStringLiteral("Name"));
    headTail(r, true, 1, 3, QStringLiteral("姓名"));
    headTail(r, true, 2, 3, QStringLiteral("身份证号"));
    headTail(r, true, 3, 3, QStringLiteral("职务"));
    headTail(r, true, 4, 3, QStringLiteral("金额"));
    headTail(r, false, 1, 5, QStringLiteral("联系人："));
    headTail(r, false, 2, 5, QString(), QStringLiteral("LinkPerson"));
    apply(r);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: e2e_imports_setup <program folder>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VARNOLT_HOME", QDir(QString::fromLocal8Bit(argv[1])).absolutePath().toLocal8Bit());
    QApplication app(argc, argv);
    PrintedDialogs boxes;
    varnolt::ui::setDialogs(&boxes);
    auto svr = std::make_unique<TAppSvr>();
    AppSvr = svr.get();
    CurUserName = QStringLiteral("USER");
    BudgetKind = 1;
    int status = 0;
    try {
        if (!AppSvr->DataModuleCreate())
            throw Failed{QStringLiteral("the data module")};
        for (int y : {2008, 2010, 2009}) {
            Year = y;
            if (!CreateYear(Year))
                throw Failed{QStringLiteral("the year ") + QString::number(y)};
            peopleList();
        }
        unit(QStringLiteral("001"), QStringLiteral("某部"), true);
        const int u = unit(QStringLiteral("001001"), QStringLiteral("第一单位"), false);
        if (!OpenYear(2008))
            throw Failed{QStringLiteral("opening 2008")};
        exec(Final, QStringLiteral("INSERT INTO People2008 (UnitId, UnitCode, OutFlag, RecieveFlag, Name, IdCard, Duty, Amt) "
                                   "VALUES (?, '001001', 0, 0, '张三', '110105198001010011', '正部', 100), "
                                   "(?, '001001', 0, 0, '李四', '12345', '副部', 200)"),
             {u, u});
        if (boxes.shown)
            throw Failed{QStringLiteral("a message box")};
    } catch (const Failed &f) {
        std::fprintf(stderr, "e2e_imports_setup: %s\n", qPrintable(f.what));
        status = 1;
    }
    AppSvr = nullptr;
    svr.reset();
    varnolt::ui::setDialogs(nullptr);
    return status;
}
