// One scrambled line as a pack brings it, in both forms; and any line of GBK text scrambled
// comes back as it was. (The scrambler cannot give back a NUL byte, which turns into 0xFF, nor
// 0xFF itself after a pair of FF: neither occurs in GBK text, and the algorithm is fixed.)
#include "core/UntScramble.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray line(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const QByteArray plain = varnolt::UnscrambleBytes(line);
        if (!line.isEmpty() && plain.size() > line.size() / 2)
            std::abort();
    } catch (const varnolt::ScrambleConversionError &) {
    }
    try {
        UnscrambleStr(QString::fromLatin1(line));
    } catch (const varnolt::ScrambleConversionError &) {
    }
    if (line.contains('\0') || line.contains('\xff'))
        return 0;
    const int start = size ? data[0] : 0;
    const QByteArray hex = varnolt::ScrambleBytes(line, QByteArray(), start);
    if (hex.size() != 2 + 2 * line.size() || varnolt::UnscrambleBytes(hex) != line)
        std::abort();
    return 0;
}
