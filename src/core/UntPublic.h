#pragma once
// Shared routines and the login state that every subsystem uses.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>

#include "platform/ui/Dialogs.h"

class QWidget;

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

// ---- "|"-delimited records ----
// Items are numbered from 1; a trailing delimiter adds no item ("a|b|" and "a|b" hold two), the
// empty text holds none, and an empty item is an item ("a||c" holds three). An index of 0 or less
// means the last item. Positions and lengths count characters of the QString.
//
// asText: the item, or "" past the last item. Otherwise "position|length": the 1-based position
// of the item and its length; past the end, the position the item would have once the missing
// delimiters were appended, and length 0.
QString GetStrItem(const QString &source, const QString &delimiter, int index, bool asText = true);
// Replaces item `index` by value, first appending delimiters until the item exists.
void SetStrItem(const QString &delimiter, const QString &value, int index, QString &source);
int CountStrItems(const QString &source, const QString &delimiter);

// ---- Files and folders ----
// File names may be given with "\" (stored Windows-style); they are read as "/".
//
// The program folder with a trailing separator.
QString GetAppPath();
// The folder that stands for the Windows system folder: "<program folder>system" (no trailing
// separator). It holds nothing of ours; the controls are compiled into the program.
QString GetSystemDir();
// Today as "yyyy-mm-dd" (from the program's clock, which tests can fix).
QString GetToday();
// Makes the folder (with its parents) and an empty file unless one exists; fullPath is
// folder + "/" + name. False only when the file cannot be made.
bool EnsureFile(const QString &folder, const QString &fileName, QString &fullPath);
void DeleteFileIfExists(const QString &fileName);
// Renames; never replaces an existing file. Each failure shows its own error box.
bool RenameFileChecked(const QString &oldName, const QString &newName);
// mode 0 copies only when the target is missing, mode 1 replaces it, other modes copy nothing;
// true when the target exists afterwards and no copy failed.
bool CopyFileChecked(const QString &source, const QString &target, int mode);
// kind 1 read-only, 2 archive, 3 system, 4 hidden; only read-only has a meaning here (the write
// permissions), the others clear it. Nothing happens for a missing file or another kind.
void SetFileAttr(const QString &fileName, int kind);

// Extracts from an archive opened with the password: every member (all) or those whose upper-cased
// name contains the upper-cased mask, into targetFolder (made when missing), replacing existing
// files. Members whose names would leave targetFolder are never written. The number of files
// extracted; any failure gives 0, without a message.
int ExtractZip(const QString &zipFile, const QString &targetFolder, const QString &password, bool all,
               const QString &mask = QString());

// ---- Varnolt.ini in the program folder (GBK, CR LF, the Windows rules; never a message) ----
QString ReadIniValue(const QString &section, const QString &key);
void WriteIniValue(const QString &section, const QString &key, const QString &value);

// ---- Keyboard filters of edit boxes ----
// Each takes the character of a key press and gives it back when accepted, or QChar() (the key
// cleared) when rejected. Backspace is always accepted.
QChar KeyLettersOnly(QChar key);  // A-Z, a-z
QChar KeyDigitsOnly(QChar key);   // 0-9
enum class KeyFilter { LettersOnly, DigitsOnly };
// Puts the filter on an edit box: rejected key presses and typed-in (input method) text with a
// rejected character never reach it. Tab, Enter and Escape pass (focus and dialog keys); the
// control characters of copy and paste are rejected like any other character.
void InstallKeyFilter(QWidget *edit, KeyFilter filter);

// ---- Lists and values ----
// Drops every item's object reference (the objects are owned elsewhere), then empties the list.
// Works on any list of (text, object) pairs.
template <class List>
void ClearStringsObjects(List &list)
{
    for (auto &item : list)
        item.second = nullptr;
    list.clear();
}
inline QVariant IifVariant(bool condition, const QVariant &a, const QVariant &b)
{
    return condition ? a : b;
}
struct CaptionSql {
    QString caption;
    QString sql;
};
// The relations of query and analysis conditions, index 0 to 6.
extern const std::array<CaptionSql, 7> CompareOps;
// The connectives 并且 AND, 或者 OR.
extern const std::array<CaptionSql, 2> LogicOps;
// The unit-level names 基层, 一级 … 十级, index 0 to 10.
extern const QStringList LevelNames;

// ---- Report-cell formats ----
// Date styles of report columns: 12 2010年03月04日, 13 2010年03月, 22 2010-03-04, 24 2010-03,
// 27 2010.03.04, 28 2010.03. Dates are stored as "yyyy-mm-dd".
QString DateToCellText(int style, const QString &dateText);
QString CellTextToDate(int style, const QString &cellText);
// Length (in GBK bytes), non-digit characters and the date itself all fit the style.
bool IsValidDateText(int style, const QString &text);
// Parses yyyy-m-d / yyyy-mm-dd; invalid QDate when it does not.
QDate ParseDateText(const QString &dateText);
// Sets and returns CurNumFormat: "0." and `digits` zeros, or "0" for no digits.
QString MakeZeroFormat(int digits);
// The GBK byte pairs 0xFF 0xFF and 0xA3 0xA0 each become two blanks, the full-width blank one
// blank; then leading and trailing blanks (and control characters) are trimmed.
QString CleanBlanks(const QString &text);

// ---- Data packs ----
// One applied input template of the year and kind, as the data-pack writer and receiver list
// them and the audit of units' data reads them.
class TRpt
{
public:
    QString TableName;
    QString Show;      // RepNum + " " + ShowStr
    QString UnitType;  // "0": all units
    int ID = 0;        // ReportM.Id
    int MoneyUnit = 0;
    int RepType = 0;   // 0 fixed form, 1 list, 2 cover
    int StartRow = 0;
};
