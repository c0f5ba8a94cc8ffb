/*
 * Checks, takes apart and builds formula and condition texts. The checks shrink each parenthesised
 * group to a short token and judge the skeleton that is left, so an operator inside a caption does
 * not count. The formula parsers share one walk over the groups, while conditions have a loop of
 * their own. Sheet formulas take two routes: a plain split at "+" and "-" for evaluation, and a
 * scan for whole-word references on which searching, replacing and row moves are built.
 */
#include "templates/FormulaGrammar.h"

#include "platform/cell/CellFormula.h"

#include <QRegularExpression>

#include <algorithm>

QString FormulaInvalidMessage()
{
    return QStringLiteral("当前公式不合法，请重新输入！");
}

QString FormulaValidMessage()
{
    return QStringLiteral("公式合法!");
}

namespace {

// QChar::isDigit would also accept the digits of other scripts; here only ASCII digits count as a
// row number.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isOperator(QChar c)
{
    return c == QLatin1Char('+') || c == QLatin1Char('-');
}

// The first group of the text, from its first "(" to its first ")". False when the text lacks
// either, or when the ")" stands before the "(" — a text no button builds; reducing it would
// never end.
bool firstGroup(const QString &t, int &open, int &close)
{
    open = t.indexOf(QLatin1Char('('));
    close = t.indexOf(QLatin1Char(')'));
    return open >= 0 && close > open;
}

} // namespace

// ---- Checks ---------------------------------------------------------------------------------

bool CheckConditionText(const QString &condition)
{
    QString t = condition;
    if (t.isEmpty())
        return true;
    const QString andWord = QStringLiteral("and");
    const QString orWord = QStringLiteral("or");
    // Each pass removes one group and fails when there is none, so the loop ends. "(A=1)and(B=2)"
    // is "1=1a(B=2)" after the first pass and "1=1a1=1" after the second.
    while (t.contains(QLatin1Char('(')) || t.contains(andWord) || t.contains(orWord)) {
        int open = 0, close = 0;
        if (!firstGroup(t, open, close))
            return false;
        // A group without a field ("(=x)") keeps its "=" in front, so that it fails below.
        const bool noField = t.mid(open + 1, 1) == QLatin1String("=");
        t = t.left(open) + (noField ? QStringLiteral("=1") : QStringLiteral("1=1")) + t.mid(close + 1);
        // A connective at the very start is left standing: the text then keeps failing the
        // loop's first rule once the groups are gone.
        const int a = t.indexOf(andWord, 1);
        // One replacement a pass is enough, because the connective behind the group just reduced
        // is the first of its kind left. A word inside a later group's value may be shortened too,
        // which changes nothing: that group is replaced whole.
        if (a > 0)
            t.replace(a, andWord.size(), QStringLiteral("a"));
        const int o = t.indexOf(orWord, 1);
        if (o > 0)
            t.replace(o, orWord.size(), QStringLiteral("o"));
    }
    auto isMark = [](QChar c) { return c == QLatin1Char('=') || c == QLatin1Char('a') || c == QLatin1Char('o'); };
    // front() and back() need a non-empty text, which holds because every replacement leaves at
    // least one character. A trailing connective fails here: "(A=1)and" ends as "1=1a".
    if (isMark(t.front()) || isMark(t.back()))
        return false;
    // Two marks side by side mean that something between them is missing: "(A=1)and(=2)" ends as
    // "1=1a=1" and fails at "a=".
    for (int i = 1; i < t.size(); ++i)
        if (isMark(t[i]) && isMark(t[i - 1]))
            return false;
    return true;
}

// Reduces every term to "1" and every "sum" to "s", then judges the rest. "(A/B:3)+(C/D:4)"
// becomes "1+1", and "sum(A/B:-1:S)+sum(C/D:-1:S)" becomes "s1+s1". An empty text passes in both
// modes.
bool CheckFormulaText(const QString &formula, bool listSource)
{
    QString t = formula;
    if (t.isEmpty())
        return true;
    const QString sumWord = QStringLiteral("sum");
    while (t.contains(QLatin1Char('(')) || t.contains(sumWord)) {
        int open = 0, close = 0;
        if (!firstGroup(t, open, close))
            return false;
        // A term names its column before the "/": a save could not tell which column a term
        // without one means, and would drop it.
        const int slash = t.indexOf(QLatin1Char('/'), open + 1);
        // Covers three cases: no slash at all (-1), an empty name as in "(/B:3)", and a slash that
        // belongs to a later term, as in "(A)+(B/C:1)".
        if (slash <= open + 1 || slash > close)
            return false;
        if (!listSource) {
            // The quoted row follows the first ":" and must be a number.
            const int colon = t.indexOf(QLatin1Char(':'));
            // The "-1" of a list source fails the digit test, so such a term cannot pass in this
            // mode. Terms already reduced hold no colon, so the search may start at the front of
            // the text.
            if (colon < 0 || colon + 1 >= t.size() || !isAsciiDigit(t[colon + 1]))
                return false;
        }
        t = t.left(open) + QStringLiteral("1") + t.mid(close + 1);
        // A "sum" without a group behind it is reduced as well: "(A/B:1)+sum" ends as "1+s" and
        // fails in the last loop, where "s" must be followed by "1".
        const int s = t.indexOf(sumWord);
        if (s >= 0)
            t.replace(s, sumWord.size(), QStringLiteral("s"));
    }
    const QChar one = QLatin1Char('1'), sum = QLatin1Char('s');
    if (listSource) {
        if (!t.contains(sum))
            return false;
        // A bare term beside a summed one is refused for a list source: in "s1+1" the second "1"
        // has "+" on its left, not "s".
        for (int i = 0; i < t.size(); ++i)
            if (t[i] == one && (i == 0 || t[i - 1] != sum))
                return false;
    }
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (isOperator(c)) {
            if (i == 0 || i == t.size() - 1)
                return false;
            // Both neighbours exist, because an operator at either end was refused just above.
            if (isOperator(t[i - 1]) || t[i - 1] == sum || isOperator(t[i + 1]))
                return false;
        } else if (c == sum) {
            if (i + 1 >= t.size() || t[i + 1] != one)
                return false;
            const QString rest = t.mid(i + 1);
            // When no operator follows, exactly one term may stand behind the sum:
            // "sum(A/B:1)(C/D:2)" ends as "s11", so rest is "11" and the text fails.
            const bool operatorFollows = std::any_of(rest.begin(), rest.end(), isOperator);
            if (!operatorFollows && rest != QLatin1String("1"))
                return false;
        }
    }
    return true;
}

// Judges only the operators between groups; the inside of a group is not looked at.
// "(A:x-y)+(B:z)" becomes "1+1" and passes, "(A:x)+" becomes "1+" and fails.
bool CheckColumnFormulaText(const QString &formula)
{
    QString t = formula;
    if (t.isEmpty())
        return true;
    while (t.contains(QLatin1Char('('))) {
        int open = 0, close = 0;
        if (!firstGroup(t, open, close))
            return false;
        t = t.left(open) + QStringLiteral("1") + t.mid(close + 1);
    }
    if (isOperator(t.front()) || isOperator(t.back()))
        return false;
    for (int i = 1; i < t.size(); ++i)
        if (isOperator(t[i]) && isOperator(t[i - 1]))
            return false;
    return true;
}

// ---- Stored texts ---------------------------------------------------------------------------

namespace {

// One parenthesised term after another: `visit` gets the text before the "(", the text inside and
// the operator after the ")"; the text is cut behind that operator for the next term.
template<typename Visit>
void forEachTerm(const QString &formula, Visit visit)
{
    // For "(A:x)+(B:y)" visit receives "", "A:x", "+" and then "", "B:y", "". Each round cuts away
    // at least one whole group, so the walk ends.
    QString t = formula.trimmed();
    while (true) {
        const int open = t.indexOf(QLatin1Char('('));
        if (open < 0)
            break;
        int close = t.indexOf(QLatin1Char(')'), open + 1);
        // An unclosed last term takes the rest of the text; next then lies past the end and stops
        // the loop.
        if (close < 0)
            close = t.size();
        const QString before = t.left(open).trimmed();
        const QString inner = t.mid(open + 1, close - open - 1);
        QString method;
        int next = close + 1;
        // The operator counts only directly behind the ")". With a blank between them method stays
        // empty, and the operator turns up in the text before the next term.
        if (close + 1 < t.size() && isOperator(t[close + 1])) {
            method = t[close + 1];
            next = close + 2;
        }
        visit(before, inner, method);
        if (next >= t.size())
            break;
        t = t.mid(next);
    }
}

} // namespace

// Splits at the first colon alone, so "(A:x:y)" has the caption "x:y". The name is trimmed, the
// caption kept as written. A term dropped for its empty name takes its operator with it.
QVector<ColumnFormulaTerm> ParseColumnFormula(const QString &formula)
{
    QVector<ColumnFormulaTerm> terms;
    forEachTerm(formula, [&](const QString &, const QString &inner, const QString &method) {
        const int colon = inner.indexOf(QLatin1Char(':'));
        ColumnFormulaTerm term;
        term.FName = (colon < 0 ? inner : inner.left(colon)).trimmed();
        term.Caption = colon < 0 ? QString() : inner.mid(colon + 1);
        term.Method = method;
        if (!term.FName.isEmpty())
            terms.append(term);
    });
    return terms;
}

QString ColumnFormulaTermText(const QString &fname, const QString &caption)
{
    return QLatin1Char('(') + fname + QLatin1Char(':') + caption + QLatin1Char(')');
}

// Returns 0 when Row is no number, so a caller that must tell this from a real 0 has to pass ok.
// The "-1" of a list source converts normally.
int CellFormulaTerm::rowNumber(bool *ok) const
{
    bool good = false;
    const int n = Row.toInt(&good);
    if (ok)
        *ok = good;
    return good ? n : 0;
}

// "sum(A/B:-1:S)+" gives SingleMethod "sum", FName "A", Caption "B", Row "-1", SourceCaption "S"
// and Method "+".
QVector<CellFormulaTerm> ParseCellFormula(const QString &formula)
{
    QVector<CellFormulaTerm> terms;
    forEachTerm(formula, [&](const QString &before, const QString &inner, const QString &method) {
        CellFormulaTerm term;
        term.SingleMethod = before;
        term.Method = method;
        const int slash = inner.indexOf(QLatin1Char('/'));
        // Searching behind the slash keeps a colon inside the name from being taken for the one
        // before the row. Without a slash, "(A:3)" still yields a name and a row, with an empty
        // caption.
        const int colon = inner.indexOf(QLatin1Char(':'), slash < 0 ? 0 : slash + 1);
        term.FName = (slash < 0 ? (colon < 0 ? inner : inner.left(colon)) : inner.left(slash)).trimmed();
        if (slash >= 0)
            term.Caption = colon < 0 ? inner.mid(slash + 1) : inner.mid(slash + 1, colon - slash - 1);
        if (colon >= 0) {
            const QString rest = inner.mid(colon + 1);
            const int second = rest.indexOf(QLatin1Char(':'));
            term.Row = (second < 0 ? rest : rest.left(second)).trimmed();
            if (second >= 0) {
                // Records the second colon itself, so "(A/B:3:)" has a source although its caption
                // is empty.
                term.HasSource = true;
                term.SourceCaption = rest.mid(second + 1);
            }
        }
        if (!term.FName.isEmpty())
            terms.append(term);
    });
    return terms;
}

QString CellFormulaTermText(const QString &fname, const QString &caption, int row)
{
    return QLatin1Char('(') + fname + QLatin1Char('/') + caption + QLatin1Char(':') + QString::number(row)
           + QLatin1Char(')');
}

// The parts go in unescaped. ParseCellFormula gives them back unchanged only when the name holds
// no "/", the caption no ":" and none of them a ")".
QString CrossFormulaTermText(const QString &singleMethod, const QString &fname, const QString &caption,
                             int row, const QString &sourceCaption)
{
    return singleMethod + QLatin1Char('(') + fname + QLatin1Char('/') + caption + QLatin1Char(':')
           + QString::number(row) + QLatin1Char(':') + sourceCaption + QLatin1Char(')');
}

// Reads the first term that has a name; the sources of later terms are not compared with it.
QString CrossFormulaSourceCaption(const QString &formula)
{
    const QVector<CellFormulaTerm> terms = ParseCellFormula(formula);
    return terms.isEmpty() ? QString() : terms.first().SourceCaption;
}

// "(A=1)and(B=2)" gives A, 1, "AND" and then B, 2, "". Nothing is trimmed, and a group with an
// empty field is kept, unlike in the formula parsers. The value is everything behind the first
// "=", further "=" signs included.
QVector<ConditionTerm> ParseEditCondition(const QString &condition)
{
    QVector<ConditionTerm> terms;
    const QString &c = condition;
    int pos = c.indexOf(QLatin1Char('('));
    while (pos >= 0) {
        int close = c.indexOf(QLatin1Char(')'), pos + 1);
        if (close < 0)
            close = c.size();
        const QString inner = c.mid(pos + 1, close - pos - 1);
        const int eq = inner.indexOf(QLatin1Char('='));
        ConditionTerm term;
        term.Field = eq < 0 ? inner : inner.left(eq);
        term.Value = eq < 0 ? QString() : inner.mid(eq + 1);
        const int next = close < c.size() ? c.indexOf(QLatin1Char('('), close + 1) : -1;
        if (next >= 0)
            term.Connective = c.mid(close + 1, next - close - 1).toUpper();
        terms.append(term);
        pos = next;
    }
    return terms;
}

// ---- Sheet formulas -------------------------------------------------------------------------

QString SheetFormulaText(const QVector<SheetTerm> &terms)
{
    // Each operator is written behind its own cell, so the last term needs an empty Method. An
    // empty Method earlier on would run two references together, as in "B12C12".
    QString text;
    for (const SheetTerm &t : terms)
        text += CellFormula::referenceText(t.Col, t.Row) + t.Method;
    return text;
}

QVector<SheetFormulaPart> ParseSheetFormula(const QString &formula)
{
    QVector<SheetFormulaPart> parts;
    const QString t = formula.trimmed();
    if (t.isEmpty())
        return parts;
    QChar sign = QLatin1Char('+');
    int start = 0;
    // Runs one step past the last character so that the final part is flushed too. "C7+C8-D9" is
    // cut at 2, 5 and 8 into +C7, +C8 and -D9. A leading "-" first yields a part with empty text.
    for (int i = 0; i <= t.size(); ++i) {
        if (i < t.size() && !isOperator(t[i]))
            continue;
        SheetFormulaPart part;
        part.Sign = sign;
        part.Text = t.mid(start, i - start).trimmed();
        int col = 0, row = 0;
        if (part.Text != QLatin1String("0") && CellFormula::parseReference(part.Text, col, row) && col > 0) {
            part.IsReference = true;
            part.Col = col;
            part.Row = row;
        }
        parts.append(part);
        if (i < t.size())
            sign = t[i];
        start = i + 1;
    }
    return parts;
}

// With C7=5, C8=3 and D9=2, "C7+C8-D9" gives 6. cell is called from left to right, once for each
// occurrence, so a repeated reference is read again. An empty formula gives 0.
double EvalSheetFormula(const QString &formula, const std::function<double(int col, int row)> &cell)
{
    double value = 0;
    for (const SheetFormulaPart &part : ParseSheetFormula(formula)) {
        if (!part.IsReference)
            continue;
        const double v = cell(part.Col, part.Row);
        value += part.Sign == QLatin1Char('-') ? -v : v;
    }
    return value;
}

QVector<SheetReference> SheetFormulaReferences(const QString &formula)
{
    // A reference is a whole word: "C7" inside "AC7" or "C70" is no reference of its own, and a
    // word followed by "(" is a function.
    static const QRegularExpression pattern(QStringLiteral("^\\$?([A-Za-z]+)\\$?([0-9]+)$"));
    QVector<SheetReference> refs;
    const QString &t = formula;
    const int n = t.size();
    auto wordChar = [](QChar c) {
        return isAsciiLetter(c) || isAsciiDigit(c) || c == QLatin1Char('_') || c == QLatin1Char('$');
    };
    int i = 0;
    while (i < n) {
        if (!wordChar(t[i])) {
            ++i;
            continue;
        }
        int j = i;
        while (j < n && wordChar(t[j]))
            ++j;
        // The run is matched whole: in "sum(E6:E8)" the word "sum" has no digits and drops out,
        // while E6 is found at 4 and E8 at 7. "$" belongs to the word, so "$C$7" is one reference
        // of length 4.
        const QRegularExpressionMatch m = pattern.match(QStringView(t).mid(i, j - i));
        // The "(" test keeps out function names shaped like a cell, such as "LOG10(".
        if (m.hasMatch() && (j >= n || t[j] != QLatin1Char('('))) {
            const int col = CellFormula::columnFromLetters(m.capturedView(1));
            bool ok = false;
            const int row = m.captured(2).toInt(&ok);
            // A row too large for an int leaves ok false, and the word is then not reported.
            if (col > 0 && ok)
                refs.append(SheetReference{i, j - i, col, row});
        }
        i = j;
    }
    return refs;
}

// The texts are rebuilt from column and row, so "$C$7" and "C7" yield a single entry.
QStringList SheetFormulaReferenceTexts(const QString &formula)
{
    QStringList texts;
    for (const SheetReference &r : SheetFormulaReferences(formula)) {
        const QString text = CellFormula::referenceText(r.Col, r.Row);
        if (!texts.contains(text))
            texts.append(text);
    }
    return texts;
}

bool SheetFormulaUses(const QString &formula, int col, int row)
{
    const QVector<SheetReference> refs = SheetFormulaReferences(formula);
    for (int k = 0; k < refs.size(); ++k) {
        const SheetReference &r = refs[k];
        if (r.Col == col && r.Row == row)
            return true;
        if (k + 1 < refs.size()) {
            const SheetReference &s = refs[k + 1];
            // Only a colon, with or without blanks, between two neighbouring references makes a
            // range. "sum(E6:E8)" thus uses E7, which is never written out; min and max let
            // "E8:E6" work as well.
            if (formula.mid(r.Start + r.Length, s.Start - r.Start - r.Length).trimmed() == QLatin1String(":")) {
                if (col >= std::min(r.Col, s.Col) && col <= std::max(r.Col, s.Col)
                    && row >= std::min(r.Row, s.Row) && row <= std::max(r.Row, s.Row))
                    return true;
            }
        }
    }
    return false;
}

bool SheetFormulaUses(const QString &formula, const QString &reference)
{
    int col = 0, row = 0;
    if (!CellFormula::parseReference(reference, col, row) || col < 1)
        return false;
    return SheetFormulaUses(formula, col, row);
}

// Positions refer to the original text and the output is built separately, so replacements of
// another length shift nothing and are not scanned again. For a range, map sees the two corners
// only.
QString RewriteSheetFormula(const QString &formula, const std::function<QString(int col, int row)> &map)
{
    QString out;
    int from = 0;
    for (const SheetReference &r : SheetFormulaReferences(formula)) {
        out += formula.mid(from, r.Start - from);
        const QString text = map(r.Col, r.Row);
        // Null and empty differ here: an empty but non-null text deletes the reference.
        out += text.isNull() ? formula.mid(r.Start, r.Length) : text;
        from = r.Start + r.Length;
    }
    out += formula.mid(from);
    return out;
}

// Replacing C7 by "0" turns "C7+C70" into "0+C70". A cell inside a range is not written out and
// stays untouched, even though SheetFormulaUses reports it. A reference that cannot be parsed
// returns the formula unchanged.
QString ReplaceSheetReference(const QString &formula, const QString &reference, const QString &replacement)
{
    int col = 0, row = 0;
    if (!CellFormula::parseReference(reference, col, row) || col < 1)
        return formula;
    return RewriteSheetFormula(formula, [&](int c, int r) {
        return c == col && r == row ? replacement : QString();
    });
}

// Moving row 12 to 15 turns "B12+C12-D9" into "B15+C15-D9"; references into other rows keep their
// written form.
QString MoveSheetFormulaRow(const QString &formula, int fromRow, int toRow)
{
    return RewriteSheetFormula(formula, [&](int c, int r) {
        return r == fromRow ? CellFormula::referenceText(c, toRow) : QString();
    });
}
