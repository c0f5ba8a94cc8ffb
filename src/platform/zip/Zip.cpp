/*
 * Reads and writes zip archives through libzip, whose handle is held as a void pointer that Z()
 * casts back. For reading, open() comes first, and members() supplies the indexes that read(),
 * copyTo() and extractTo() take. For writing, create() is followed by addFile() and addData(),
 * which only queue members; commit() then does the compression, encryption and disk work. Both
 * classes leave the cause of a failure in m_error, which a later success does not clear, so it
 * means something only right after a false result.
 */
#include "platform/zip/Zip.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cstdlib>
#include <limits>
#include <cstring>
#include <zip.h>

namespace varnolt::zip {

namespace {

// ASCII text keeps its bytes, so plain names and passwords are the same in GBK and UTF-8.
QByteArray toGbk(const QString &s)
{
    QStringEncoder enc("GBK");
    return enc.encode(s);
}

bool isAscii(const QByteArray &b)
{
    for (char c : b)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The decoder sets its error flag while converting, so the text must be decoded although only the
// flag is wanted.
bool isUtf8(const QByteArray &b)
{
    QStringDecoder dec(QStringDecoder::Utf8);
    const QString decoded = dec.decode(b);
    return !dec.hasError();
}

// Names carry the UTF-8 flag, or are Info-ZIP's raw UTF-8, or the raw GBK that the Windows
// installations write.
QString memberName(zip_t *za, zip_uint64_t i)
{
    // Raw returns the stored bytes; the default mode would let libzip guess an encoding and
    // convert them.
    const char *raw = zip_get_name(za, i, ZIP_FL_ENC_RAW);
    if (!raw)
        return QString();
    const QByteArray rawBytes(raw);
    if (isAscii(rawBytes))
        return QString::fromLatin1(rawBytes);
    // Strict mode treats names without the UTF-8 flag as CP437 and converts them, so for non-ASCII
    // bytes the result equals the raw ones only when the flag is set. Unflagged bytes are tried as
    // UTF-8 before GBK, because a GBK decoder accepts many UTF-8 sequences and would turn them
    // into wrong characters.
    const char *strict = zip_get_name(za, i, ZIP_FL_ENC_STRICT);
    if ((strict && rawBytes == QByteArray(strict)) || isUtf8(rawBytes))
        return QString::fromUtf8(rawBytes);
    QStringDecoder dec("GBK");
    return dec.decode(rawBytes);
}

// Also matches "C:name", which Windows resolves against the current folder of that drive.
bool isDriveName(const QString &s)
{
    return s.size() >= 2 && s[1] == QLatin1Char(':') && s[0].isLetter();
}

inline zip_t *Z(void *p)
{
    return static_cast<zip_t *>(p);
}

} // namespace

// Works on the text alone. With folder "/packs", "a\.\b//c.txt" gives "/packs/a/b/c.txt". Any ".."
// refuses the whole name, even "a/../b", which would stay inside. Links on disk are not seen here;
// extractTo() looks for those.
QString containedPath(const QString &folder, const QString &memberName)
{
    QString name = memberName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.startsWith(QLatin1Char('/')) || isDriveName(name))
        return QString();
    QStringList parts;
    for (const QString &p : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String("."))
            continue;
        if (p == QLatin1String(".."))
            return QString();
        parts << p;
    }
    if (parts.isEmpty())
        return QString();
    return QDir::cleanPath(QDir(folder).absolutePath() + QLatin1Char('/') + parts.join(QLatin1Char('/')));
}

// ---------------------------------------------------------------- reader

ZipReader::~ZipReader()
{
    close();
}

bool ZipReader::open(const QString &path, const QString &password)
{
    // Drops an archive still open, so one reader can be used for several files in turn.
    close();
    int err = 0;
    m_za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!m_za) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        m_error = QString::fromLocal8Bit(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        return false;
    }
    // This becomes the default password of the archive. It is not tried here, so a wrong one shows
    // only when an encrypted member is read.
    if (!password.isEmpty())
        zip_set_default_password(Z(m_za), toGbk(password).constData());
    return true;
}

void ZipReader::close()
{
    if (m_za) {
        zip_discard(Z(m_za));
        m_za = nullptr;
    }
}

QList<Member> ZipReader::members() const
{
    QList<Member> out;
    if (!m_za)
        return out;
    const zip_int64_t n = zip_get_num_entries(Z(m_za), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // An entry without readable data is left out, so a member must be addressed by its index
        // field and not by its place in the list.
        if (zip_stat_index(Z(m_za), zip_uint64_t(i), 0, &st) != 0)
            continue;
        Member m;
        m.index = i;
        m.name = memberName(Z(m_za), zip_uint64_t(i));
        m.isDir = m.name.endsWith(QLatin1Char('/')) || m.name.endsWith(QLatin1Char('\\'));
        // The valid bits tell which fields libzip filled in; a size of 0 can therefore also mean
        // unknown.
        m.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        m.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(Z(m_za), zip_uint64_t(i), 0, &opsys, &attributes) == 0
            && opsys == ZIP_OPSYS_UNIX) {
            // Unix archivers keep the file's mode in the upper half: only plain files and folders
            // are members a pack may hold.
            const zip_uint32_t type = (attributes >> 16) & 0170000;
            // The masked value is the file type alone: mode 0120777, a symbolic link, gives
            // 0120000 and is marked, while 0100644 gives 0100000 and passes. Zero means that no
            // type was recorded and passes too.
            m.isLink = type != 0 && type != 0100000 && type != 0040000;
        }
        out << m;
    }
    return out;
}

bool ZipReader::read(qint64 index, QByteArray &data)
{
    return read(index, data, std::numeric_limits<qint64>::max());
}

namespace {

// A QIODevice over a QByteArray without the QBuffer machinery.
class ByteSink : public QIODevice
{
public:
    // Opened at once, because QIODevice::write() refuses a device that is not open.
    explicit ByteSink(QByteArray &data) : m_data(data) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *d, qint64 n) override
    {
        m_data.append(d, qsizetype(n));
        return n;
    }

private:
    QByteArray &m_data;
};

}  // namespace

bool ZipReader::read(qint64 index, QByteArray &data, qint64 maxBytes)
{
    data.clear();
    ByteSink sink(data);
    if (!copyTo(index, sink, maxBytes)) {
        // Blocks that arrived before the error or the limit are dropped, so the caller gets the
        // whole member or nothing.
        data.clear();
        return false;
    }
    return true;
}

bool ZipReader::copyTo(qint64 index, QIODevice &out, qint64 maxBytes, qint64 *written)
{
    if (written)
        *written = 0;
    if (!m_za) {
        m_error = QStringLiteral("archive not open");
        return false;
    }
    zip_file_t *f = zip_fopen_index(Z(m_za), zip_uint64_t(index), 0);
    if (!f) {
        m_error = QString::fromLocal8Bit(zip_strerror(Z(m_za)));
        return false;
    }
    char buf[65536];
    qint64 total = 0;
    // Errors inside the loop clear this flag instead of returning, so that the member handle is
    // closed on every path.
    bool ok = true;
    while (ok) {
        // Each block is compared with the room left before it is written, so no more than maxBytes
        // reach the output. With a limit of 100000 the first 65536 bytes leave room for 34464, and
        // a second full block is refused. Subtracting also avoids the overflow that total + got
        // could reach under the largest limit.
        const zip_int64_t got = zip_fread(f, buf, sizeof buf);
        if (got < 0) {
            m_error = QString::fromLocal8Bit(zip_file_strerror(f));
            ok = false;
        } else if (got == 0) {
            break;
        } else if (got > maxBytes - total) {
            m_error = QStringLiteral("member larger than allowed");
            ok = false;
        } else if (out.write(buf, got) != got) {
            m_error = out.errorString();
            ok = false;
        } else {
            total += got;
        }
    }
    // A checksum error can also surface only on close.
    if (zip_fclose(f) != 0 && ok) {
        m_error = QStringLiteral("damaged member");
        ok = false;
    }
    // Blocks written in full count even when the copy failed later, and they stay in the output
    // device.
    if (written)
        *written = total;
    return ok;
}

// The order of the checks matters: the name is tested as text, the parent folders are made, and
// then their real place on disk is compared. canonicalFilePath() is empty for a path that does not
// exist, so the comparison cannot come before mkpath().
bool ZipReader::extractTo(qint64 index, const QString &folder, QString *writtenPath)
{
    // A closed reader gives an empty name, which the next test refuses, so the libzip calls below
    // never get a null archive.
    const QString name = m_za ? memberName(Z(m_za), zip_uint64_t(index)) : QString();
    const QString target = containedPath(folder, name);
    if (target.isEmpty()) {
        m_error = QStringLiteral("member name leaves the target folder: ") + name;
        return false;
    }
    const bool isDir = name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));
    const QString root = QDir(folder).absolutePath();
    const QString parent = isDir ? target : QFileInfo(target).absolutePath();
    if (!QDir().mkpath(parent)) {
        m_error = QStringLiteral("cannot make folder ") + parent;
        return false;
    }
    // A link already inside the folder must not carry the member elsewhere.
    const QString canonRoot = QFileInfo(root).canonicalFilePath();
    const QString canonParent = QFileInfo(parent).canonicalFilePath();
    // The added slash keeps "/packs2" from passing as a folder inside "/packs".
    if (canonRoot.isEmpty() || !(canonParent == canonRoot || canonParent.startsWith(canonRoot + QLatin1Char('/')))) {
        m_error = QStringLiteral("member folder leaves the target folder: ") + name;
        return false;
    }
    if (isDir) {
        if (writtenPath)
            *writtenPath = target;
        return true;
    }
    // QSaveFile follows a link and would write to the file behind it, so the link itself is
    // removed first. This also comes before the folder test, because isDir() follows links too.
    if (QFileInfo(target).isSymLink() && !QFile::remove(target)) {
        m_error = QStringLiteral("cannot replace ") + target;
        return false;
    }
    if (QFileInfo(target).isDir()) {
        m_error = QStringLiteral("a folder stands where the member goes: ") + target;
        return false;
    }
    zip_file_t *f = zip_fopen_index(Z(m_za), zip_uint64_t(index), 0);
    if (!f) {
        m_error = QString::fromLocal8Bit(zip_strerror(Z(m_za)));
        return false;
    }
    // Streamed into a temporary file that becomes the member's file only once all of it was read
    // and its checksum held.
    QSaveFile out(target);
    bool ok = out.open(QIODevice::WriteOnly);
    if (!ok)
        m_error = out.errorString();
    char buf[65536];
    while (ok) {
        const zip_int64_t got = zip_fread(f, buf, sizeof buf);
        if (got < 0) {
            m_error = QString::fromLocal8Bit(zip_file_strerror(f));
            ok = false;
        } else if (got == 0) {
            break;
        } else if (out.write(buf, got) != got) {
            m_error = out.errorString();
            ok = false;
        }
    }
    if (zip_fclose(f) != 0 && ok) {
        m_error = QStringLiteral("damaged member");
        ok = false;
    }
    if (!ok) {
        // Throws away the temporary file; a file that stood at the target before keeps its
        // content.
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        m_error = out.errorString();
        return false;
    }
    if (writtenPath)
        *writtenPath = target;
    return true;
}

// ---------------------------------------------------------------- writer

ZipWriter::~ZipWriter()
{
    discard();
}

bool ZipWriter::create(const QString &path, const QString &password)
{
    discard();
    int err = 0;
    // The truncate flag starts from an empty archive, so members of an existing file are not
    // carried over.
    m_za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!m_za) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        m_error = QString::fromLocal8Bit(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        return false;
    }
    // Kept because encryption is set for each member in finishEntry(); empty bytes switch it off.
    m_password = toGbk(password);
    return true;
}

// Sets compression, time and encryption on a member that is already queued. After a failure the
// member is still in the archive, so the caller must discard() instead of commit().
bool ZipWriter::finishEntry(qint64 idx, qint64 mtime)
{
    if (zip_set_file_compression(Z(m_za), zip_uint64_t(idx), ZIP_CM_DEFLATE, 9) != 0
        || zip_file_set_mtime(Z(m_za), zip_uint64_t(idx), time_t(mtime), 0) != 0
        || (!m_password.isEmpty()
            && zip_file_set_encryption(Z(m_za), zip_uint64_t(idx), ZIP_EM_TRAD_PKWARE, m_password.constData()) != 0)) {
        m_error = QString::fromLocal8Bit(zip_strerror(Z(m_za)));
        return false;
    }
    return true;
}

// Takes over src in both outcomes: libzip owns it after success, and it is freed here after a
// failure, so callers must not free it. The overwrite flag lets a later member of the same name
// replace the earlier one.
static zip_int64_t addSource(zip_t *za, const QString &memberName, zip_source_t *src)
{
    const QByteArray name = toGbk(memberName);
    // CP437 tells libzip to store the bytes as given, without the UTF-8 flag: GBK names as the
    // Windows installations write them.
    const zip_int64_t idx = zip_file_add(za, name.constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_CP437);
    if (idx < 0)
        zip_source_free(src);
    return idx;
}

bool ZipWriter::addFile(const QString &memberName, const QString &filePath)
{
    if (!m_za) {
        m_error = QStringLiteral("archive not created");
        return false;
    }
    // Tested now because libzip reads the file only at commit; until then it must stay in place.
    const QFileInfo info(filePath);
    if (!info.isFile()) {
        m_error = QStringLiteral("no such file: ") + filePath;
        return false;
    }
    zip_source_t *src = zip_source_file(Z(m_za), QFile::encodeName(filePath).constData(), 0, -1);
    if (!src) {
        m_error = QString::fromLocal8Bit(zip_strerror(Z(m_za)));
        return false;
    }
    const zip_int64_t idx = addSource(Z(m_za), memberName, src);
    if (idx < 0) {
        m_error = QString::fromLocal8Bit(zip_strerror(Z(m_za)));
        return false;
    }
    return finishEntry(idx, info.lastModified().toSecsSinceEpoch());
}

bool ZipWriter::addData(const QString &memberName, const QByteArray &data)
{
    if (!m_za) {
        m_error = QStringLiteral("archive not created");
        return false;
    }
    // The extra byte keeps the request above zero for empty data, where malloc(0) may return null
    // and look like a lack of memory.
    void *copy = std::malloc(size_t(data.size()) + 1);
    if (!copy) {
        m_error = QStringLiteral("out of memory");
        return false;
    }
    std::memcpy(copy, data.constData(), size_t(data.size()));
    // The last argument hands the copy to libzip, which frees it with the source. Only when no
    // source was made does it have to be freed by hand.
    zip_source_t *src = zip_source_buffer(Z(m_za), copy, zip_uint64_t(data.size()), 1);
    if (!src) {
        std::free(copy);
        m_error = QString::fromLocal8Bit(zip_strerror(Z(m_za)));
        return false;
    }
    const zip_int64_t idx = addSource(Z(m_za), memberName, src);
    if (idx < 0) {
        m_error = QString::fromLocal8Bit(zip_strerror(Z(m_za)));
        return false;
    }
    return finishEntry(idx, QDateTime::currentSecsSinceEpoch());
}

bool ZipWriter::commit()
{
    if (!m_za) {
        m_error = QStringLiteral("archive not created");
        return false;
    }
    // A failed zip_close() leaves the archive open, so it must still be discarded, after its error
    // text has been read. A successful one has freed the handle, and the pointer is only cleared.
    if (zip_close(Z(m_za)) != 0) {
        m_error = QString::fromLocal8Bit(zip_strerror(Z(m_za)));
        zip_discard(Z(m_za));
        m_za = nullptr;
        return false;
    }
    m_za = nullptr;
    return true;
}

void ZipWriter::discard()
{
    if (m_za) {
        zip_discard(Z(m_za));
        m_za = nullptr;
    }
}

} // namespace varnolt::zip
