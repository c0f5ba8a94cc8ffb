/*
 * Packs one file into a new zip archive and unpacks archives into a folder, using libzip. Packing
 * reads the whole source into memory and leaves the writing to zip_close. Unpacking lets each
 * member name pass IsContainedPath and a second check on the finished path, then inflates it
 * through a QSaveFile, with limits on the number of members and the total bytes taken from the
 * library settings.
 */
#include "ZipHelpers.h"

#include "MbCommon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <zip.h>

namespace mossbank {

bool IsContainedPath(const QString &relativePath)
{
    QString p = relativePath;
    p.replace(u'\\', u'/');
    if (p.isEmpty() || p.startsWith(u'/') || p.contains(u':'))
        return false;
    // Empty parts are dropped, so "a//b" and "dir/" pass, while "a/../b" and "./a" are refused
    // below. The colon test above already refused drive names such as "C:x".
    const QStringList parts = p.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return false;
    for (const QString &part : parts) {
        if (part == QLatin1String("..") || part == QLatin1String("."))
            return false;
        for (QChar c : part)
            if (c.unicode() < 0x20)
                return false;
    }
    return true;
}

bool DoCompressFile(const QString &sourceFile, const QString &archiveFile)
{
    // The old archive goes before the source is looked at, so a missing source also leaves no
    // archive behind. The two paths must therefore name different files.
    if (QFileInfo::exists(archiveFile) && !QFile::remove(archiveFile))
        return false;
    QFileInfo src(sourceFile);
    if (!src.isFile())
        return false;
    QFile in(sourceFile);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = in.readAll();
    in.close();

    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(archiveFile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        return false;
    // libzip copies the buffer only when the archive is written, so keep `data` alive until then.
    zip_source_t *zs = zip_source_buffer(za, data.constData(), zip_uint64_t(data.size()), 0);
    bool ok = false;
    if (zs) {
        // The entry carries the bare file name: "D:/out/a.txt" is stored as "a.txt".
        const QByteArray name = src.fileName().toUtf8();
        const zip_int64_t idx = zip_file_add(za, name.constData(), zs, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        // A successful zip_file_add hands the source to the archive; after a failed one it still
        // belongs to this function and has to be freed here.
        if (idx < 0) {
            zip_source_free(zs);
        } else {
            zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 9);
            ok = true;
        }
    }
    if (!ok) {
        zip_discard(za);
        return false;
    }
    // Reading the buffer, compressing and writing happen in this call. When it fails the handle
    // stays open, so it must still be discarded.
    if (zip_close(za) != 0) {
        zip_discard(za);
        QFile::remove(archiveFile);
        return false;
    }
    return true;
}

bool DoDecompressFile(const QString &archiveFile, const QString &destFolder)
{
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(archiveFile).constData(), ZIP_RDONLY, &err);
    if (!za)
        return false;
    QDir dest(destFolder);
    if (!dest.exists() && !QDir().mkpath(destFolder)) {
        zip_discard(za);
        return false;
    }
    const QString root = QDir::cleanPath(dest.absolutePath());
    const qint64 maxMembers = librarySetting(QStringLiteral("Unzip/MaxMembers"), 10000).toLongLong();
    const qint64 maxBytes = librarySetting(QStringLiteral("Unzip/MaxBytes"), qint64(4) << 30).toLongLong();
    const zip_int64_t n = zip_get_num_entries(za, 0);
    if (n < 0 || n > maxMembers) {
        zip_discard(za);
        return false;
    }
    int extracted = 0;
    qint64 written = 0;
    QStringList done;  // removed again when the archive turns out too large
    bool tooLarge = false;
    for (zip_int64_t i = 0; i < n && !tooLarge; ++i) {
        const char *raw = zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw)
            continue;
        // With the guess flag libzip returns names as UTF-8, converting older encodings itself.
        const QString name = QString::fromUtf8(raw);
        if (!IsContainedPath(name))
            continue;
        QString rel = name;
        rel.replace(u'\\', u'/');
        const QString target = QDir::cleanPath(root + u'/' + rel);
        // The slash matters: with root "/data/out", a bare prefix test would also accept
        // "/data/out2/x".
        if (!target.startsWith(root + u'/'))
            continue;
        // Folder members are created but not counted, so an archive holding nothing but folders
        // returns false.
        if (rel.endsWith(u'/')) {
            QDir().mkpath(target);
            continue;
        }
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            continue;
        zip_file_t *zf = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (!zf)
            continue;
        // Data goes to a temporary file that replaces the target on commit, so a member that
        // breaks off halfway leaves an existing target as it was.
        QSaveFile out(target);
        bool ok = out.open(QIODevice::WriteOnly);
        char buf[65536];
        zip_int64_t got = 0;
        // Counted as it inflates: the sizes in the directory are the archive's own claim.
        while (ok && (got = zip_fread(zf, buf, sizeof buf)) > 0) {
            // The sum runs over all members, not per file, and is tested before the write, so the
            // block that crosses the limit is not written.
            written += got;
            if (written > maxBytes) {
                tooLarge = true;
                ok = false;
                break;
            }
            ok = out.write(buf, got) == got;
        }
        // A read error ends the loop with ok still true; without this line a truncated member
        // would be committed.
        if (got < 0)
            ok = false;
        zip_fclose(zf);
        if (ok && out.commit()) {
            ++extracted;
            done << target;
        } else {
            out.cancelWriting();
        }
    }
    zip_discard(za);
    // Files already committed by this call are deleted again; folders it created remain.
    if (tooLarge) {
        for (const QString &f : done)
            QFile::remove(f);
        return false;
    }
    // Skipped or failed members do not fail the call as long as one file was extracted; an empty
    // archive gives false.
    return extracted > 0;
}

} // namespace mossbank
