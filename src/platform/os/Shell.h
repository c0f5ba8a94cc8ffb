#pragma once
// Opening files with the desktop's program for them, and the installation's batch files, which
// have nothing to do on this system.
#include <QString>
#include <QUrl>
#include <functional>

namespace varnolt::os {

// Opens a file or folder as the desktop's "open" would; false when nothing could open it.
bool shellOpen(const QString &path);

// Runs a batch file hidden. The installation's batch files register controls that are compiled
// into this program, so running one does nothing here and never fails.
bool runHidden(const QString &batchFile, const QString &parameters = QString());

// Tests see what would be opened instead of starting a program; an empty function restores the
// desktop. The handler's result is shellOpen's.
void setShellOpenHandler(std::function<bool(const QUrl &)> handler);

} // namespace varnolt::os
