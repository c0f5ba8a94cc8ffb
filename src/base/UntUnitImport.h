#pragma once
// Units of earlier business years: which years have units, the newest earlier year with units
// under a parent, and copying a unit with its missing ancestors into the current year.
#include <QList>
#include <QString>

// Business years other than `exceptYear` that have units, newest first.
QList<int> YearsWithUnits(int exceptYear);
// The newest year before the current one with non-department units under parentCode; 0 for none.
int EarlierYearWithChildren(const QString &parentCode);
// Whether `year` has no unit with this code.
bool UnitNotInYear(const QString &code, int year);

// Copies the unit `code` of `fromYear` into the current year, with every ancestor the current year
// lacks (the ancestors keep their stored IsLeaf, the unit is a leaf; a unit in Beijing gets the
// ProCode 110000). Ancestors that exist become non-leaves and lose their own report rows; one that
// already holds figures refuses the copy, as does a sibling of the same name. One unit of work;
// shows "导入单位信息成功！", the refusal, or the error box "导入单位信息失败！". True when copied.
bool CopyUnitWithAncestors(const QString &code, int fromYear);
