/*
 * Turns a MailMessage into the bytes that go to a mail server, working from the top down.
 * WriteMessage appends the header lines, then either the body alone or a multipart with the body
 * first and one base64 part per attachment. One Codec, made from the message's character set,
 * encodes the subject, extra headers, body and attachment names, so the label announced matches
 * the bytes sent.
 */
#include "MailMessage.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringEncoder>

namespace varnolt::net {

// Drops the first entry with this name, whatever its case, and appends the new value, so a
// replaced header moves to the end of the list.
void MailMessage::setExtraHeader(const QString &name, const QString &value)
{
    for (int i = 0; i < extraHeaders.size(); ++i) {
        if (extraHeaders[i].first.compare(name, Qt::CaseInsensitive) == 0) {
            extraHeaders.removeAt(i);
            break;
        }
    }
    if (!value.isEmpty())
        extraHeaders.append({name, value});
}

QByteArray Base64Line(const QByteArray &data) { return data.toBase64(); }

namespace {

const QByteArray CRLF("\r\n");

// A header value on one line: a line break a user typed or pasted cannot start a header of its own.
QString oneLine(const QString &value)
{
    QString v = value;
    for (QChar &c : v)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    // Trimming comes last, so control characters at either end vanish instead of leaving blanks.
    return v.trimmed();
}

// Accepts 0x20 to 0x7E; an empty string passes too, so encodedWords returns it unencoded.
bool isPlainAscii(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

struct Codec {
    // Must stay declared before encoder: members are initialised in this order, and the encoder is
    // opened by this label.
    QByteArray label;
    QStringEncoder encoder;
    explicit Codec(const QString &name) : label(name.toLatin1()), encoder(label.constData())
    {
        // An unknown character set falls back to UTF-8, and the label changes with it so that the
        // two still agree.
        if (!encoder.isValid()) {
            label = "UTF-8";
            encoder = QStringEncoder(QStringEncoder::Utf8);
        }
    }
    QByteArray encode(const QString &s) { return encoder.encode(s); }
};

// RFC 2047 encoded words, split between characters so that no word passes 75 characters.
QByteArray encodedWords(const QString &text, Codec &codec, bool fold = true)
{
    const QString v = oneLine(text);
    if (isPlainAscii(v))
        return v.toLatin1();
    QByteArray out;
    QString chunk;
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        // Later words start on a continuation line; readers drop the break and space between
        // neighbouring encoded words.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?" + codec.label + "?B?" + codec.encode(chunk).toBase64() + "?=";
        chunk.clear();
    };
    for (int i = 0; i < v.size(); ++i) {
        // A surrogate pair is taken as one unit, since half of it cannot be encoded.
        QString next = v.mid(i, v.at(i).isHighSurrogate() ? 2 : 1);
        if (next.size() == 2)
            ++i;
        // 42 bytes make 56 base64 characters; with "=?UTF-8?B?" and "?=" the word has 68. Without
        // fold, everything lands in one word.
        if (fold && codec.encode(chunk + next).size() > 42)
            flush();
        chunk += next;
    }
    flush();
    return out;
}

QByteArray quoted(const QByteArray &encoded) { return "\"" + encoded + "\""; }

QByteArray wrapped(const QByteArray &base64)
{
    QByteArray out;
    // The last line gets its break too, while empty input gives no line at all.
    for (int i = 0; i < base64.size(); i += 76)
        out += base64.mid(i, 76) + CRLF;
    return out;
}

// Quoted-printable (RFC 2045) of text already in its character set, with CR LF line breaks.
QByteArray quotedPrintable(const QByteArray &text)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    const QList<QByteArray> lines = text.split('\n');
    for (int n = 0; n < lines.size(); ++n) {
        QByteArray line = lines[n];
        // The CR goes here because each break is written anew as CR LF below.
        if (line.endsWith('\r'))
            line.chop(1);
        int width = 0;
        for (int i = 0; i < line.size(); ++i) {
            const uchar c = uchar(line[i]);
            const bool last = i == line.size() - 1;
            QByteArray piece;
            // A blank at the end of a line is escaped as "=20", since mail transport may strip it;
            // "=" itself becomes "=3D".
            if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
                piece = QByteArray(1, char(c));
            else
                piece = QByteArray("=") + hex[c >> 4] + hex[c & 15];
            // Stopping at 75 leaves room for the "=" of the soft break, which makes 76. Checking
            // whole pieces keeps an escape from being split.
            if (width + piece.size() > 75) {
                out += "=\r\n";
                width = 0;
            }
            out += piece;
            width += int(piece.size());
        }
        if (n < lines.size() - 1)
            out += CRLF;
    }
    return out + CRLF;
}

QByteArray textEncodedBody(const QString &body, Codec &codec)
{
    QString text = body;
    // CR LF has to be replaced first; otherwise its CR would become a second line break.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return quotedPrintable(codec.encode(text));
}

QByteArray boundary()
{
    // "=_" cannot occur in the quoted-printable text, where "=" is followed by a hex digit or a
    // line end, nor in base64, which has no "_".
    return "=_VarnoltPart_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

QByteArray addressList(const QStringList &addresses)
{
    QStringList clean;
    for (const QString &a : addresses)
        clean << oneLine(a);
    return clean.join(QStringLiteral(", ")).toLatin1();
}

}  // namespace

// Clears `out` first. After a false return it holds the message up to the unreadable attachment,
// so it must not be sent.
bool WriteMessage(const MailMessage &m, QByteArray &out, QString *error)
{
    Codec codec(m.charSet);
    const QByteArray contentType = oneLine(m.contentType).toLatin1();
    out.clear();
    out += "From: " + oneLine(m.fromAddress).toUtf8() + CRLF;
    if (!m.replyTo.isEmpty())
        out += "Reply-To: " + oneLine(m.replyTo).toUtf8() + CRLF;
    if (!m.recipients.isEmpty())
        out += "To: " + addressList(m.recipients) + CRLF;
    if (!m.ccList.isEmpty())
        out += "Cc: " + addressList(m.ccList) + CRLF;
    out += "Subject: " + encodedWords(m.subject, codec) + CRLF;
    out += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + CRLF;
    for (const auto &h : m.extraHeaders)
        out += oneLine(h.first).toLatin1() + ": " + encodedWords(h.second, codec) + CRLF;
    out += "MIME-Version: 1.0" + CRLF;
    // Ends without the blank line that closes a header, so both the single body and the first part
    // add it themselves.
    const QByteArray textType = "Content-Type: " + contentType + "; charset=\"" + codec.label + "\"" + CRLF +
                                "Content-Transfer-Encoding: quoted-printable" + CRLF;
    if (m.attachments.isEmpty()) {
        out += textType + CRLF + textEncodedBody(m.body, codec);
        return true;
    }
    const QByteArray b = boundary();
    out += "Content-Type: multipart/mixed; boundary=\"" + b + "\"" + CRLF + CRLF;
    out += "This is a multi-part message in MIME format." + CRLF;
    out += "--" + b + CRLF + textType + CRLF + textEncodedBody(m.body, codec);
    for (const QString &path : m.attachments) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("cannot read %1").arg(path);
            return false;
        }
        // Not folded, because the name stands inside a quoted parameter that is to stay on one
        // line.
        const QByteArray name = quoted(encodedWords(QFileInfo(path).fileName(), codec, false));
        out += "--" + b + CRLF;
        out += "Content-Type: application/octet-stream; name=" + name + CRLF;
        out += "Content-Transfer-Encoding: base64" + CRLF;
        out += "Content-Disposition: attachment; filename=" + name + CRLF + CRLF;
        // Reads the whole file into memory. The text ends in a line break, so the next boundary
        // starts on its own line.
        out += wrapped(f.readAll().toBase64());
    }
    out += "--" + b + "--" + CRLF;
    return true;
}

}  // namespace varnolt::net
