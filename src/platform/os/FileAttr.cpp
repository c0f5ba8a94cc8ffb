/*
 * Maps the attribute kinds onto write permission bits, and names the system folder below
 * appPath().
 */
#include "platform/os/FileAttr.h"

#include "platform/os/AppPath.h"

#include <QFile>
#include <QFileInfo>

namespace varnolt::os {

bool setFileAttr(const QString &path, FileAttr attr)
{
    QFileInfo info(path);
    // Links are refused because the permission calls would act on their target.
    if (!info.exists() || info.isSymLink())
        return false;
    // Starts from the current permissions, so read and execute bits stay as they are.
    QFile::Permissions p = QFile::permissions(path);
    const QFile::Permissions write = QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther;
    if (attr == FileAttr::ReadOnly)
        p &= ~write;
    else
        p |= QFile::WriteOwner | QFile::WriteUser;
    return QFile::setPermissions(path, p);
}

bool isReadOnly(const QString &path)
{
    const QFileInfo info(path);
    // The owner's, group's and others' bits, not the current user's: root may write anything.
    return info.exists() && !(QFile::permissions(path) & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
}

QString systemDir()
{
    return appPath() + QStringLiteral("system");
}

} // namespace varnolt::os
