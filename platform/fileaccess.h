#pragma once

#include <QString>

namespace platform {

// Gives the new file open as inToFd, which the caller made open to itself alone, the rights of the
// file it is to replace: the entry inName of the folder open as inFolderFd, seen without following
// a link and without reading it, as giveFileRightsOf gives them (its owner's and group's rights
// stay theirs, its list's named entries keep theirs). Nothing is given where no regular file is at
// the name (none, a link, a folder): the caller decides what such a file gets.
// False, with *outError set, when the replaced file cannot be looked at or a step fails.
bool carryFileAccess(int inFolderFd, const QString &inName, int inToFd, int *outError = nullptr);

} // namespace platform
