#pragma once
#include "mossbank.h"

#include <QString>

namespace mossbank {

// Replaces the archive by a new one that holds the source file under its bare name. True when the
// file was stored.
MOSSBANK_API bool DoCompressFile(const QString &sourceFile, const QString &archiveFile);
// Extracts every entry into the folder (created when missing), overwriting; entries whose names
// would lead outside it are left out. True when at least one file was extracted. A small archive
// may inflate without bound: an archive of more members or more bytes than the library's settings
// Unzip/MaxMembers and Unzip/MaxBytes allow is refused as a whole, and what it had written is removed.
MOSSBANK_API bool DoDecompressFile(const QString &archiveFile, const QString &destFolder);
// A relative member path that stays inside its folder ("a/b.txt"; not "../x", "/x", "c:x").
MOSSBANK_API bool IsContainedPath(const QString &relativePath);

} // namespace mossbank
