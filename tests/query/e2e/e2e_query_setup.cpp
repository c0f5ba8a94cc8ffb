// Prepares a copy of the program folder for the query and analysis run of the real program: the
// business year 2027 with its databases, the department 001 with the units 001001 甲所 (in Beijing)
// and 001002 乙所 (outside), and in the final-accounts database the applied fixed form FixQ 工资表
// (rows 工资, 补贴, 合计; columns 项目, 金额, 人数) with both units' figures:
//   甲所 工资 100.5 / 3, 补贴 10;  乙所 工资 200.25 / 4, 补贴 20.
//   e2e_query_setup <program folder>
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "core/UntSession.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <cstdio>
#include <memory>

#include "../../support/E2eSetup.h"

using namespace e2e;

namespace {

// Inserts one unit and returns the value of exec, which main passes on as the UnitId of the form's
// figures. A department row gets an empty ParenCode and is no leaf; a lower unit takes its first
// three digits as parent. IDClass is the code length divided by three, so 001 gives 1 and 001001
// gives 2.
int unit(const QString &code, const QString &name, bool dept, bool atBJ)
{
    return int(exec(0, QStringLiteral("INSERT INTO Unit (CurYear, Dept_Code, Dept_Name, UnitTypeCode, UnitTypeName, UnitCode, "
                                      "ParenCode, IsDept, IsLeaf, IDClass, Name, IsAtBJ) "
                                      "VALUES (?, '001', '某部', '01', '行政单位', ?, ?, ?, ?, ?, ?, ?)"),
                    {Year, code, dept ? QString() : code.left(3), dept ? 1 : 0, dept ? 0 : 1, int(code.size()) / 3, name,
                     atBJ ? 1 : 0}));
}

// Builds the form from the top down, because each insert needs the keys of the ones before: the
// form's key r goes into its columns, the column keys into the fixed rows, and both into the
// cells. The pairs are unit key and unit code, at most two of them, since the figures below have
// two rows.
void fixedForm(const QList<std::pair<int, QString>> &units)
{
    // StartRow 4 and TailRow 7 enclose the three fixed rows 4 to 6. The heading cells added
    // further down fill rows 1 to 3, so these numbers have to change together.
    const int r = int(exec(Final, QStringLiteral("INSERT INTO ReportM (YearId, Caption, ShowStr, RepNum, RepType, TotalType, "
                                                 "MoneyUnit, BudgetType, AdaptScope, UnitType, PageNum, StartRow, TailRow, "
                                                 "RowNum, ColNum, TotalShowCol, TableName, IsPack, IsApply, SheetSize, "
                                                 "PaperOrient) VALUES (?, 'FixQ', '工资表', '01', 0, 0, 0, 2, 1, '0', 1, 4, 7, "
                                                 "9, 4, 1, 'FixQ', 0, 1, 9, 0)"),
                           {CurYearId}));
    // A fixed column is not editable, so IsFiexedCol and EditType are written as opposites. A size
    // of 20 is given to type 2 alone; the other types get 0.
    const auto column = [r](const char *f, const QString &caption, int type, int num, bool fixed) {
        return int(exec(Final, QStringLiteral("INSERT INTO ReportCol (ReportId, FName, FieldType, SizeNum, DateStyle, Caption, "
                                              "IsCheckOnce, IsFiexedCol, EditType, IsCanculate, IsQuate, IsTotal, Font, "
                                              "FontStyle, FontSize, Align, ColNum) "
                                              "VALUES (?, ?, ?, ?, 0, ?, 0, ?, ?, 0, 0, 0, 0, 0, 9, 33, ?)"),
                        {r, QLatin1String(f), type, type == 2 ? 20 : 0, caption, fixed ? 1 : 0, fixed ? 0 : 1, num}));
    };
    // The field names and types given here have to agree with the FixQ table created below: Item
    // is a VARCHAR, Amt a DOUBLE and Num an INTEGER.
    const int item = column("Item", QStringLiteral("项目"), 2, 1, true);
    const int amt = column("Amt", QStringLiteral("金额"), 4, 2, false);
    const int num = column("Num", QStringLiteral("人数"), 1, 3, false);
    int rowNum = 4;
    // The row names belong to the fixed column, so they are stored under the key of item, with row
    // numbers 4, 5 and 6. The figures inserted at the end use the same numbers and texts.
    for (const QString &text : {QStringLiteral("工资"), QStringLiteral("补贴"), QStringLiteral("合计")}) {
        const int row = int(exec(Final, QStringLiteral("INSERT INTO ReportFiexedRow (ColId, ReportId, ShowStr, RowNum) "
                                                       "VALUES (?, ?, ?, ?)"),
                                 {item, r, text, rowNum++}));
        // One cell for each pair of fixed row and value column, six in all. The fixed column
        // itself gets no cells here.
        for (int col : {amt, num})
            exec(Final, QStringLiteral("INSERT INTO ReportForm (ReportId, ColId, RowId, EditType, EditCondition, ShowStr, "
                                       "IsCanculate, CanculateType) VALUES (?, ?, ?, 1, '', '', 0, 0)"),
                 {r, col, row});
    }
    // Adds a heading of a single cell, so its start and end positions are the same. With a field
    // name the cell has ShowType 2 and an empty ShowStr; without one it has ShowType 1 and shows
    // its text.
    const auto head = [r](int col, int row, const QString &text, const QString &field, bool title) {
        exec(Final, QStringLiteral("INSERT INTO ReportHeadTail (ReportId, HeadOrTail, Col, Row, StartCol, StartRow, EndCol, "
                                   "EndRow, IsTitle, ShowType, AssociateField, ShowStr, Font, FontStyle, FontSize, Align, "
                                   "LineType, LineSize, CellTextStyle) VALUES (?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 9, 33, "
                                   "'', 0, 0)"),
             {r, col, row, col, row, col, row, title ? 1 : 0, field.isEmpty() ? 1 : 2, field, field.isEmpty() ? text : QString()});
    };
    head(1, 1, QString(), QString(), true);
    head(1, 2, QStringLiteral("单位名称："), QString(), false);
    // The one heading tied to a field: it stands beside the label 单位名称： and takes the field Name
    // in place of a fixed text.
    head(2, 2, QString(), QStringLiteral("Name"), false);
    head(1, 3, QStringLiteral("项目"), QString(), false);
    head(2, 3, QStringLiteral("金额"), QString(), false);
    head(3, 3, QStringLiteral("人数"), QString(), false);
    // The form's description alone holds no figures; they live in this table, whose name is the
    // TableName stored in ReportM. It must exist before the inserts below.
    if (!AppSvr->Conn(Final).createTable(QStringLiteral("FixQ"),
                                         QStringLiteral("Id INTEGER PRIMARY KEY AUTOINCREMENT, UnitId INTEGER, UnitCode "
                                                        "VARCHAR(200), OutFlag INTEGER, RecieveFlag INTEGER, RowNum INTEGER, "
                                                        "Item VARCHAR(50), Amt DOUBLE, Num INTEGER")))
        throw Failed{QStringLiteral("the table FixQ")};
    // Each line is one unit in the order amount of 工资, amount of 补贴, headcount of 工资. The order
    // differs from that of the inserted fields, hence the indexes f[0], f[2], f[1] below.
    const double figures[2][3] = {{100.5, 10, 3}, {200.25, 20, 4}};
    for (int i = 0; i < units.size(); ++i) {
        const auto &[id, code] = units.at(i);
        const double *f = figures[i];
        const QString insert = QStringLiteral("INSERT INTO FixQ (UnitId, UnitCode, OutFlag, RecieveFlag, RowNum, Item, Amt, Num) "
                                              "VALUES (?, ?, 0, 0, ?, ?, ?, ?)");
        exec(Final, insert, {id, code, 4, QStringLiteral("工资"), f[0], f[2]});
        exec(Final, insert, {id, code, 5, QStringLiteral("补贴"), f[1], 0});
        // The total is stored as a row of its own and is worked out here: 100.5 + 10 = 110.5 for
        // the first unit and 200.25 + 20 = 220.25 for the second. The headcount is that of 工资, as
        // 补贴 has 0.
        exec(Final, insert, {id, code, 6, QStringLiteral("合计"), f[0] + f[1], f[2]});
    }
}

} // namespace

// Returns 0 when the folder is ready, 1 when a step failed and 2 for a wrong number of arguments.
// The steps depend on each other: data module, year, units, then the form that refers to the
// units' keys.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: e2e_query_setup <program folder>\n");
        return 2;
    }
    // Qt chooses its platform plugin while QApplication is constructed, so this has to be set
    // before that. The offscreen plugin needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The folder is made absolute, so a relative argument does not depend on a later change of the
    // working directory.
    qputenv("VARNOLT_HOME", QDir(QString::fromLocal8Bit(argv[1])).absolutePath().toLocal8Bit());
    QApplication app(argc, argv);
    // Declared before the server, and therefore still alive while the server is destroyed. The
    // pointer handed to setDialogs must be taken back before this object goes out of scope.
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
        // The rule 33 fits the codes inserted next: three digits for the department and three more
        // for the units under it.
        exec(0, QStringLiteral("INSERT OR REPLACE INTO Options (Sys_Code, Sys_Name, Sys_Value) VALUES ('01', '编码规则', '33')"));
        unit(QStringLiteral("001"), QStringLiteral("某部"), true, true);
        const int a = unit(QStringLiteral("001001"), QStringLiteral("甲所"), false, true);
        const int b = unit(QStringLiteral("001002"), QStringLiteral("乙所"), false, false);
        fixedForm({{a, QStringLiteral("001001")}, {b, QStringLiteral("001002")}});
        // A box shown by the program counts as a failure even when no step threw, so a
        // half-prepared folder does not end with status 0.
        if (boxes.shown)
            throw Failed{QStringLiteral("a message box")};
    } catch (const Failed &f) {
        std::fprintf(stderr, "e2e_query_setup: %s\n", qPrintable(f.what));
        status = 1;
    }
    // The global is cleared before the object it points to is destroyed, so it does not dangle
    // during or after the reset.
    AppSvr = nullptr;
    svr.reset();
    varnolt::ui::setDialogs(nullptr);
    return status;
}
