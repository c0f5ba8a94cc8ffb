#include "entry/UntCheckRules.h"

#include "core/UntPublic.h"

#include <QByteArray>
#include <QDate>
#include <QStringEncoder>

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
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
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
    QString t = trimBlanks(text);
    if (t.isEmpty())
        return 0;
    if (t.startsWith(QLatin1Char('-')))
        return 4;
    if (t.startsWith(QLatin1Char('+')))
        t.remove(0, 1);
    bool anyDigit = false;
    for (QChar c : t) {
        if (isAsciiDigit(c))
            anyDigit = true;
        else if (c != QLatin1Char('.'))
            return 1;
    }
    // "1..2" or a lone "." is no number; taking it would fail only later, when it is stored.
    if (t.count(QLatin1Char('.')) > 1 || (!anyDigit && !t.isEmpty()))
        return 1;
    const int dot = t.indexOf(QLatin1Char('.'));
    const int integerPart = dot < 0 ? int(t.size()) : dot;
    if (integerPart >= 15)
        return 2;
    if (dot >= 0 && t.size() - dot - 1 > digits)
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

int GbkLength(const QString &text)
{
    return int(toGbk(text).size());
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
