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

#include "../../support/E2eSetup.h"

using namespace e2e;

namespace {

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
