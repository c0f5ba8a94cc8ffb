// Prepares a copy of the program folder for the data-entry run of the real program: the business
// year 2027 with its databases, the department 001 with the leaf unit 001001 (type 02, in Beijing,
// its auxiliary information complete), and in the final-accounts database two applied templates
// with their data tables: the fixed form FixA (rows 工资, 补贴, 合计; columns 项目, 金额, 人数;
// 合计 = 工资 + 补贴) and the list ListA (姓名, 职务 from the standard duties, 金额 totalled).
//   e2e_entry_setup <program folder>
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

// Writes the starting data for a run of the real program. After main has started the server on the
// given folder and created the year, it adds the units and then the two templates. Ids link the
// parts: report returns the one that the columns, cells, heads and apply take, and column and row
// ids tie formulas to their cells. A failed step that throws Failed skips the rest and becomes
// exit status 1.
void fixedForm()
{
    const int r = report(QStringLiteral("FixA"), QStringLiteral("人员经费表"), 0, 4, 7, 9, 4, 0);
    const int item = column(r, QStringLiteral("Item"), QStringLiteral("项目"), 2, 1, true, 0);
    const int amt = column(r, QStringLiteral("Amt"), QStringLiteral("金额"), 4, 2, false, 1);
    const int num = column(r, QStringLiteral("Num"), QStringLiteral("人数"), 1, 3, false, 1);
    QList<int> rows;
    // Equals the start row given to report above; the three texts take rows 4, 5 and 6, and the
    // tail begins at 7.
    int rowNum = 4;
    for (const QString &text : {QStringLiteral("工资"), QStringLiteral("补贴"), QStringLiteral("合计")})
        rows << int(exec(Final, QStringLiteral("INSERT INTO ReportFiexedRow (ColId, ReportId, ShowStr, RowNum) VALUES (?, ?, ?, ?)"),
                         {item, r, text, rowNum++}));
    form(r, amt, rows[0], 1, 0);
    form(r, amt, rows[1], 1, 0);
    const int total = form(r, amt, rows[2], 4, 1);
    // Adds both terms in one statement, four parameters each. The first joins the next with '+',
    // the last has an empty method.
    exec(Final, QStringLiteral("INSERT INTO FormCanculate (FormId, CurReportId, SeqNum, QuateReportId, QuateColId, QuateRowId, "
                               "SingleMethod, Method) VALUES (?, ?, 1, 0, ?, ?, '', '+'), (?, ?, 2, 0, ?, ?, '', '')"),
         {total, r, amt, rows[0], total, r, amt, rows[1]});
    for (int row : rows)
        form(r, num, row, 1, 0);
    headTail(r, true, 1, 1, QString(), QString(), true);
    headTail(r, true, 1, 2, QStringLiteral("单位名称："));
    headTail(r, true, 2, 2, QString(), QStringLiteral("Name"));
    headTail(r, true, 1, 3, QStringLiteral("项目"));
    headTail(r, true, 2, 3, QStringLiteral("金额"));
    headTail(r, true, 3, 3, QStringLiteral("人数"));
    headTail(r, false, 1, 7, QStringLiteral("联系人："));
    headTail(r, false, 2, 7, QString(), QStringLiteral("LinkPerson"));
    apply(r);
}

void listReport()
{
    const int r = report(QStringLiteral("ListA"), QStringLiteral("人员名单"), 1, 4, 5, 7, 4, 1);
    column(r, QStringLiteral("Name"), QStringLiteral("姓名"), 2, 1, false, 1);
    const int duty = column(r, QStringLiteral("Duty"), QStringLiteral("职务"), 2, 2, false, 1);
    // The flag and the ReportQuate row belong together: one marks the column as quoting, the other
    // names the source field.
    exec(Final, QStringLiteral("UPDATE ReportCol SET IsQuate = 1 WHERE Id = ?"), {duty});
    exec(Final, QStringLiteral("INSERT INTO ReportQuate (ColId, ReportId, TableName, FName) VALUES (?, ?, 'StandardDuty', 'SD_Name')"),
         {duty, r});
    column(r, QStringLiteral("Amt"), QStringLiteral("金额"), 4, 3, false, 1, true);
    headTail(r, true, 1, 1, QString(), QString(), true);
    headTail(r, true, 1, 2, QStringLiteral("单位名称："));
    headTail(r, true, 2, 2, QString(), QStringLiteral("Name"));
    headTail(r, true, 1, 3, QStringLiteral("姓名"));
    headTail(r, true, 2, 3, QStringLiteral("职务"));
    headTail(r, true, 3, 3, QStringLiteral("金额"));
    headTail(r, false, 1, 5, QStringLiteral("联系人："));
    headTail(r, false, 2, 5, QString(), QStringLiteral("LinkPerson"));
    apply(r);
}

} // namespace

int main(int argc, char **argv)
{
    // Wrong usage ends with 2, which a caller can tell from 1 for a failed preparation.
    if (argc != 2) {
        std::fprintf(stderr, "usage: e2e_entry_setup <program folder>\n");
        return 2;
    }
    // Must precede QApplication, which picks its platform plugin while it is constructed;
    // offscreen lets the program run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Made absolute so that a relative argument keeps its meaning if the working directory
    // changes.
    qputenv("VARNOLT_HOME", QDir(QString::fromLocal8Bit(argv[1])).absolutePath().toLocal8Bit());
    QApplication app(argc, argv);
    PrintedDialogs boxes;
    varnolt::ui::setDialogs(&boxes);
    auto svr = std::make_unique<TAppSvr>();
    AppSvr = svr.get();
    CurUserName = QStringLiteral("USER");
    int status = 0;
    try {
        if (!AppSvr->DataModuleCreate())
            throw Failed{QStringLiteral("the data module")};
        if (!CreateYear(Year))
            throw Failed{QStringLiteral("the year")};
        unit(QStringLiteral("001"), QStringLiteral("某部"), true);
        unit(QStringLiteral("001001"), QStringLiteral("第一单位"), false);
        fixedForm();
        listReport();
        // A message box counts as a failure even when the calls themselves reported success.
        if (boxes.shown)
            throw Failed{QStringLiteral("a message box")};
    } catch (const Failed &f) {
        std::fprintf(stderr, "e2e_entry_setup: %s\n", qPrintable(f.what));
        status = 1;
    }
    // Torn down in reverse: the global first, then the server while boxes is still installed, and
    // the dialogs last, before boxes goes out of scope.
    AppSvr = nullptr;
    svr.reset();
    varnolt::ui::setDialogs(nullptr);
    return status;
}
