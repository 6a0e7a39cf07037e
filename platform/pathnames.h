#pragma once

#include <QString>

namespace platform {

// The folder part of an absolute "/"-separated path; "/" for an entry of the root.
QString parentOf(const QString &inPath);
// The path of the entry inName of the folder inFolder (an absolute path; "/" is the root).
QString joinedPath(const QString &inFolder, const QString &inName);

// An absolute path with "." and ".." taken out by their text and no trailing "/" (links are not
// followed): the working folder is put before a relative one.
QString absoluteCleanPath(const QString &inPath);

// A path without links, "." or "..", each name spelled as its file system stores it. A file
// system that ignores letter case (exFAT, vfat) finds a name in any spelling, and its FUSE
// drivers give each spelling a node of its own: only the stored spelling reaches the node every
// other holder of the entry reaches. The listing of a folder is read only where a name that
// differs in case leads somewhere too.
QString storedSpelling(const QString &inPath);

} // namespace platform
