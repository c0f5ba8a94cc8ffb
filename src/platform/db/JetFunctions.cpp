// The Jet functions that statements written in Jet's dialect call, registered on every connection so
// that translated statements stay close to what was written. iif and trim are SQLite's own.
#include "platform/db/Database.h"

#include <QHash>
#include <QRegularExpression>
#include <sqlite3.h>
#include <vector>

namespace varnolt::db {

namespace {

bool isNull(sqlite3_value *v) { return sqlite3_value_type(v) == SQLITE_NULL; }

// Gives each storage class a text form. Floats get 15 significant digits, so 0.1 + 0.2 reads
// "0.3". Null becomes a null QString that looks like empty text, so callers test isNull first
// wherever the two must differ. A blob takes the default branch and its bytes are read as UTF-8.
QString textOf(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return QString::number(qlonglong(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
        return QString::number(sqlite3_value_double(v), 'g', 15);
    case SQLITE_NULL:
        return QString();
    default:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    }
}

void resultText(sqlite3_context *ctx, const QString &s)
{
    // The UTF-8 buffer dies when this function returns, so SQLITE_TRANSIENT is required: it makes
    // SQLite take its own copy during the call.
    const QByteArray u = s.toUtf8();
    sqlite3_result_text64(ctx, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// The whole trimmed text must be a number, with Jet's D exponent allowed beside E. "5.", ".5" and
// "1d3" pass; "", "12kg" and "1,000" do not.
bool numericText(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eEdD][+-]?\d+)?$)"));
    return re.match(text.trimmed()).hasMatch();
}

void fnIsNull(sqlite3_context *ctx, int, sqlite3_value **argv) { sqlite3_result_int(ctx, isNull(argv[0]) ? 1 : 0); }

void fnIsNumeric(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // The storage class decides first: stored numbers are numeric without a look at their text,
    // and Null answers 0 instead of passing Null on as the text functions below do.
    const int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT)
        sqlite3_result_int(ctx, 1);
    else if (t == SQLITE_NULL)
        sqlite3_result_int(ctx, 0);
    else
        sqlite3_result_int(ctx, numericText(textOf(argv[0])) ? 1 : 0);
}

void fnLCase(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    // QString maps letters beyond ASCII too, which SQLite's built-in lower() does not do by
    // default.
    resultText(ctx, textOf(argv[0]).toLower());
}

void fnUCase(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    resultText(ctx, textOf(argv[0]).toUpper());
}

void fnMid(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // Any Null argument makes the result Null. The argc test must come first, because the
    // two-argument form has no argv[2].
    if (isNull(argv[0]) || isNull(argv[1]) || (argc > 2 && isNull(argv[2])))
        return sqlite3_result_null(ctx);
    const QString s = textOf(argv[0]);
    // Positions count from 1 and a start below 1 is raised to 1. mid('abcdef', 3, 2) becomes
    // s.mid(2, 2), giving "cd"; a start past the end gives empty text. A negative length is raised
    // to 0, since QString::mid would take it as "up to the end".
    const qint64 start = qMax<qint64>(1, sqlite3_value_int64(argv[1]));
    if (argc > 2)
        resultText(ctx, s.mid(start - 1, qMax<qint64>(0, sqlite3_value_int64(argv[2]))));
    else
        resultText(ctx, s.mid(start - 1));
}

void fnLeft(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(ctx);
    // The clamp to 0 matters: QString::left returns the whole string for a negative count, where
    // this must give empty text. fnRight clamps for the same reason.
    resultText(ctx, textOf(argv[0]).left(qMax<qint64>(0, sqlite3_value_int64(argv[1]))));
}

void fnRight(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(ctx);
    resultText(ctx, textOf(argv[0]).right(qMax<qint64>(0, sqlite3_value_int64(argv[1]))));
}

void fnLen(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    // Counts UTF-16 units of the text form, so a number has the length of its digits: len(12.5) is
    // 4.
    sqlite3_result_int64(ctx, textOf(argv[0]).size());
}

void fnCStr(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    resultText(ctx, textOf(argv[0]));
}

// Jet's Val: blanks anywhere are skipped; reads the longest leading number; 0 when there is none.
void fnVal(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    // Numbers go back as they are, so an integer stays an integer; anything read from text below
    // comes out as a floating-point value.
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT)
        return sqlite3_result_value(ctx, argv[0]);
    QString s = textOf(argv[0]);
    // Blanks go before the match, so "1 234 m" is read as 1234.
    s.remove(QRegularExpression(QStringLiteral("[ \\t\\r\\n]")));
    // The pattern of numericText without its end anchor: it stops where the number stops, so
    // "12.5kg" yields 12.5.
    static const QRegularExpression re(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eEdD][+-]?\d+)?)"));
    const auto m = re.match(s);
    if (!m.hasMatch())
        return sqlite3_result_double(ctx, 0.0);
    QString num = m.captured(0);
    num.replace(QLatin1Char('d'), QLatin1Char('e')).replace(QLatin1Char('D'), QLatin1Char('e'));
    sqlite3_result_double(ctx, num.toDouble());
}

// One row for each name and argument count. SQLite resolves a function by both, which is why mid
// has two rows with the same body; fnMid tells them apart by argc.
struct Fn {
    const char *name;
    int argc;
    void (*fn)(sqlite3_context *, int, sqlite3_value **);
};

const Fn kFunctions[] = {
    {"isnull", 1, fnIsNull},   {"IsNumeric", 1, fnIsNumeric}, {"LCase", 1, fnLCase}, {"UCase", 1, fnUCase},
    {"mid", 2, fnMid},         {"mid", 3, fnMid},             {"left", 2, fnLeft},   {"right", 2, fnRight},
    {"len", 1, fnLen},         {"cstr", 1, fnCStr},           {"val", 1, fnVal},
};

bool identStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
// Letters of any script count, so a Chinese table name is one word. Digits may continue a word but
// not begin one.
bool identPart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

} // namespace

void registerJetFunctions(sqlite3 *db)
{
    // SQLITE_DETERMINISTIC promises that equal arguments give equal results within a statement, so
    // SQLite may evaluate a constant call once. A function added to the table must keep that
    // promise.
    for (const Fn &f : kFunctions)
        sqlite3_create_function_v2(db, f.name, f.argc, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, f.fn, nullptr,
                                   nullptr, nullptr);
}

namespace {

// A slice of the statement, held as position and length. Tokens follow one another without gaps,
// so joining them gives back the statement; translateJet relies on that.
struct Tok {
    enum Kind { Word, Quoted, Text, Space, Comment, Other } kind;
    int start;
    int len;
};

// Splits a statement into words, quoted names ("", [], ``), text literals, blanks, comments and
// single other characters.
std::vector<Tok> tokenize(const QString &sql)
{
    std::vector<Tok> out;
    const int n = int(sql.size());
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            int j = i + 1;
            while (j < n) {
                if (sql.at(j) == close) {
                    // A doubled quote stays inside the token, so 'it''s' is one token of 7
                    // characters. Brackets have no doubling: the first ] closes the name.
                    if (close != QLatin1Char(']') && j + 1 < n && sql.at(j + 1) == close) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Steps over the closing quote; when none was found, the token runs to the end of the
            // statement and the cap keeps it in range.
            j = qMin(j + 1, n);
            out.push_back({c == QLatin1Char('\'') ? Tok::Text : Tok::Quoted, i, j - i});
            i = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            int j = int(sql.indexOf(QLatin1Char('\n'), i));
            // The line break is left out of the comment and starts the next blank token.
            j = j < 0 ? n : j;
            out.push_back({Tok::Comment, i, j - i});
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            int j = int(sql.indexOf(QLatin1String("*/"), i + 2));
            j = j < 0 ? n : j + 2;
            out.push_back({Tok::Comment, i, j - i});
            i = j;
        } else if (identStart(c)) {
            int j = i + 1;
            while (j < n && identPart(sql.at(j)))
                ++j;
            out.push_back({Tok::Word, i, j - i});
            i = j;
        } else if (c.isSpace()) {
            int j = i + 1;
            while (j < n && sql.at(j).isSpace())
                ++j;
            out.push_back({Tok::Space, i, j - i});
            i = j;
        } else {
            out.push_back({Tok::Other, i, 1});
            ++i;
        }
    }
    return out;
}

// Index of the next token after i that is neither blank nor comment, or -1.
int nextSignificant(const std::vector<Tok> &t, int i)
{
    for (int k = i + 1; k < int(t.size()); ++k)
        if (t[size_t(k)].kind != Tok::Space && t[size_t(k)].kind != Tok::Comment)
            return k;
    return -1;
}

QString unquoted(const QString &sql, const Tok &t)
{
    const QString s = sql.mid(t.start, t.len);
    // The size test guards a lone opening quote at the very end of the statement, which has no
    // inside to cut out.
    if (t.kind != Tok::Quoted || s.size() < 2)
        return s;
    QString inner = s.mid(1, s.size() - 2);
    if (s.front() == QLatin1Char('"'))
        inner.replace(QLatin1String("\"\""), QLatin1String("\""));
    return inner;
}

} // namespace

// LEFT, RIGHT and ISNULL are also keywords of SQLite's grammar, so their calls are put in double
// quotes to be read as function names. "SELECT Left(a,2) FROM t LEFT JOIN u" becomes "SELECT
// "Left"(a,2) FROM t LEFT JOIN u"; everything else is copied unchanged.
QString translateJet(const QString &sql)
{
    const std::vector<Tok> toks = tokenize(sql);
    QString out;
    out.reserve(sql.size() + 8);
    int prev = -1;  // last significant token
    for (int i = 0; i < int(toks.size()); ++i) {
        const Tok &t = toks[size_t(i)];
        const QStringView text = QStringView(sql).mid(t.start, t.len);
        if (t.kind == Tok::Word) {
            const int next = nextSignificant(toks, i);
            // A call is a word whose next significant token is "(", so "left (a,2)" counts as
            // well. After a dot the word is a member name such as t.left and stays as it is.
            const bool call = next >= 0 && sql.at(toks[size_t(next)].start) == QLatin1Char('(')
                              && !(prev >= 0 && sql.at(toks[size_t(prev)].start) == QLatin1Char('.'));
            if (call && (text.compare(QLatin1String("left"), Qt::CaseInsensitive) == 0
                         || text.compare(QLatin1String("right"), Qt::CaseInsensitive) == 0
                         || text.compare(QLatin1String("isnull"), Qt::CaseInsensitive) == 0)) {
                out += QLatin1Char('"');
                out += text;
                out += QLatin1Char('"');
                // The continue skips the update at the loop's end, so prev has to be set here.
                prev = i;
                continue;
            }
        }
        out += text;
        if (t.kind != Tok::Space && t.kind != Tok::Comment)
            prev = i;
    }
    return out;
}

// Swaps the table a statement writes to. Keys of `targets` must be lower case, because names are
// lowered before the lookup; values are inserted as they stand, so they must already be valid SQL.
QString rewriteWriteTargets(const QString &sql, const QHash<QString, QString> &targets)
{
    if (targets.isEmpty())
        return sql;
    const std::vector<Tok> toks = tokenize(sql);
    auto word = [&](int k, const char *w) {
        return k >= 0 && toks[size_t(k)].kind == Tok::Word
               && QStringView(sql).mid(toks[size_t(k)].start, toks[size_t(k)].len).compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    };
    QString out;
    int copied = 0;
    int prev = -1, prev2 = -1, prev3 = -1;
    for (int i = 0; i < int(toks.size()); ++i) {
        const Tok &t = toks[size_t(i)];
        if (t.kind == Tok::Space || t.kind == Tok::Comment)
            continue;
        if (t.kind == Tok::Word || t.kind == Tok::Quoted) {
            // The table written by INSERT/REPLACE INTO, UPDATE [OR <action>] and DELETE FROM.
            const bool afterUpdateOr = word(prev3, "update") && word(prev2, "or");
            // The word OR after UPDATE begins the action, so it must not be taken for a table even
            // if `targets` has such a key.
            const bool target = word(prev, "into") || (word(prev, "update") && !word(i, "or"))
                                || afterUpdateOr || (word(prev, "from") && word(prev2, "delete"));
            const int next = nextSignificant(toks, i);
            // In main.items the word main is followed by a dot, and items has the dot before it,
            // so neither is replaced.
            const bool qualified = next >= 0 && sql.at(toks[size_t(next)].start) == QLatin1Char('.');
            const QString name = unquoted(sql, t);
            const auto it = targets.constFind(name.toLower());
            if (target && !qualified && it != targets.constEnd()) {
                out += QStringView(sql).mid(copied, t.start - copied);
                out += it.value();
                // The alias keeps the old name usable, so items.a in the WHERE part of an UPDATE
                // or DELETE still resolves.
                if (!word(prev, "into"))
                    out += QStringLiteral(" AS ") + quoteIdent(name);
                copied = t.start + t.len;
            }
        }
        prev3 = prev2;
        prev2 = prev;
        prev = i;
    }
    // Copies what follows the last replacement; with no replacement this is the whole statement.
    out += QStringView(sql).mid(copied);
    return out;
}

} // namespace varnolt::db
