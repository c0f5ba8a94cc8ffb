#pragma once
// A GBK ini file read and written by the rules of the Windows profile routines, so that the file
// stays what other tools and earlier installations expect: section and key names match without
// regard to case, everything the program does not change (other sections, keys, comments, blank
// lines, the spelling of names) is kept line for line, and the file is written with CR LF.
// Sections and keys are found through a map built in one pass, so an index of thousands of keys
// reads in linear time.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace varnolt {

class IniFile
{
public:
    explicit IniFile(const QString &fileName);

    // Reads the file; a missing or unreadable file reads as empty. False when it could not be read.
    bool load();
    // Reads the text from bytes (GBK) instead of the file, as load() would.
    void loadData(const QByteArray &bytes);
    // Writes the file whole through a temporary file, so a failed write loses nothing.
    bool save() const;

    // The value of section/key: leading and trailing blanks and tabs trimmed and one pair of
    // matching enclosing quotes removed, as the Windows reader does; empty when missing.
    QString value(const QString &section, const QString &key) const;
    bool contains(const QString &section, const QString &key) const;
    // Replaces the first line of the key in the first section of that name (keeping the key's
    // spelling); a new key goes after the section's last entry, a new section at the end.
    void setValue(const QString &section, const QString &key, const QString &value);

    const QStringList &lines() const { return m_lines; }

private:
    struct Found {
        int sectionLine = -1;  // line of the section header, -1 when the section is missing
        int keyLine = -1;      // line of the key, -1 when the key is missing
        int lastEntry = -1;    // last non-blank line of the section (the header when none)
    };
    Found find(const QString &section, const QString &key) const;
    void buildIndex() const;

    struct SectionIndex {
        int headerLine = -1;
        int lastEntry = -1;
        QHash<QString, int> keys;  // case-folded key -> its first line
    };

    QString m_fileName;
    QStringList m_lines;
    // Case-folded section name -> the first section of that name; rebuilt after a line is inserted.
    mutable QHash<QString, SectionIndex> m_index;
    mutable bool m_indexed = false;
};

} // namespace varnolt
