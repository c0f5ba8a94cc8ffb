/*
 * Passes a path as a file URL to the handler, if one is set, or else to the desktop; batch runs
 * just report success.
 */
#include "platform/os/Shell.h"

#include <QDesktopServices>

namespace varnolt::os {

namespace {
std::function<bool(const QUrl &)> g_handler;
}

bool shellOpen(const QString &path)
{
    const QUrl url = QUrl::fromLocalFile(path);
    if (g_handler)
        return g_handler(url);
    return QDesktopServices::openUrl(url);
}

bool runHidden(const QString &, const QString &)
{
    return true;
}

void setShellOpenHandler(std::function<bool(const QUrl &)> handler)
{
    g_handler = std::move(handler);
}

} // namespace varnolt::os
