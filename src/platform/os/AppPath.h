#pragma once
#include <QString>

namespace varnolt::os {

// The program folder with a trailing "/": the executable's folder unless VARNOLT_HOME names another.
QString appPath();

// Paths are stored Windows-style ("2008\Cell\"); this turns one into a path for the file system.
QString nativePath(const QString &storedPath);

} // namespace varnolt::os
