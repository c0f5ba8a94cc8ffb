#pragma once
// Identity-card numbers of a list report against the sheet itself and against the other units'
// data of every applied list report of the year.
#include <QString>

class TSheetCheck;

// One row per data row of every applied list report (RepType 1) of the current year and kind
// `budgetType` (1 budget, 2 final accounts) that has an identity-card column: name, Uid, unitid,
// unitcode, id, IsCheckOnceField, PersonName and, when any of them has a sequence column,
// AuotIdField (Null in the parts of reports without one). Empty without such a report and on any
// failure; *ok tells the two apart.
QString GetPersonIdSql(int budgetType, int connIndex, bool *ok = nullptr);

// The identity-card column `idCol` over rows first..last of the run's sheet: each number's
// validity and uniqueness in the sheet, the same number in another unit (findings), and 15/18
// digit pairs under the same name (notes). `nameCol` 0 when the sheet has no name column. True
// when the column gave no finding; a statement that fails makes it false.
bool CheckPersons(TSheetCheck &run, int nameCol, int idCol, int first, int last);

// The 15-character form of an 18-character number for the pair test: its first 6 characters and
// its characters 9 to 17.
QString ShortenId18(const QString &number);
