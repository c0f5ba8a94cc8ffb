/*
 * Does money arithmetic on decimal digits, decides edit conditions and computes cross-report
 * formulas. A double becomes a Decimal through its shortest text, is shifted, rounded or added
 * there, and goes back to the nearest double. CalcFormulaValue ties the parts together: it reads
 * each term with ReadQuotedTermValue, converts and rounds it, and hands the list to
 * CombineFormulaTerms. The public functions that build a Decimal first turn away infinities and
 * NaN, which it cannot hold.
 */
#include "entry/UntFormulaEngine.h"

#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "platform/db/Database.h"
#include "templates/FormulaGrammar.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// A decimal number: (-1)^neg × digits × 10^exp, digits without leading zeros ("0" for zero).
struct Decimal {
    bool neg = false;
    std::string digits = "0";
    int exp = 0;

    // Compares the text, so it holds only for normalized digits: "000" would not count as zero.
    bool isZero() const { return digits == "0"; }

    void normalize()
    {
        const size_t nz = digits.find_first_not_of('0');
        digits = nz == std::string::npos ? std::string("0") : digits.substr(nz);
        // Zero gets one form, without sign or exponent, so a result such as -0.004 rounded to 2
        // places comes back as plain 0.
        if (isZero()) {
            neg = false;
            exp = 0;
            return;
        }
        // Trailing zeros move into the exponent, so equal values look alike.
        while (digits.size() > 1 && digits.back() == '0') {
            digits.pop_back();
            ++exp;
        }
    }

    // The shortest decimal text that reads back as this double.
    static Decimal fromDouble(double x)
    {
        // Needs a finite x, because the parsing below relies on an 'e' in the text. 2.675 prints
        // as "2.675e+00"; dropping the point moves three digits into the exponent, which gives
        // digits 2675 and exp -3.
        Decimal d;
        char buf[64];
        const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
        std::string s(buf, res.ptr);
        size_t i = 0;
        if (!s.empty() && s[0] == '-') {
            d.neg = true;
            i = 1;
        }
        const size_t e = s.find('e');
        std::string mant = s.substr(i, e - i);
        int exponent = std::atoi(s.c_str() + e + 1);
        const size_t dot = mant.find('.');
        if (dot != std::string::npos) {
            exponent -= int(mant.size() - dot - 1);
            mant.erase(dot, 1);
        }
        d.digits = mant;
        d.exp = exponent;
        d.normalize();
        return d;
    }

    double toDouble() const
    {
        // The text goes through strtod in one conversion, so there is a single rounding to binary;
        // multiplying by a power of ten would add another.
        const std::string s = (neg ? "-" : "") + digits + "e" + std::to_string(exp);
        return std::strtod(s.c_str(), nullptr);
    }

    // Digits as an integer scaled to exponent `e` (e <= exp).
    std::string scaledTo(int e) const { return digits + std::string(size_t(exp - e), '0'); }
};

// Unsigned decimal strings of equal meaning (no sign), for the exact sum.
int compareMagnitude(const std::string &a, const std::string &b)
{
    // The longer string is the larger number only without leading zeros, which is why add() strips
    // both operands first.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::string addMagnitude(const std::string &a, const std::string &b)
{
    std::string r;
    int carry = 0;
    // The loop runs on while a carry is left, so the result can be one digit longer: "95" + "7"
    // writes 2, then 0, then the carried 1, giving "102".
    for (int i = int(a.size()) - 1, j = int(b.size()) - 1; i >= 0 || j >= 0 || carry; --i, --j) {
        const int s = (i >= 0 ? a[size_t(i)] - '0' : 0) + (j >= 0 ? b[size_t(j)] - '0' : 0) + carry;
        r.insert(r.begin(), char('0' + s % 10));
        carry = s / 10;
    }
    return r;
}

// a - b with a >= b.
std::string subMagnitude(const std::string &a, const std::string &b)
{
    // The result keeps the length of a and may start with zeros ("100" - "99" gives "001"); the
    // caller normalizes it. With a < b the last borrow would be lost.
    std::string r;
    int borrow = 0;
    for (int i = int(a.size()) - 1, j = int(b.size()) - 1; i >= 0; --i, --j) {
        int s = (a[size_t(i)] - '0') - (j >= 0 ? b[size_t(j)] - '0' : 0) - borrow;
        borrow = s < 0;
        if (s < 0)
            s += 10;
        r.insert(r.begin(), char('0' + s));
    }
    return r;
}

std::string stripLeadingZeros(const std::string &s)
{
    const size_t nz = s.find_first_not_of('0');
    return nz == std::string::npos ? std::string("0") : s.substr(nz);
}

Decimal add(const Decimal &x, const Decimal &y)
{
    // Both operands are brought to the smaller exponent so that their digits line up: 1.5 +
    // (-0.25) becomes 150 and 25 at exp -2, and the subtraction gives 125, that is 1.25.
    const int e = std::min(x.exp, y.exp);
    const std::string a = stripLeadingZeros(x.scaledTo(e)), b = stripLeadingZeros(y.scaledTo(e));
    Decimal r;
    r.exp = e;
    if (x.neg == y.neg) {
        r.neg = x.neg;
        r.digits = addMagnitude(a, b);
    } else if (compareMagnitude(a, b) >= 0) {
        r.neg = x.neg;
        r.digits = subMagnitude(a, b);
    } else {
        r.neg = y.neg;
        r.digits = subMagnitude(b, a);
    }
    r.normalize();
    return r;
}

// floor(x × 10^D + 0.5) / 10^D on the decimal digits.
Decimal roundHalfUp(Decimal d, int places)
{
    // With no digit beyond the wanted place there is nothing to cut, and the subtraction below
    // would go negative.
    if (d.isZero() || d.exp >= -places)
        return d;
    const size_t drop = size_t(-places - d.exp);
    // Pads so that at least one digit is kept: 0.004 at 2 places drops one digit of "4", so it
    // becomes "04", with "0" kept and "4" dropped.
    if (d.digits.size() < drop + 1)
        d.digits.insert(0, drop + 1 - d.digits.size(), '0');
    std::string kept = d.digits.substr(0, d.digits.size() - drop);
    const std::string dropped = d.digits.substr(d.digits.size() - drop);
    bool up;
    if (!d.neg) {
        up = dropped[0] >= '5';
    } else {
        // Towards plus infinity: a negative half goes up to the smaller magnitude.
        up = dropped[0] > '5' || (dropped[0] == '5' && dropped.find_first_not_of('0', 1) != std::string::npos);
    }
    if (up)
        kept = addMagnitude(kept, "1");
    d.digits = kept;
    d.exp = -places;
    d.normalize();
    return d;
}

// Powers of ten of the money units 0..3 in yuan.
int moneyExponent(int unit)
{
    switch (unit) {
    case muYuan: return 0;
    case muThousand: return 3;
    case muTenThousand: return 4;
    case muHundredMillion: return 8;
    // -1 marks a unit that is not an amount of money, such as persons; ConvertMoney then leaves
    // the value alone.
    default: return -1;
    }
}

} // namespace

// True when the shortest decimal form of value has at most `digits` decimals, so that rounding it
// changes nothing: value is then the double nearest to some k / 10^digits, which the division of
// the rounded scaled value gives back exactly (both steps are correctly rounded). Most stored
// amounts have their two decimals already and skip the decimal arithmetic.
static bool hasAtMostDecimals(double value, int digits)
{
    static const double powers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    if (digits < 0 || digits > 8)
        return false;
    const double p = powers[digits];
    const double scaled = std::round(value * p);
    // Below 2^53 each whole number is exact in a double, which the division test needs. Zero is
    // refused so that it takes the decimal path, where -0.0 loses its sign.
    return value != 0 && std::fabs(scaled) < 9007199254740992.0 && scaled / p == value;
}

double RoundHalfUp(int digits, double value)
{
    if (!std::isfinite(value))
        return value;
    if (hasAtMostDecimals(value, digits))
        return value;
    // Negative digits also work here and round to tens or hundreds: -2 turns 1250 into 1300.
    return roundHalfUp(Decimal::fromDouble(value), digits).toDouble();
}

double ConvertMoney(int to, int from, double value)
{
    const int et = moneyExponent(to), ef = moneyExponent(from);
    if (et < 0 || ef < 0 || et == ef || !std::isfinite(value))
        return value;
    Decimal d = Decimal::fromDouble(value);
    // Only the exponent moves, so no digit is lost: 1.5 in unit 3 taken to unit 1 goes from exp -1
    // to 4, giving 150000. Zero must keep exp 0.
    if (!d.isZero())
        d.exp += ef - et;
    return d.toDouble();
}

int MoneyUnitDigits(int moneyUnit)
{
    Q_UNUSED(moneyUnit)
    return 2;
}

double RoundQuotedValue(double value)
{
    if (!std::isfinite(value))
        return value;
    if (hasAtMostDecimals(value, 2))
        return value;
    // The two steps can differ from a single one: 0.00495 becomes 0.005 and then 0.01, while
    // rounding straight to 2 places gives 0. Comparisons with stored values depend on keeping
    // both.
    return roundHalfUp(roundHalfUp(Decimal::fromDouble(value), 4), 2).toDouble();
}

double AddExact(double a, double b)
{
    if (!std::isfinite(a) || !std::isfinite(b))
        return a + b;
    return add(Decimal::fromDouble(a), Decimal::fromDouble(b)).toDouble();
}

// ---- Edit conditions ---------------------------------------------------------------------------

QString ConditionFieldText(const QString &field, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    static const QStringList yesNo = {QStringLiteral("IsAtBJ"), QStringLiteral("IsDept"), QStringLiteral("IsLeaf")};
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    bool numeric = false;
    const double n = value.toDouble(&numeric);
    // Numeric text is left out on purpose of the type test: a number 1 in IsLeaf reads "True", but
    // the string "1" stays "1".
    if (yesNo.contains(field, Qt::CaseInsensitive) && numeric && value.typeId() != QMetaType::QString)
        return n != 0 ? QStringLiteral("True") : QStringLiteral("False");
    return value.toString();
}

bool EvalEditCondition(const QString &condition, const UnitFieldReader &field)
{
    const QVector<ConditionTerm> terms = ParseEditCondition(condition);
    for (int i = 0; i < terms.size(); ++i) {
        const ConditionTerm &t = terms[i];
        const bool holds = ConditionFieldText(t.Field, field(t.Field)) == t.Value;
        const bool last = i == terms.size() - 1;
        // A failing group followed by OR decides nothing; the next group is then tried.
        if (!holds && (last || t.Connective == QLatin1String("AND")))
            return false;
        if (holds && t.Connective == QLatin1String("OR"))
            return true;
    }
    // Reached when there are no terms or when the last group holds.
    return true;
}

bool EvalEditCondition(const QString &condition, const TAdoQuery &unitRow)
{
    return EvalEditCondition(condition, [&](const QString &f) { return unitRow.FieldByName(f); });
}

// ---- Formula values ----------------------------------------------------------------------------

double CombineFormulaTerms(const QVector<FormulaTermValue> &terms)
{
    if (terms.isEmpty())
        return 0;
    double value = terms.first().Value;
    for (int i = 1; i < terms.size(); ++i) {
        // The operator belongs to the term before: 10 "+", 5 "-", 3 gives 12. An operator stored
        // on the last term has no effect.
        const QString &op = terms[i - 1].Method;
        if (op == QLatin1String("+"))
            value = AddExact(value, terms[i].Value);
        else if (op == QLatin1String("-"))
            value = AddExact(value, -terms[i].Value);
    }
    return value;
}

bool ReadQuotedTermValue(int connIndex, const QString &tableName, const QString &fname, int unitId,
                         int quateRowId, const QString &singleMethod, double &value, QString *error)
{
    using namespace varnolt::db;
    value = 0;
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // Names and the method are put into the SQL text, where parameters cannot stand, so they are
    // checked before any statement is built; the ids are bound.
    if (!isValidName(tableName) || !isValidName(fname))
        return fail(QStringLiteral("invalid table or column name"));
    static const QStringList aggregates = {QStringLiteral("sum"), QStringLiteral("avg"), QStringLiteral("min"),
                                           QStringLiteral("max"), QStringLiteral("count")};
    const QString method = singleMethod.trimmed().toLower();
    if (!method.isEmpty() && !aggregates.contains(method))
        return fail(QStringLiteral("unknown method ") + singleMethod);

    const QString column = quoteIdent(fname), table = quoteIdent(tableName);
    QString sql;
    QVariantList params{unitId};
    // The whole-column sum comes first, so a valid singleMethod is ignored for row -1, though an
    // unknown one has already failed above.
    if (quateRowId == -1) {
        sql = QStringLiteral("SELECT SUM(%1) FROM %2 WHERE UnitId = ?").arg(column, table);
    } else if (!method.isEmpty()) {
        sql = QStringLiteral("SELECT %1(%2) FROM %3 WHERE UnitId = ? AND RowNum = ?").arg(method, column, table);
        params << quateRowId;
    } else {
        sql = QStringLiteral("SELECT %1 FROM %2 WHERE UnitId = ? AND RowNum = ? ORDER BY Id LIMIT 1").arg(column, table);
        params << quateRowId;
    }
    TAdoQuery q(connIndex);
    if (!q.Open(sql, params))
        return fail(q.LastError());
    // SUM over no rows still returns one row holding Null, while the plain SELECT returns none;
    // both end as 0.
    const QVariant v = q.IsEmpty() ? QVariant() : q.Fields(0);
    value = v.isNull() ? 0 : v.toDouble();
    return true;
}

double CalcFormulaValue(int formulaId, int reportId, int unitId, int connIndex, int targetMoneyUnit)
{
    // SeqNum order matters because each term's operator applies to the one after it. The inner
    // joins also drop terms whose quoted column or report does not exist.
    const QString sql = QStringLiteral(
        "SELECT fc.SeqNum, fc.QuateRowId, fc.SingleMethod, fc.Method, qc.FName AS QFName, "
        "qm.TableName AS QTableName, qm.MoneyUnit AS QMoneyUnit "
        "FROM FormCanculate fc "
        "JOIN ReportForm f ON f.Id = fc.FormId "
        "JOIN ReportCol qc ON qc.Id = fc.QuateColId "
        "JOIN ReportM qm ON qm.Id = fc.QuateReportId "
        "WHERE fc.FormId = ? AND fc.CurReportId = ? AND f.CanculateType = 2 "
        "ORDER BY fc.SeqNum");
    TAdoQuery terms(connIndex);
    bool ok = terms.Open(sql, {formulaId, reportId});
    QVector<FormulaTermValue> values;
    for (terms.First(); ok && !terms.Eof(); terms.Next()) {
        double v = 0;
        ok = ReadQuotedTermValue(connIndex, terms.FieldByName(QStringLiteral("QTableName")).toString(),
                                 terms.FieldByName(QStringLiteral("QFName")).toString(), unitId,
                                 terms.FieldByName(QStringLiteral("QuateRowId")).toInt(),
                                 terms.FieldByName(QStringLiteral("SingleMethod")).toString(), v);
        if (!ok)
            break;
        // Converted and rounded term by term, as the recalculation writes them.
        v = RoundQuotedValue(ConvertMoney(targetMoneyUnit, terms.FieldByName(QStringLiteral("QMoneyUnit")).toInt(), v));
        // Trimmed because CombineFormulaTerms compares the operator exactly, and "+ " would leave
        // the next term out.
        values.append({v, terms.FieldByName(QStringLiteral("Method")).toString().trimmed()});
    }
    // One failed term discards the whole value instead of returning a partial sum. A formula
    // without terms is no failure and gives 0 silently.
    if (!ok) {
        ShowError(QStringLiteral("计算错误！"));
        return 0;
    }
    return CombineFormulaTerms(values);
}

QString FormulaCycleMessage()
{
    return QStringLiteral("计算公式存在循环引用！");
}
