// One real receipt in a process of its own, for the kill test of test_exchange:
//   receipt_child template|data <pack> <year> <yearId> <packType>
// in the program folder that VARNOLT_HOME names, on its system and year databases. Boxes are
// recorded, not shown. Writes "receiving" to stdout when the receipt starts; exits 0 when it
// succeeded, 1 when it failed, 2 on a wrong call.
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "exchange/UntRecieveData_Two.h"
#include "exchange/UntRecieveStyle.h"
#include "platform/cell/TCell5.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6)
        return 2;
    const QString what = args.at(1), pack = args.at(2);
    CurYear = args.at(3).toInt();
    CurYearId = args.at(4).toInt();
    const int packType = args.at(5).toInt();
    BudgetKind = packType - 1;
    BudgetDBFile = QStringLiteral("%1Y_Dazodad.mdb").arg(CurYear);
    FinalDBFile = QStringLiteral("%1J_Dazodad.mdb").arg(CurYear);

    varnolt::test::ScriptedDialogs boxes;
    TAppSvr svr;
    AppSvr = &svr;
    const QString home = GetAppPath();
    if (!svr.ConnectDB(home + QStringLiteral("System_Dazodad.mdb"), QStringLiteral("admin"), QString(), 0)
        || !svr.ConnectDB(home + BudgetDBFile, QStringLiteral("admin"), QString(), 1)
        || !svr.ConnectDB(home + FinalDBFile, QStringLiteral("admin"), QString(), 2))
        return 2;

    bool ok = false;
    if (what == QLatin1String("template")) {
        const QStringList tables = ReadStylePackInfo(pack, packType);
        if (tables.isEmpty())
            return 2;
        std::puts("receiving");
        std::fflush(stdout);
        TCell5 cell;
        ok = ImportStylePack(pack, tables, packType, cell);
    } else if (what == QLatin1String("data")) {
        std::puts("receiving");
        std::fflush(stdout);
        TfrmRecieveData_two form;
        ok = form.ImportReportPack(pack);
    } else {
        return 2;
    }
    for (const QString &t : boxes.texts())
        std::printf("box: %s\n", t.toUtf8().constData());
    AppSvr = nullptr;
    return ok ? 0 : 1;
}
