#pragma once
// The four file attributes the program sets, mapped onto this system: only read-only has a meaning
// (the write permissions); archive, system and hidden have none and change nothing.
#include <QString>

namespace varnolt::os {

enum class FileAttr { ReadOnly = 1, Archive = 2, System = 3, Hidden = 4 };

// Sets the attributes to exactly `attr`: ReadOnly takes every write permission away, the others
// give the owner write permission back. False when the file is missing or cannot be changed.
bool setFileAttr(const QString &path, FileAttr attr);
// True when nobody has write permission (what kind 1 leaves).
bool isReadOnly(const QString &path);

// The folder that stands for the Windows system folder: "<program folder>system", without a
// trailing separator. Nothing of ours is registered there; it exists so that code which copies to
// the system folder writes inside the program folder.
QString systemDir();

} // namespace varnolt::os
