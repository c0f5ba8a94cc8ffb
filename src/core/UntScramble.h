#pragma once
// The program's reversible text scrambler. Stored passwords and every line of the text tables in
// exchange packs use it, and other installations read those byte for byte, so the algorithm and
// its hexadecimal form must never change.
#include <QByteArray>
#include <QString>
#include <functional>
#include <stdexcept>

namespace varnolt {

// A pair of digits that is not hexadecimal, met after the first pair of a scrambled text.
class ScrambleConversionError : public std::runtime_error
{
public:
    explicit ScrambleConversionError(const QString &pair);
    QString pair() const { return m_pair; }
    // The text the conversion-error box shows.
    QString message() const;

private:
    QString m_pair;
};

// The source of the start byte (0..255). Tests install a fixed one; nullptr restores the random one.
using ScrambleRandomSource = std::function<int()>;
void SetScrambleRandomSource(ScrambleRandomSource source);

// Byte forms: plain bytes -> upper-case hex digits (2 + 2n of them), and back. An empty key
// selects the program's scrambling key.
QByteArray ScrambleBytes(const QByteArray &plain, const QByteArray &key = QByteArray());
QByteArray ScrambleBytes(const QByteArray &plain, const QByteArray &key, int startByte);
// Throws ScrambleConversionError for a bad pair after the first; a bad first pair gives "".
QByteArray UnscrambleBytes(const QByteArray &hex, const QByteArray &key = QByteArray());

} // namespace varnolt

// Text forms over the GBK bytes of the text.
QString ScrambleStr(const QString &plain, const QString &key = QString());
QString ScrambleStr(const QString &plain, const QString &key, int startByte);
// Throws varnolt::ScrambleConversionError (see UnscrambleBytes).
QString UnscrambleStr(const QString &hex, const QString &key = QString());

// Replace every line of a text file by its scrambled (unscrambled) form with the scrambling key,
// streaming (a block of the file at a time). Every line is written back ended by CR LF. A plain
// line ends only at CR LF, so a bare LF or a lone CR inside a text value travels as a byte of its
// line and comes back exactly; a scrambled line may also end at a bare LF. The original is replaced
// only when every line was converted and written; otherwise it is left as it was and the result is
// false.
bool ScrambleTextFile(const QString &fileName);
bool UnscrambleTextFile(const QString &fileName);
