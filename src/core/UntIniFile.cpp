/*
 * Keeps the ini text as a list of lines and finds entries by line number, so whatever is not
 * changed goes back out as it was read. load() and loadData() fill the list, and the first lookup
 * after that builds an index from folded section and key names to line numbers. value(),
 * contains() and setValue() share find(), which rebuilds the index when it is marked stale.
 * Inserting or reloading lines shifts the numbers and must clear m_indexed; rewriting an entry in
 * place keeps its number and key, so the index stands.
 */
#include "core/UntIniFile.h"

#include "platform/os/FileAttr.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace varnolt {

namespace {

// The Windows reader trims the ASCII blanks only; an ideographic space in a value is kept.
bool isAsciiBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\r' || u == u'\n' || u == u'\v' || u == u'\f';
}

QString trimAscii(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isAsciiBlank(s[b]))
        ++b;
    while (e > b && isAsciiBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

// "[name]" after leading blanks: the name, else a null string.
QString sectionName(const QString &line)
{
    const QString t = trimAscii(line);
    if (!t.startsWith(QLatin1Char('[')))
        return QString();
    // Text after the first closing bracket is ignored: "[a] x" names the section "a".
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return QString();
    QString name = trimAscii(t.mid(1, close - 1));
    // buildIndex() takes a null string for "no header here", so the empty name of "[]" has to be
    // returned as empty but not null.
    if (name.isNull())
        name = QLatin1String("");
    return name;
}

bool isComment(const QString &line)
{
    const QString t = trimAscii(line);
    return t.startsWith(QLatin1Char(';'));
}

// The key of an entry line; a line without "=" is a key without a value, as in Windows.
QString keyName(const QString &line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return trimAscii(eq < 0 ? line : line.left(eq));
}

QString rawValue(const QString &line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1);
}


} // namespace

IniFile::IniFile(const QString &fileName) : m_fileName(fileName) {}

bool IniFile::load()
{
    // The old lines go before the file is opened, so after a failed read the object is empty
    // rather than stale.
    m_lines.clear();
    m_indexed = false;
    QFile f(m_fileName);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    loadData(f.readAll());
    return true;
}

void IniFile::loadData(const QByteArray &bytes)
{
    m_indexed = false;
    QStringDecoder dec("GBK");
    QString text = dec.decode(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    m_lines = text.split(QLatin1Char('\n'));
    for (QString &l : m_lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    // A text ending in a line break splits into one empty piece too many: "a\r\nb\r\n" gives "a",
    // "b" and "". As save() ends each line with CR LF, keeping that piece would add a blank line
    // on every round trip.
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
}

bool IniFile::save() const
{
    // A read-only ini file stays as it is, as the Windows writer leaves it.
    if (os::isReadOnly(m_fileName))
        return false;
    QString text;
    for (const QString &l : m_lines)
        text += l + QLatin1String("\r\n");
    QStringEncoder enc("GBK");
    const QByteArray bytes = enc.encode(text);
    QSaveFile f(m_fileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

void IniFile::buildIndex() const
{
    m_index.clear();
    SectionIndex *current = nullptr;
    for (int i = 0; i < m_lines.size(); ++i) {
        const QString &line = m_lines[i];
        const QString sec = sectionName(line);
        if (!sec.isNull()) {
            // The first section of a name is the one that counts; later ones are not read.
            const QString folded = sec.toCaseFolded();
            if (m_index.contains(folded)) {
                current = nullptr;
            } else {
                // The pointer leads into the hash, where an insertion may move the entries; it
                // stays usable because the one insertion in this loop also replaces it.
                current = &m_index[folded];
                current->headerLine = i;
                current->lastEntry = i;
            }
            continue;
        }
        if (!current)
            continue;
        const QString trimmed = trimAscii(line);
        if (trimmed.isEmpty())
            continue;
        current->lastEntry = i;
        if (isComment(line))
            continue;
        const QString key = keyName(line).toCaseFolded();
        if (!current->keys.contains(key))
            current->keys.insert(key, i);
    }
    m_indexed = true;
}

IniFile::Found IniFile::find(const QString &section, const QString &key) const
{
    if (!m_indexed)
        buildIndex();
    Found r;
    const auto s = m_index.constFind(trimAscii(section).toCaseFolded());
    if (s == m_index.constEnd())
        return r;
    r.sectionLine = s->headerLine;
    r.lastEntry = s->lastEntry;
    r.keyLine = s->keys.value(trimAscii(key).toCaseFolded(), -1);
    return r;
}

QString IniFile::value(const QString &section, const QString &key) const
{
    const Found f = find(section, key);
    if (f.keyLine < 0)
        return QString();
    QString v = trimAscii(rawValue(m_lines[f.keyLine]));
    // The size test keeps a lone quote as it is. Blanks inside the quotes survive, since trimming
    // is done before the quotes come off.
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    return find(section, key).keyLine >= 0;
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    const Found f = find(section, key);
    if (f.keyLine >= 0) {
        m_lines[f.keyLine] = keyName(m_lines[f.keyLine]) + QLatin1Char('=') + value;
        return;
    }
    const QString entry = trimAscii(key) + QLatin1Char('=') + value;
    // Both branches below add lines, after which the stored line numbers no longer hold.
    m_indexed = false;
    if (f.sectionLine >= 0) {
        m_lines.insert(f.lastEntry + 1, entry);
        return;
    }
    m_lines << QLatin1Char('[') + trimAscii(section) + QLatin1Char(']') << entry;
}

} // namespace varnolt
