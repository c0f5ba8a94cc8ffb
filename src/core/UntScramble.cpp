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
int pairValue(QByteArrayView hex, qsizetype i)
{
    if (i + 1 >= hex.size())
        return -1;
    const int hi = hexDigit(hex[i]);
    const int lo = hexDigit(hex[i + 1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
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

namespace {

// The scrambled form of `plain` appended to `out` (the file forms append line after line to one
// buffer instead of making a text per line).
void appendScrambled(QByteArray &out, QByteArrayView plain, const QByteArray &k, int startByte)
{
    static const char digits[] = "0123456789ABCDEF";
    const qsizetype at = out.size();
    out.resize(at + 2 + 2 * plain.size());
    char *o = out.data() + at;
    int r = startByte & 0xFF;
    *o++ = digits[r >> 4];
    *o++ = digits[r & 0xF];
    const auto *key = reinterpret_cast<const unsigned char *>(k.constData());
    const qsizetype klen = k.size();
    qsizetype ki = 0;
    for (const char c : plain) {
        r = ((r + static_cast<unsigned char>(c)) % 255) ^ key[ki];
        if (++ki == klen)
            ki = 0;
        *o++ = digits[r >> 4];
        *o++ = digits[r & 0xF];
    }
}

void appendUnscrambled(QByteArray &out, QByteArrayView hex, const QByteArray &k)
{
    if (hex.isEmpty())
        return;
    int prev = pairValue(hex, 0);
    if (prev < 0)
        return;
    const auto *key = reinterpret_cast<const unsigned char *>(k.constData());
    const qsizetype klen = k.size();
    qsizetype ki = 0;
    for (qsizetype i = 2; i < hex.size(); i += 2) {
        const int q = pairValue(hex, i);
        if (q < 0)
            throw ScrambleConversionError(QString::fromLatin1(hex.sliced(i, qMin<qsizetype>(2, hex.size() - i))));
        const int x = key[ki] ^ q;
        if (++ki == klen)
            ki = 0;
        out.append(char(prev < x ? x - prev : x + 255 - prev));
        prev = q;
    }
}

} // namespace

QByteArray ScrambleBytes(const QByteArray &plain, const QByteArray &key)
{
    return ScrambleBytes(plain, key, nextStartByte());
}

QByteArray ScrambleBytes(const QByteArray &plain, const QByteArray &key, int startByte)
{
    QByteArray out;
    appendScrambled(out, plain, effectiveKey(key), startByte);
    return out;
}

QByteArray UnscrambleBytes(const QByteArray &hex, const QByteArray &key)
{
    QByteArray out;
    out.reserve(hex.size() / 2);
    appendUnscrambled(out, hex, effectiveKey(key));
    return out;
}

namespace {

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

// Hands each line of `in` (without its end) to `onLine`, reading a block at a time so that no
// file is ever held whole. A plain text-table line ends only at CR LF: a bare LF or a lone CR is
// a byte of a quoted value and must come back as it went. A scrambled line holds hex digits
// only, so there a line may also end at a bare LF (files that passed through other tools). A last
// line without a line end still counts.
template <typename OnLine>
bool forEachLine(QFile &in, bool crLfOnly, OnLine onLine)
{
    constexpr qint64 kBlock = 1 << 20;
    QByteArray pending;
    qsizetype scanFrom = 0;
    for (;;) {
        const QByteArray block = in.read(kBlock);
        if (block.isEmpty() && in.error() != QFileDevice::NoError)
            return false;
        const bool atEnd = block.isEmpty();
        pending += block;
        qsizetype start = 0;
        for (;;) {
            const qsizetype lf = pending.indexOf('\n', qMax(start, scanFrom));
            if (lf < 0)
                break;
            const bool cr = lf > start && pending[lf - 1] == '\r';
            if (crLfOnly && !cr) {
                scanFrom = lf + 1;
                continue;
            }
            onLine(QByteArrayView(pending.constData() + start, lf - start - (cr ? 1 : 0)));
            start = lf + 1;
            scanFrom = start;
        }
        if (atEnd) {
            if (start < pending.size())
                onLine(QByteArrayView(pending.constData() + start, pending.size() - start));
            return true;
        }
        pending.remove(0, start);
        scanFrom -= start;
    }
}

// Converts `fileName` line by line through "<name>.tmp", which then takes the original's place.
template <typename Convert>
bool convertTextFile(const QString &fileName, bool crLfOnly, Convert convert)
{
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QString tmp = tmpNameFor(fileName);
    {
        QFile t(tmp);
        if (!t.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        constexpr qsizetype kFlushAt = 1 << 20;
        QByteArray out;
        out.reserve(kFlushAt + 4096);
        bool written = true;
        bool read = false;
        try {
            read = forEachLine(in, crLfOnly, [&](QByteArrayView line) {
                convert(line, out);
                out += "\r\n";
                if (out.size() >= kFlushAt) {
                    written = written && t.write(out) == out.size();
                    out.clear();
                }
            });
        } catch (const ScrambleConversionError &) {
            read = false;
        }
        written = written && t.write(out) == out.size() && t.flush();
        t.close();
        in.close();
        if (!read || !written) {
            QFile::remove(tmp);
            return false;
        }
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
    const QByteArray key = effectiveKey(QByteArray());
    return convertTextFile(fileName, true,
                           [&](QByteArrayView line, QByteArray &out) { appendScrambled(out, line, key, nextStartByte()); });
}

bool UnscrambleTextFile(const QString &fileName)
{
    const QByteArray key = effectiveKey(QByteArray());
    return convertTextFile(fileName, false, [&](QByteArrayView line, QByteArray &out) { appendUnscrambled(out, line, key); });
}
