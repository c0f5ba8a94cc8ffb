#include "entry/UntCheckRules.h"

#include "core/UntPublic.h"

#include <QByteArray>
#include <QDate>
#include <QStringEncoder>

#include <charconv>

namespace {

// Blanks and control characters at both ends, as the entry cells trim them.
QString trimBlanks(const QString &s)
{
    int from = 0, to = s.size();
    while (from < to && s[from].unicode() <= 0x20)
        ++from;
    while (to > from && s[to - 1].unicode() <= 0x20)
        --to;
    return s.mid(from, to - from);
}

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

QByteArray toGbk(const QString &text)
{
    // One encoder for all calls: making one looks the codec up each time.
    static thread_local QStringEncoder encoder("GBK");
    encoder.resetState();
    return encoder.encode(text);
}

// A sign, digits and at most one ".", with a digit somewhere: a text that QString::toDouble and
// std::from_chars both read as the correctly rounded value of the decimal.
bool plainDecimal(const QString &text, double &value)
{
    const qsizetype n = text.size();
    if (n == 0 || n > 40)
        return false;
    const char16_t *d = reinterpret_cast<const char16_t *>(text.constData());
    qsizetype i = 0;
    const bool negative = d[0] == u'-';
    if (negative || d[0] == u'+')
        i = 1;
    quint64 mantissa = 0;  // the digits as one whole number, while they fit in 19 digits
    int significant = 0, decimals = 0, digits = 0;
    bool dot = false;
    for (; i < n; ++i) {
        const char16_t c = d[i];
        if (c >= u'0' && c <= u'9') {
            ++digits;
            if (significant > 0 || c != u'0')
                ++significant;
            if (significant <= 19)
                mantissa = mantissa * 10 + quint64(c - u'0');
            decimals += dot;
        } else if (c == u'.' && !dot) {
            dot = true;
        } else {
            return false;
        }
    }
    if (digits == 0)
        return false;
    // Up to 2^53 over a power of ten up to 10^22: both exact, so one division rounds correctly.
    static const double pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (significant <= 19 && mantissa <= (quint64(1) << 53) && decimals <= 22) {
        const double v = double(mantissa) / pow10[decimals];
        value = negative ? -v : v;
        return true;
    }
    char buf[48];
    int k = 0;
    for (qsizetype j = d[0] == u'+' ? 1 : 0; j < n; ++j)
        buf[k++] = char(d[j]);
    const auto r = std::from_chars(buf, buf + k, value);
    return r.ec == std::errc() && r.ptr == buf + k;
}

} // namespace

int CheckIntegerText(const QString &text, bool budget)
{
    QString t = trimBlanks(text);
    if (t.isEmpty())
        return 0;
    if (t.startsWith(QLatin1Char('+')))
        t.remove(0, 1);
    bool negative = false;
    if (t.startsWith(QLatin1Char('-'))) {
        if (budget)
            return 1;
        negative = true;
        t.remove(0, 1);
    }
    for (QChar c : t)
        if (!isAsciiDigit(c))
            return 3;
    if (t.size() <= 4)
        return 0;
    if (t.size() == 5 && t <= QLatin1String("32767"))
        return 0;
    return negative ? 1 : 2;
}

QString IntegerTextMessage(int code, bool budget)
{
    switch (code) {
    case 1: return budget ? QStringLiteral("数据不能为负数！") : QStringLiteral("数据不能小于 -32767！");
    case 2: return QStringLiteral("数据不能大于 32767！");
    case 3: return QStringLiteral("数据字符非法！");
    default: return QString();
    }
}

int CheckDecimalText(const QString &text, int digits)
{
    // One pass over the trimmed text without copying it: the check runs this on every amount.
    qsizetype from = 0, to = text.size();
    while (from < to && text[from].unicode() <= 0x20)
        ++from;
    while (to > from && text[to - 1].unicode() <= 0x20)
        --to;
    if (from == to)
        return 0;
    if (text[from] == QLatin1Char('-'))
        return 4;
    if (text[from] == QLatin1Char('+'))
        ++from;
    bool anyDigit = false;
    qsizetype dot = -1;
    int dots = 0;
    for (qsizetype i = from; i < to; ++i) {
        const QChar c = text[i];
        if (isAsciiDigit(c)) {
            anyDigit = true;
        } else if (c == QLatin1Char('.')) {
            if (dots++ == 0)
                dot = i - from;
        } else {
            return 1;
        }
    }
    const qsizetype size = to - from;
    // "1..2" or a lone "." is no number; taking it would fail only later, when it is stored.
    if (dots > 1 || (!anyDigit && size > 0))
        return 1;
    const qsizetype integerPart = dot < 0 ? size : dot;
    if (integerPart >= 15)
        return 2;
    if (dot >= 0 && size - dot - 1 > digits)
        return 3;
    return 0;
}

QString DecimalTextMessage(int code, int digits)
{
    switch (code) {
    case 1: return QStringLiteral("数据字符非法！");
    case 2: return QStringLiteral("数据整数位长度不能超过14位！");
    case 3: return QStringLiteral("数据小数位不能超过") + QString::number(digits) + QStringLiteral("位！");
    case 4: return QStringLiteral("数据不能为负数！");
    default: return QString();
    }
}

double TextToDouble(const QString &text, bool *ok)
{
    double v = 0;
    if (plainDecimal(text, v)) {
        if (ok)
            *ok = true;
        return v;
    }
    return text.toDouble(ok);
}

int GbkLength(const QString &text)
{
    // ASCII is one byte each in GBK and the CJK ideographs U+4E00..U+9FA5 (all of which GBK
    // holds) two; only other text needs the encoder.
    int bytes = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            bytes += 1;
        else if (u >= 0x4E00 && u <= 0x9FA5)
            bytes += 2;
        else
            return int(toGbk(text).size());
    }
    return bytes;
}

bool TextFitsSize(const QString &text, int sizeNum)
{
    return GbkLength(trimBlanks(text)) <= sizeNum;
}

QString TextLengthMessage(int sizeNum)
{
    return QStringLiteral("数据长度不能超过") + QString::number(sizeNum) + QStringLiteral("位！");
}

QString Id15To18(const QString &number)
{
    if (number.size() != 15)
        return QString();
    for (QChar c : number)
        if (!isAsciiDigit(c))
            return QString();
    const QString body = number.left(6) + QStringLiteral("19") + number.mid(6);
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += (body[i].unicode() - '0') * weights[i];
    static const char checks[] = "10x98765432";
    return body + QLatin1Char(checks[sum % 11]);
}

int CheckIdCard(const QString &number)
{
    // Lengths count bytes of the system code page, as the numbers are stored and exchanged.
    const QByteArray n = toGbk(number);
    if (!n.isEmpty() && (n[0] == 'X' || n[0] == 'x'))
        return n.size() < 20 ? 0 : 3;
    if (n.size() != 15 && n.size() != 18)
        return 2;
    QString id = QString::fromLatin1(n);
    if (n.size() == 15) {
        if (n == "111111111111111")
            return 1;
        id = Id15To18(id);
        if (id.isEmpty())
            return 1;
    }
    if (id == QLatin1String("111111111111111111"))
        return 1;
    for (int i = 0; i < 17; ++i)
        if (!isAsciiDigit(n.size() == 18 ? n[i] : id[i].toLatin1()))
            return 1;
    const QString birth = id.mid(6, 8);
    if (birth < QLatin1String("19000101") || birth > QString::number(CurYear) + QStringLiteral("0101"))
        return 1;
    const QDate date = QDate::fromString(birth.left(4) + QLatin1Char('-') + birth.mid(4, 2) + QLatin1Char('-')
                                             + birth.mid(6, 2),
                                         QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? 0 : 1;
}

QString IdCardMessage(int code)
{
    switch (code) {
    case 1: return QStringLiteral("身份证号码非法！(可能有非法字符、生日错误或其他错误)");
    case 2: return QStringLiteral("身份证号位数必须为15或者18位！");
    case 3: return QStringLiteral("未知身份证号码不能超过19位！");
    default: return QString();
    }
}

int EffectiveDateStyle(const QVariant &stored)
{
    bool ok = false;
    const int style = stored.toString().trimmed().toInt(&ok);
    return ok && style != 0 ? style : 24;
}
