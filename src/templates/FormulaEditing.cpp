/*
 * Builds condition and formula text piece by piece. The editing functions look at the end of the
 * string, or at the selection, and either change it in place and return true or leave it untouched
 * and return false. No state is kept besides the string, so its ending decides which piece may
 * come next. Cuts test only the removed piece, so the remainder can be ill-formed until
 * CheckEditorText judges the whole text.
 */
#include "templates/FormulaEditing.h"

#include <algorithm>

#include "templates/FormulaGrammar.h"

QString SelectItemMessage()
{
    return QStringLiteral("请选择特定列项进行操作！");
}

QString FormulaNeedsAdjustMessage()
{
    return QStringLiteral("公式需调整,请重新设置!");
}

namespace {

// Case-sensitive and untrimmed, matching the lowercase words ConditionAddConnective appends.
bool endsWithConnective(const QString &t)
{
    return t.endsWith(QLatin1String("and")) || t.endsWith(QLatin1String("or"));
}

// ASCII digits only; QChar::isDigit would also accept digits of other scripts.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool validSelection(const QString &text, int start, int length)
{
    return start >= 0 && length > 0 && start + length <= text.size();
}

} // namespace

// Leaves the parenthesis open until ConditionAddValue closes it: "" becomes "(F", then "(F=", then
// "(F=3)", and only then may a connective follow.
bool ConditionAddField(QString &condition, const QString &fieldName)
{
    if (fieldName.isEmpty() || !(condition.isEmpty() || endsWithConnective(condition)))
        return false;
    condition += QLatin1Char('(') + fieldName;
    return true;
}

bool ConditionAddEqual(QString &condition)
{
    // What passes these tests is a text ending in a field name whose group is still open.
    if (condition.isEmpty() || condition.endsWith(QLatin1Char('=')) || endsWithConnective(condition)
        || condition.endsWith(QLatin1Char(')')))
        return false;
    condition += QLatin1Char('=');
    return true;
}

bool ConditionAddValue(QString &condition, const QString &value)
{
    if (value.isEmpty() || !condition.endsWith(QLatin1Char('=')))
        return false;
    condition += value + QLatin1Char(')');
    return true;
}

bool ConditionAddConnective(QString &condition, bool withAnd)
{
    if (!condition.endsWith(QLatin1Char(')')))
        return false;
    condition += withAnd ? QStringLiteral("and") : QStringLiteral("or");
    return true;
}

bool ConditionCutSelection(QString &condition, int start, int length)
{
    if (!validSelection(condition, start, length))
        return false;
    const QString selected = condition.mid(start, length);
    const bool connective = selected == QLatin1String("and") || selected == QLatin1String("or");
    // Only the outer characters count, so "(a=1)and(b=2)" can be cut in one go; blanks after the
    // closing parenthesis are tolerated, blanks before the opening one are not.
    const bool group = selected.startsWith(QLatin1Char('(')) && selected.trimmed().endsWith(QLatin1Char(')'));
    if (!connective && !group)
        return false;
    condition.remove(start, length);
    return true;
}

bool FormulaAddTerm(QString &formula, FormulaKind kind, const QString &fname, const QString &caption, int row,
                    const QString &sourceCaption)
{
    if (fname.isEmpty())
        return false;
    const bool afterSum = formula.endsWith(QLatin1String("sum"));
    // A list source is accepted only directly after "sum"; the other kinds may also start the
    // formula or follow an operator.
    if (kind == FormulaKind::ListSource) {
        if (!afterSum)
            return false;
    } else if (!(formula.isEmpty() || formula.endsWith(QLatin1Char('+')) || formula.endsWith(QLatin1Char('-'))
                 || afterSum)) {
        return false;
    }
    switch (kind) {
    case FormulaKind::InReport:
        formula += CellFormulaTermText(fname, caption, row);
        break;
    case FormulaKind::FixedSource:
        formula += CrossFormulaTermText(QString(), fname, caption, row, sourceCaption);
        break;
    case FormulaKind::ListSource:
        // The row argument is ignored for a list source; -1 is passed in its place.
        formula += CrossFormulaTermText(QString(), fname, caption, -1, sourceCaption);
        break;
    }
    return true;
}

bool FormulaAddSum(QString &formula)
{
    // Trimming serves the test only; "sum" is appended to the text as it stands.
    const QString t = formula.trimmed();
    if (!(t.isEmpty() || t.endsWith(QLatin1Char('+')) || t.endsWith(QLatin1Char('-'))))
        return false;
    formula += QStringLiteral("sum");
    return true;
}

bool FormulaAddOperator(QString &formula, QChar op)
{
    if ((op != QLatin1Char('+') && op != QLatin1Char('-')) || !formula.trimmed().endsWith(QLatin1Char(')')))
        return false;
    formula += op;
    return true;
}

bool FormulaCutSelection(QString &formula, int start, int length)
{
    if (!validSelection(formula, start, length))
        return false;
    const QString selected = formula.mid(start, length);
    // An operator may be cut alone or together with the "sum" after it; other selections must be
    // parenthesised.
    static const QStringList pieces = {QStringLiteral("sum"), QStringLiteral("+"), QStringLiteral("-"),
                                       QStringLiteral("+sum"), QStringLiteral("-sum")};
    if (!pieces.contains(selected)) {
        if (selected.contains(QLatin1String("and")) || selected.contains(QLatin1String("or")))
            return false;
        if (!selected.startsWith(QLatin1Char('(')) || !selected.endsWith(QLatin1Char(')')))
            return false;
    }
    formula.remove(start, length);
    return true;
}

bool FormulaMemoKeyAllowed(const QString &formula, int start, int length, QChar key)
{
    const QChar backspace(8);
    if (key != backspace && !isDigit(key))
        return false;
    if (start < 0 || length < 0 || start + length > formula.size())
        return false;
    // A selection may only hold digits of a row number; anything else (a column's name or caption)
    // would leave a term the save cannot place.
    const QString selected = formula.mid(start, length);
    // An empty selection passes, so a bare caret goes on to the checks below.
    if (!std::all_of(selected.begin(), selected.end(), isDigit))
        return false;
    // Without a selection, backspace removes the character before the caret, which must be a
    // digit; testing start first keeps the index in range.
    if (key == backspace && length == 0 && (start == 0 || !isDigit(formula[start - 1])))
        return false;
    // What changes starts at `start` (or just before it for a backspace without a selection): only
    // digits may stand between it and the ":" before it, so names that end in a digit are safe too.
    int p = start - 1;
    // With "x:12" and the caret at 4, p runs 3, 2, 1 and stops on the colon, so the key is
    // allowed. With "F12" it stops on "F" and the key is refused; if digits reach the start, p
    // becomes -1 and the key is refused too.
    while (p >= 0 && isDigit(formula[p]))
        --p;
    return p >= 0 && formula[p] == QLatin1Char(':');
}

bool CheckEditorText(int mode, const QString &text, bool listSource)
{
    // Any mode other than 0 is checked as a formula; listSource has no effect on conditions.
    return mode == 0 ? CheckConditionText(text) : CheckFormulaText(text, listSource);
}
