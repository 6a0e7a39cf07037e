#pragma once

#include <QString>

namespace platform {

// Gives the new file open as inToFd, which the caller made and owns, the access of the file it is
// to replace: the entry inName of the folder open as inFolderFd, seen without following a link and
// without reading it. The new file takes that file's permissions, its group where the system lets
// the caller give it (root, or a member of that group), and its access control list (the named
// accounts and groups, the mask) as the file's owners set them; the owner's rights are the new
// owner's, the caller's. Where the group cannot be given, the new file keeps the caller's group and
// its group class gets no rights (the group bits, or the list's group entry, are emptied): one
// group's rights are never handed to another. For the same reason the set-user bit stays only with
// the same owner, the set-group bit only with the same group.
// Nothing is carried where no regular file is at the name (none, a link, a folder). A file system
// that keeps no access lists carries the permissions alone, and one that keeps no permissions
// refuses them (noted in the log), the file written all the same.
// False, with *outError set, when the replaced file cannot be looked at or a step fails.
bool carryFileAccess(int inFolderFd, const QString &inName, int inToFd, int *outError = nullptr);

} // namespace platform
