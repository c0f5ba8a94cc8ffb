/*
 * Parses, evaluates and rewrites the small formula language of the report cells. A Formula runs a
 * recursive-descent Parser once over its text and keeps the resulting immutable tree together with
 * the cells and ranges it reads; evaluate walks that tree and fetches cell values through the
 * caller's callback. Shifting references after an insertion or deletion works on the text itself,
 * without the parser, so it can also process a formula that does not parse. Both ways recognise a
 * reference with the same readRef.
 */
#include "CellFormula.h"

#include <cmath>
#include <limits>

namespace CellFormula {

// Base 26 without a zero digit, hence the col - 1 in both steps. For 28: 27 % 26 = 1 gives "B", 27
// / 26 = 1 goes on and gives "A" in front, so "AB". For 52: 51 % 26 = 25 gives "Z", then "A", so
// "AZ".
QString columnLetters(int col)
{
    QString out;
    while (col > 0) {
        const int d = (col - 1) % 26;
        out.prepend(QChar(u'A' + d));
        col = (col - 1) / 26;
    }
    return out;
}

// The inverse of columnLetters: "AB" is 1 * 26 + 2 = 28.
int columnFromLetters(QStringView letters)
{
    if (letters.isEmpty())
        return 0;
    qint64 col = 0;
    for (QChar ch : letters) {
        const char16_t u = ch.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            return 0;
        col = col * 26 + (u - u'A' + 1);
        // Checked after each letter, so col stays far from overflow however long the text is; a
        // column above 0xffffff counts as not a column.
        if (col > 0xffffff)
            return 0;
    }
    return int(col);
}

QString referenceText(int col, int row)
{
    if (col < 1 || row < 0)
        return QString();
    return columnLetters(col) + QString::number(row);
}

namespace {

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

// ASCII only, unlike QChar::isDigit, which also accepts the digits of other scripts.
bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Reads a reference at pos ("$"? letters "$"? digits); on success pos moves past it.
bool readRef(QStringView t, qsizetype &pos, int &col, int &row)
{
    // Works on a copy of the position; pos, col and row are written only when everything matched.
    // Callers depend on this to probe for a reference and go on from the old place when there is
    // none.
    qsizetype i = pos;
    if (i < t.size() && t[i] == u'$')
        ++i;
    const qsizetype l0 = i;
    while (i < t.size() && isAsciiLetter(t[i]))
        ++i;
    if (i == l0)
        return false;
    const QStringView letters = t.mid(l0, i - l0);
    if (i < t.size() && t[i] == u'$')
        ++i;
    const qsizetype d0 = i;
    while (i < t.size() && isDigit(t[i]))
        ++i;
    // At most 9 digits, so the row is no more than 999999999 and fits an int.
    if (i == d0 || i - d0 > 9)
        return false;
    const int c = columnFromLetters(letters);
    if (c < 1)
        return false;
    bool ok = false;
    const int r = t.mid(d0, i - d0).toInt(&ok);
    if (!ok)
        return false;
    col = c;
    row = r;
    pos = i;
    return true;
}

} // namespace

bool parseReference(QStringView text, int &col, int &row)
{
    const QStringView t = text.trimmed();
    qsizetype pos = 0;
    int c = 0, r = 0;
    // Comparing pos with the size rejects trailing text: "C7x" and "C7:D9" both start with a
    // reference but are not one.
    if (!readRef(t, pos, c, r) || pos != t.size())
        return false;
    col = c;
    row = r;
    return true;
}

// --- parse tree ---------------------------------------------------------------------------------

struct Node
{
    enum Kind { Num, Ref, Range, Neg, Add, Sub, Sum } kind = Num;
    double value = 0;
    CellRange range;
    std::vector<std::shared_ptr<const Node>> kids;
};

namespace {

// Recursive descent: expr handles + and - chains, unary the signs, primary numbers, parentheses,
// functions and references. A null result always comes with a message in err, and callers pass it
// straight up. References are appended to the caller's list as they are read, even if the parse
// fails later.
class Parser
{
public:
    Parser(QStringView text, QVector<CellRange> &refs) : t(text), refs(refs) {}

    std::shared_ptr<const Node> parseAll(QString &error)
    {
        skip();
        auto n = expr();
        skip();
        // expr stops at the first character it cannot continue with, so a leftover such as the
        // second number in "1 2" is caught here. The position told is 1-based.
        if (n && pos != t.size()) {
            fail(QStringLiteral("unexpected text at %1").arg(pos + 1));
            n.reset();
        }
        error = err;
        return err.isEmpty() ? n : nullptr;
    }

private:
    QStringView t;
    QVector<CellRange> &refs;
    qsizetype pos = 0;
    QString err;
    // Shared by expr and unary to bound the parser's recursion. The early returns do not count it
    // back down, which is harmless because a null result ends the parse.
    int depth = 0;

    void fail(const QString &m)
    {
        // Keeps the first message, which is the one nearest the cause.
        if (err.isEmpty())
            err = m;
    }
    void skip()
    {
        while (pos < t.size() && t[pos].isSpace())
            ++pos;
    }
    bool eat(char16_t c)
    {
        skip();
        if (pos < t.size() && t[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }

    // Builds the chain from the left, so 10-3-2 becomes (10-3)-2 = 5 and not 10-(3-2) = 9.
    std::shared_ptr<const Node> expr()
    {
        // The outermost expression counts as one level, so 199 nested parentheses pass and 200
        // fail.
        if (++depth > 200) {
            fail(QStringLiteral("formula nested too deep"));
            return nullptr;
        }
        auto left = unary();
        while (left) {
            skip();
            if (pos >= t.size())
                break;
            const QChar op = t[pos];
            if (op != u'+' && op != u'-')
                break;
            ++pos;
            auto right = unary();
            if (!right)
                return nullptr;
            auto n = std::make_shared<Node>();
            n->kind = op == u'+' ? Node::Add : Node::Sub;
            n->kids = {left, right};
            left = n;
        }
        --depth;
        return left;
    }

    // Signs may be stacked: "1--2" is Sub(1, Neg(2)) = 3. A plus sign makes no node of its own.
    std::shared_ptr<const Node> unary()
    {
        skip();
        if (pos < t.size() && (t[pos] == u'-' || t[pos] == u'+')) {
            const bool neg = t[pos] == u'-';
            ++pos;
            if (++depth > 200) {
                fail(QStringLiteral("formula nested too deep"));
                return nullptr;
            }
            auto k = unary();
            --depth;
            if (!k || !neg)
                return k;
            auto n = std::make_shared<Node>();
            n->kind = Node::Neg;
            n->kids = {k};
            return n;
        }
        return primary();
    }

    std::shared_ptr<const Node> primary()
    {
        skip();
        if (pos >= t.size()) {
            fail(QStringLiteral("formula ends early"));
            return nullptr;
        }
        const QChar c = t[pos];
        if (c == u'(') {
            ++pos;
            auto n = expr();
            if (n && !eat(u')')) {
                fail(QStringLiteral("missing )"));
                return nullptr;
            }
            return n;
        }
        if (isDigit(c) || c == u'.') {
            const qsizetype s = pos;
            while (pos < t.size() && (isDigit(t[pos]) || t[pos] == u'.'))
                ++pos;
            if (pos < t.size() && (t[pos] == u'e' || t[pos] == u'E')) {
                qsizetype e = pos + 1;
                if (e < t.size() && (t[e] == u'+' || t[e] == u'-'))
                    ++e;
                // The exponent is taken only when a digit follows. In "2e" the number is 2 and the
                // "e" stays behind for parseAll to report.
                if (e < t.size() && isDigit(t[e])) {
                    pos = e;
                    while (pos < t.size() && isDigit(t[pos]))
                        ++pos;
                }
            }
            bool ok = false;
            const double v = t.mid(s, pos - s).toDouble(&ok);
            if (!ok) {
                fail(QStringLiteral("bad number"));
                return nullptr;
            }
            auto n = std::make_shared<Node>();
            n->kind = Node::Num;
            n->value = v;
            return n;
        }
        if (isAsciiLetter(c) || c == u'$') {
            // A function name is letters followed by "("; anything else must be a reference.
            qsizetype e = pos;
            while (e < t.size() && isAsciiLetter(t[e]))
                ++e;
            qsizetype after = e;
            while (after < t.size() && t[after].isSpace())
                ++after;
            // Blanks may stand before the parenthesis, so "SUM (A1)" is a call. In "A1" the
            // letters are followed by a digit, so it goes on as a reference.
            if (c != u'$' && after < t.size() && t[after] == u'(') {
                const QString name = t.mid(pos, e - pos).toString().toLower();
                pos = after + 1;
                return function(name);
            }
            return refOrRange(false);
        }
        fail(QStringLiteral("unexpected character %1").arg(c));
        return nullptr;
    }

    // Reads one reference or, where allowed, two joined by ":". Outside sum a colon is an error,
    // since a rectangle has no single value.
    std::shared_ptr<const Node> refOrRange(bool rangeAllowed)
    {
        skip();
        int c1 = 0, r1 = 0;
        if (!readRef(t, pos, c1, r1)) {
            fail(QStringLiteral("bad reference"));
            return nullptr;
        }
        auto n = std::make_shared<Node>();
        n->kind = Node::Ref;
        n->range = CellRange(c1, r1, c1, r1);
        const qsizetype save = pos;
        if (eat(u':')) {
            skip();
            int c2 = 0, r2 = 0;
            if (!rangeAllowed || !readRef(t, pos, c2, r2)) {
                if (!rangeAllowed)
                    pos = save;
                fail(QStringLiteral("bad range"));
                return nullptr;
            }
            n->kind = Node::Range;
            // Corners may come in any order: B5:A2 is stored as A2:B5, as evalNode counts upwards
            // from the first corner.
            n->range = CellRange(std::min(c1, c2), std::min(r1, r2), std::max(c1, c2),
                                 std::max(r1, r2));
        }
        refs.append(n->range);
        return n;
    }

    std::shared_ptr<const Node> function(const QString &name)
    {
        if (name != QLatin1String("sum")) {
            fail(QStringLiteral("unknown function %1").arg(name));
            return nullptr;
        }
        auto n = std::make_shared<Node>();
        n->kind = Node::Sum;
        // sum() without arguments is accepted and gives 0.
        if (eat(u')'))
            return n;
        for (;;) {
            skip();
            // An argument is a range or an expression; try the range first.
            const qsizetype save = pos;
            int c = 0, r = 0;
            qsizetype probe = pos;
            std::shared_ptr<const Node> arg;
            // Looks ahead with probe while pos stays put. For "A1+2" no colon follows the
            // reference, so the argument is parsed as an expression from its start; committing
            // early would also list A1 twice in refs.
            if (readRef(t, probe, c, r)) {
                qsizetype q = probe;
                while (q < t.size() && t[q].isSpace())
                    ++q;
                if (q < t.size() && t[q] == u':')
                    arg = refOrRange(true);
            }
            if (!arg) {
                if (!err.isEmpty())
                    return nullptr;
                pos = save;
                arg = expr();
            }
            if (!arg)
                return nullptr;
            n->kids.push_back(arg);
            if (eat(u','))
                continue;
            if (eat(u')'))
                return n;
            fail(QStringLiteral("missing )"));
            return nullptr;
        }
    }
};

// The one error flag is passed by reference through the whole walk. The walk does not stop when it
// is set, so the callback may still be asked for the remaining cells.
double evalNode(const Node &n, const Formula::CellValue &value, bool &error)
{
    switch (n.kind) {
    case Node::Num:
        return n.value;
    case Node::Ref:
        return value(n.range.col1, n.range.row1, error);
    case Node::Range: {
        double sum = 0;
        for (int r = n.range.row1; r <= n.range.row2; ++r)
            for (int c = n.range.col1; c <= n.range.col2; ++c)
                sum += value(c, r, error);
        return sum;
    }
    case Node::Neg:
        return -evalNode(*n.kids[0], value, error);
    case Node::Add:
        return evalNode(*n.kids[0], value, error) + evalNode(*n.kids[1], value, error);
    case Node::Sub:
        return evalNode(*n.kids[0], value, error) - evalNode(*n.kids[1], value, error);
    case Node::Sum: {
        double sum = 0;
        for (const auto &k : n.kids)
            sum += evalNode(*k, value, error);
        return sum;
    }
    }
    return 0;
}

} // namespace

Formula::Formula(const QString &text)
{
    QStringView t(text);
    t = t.trimmed();
    // Only one "=" is dropped; in "==1" the second one reaches the parser and is an error.
    if (t.startsWith(u'='))
        t = t.mid(1);
    if (t.trimmed().isEmpty()) {
        m_error = QStringLiteral("empty formula");
        return;
    }
    Parser p(t, m_refs);
    m_root = p.parseAll(m_error);
    // The parser may have listed references before it failed. An invalid formula must not appear
    // to depend on cells.
    if (!m_root)
        m_refs.clear();
}

// error is never cleared here, so the caller must pass it in as false; a flag already set gives 0.
// A sum that overflows, such as 1e308+1e308, is an error too.
double Formula::evaluate(const CellValue &value, bool &error) const
{
    if (!m_root) {
        error = true;
        return 0;
    }
    const double v = evalNode(*m_root, value, error);
    if (!std::isfinite(v))
        error = true;
    return error ? 0 : v;
}

// --- reference shifting ---------------------------------------------------------------------------

QString shiftReferences(const QString &formula, bool rows, int at, int count)
{
    if (count == 0 || formula.isEmpty())
        return formula;
    const QStringView t(formula);
    const int del = count < 0 ? -count : 0;
    const int last = at + del - 1;  // last deleted index
    // Where an index lands after the move. With rows 3 and 4 deleted (at 3, count -2, last 4), 2
    // stays 2, 7 becomes 5, and a deleted 3 or 4 maps to 3, the first row after the gap.
    auto mapStart = [&](int v) {
        if (count > 0)
            return v >= at ? v + count : v;
        if (v < at)
            return v;
        return v > last ? v - del : at;
    };
    // With the same deletion an end in row 3 or 4 falls back to 2, the last row before the gap. So
    // A2:A4 becomes A2:A2, A3:A7 becomes A3:A5, and A3:A4 gets end 2 before start 3, which marks
    // it as gone.
    auto mapEnd = [&](int v) {  // the end of a range after a deletion
        if (v < at)
            return v;
        return v > last ? v - del : at - 1;
    };
    QString out;
    out.reserve(formula.size() + 8);
    qsizetype i = 0;
    while (i < t.size()) {
        const QChar ch = t[i];
        // A token cannot begin inside a word or number; otherwise the exponent in "1e5" would be
        // taken for cell E5 and shifted.
        const bool startsToken = (isAsciiLetter(ch) || ch == u'$')
            && (i == 0 || !(isAsciiLetter(t[i - 1]) || isDigit(t[i - 1]) || t[i - 1] == u'_'));
        if (!startsToken) {
            out.append(ch);
            ++i;
            continue;
        }
        qsizetype p = i;
        int c1 = 0, r1 = 0;
        // The "#REF" of an earlier deletion also passes through here: "#" is copied as an ordinary
        // character, and "REF" has no digits and is copied as a word.
        if (!readRef(t, p, c1, r1) || (p < t.size() && (isAsciiLetter(t[p]) || t[p] == u'('))) {
            // A function name or other word: copy the letters.
            qsizetype e = i + 1;
            while (e < t.size() && (isAsciiLetter(t[e]) || isDigit(t[e])))
                ++e;
            out.append(t.mid(i, e - i));
            i = e;
            continue;
        }
        // A range?
        qsizetype q = p;
        while (q < t.size() && t[q].isSpace())
            ++q;
        int c2 = c1, r2 = r1;
        bool range = false;
        if (q < t.size() && t[q] == u':') {
            qsizetype q2 = q + 1;
            while (q2 < t.size() && t[q2].isSpace())
                ++q2;
            if (readRef(t, q2, c2, r2)) {
                range = true;
                p = q2;
            }
        }
        // Aliases for the coordinate that moves, so that the code below serves rows and columns
        // alike; the other coordinate is written back as read.
        int &a1 = rows ? r1 : c1;
        int &a2 = rows ? r2 : c2;
        if (range) {
            if (a2 < a1)
                std::swap(a1, a2);
            // Inserted inside the range it grows; deleted inside it shrinks.
            const int n1 = mapStart(a1);
            const int n2 = count > 0 ? (a2 >= at ? a2 + count : a2) : mapEnd(a2);
            if (n2 < n1) {
                out.append(QStringLiteral("#REF"));
            } else {
                a1 = n1;
                a2 = n2;
                out.append(referenceText(c1, r1) + QLatin1Char(':') + referenceText(c2, r2));
            }
        } else {
            if (count < 0 && a1 >= at && a1 <= last) {
                out.append(QStringLiteral("#REF"));
            } else {
                a1 = mapStart(a1);
                // The text is built anew from column and row, in upper case and without "$", even
                // when the reference did not move.
                out.append(referenceText(c1, r1));
            }
        }
        i = p;
    }
    return out;
}

} // namespace CellFormula
