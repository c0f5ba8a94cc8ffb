#pragma once
// Zip archives of packs: members deflated at level 9 and encrypted with the traditional PKWARE
// method under the archive password, which is what other installations and Info-ZIP read and write.
#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

namespace varnolt::zip {

struct Member {
    qint64 index = -1;
    QString name;       // as stored; "/" or "\" may separate folders
    bool isDir = false;
    quint64 size = 0;
    bool encrypted = false;
    bool isLink = false;  // a symbolic link, or any entry that is neither a plain file nor a folder
};

// The path inside `folder` that a member name stands for, with "\" read as a separator; empty
// when the name is absolute, carries a drive, climbs out with "..", or names nothing.
QString containedPath(const QString &folder, const QString &memberName);

class ZipReader
{
public:
    ZipReader() = default;
    ~ZipReader();
    ZipReader(const ZipReader &) = delete;
    ZipReader &operator=(const ZipReader &) = delete;

    // Opens for reading; the password (GBK bytes) is used for every encrypted member.
    bool open(const QString &path, const QString &password = QString());
    void close();
    bool isOpen() const { return m_za != nullptr; }

    QList<Member> members() const;
    // Reads a whole member, its checksum verified; false for a wrong password or damaged data.
    bool read(qint64 index, QByteArray &data);
    // The same, refused (data empty) once more than `maxBytes` have come out, whatever the
    // directory says the member holds.
    bool read(qint64 index, QByteArray &data, qint64 maxBytes);
    // Streams a member into `out`, its checksum verified, refused once more than `maxBytes` have
    // come out; `written` receives the bytes written.
    bool copyTo(qint64 index, QIODevice &out, qint64 maxBytes, qint64 *written = nullptr);
    // Writes a member below `folder` (its folders made), replacing an existing file, never
    // leaving `folder`; a folder member only makes its folder. The file appears only when all of
    // it was read and checked.
    bool extractTo(qint64 index, const QString &folder, QString *writtenPath = nullptr);

    QString errorString() const { return m_error; }

private:
    void *m_za = nullptr;  // the libzip archive, kept out of this header
    QString m_error;
};

class ZipWriter
{
public:
    ZipWriter() = default;
    ~ZipWriter();  // discards an archive that was not committed
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    // Starts a new archive at `path`; an existing file there is replaced only by commit().
    // An empty password writes members without encryption.
    bool create(const QString &path, const QString &password = QString());
    // Adds a file from disk (read at commit) or bytes under a member name (GBK when not ASCII).
    bool addFile(const QString &memberName, const QString &filePath);
    bool addData(const QString &memberName, const QByteArray &data);
    // Writes the archive; false when that failed (the old file at `path` is then kept). An
    // archive without members writes no file.
    bool commit();
    void discard();

    QString errorString() const { return m_error; }

private:
    bool finishEntry(qint64 idx, qint64 mtime);

    void *m_za = nullptr;
    QByteArray m_password;
    QString m_error;
};

} // namespace varnolt::zip
