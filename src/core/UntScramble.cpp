#include "core/UntScramble.h"

#include "core/Secrets.h"
#include "core/UntPublic.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>

#include <filesystem>

namespace varnolt {

namespace {

ScrambleRandomSource &randomSource()
{
    static ScrambleRandomSource source;
    return source;
}

int nextStartByte()
{
    if (randomSource())
        return randomSource()() & 0xFF;
    return int(QRandomGenerator::global()->bounded(256));
}

QByteArray effectiveKey(const QByteArray &key)
{
    return key.isEmpty() ? secrets::scrambleKey() : key;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The value of the pair at i, or -1 when it is not two hexadecimal digits.
int pairValue(const QByteArray &hex, qsizetype i)
{
    if (i + 1 >= hex.size())
        return -1;
    const int hi = hexDigit(hex[i]);
    const int lo = hexDigit(hex[i + 1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

void appendHex(QByteArray &out, int v)
{
    static const char digits[] = "0123456789ABCDEF";
    out.append(digits[(v >> 4) & 0xF]);
    out.append(digits[v & 0xF]);
}

QByteArray toGbk(const QString &s)
{
    QStringEncoder enc("GBK");
    return enc.encode(s);
}

QString fromGbk(const QByteArray &b)
{
    QStringDecoder dec("GBK");
    return dec.decode(b);
}

} // namespace

ScrambleConversionError::ScrambleConversionError(const QString &pair)
    : std::runtime_error("not a hexadecimal pair"), m_pair(pair)
{
}

QString ScrambleConversionError::message() const
{
    return QStringLiteral("“%1”不是有效的十六进制数值！").arg(m_pair);
}

void SetScrambleRandomSource(ScrambleRandomSource source)
{
    randomSource() = std::move(source);
}

QByteArray ScrambleBytes(const QByteArray &plain, const QByteArray &key)
{
    return ScrambleBytes(plain, key, nextStartByte());
}

QByteArray ScrambleBytes(const QByteArray &plain, const QByteArray &key, int startByte)
{
    const QByteArray k = effectiveKey(key);
    QByteArray out;
    out.reserve(2 + 2 * plain.size());
    int r = startByte & 0xFF;
    appendHex(out, r);
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const int b = static_cast<unsigned char>(plain[i]);
        const int kb = static_cast<unsigned char>(k[i % k.size()]);
        r = ((r + b) % 255) ^ kb;
        appendHex(out, r);
    }
    return out;
}

QByteArray UnscrambleBytes(const QByteArray &hex, const QByteArray &key)
{
    QByteArray out;
    if (hex.isEmpty())
        return out;
    const QByteArray k = effectiveKey(key);
    int prev = pairValue(hex, 0);
    if (prev < 0)
        return out;
    out.reserve(hex.size() / 2);
    qsizetype n = 0;
    for (qsizetype i = 2; i < hex.size(); i += 2, ++n) {
        const int q = pairValue(hex, i);
        if (q < 0)
            throw ScrambleConversionError(QString::fromLatin1(hex.mid(i, 2)));
        const int kb = static_cast<unsigned char>(k[n % k.size()]);
        const int x = kb ^ q;
        const int b = prev < x ? x - prev : x + 255 - prev;
        out.append(char(b));
        prev = q;
    }
    return out;
}

namespace {

// Splits file contents into lines the way a line reader does: a line ends at LF, a CR before the
// LF belongs to the line end, and a last line without a line end still counts.
QList<QByteArray> splitLines(const QByteArray &data)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype lf = data.indexOf('\n', start);
        qsizetype end = lf < 0 ? data.size() : lf;
        qsizetype len = end - start;
        if (len > 0 && data[end - 1] == '\r')
            --len;
        lines.append(data.mid(start, len));
        if (lf < 0)
            break;
        start = lf + 1;
    }
    return lines;
}

// The work file has the original's name with its last extension replaced by ".tmp".
QString tmpNameFor(const QString &fileName)
{
    const QFileInfo fi(fileName);
    const QString name = fi.fileName();
    const QString suffix = fi.suffix();
    const QString base = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    QString tmp = fi.path() + QLatin1Char('/') + base + QStringLiteral(".tmp");
    if (QFileInfo(tmp).absoluteFilePath() == fi.absoluteFilePath())
        tmp += QStringLiteral(".tmp");
    return tmp;
}

template <typename Convert>
bool convertTextFile(const QString &fileName, Convert convert)
{
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = in.readAll();
    const bool readOk = in.error() == QFileDevice::NoError;
    in.close();
    if (!readOk)
        return false;

    QByteArray out;
    try {
        for (const QByteArray &line : splitLines(data)) {
            out += convert(line);
            out += "\r\n";
        }
    } catch (const ScrambleConversionError &) {
        return false;
    }

    const QString tmp = tmpNameFor(fileName);
    {
        QFile t(tmp);
        if (!t.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        if (t.write(out) != out.size() || !t.flush()) {
            t.close();
            QFile::remove(tmp);
            return false;
        }
        t.close();
    }
    // The rename replaces the original in one step, so it is never lost half way.
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(tmp).toStdString()),
                            std::filesystem::path(QFile::encodeName(fileName).toStdString()), ec);
    if (ec) {
        QFile::remove(tmp);
        ShowError(tmp + QStringLiteral("本地文件不存在,请重试！"));
        return false;
    }
    return true;
}

} // namespace

} // namespace varnolt

using namespace varnolt;

QString ScrambleStr(const QString &plain, const QString &key)
{
    return QString::fromLatin1(ScrambleBytes(toGbk(plain), toGbk(key)));
}

QString ScrambleStr(const QString &plain, const QString &key, int startByte)
{
    return QString::fromLatin1(ScrambleBytes(toGbk(plain), toGbk(key), startByte));
}

QString UnscrambleStr(const QString &hex, const QString &key)
{
    return fromGbk(UnscrambleBytes(hex.toLatin1(), toGbk(key)));
}

bool ScrambleTextFile(const QString &fileName)
{
    return convertTextFile(fileName, [](const QByteArray &line) { return ScrambleBytes(line); });
}

bool UnscrambleTextFile(const QString &fileName)
{
    return convertTextFile(fileName, [](const QByteArray &line) { return UnscrambleBytes(line); });
}
