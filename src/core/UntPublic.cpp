#include "core/UntPublic.h"

#include "platform/os/AppPath.h"

QString CurUserId;
QString CurUserName;
QString CurUserIdentity;
QString CurUserPass;
QString LoginDate;
int CurYear = 0;
int CurYearId = 0;
QString CurYearPath;
int BudgetKind = 0;
QString BudgetDBFile;
QString FinalDBFile;
QString UnitCodeRule;
QString CurConnString;
QString CurNumFormat;
QString CurUnitIsAtBJ;
int DBConnected = 0;
int ListMenuStyle = 0;
unsigned char StartCancelled = 0;
int CurFunction = 0;

using namespace varnolt;

void ShowInfo(const QString &message)
{
    ui::dialogs().message(ui::BoxIcon::Information, QStringLiteral("提示信息"), message);
}

void ShowError(const QString &message, const QString &)
{
    ui::dialogs().message(ui::BoxIcon::Warning, QStringLiteral("错误信息"), QLatin1String("\r") + message);
}

bool AskYesNo(const QString &message, const QString &caption)
{
    return ui::dialogs().question(caption, message);
}

ui::Answer ShowMessageDlg(const QString &message, const QString &caption)
{
    return ui::dialogs().overwriteQuestion(caption, message);
}

QString GetAppPath()
{
    return os::appPath();
}
