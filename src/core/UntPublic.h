#pragma once
// Shared routines and the login state that every subsystem uses.
#include <QString>
#include <QVariant>

#include "platform/ui/Dialogs.h"

// ---- Login state (one instance each, living for the whole run) ----
extern QString CurUserId;
extern QString CurUserName;
extern QString CurUserIdentity;
extern QString CurUserPass;
extern QString LoginDate;
extern int CurYear;
extern int CurYearId;
extern QString CurYearPath;
extern int BudgetKind;        // 0 budget, 1 final accounts; the year's data is on connection BudgetKind + 1
extern QString BudgetDBFile;
extern QString FinalDBFile;
extern QString UnitCodeRule;
extern QString CurConnString;
extern QString CurNumFormat;
extern QString CurUnitIsAtBJ;
extern int DBConnected;
extern int ListMenuStyle;
extern unsigned char StartCancelled;
extern int CurFunction;       // 1 templates, 2 data entry, 3 budget units, 4 data packing, 0 otherwise

// ---- Message boxes ----
// Information box captioned "提示信息".
void ShowInfo(const QString &message);
// Error box captioned "错误信息"; the text is a carriage return followed by the message. `where` is not shown.
void ShowError(const QString &message, const QString &where = QString());
// Yes/No question with the caller's caption; true unless the answer is No.
bool AskYesNo(const QString &message, const QString &caption);
// The four-button overwrite question: Yes 覆盖, YesToAll 全部覆盖, No 取消, NoToAll 全部取消.
varnolt::ui::Answer ShowMessageDlg(const QString &message, const QString &caption);

// ---- Files ----
// The program folder with a trailing separator.
QString GetAppPath();
