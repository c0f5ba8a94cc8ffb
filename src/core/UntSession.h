#pragma once
// The business year of the session: opening a year into the login state, the one routine that
// creates a year with its two database files, the unit-coding rule, the province table, and the
// users' passwords.
#include <QString>

// Loads year y into the login state (CurYear, CurYearId, CurYearPath, BudgetDBFile, FinalDBFile)
// and connects its databases on connections 1 and 2. A connection whose database the year lacks
// is closed, never left on another year's file. False (after "<y>年业务数据库连接失败！请检查！")
// when a database of the year cannot be opened.
bool OpenYear(int year);

// Creates business year y: its folder, the budget database (not for 2007) and the final-accounts
// database copied from Tem_Dazodad.mdb, their Years and OperationDatabase rows and the links to the
// shared system tables; then opens it (OpenYear), remembers it as LastYear, shows it in the status
// bar and ensures the province table. Every failure shows its error box and removes what this call
// made, so that a second try can succeed. True when the year was created and opened.
bool CreateYear(int year);

// Whether the Years table has a row for y (false as well when the statement fails).
bool YearExists(int year);

// UnitCodeRule := Sys_Value of the Options row "01", or "" when there is none.
void LoadUnitCodeRule();
// The parent of a unit code under UnitCodeRule: the code cut before its own level's part; "" for a
// first-level code or a code whose length fits no level.
QString GetParentCode(const QString &code);
QString GetParentCode(const QString &code, const QString &rule);

// The Province table of the system database, loaded once from <program folder>Province.txt (GBK),
// then linked into the current year's databases.
void EnsureProvinceTable();
void LinkProvinceTable();

// 1 when the password matches the user's stored one (a hash, or a scrambled value of an older
// system) or that is empty, 2 when it does not match, 3 when there is no user with that id.
int CheckUserPassword(const QString &userId, const QString &password);
// Stores the salted hash of the password as the user's pass, in one transaction on the system
// database (core/UntPassword.h).
bool SaveUserPassword(const QString &userId, const QString &password);

// "系统业务年度:[<y>]", the text of the main window's year panel.
QString YearPanelText(int year);
