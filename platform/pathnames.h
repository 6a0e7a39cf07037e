#pragma once

#include <QString>

namespace platform {

// The folder part of an absolute "/"-separated path; "/" for an entry of the root.
QString parentOf(const QString &inPath);

// An absolute path with "." and ".." taken out by their text and no trailing "/" (links are not
// followed): the working folder is put before a relative one.
QString absoluteCleanPath(const QString &inPath);

} // namespace platform
