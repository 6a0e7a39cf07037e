#pragma once

#include "platform/safefileops.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>

#include <fcntl.h>

namespace kytest {

// Answers the rename call of platform::renameNoReplace while it lives, so that tests can play
// file systems they cannot mount.
class RenameStandIn
{
public:
    explicit RenameStandIn(platform::RenameCall inCall) { platform::setRenameCall(inCall); }
    ~RenameStandIn() { platform::setRenameCall(nullptr); }
    RenameStandIn(const RenameStandIn &) = delete;
    RenameStandIn &operator=(const RenameStandIn &) = delete;
};

// A file system that does not know the no-replace flag (FUSE, NFS) answers EINVAL.
inline int refuseTheFlag(int, const char *, int, const char *, unsigned int)
{
    errno = EINVAL;
    return -1;
}

// Everything under this folder lies on a file system of its own: a rename into or out of it
// answers EXDEV, every other rename is the system's. Names given relative to a folder's
// descriptor are the system's to rename.
inline QByteArray otherFileSystem;

inline int renameAcrossOtherFileSystem(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags)
{
    auto inside = [](const char *path) {
        return !otherFileSystem.isEmpty() && std::strncmp(path, otherFileSystem.constData(), size_t(otherFileSystem.size())) == 0
               && (path[otherFileSystem.size()] == '/' || path[otherFileSystem.size()] == '\0');
    };
    if (fromFolder == AT_FDCWD && toFolder == AT_FDCWD && inside(from) != inside(to)) {
        errno = EXDEV;
        return -1;
    }
    return platform::systemRenameCall(fromFolder, from, toFolder, to, flags);
}

} // namespace kytest
