#pragma once
// Money units, rounding, edit conditions and the value of cross-report formulas: the rules that
// the in-sheet formulas, the recalculation of quoting reports, the check, the pack audit and the
// query share. Nothing here needs a widget.
//
// Amounts are rounded on their decimal digits, not on the binary double: a double is read as the
// shortest decimal text that gives it back (2.675 is "2.675"), rounded, and turned into the
// nearest double again. Money-unit conversions shift that decimal point, so 12345.67 yuan are
// exactly 1.234567 ten thousand yuan.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

class TAdoQuery;

// Money units of ReportM.MoneyUnit.
enum MoneyUnitCode { muYuan = 0, muThousand = 1, muTenThousand = 2, muHundredMillion = 3, muPersons = 4 };

// Half-up rounding to `digits` decimals: x·10^digits + 0.5 rounded down (towards minus infinity),
// so 0.125 -> 0.13, -0.125 -> -0.12, 2.675 -> 2.68, 1.005 -> 1.01, -0.126 -> -0.13.
double RoundHalfUp(int digits, double value);
// The value X given in unit `from`, expressed in unit `to`; persons (4) or any unit outside 0..3
// on either side leave X unchanged.
double ConvertMoney(int to, int from, double value);
// Decimals shown for a money unit: 2 for every unit.
int MoneyUnitDigits(int moneyUnit);
// A quoted value as the recalculation writes it: rounded to 4 decimals, then half up to 2.
double RoundQuotedValue(double value);
// The exact decimal sum a + b (0.1 + 0.2 is 0.3).
double AddExact(double a, double b);

// ---- Edit conditions ----
// The unit row's field (by Unit column name) as text; booleans read "True"/"False".
using UnitFieldReader = std::function<QVariant(const QString &field)>;
// A chain of "(field=value)" groups joined by and/or, read from the left: a failing group answers
// false when it is the last or followed by AND, a holding group answers true when followed by
// OR; so "A and B or C" means A AND (B OR C). Values compare exactly, case and all. An empty
// condition holds.
bool EvalEditCondition(const QString &condition, const UnitFieldReader &field);
// The same on a data set positioned on the unit's Unit row.
bool EvalEditCondition(const QString &condition, const TAdoQuery &unitRow);
// A stored field value as a condition reads it: yes/no columns of Unit (IsAtBJ, IsDept, IsLeaf)
// and bool values as "True"/"False", Null as "".
QString ConditionFieldText(const QString &field, const QVariant &value);

// ---- Formula values ----
// One term's value and the operator stored after it ("+", "-" or empty).
struct FormulaTermValue {
    double Value = 0;
    QString Method;
};
// The value of a formula from its terms in SeqNum order: the first term starts it; every later
// term is added when the term before it has "+", subtracted with "-", and left out otherwise.
// The sum is exact in decimals; no rounding.
double CombineFormulaTerms(const QVector<FormulaTermValue> &terms);

// Reads one quoted term for a unit from the quoted report's data table on connection `connIndex`:
// quateRowId -1: the sum of the column over all the unit's rows; otherwise the column of the
// unit's row whose RowNum is quateRowId (the first in Id order), or, with a singleMethod ("sum",
// "avg", "min", "max", "count"), that aggregate over those rows. Null and no row read as 0.
// False (value 0, *error set) when a name is not a valid table or column name, the method is
// unknown, or the statement fails.
bool ReadQuotedTermValue(int connIndex, const QString &tableName, const QString &fname, int unitId,
                         int quateRowId, const QString &singleMethod, double &value, QString *error = nullptr);

// The value of cross-report formula `formulaId` of report `reportId` for a unit, in money unit
// `targetMoneyUnit`, on connection `connIndex`: each term read as above, converted from its report's
// money unit and rounded as the recalculation rounds it, then combined by CombineFormulaTerms —
// so a value the recalculation wrote always matches. Any failure: ShowError "计算错误！" and 0.
double CalcFormulaValue(int formulaId, int reportId, int unitId, int connIndex, int targetMoneyUnit);

// ---- Propagation ----
// "计算公式存在循环引用！": formulas that quote each other in a cycle.
QString FormulaCycleMessage();
// Repeats `round` on the cells it gives back until a round gives none. `round` recomputes the
// formulas that read one of the given cells and returns the cells it recomputed. Without a cycle
// no chain of rounds is longer than the number of formula cells; a longer one stops with false,
// and the caller reports FormulaCycleMessage().
template<typename List, typename Round>
bool RunFormulaRounds(List changed, int formulaCount, Round round)
{
    for (int pass = 0; !changed.isEmpty(); ++pass) {
        if (pass > formulaCount)
            return false;
        changed = round(changed);
    }
    return true;
}
