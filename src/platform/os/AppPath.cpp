/*
 * Settles where the program folder is and turns stored backslash paths into slash paths.
 */
#include "platform/os/AppPath.h"

#include <QCoreApplication>
#include <QDir>

namespace varnolt::os {

QString appPath()
{
    QString dir = qEnvironmentVariable("VARNOLT_HOME");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath();
    dir = QDir::cleanPath(QDir(dir).absolutePath());
    // cleanPath removes a trailing slash except on the root, hence the test.
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString nativePath(const QString &storedPath)
{
    QString p = storedPath;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

} // namespace varnolt::os
