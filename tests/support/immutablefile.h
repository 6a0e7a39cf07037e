#pragma once

#include <QByteArray>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kytest {

// Sets or clears the file attribute inFlag (FS_IMMUTABLE_FL, FS_APPEND_FL) of the file at inPath,
// as chattr does. False where the file system keeps no such flag or the caller may not set it.
inline bool setFileFlag(const QByteArray &inPath, int inFlag, bool inSet)
{
    const int fd = ::open(inPath.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (set) {
        flags = inSet ? (flags | inFlag) : (flags & ~inFlag);
        set = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return set;
}

// Makes the file at inPath immutable, as chattr +i does (nobody, the superuser included, may
// replace, remove or change it), or mutable again.
inline bool setImmutable(const QByteArray &inPath, bool inImmutable)
{
    return setFileFlag(inPath, FS_IMMUTABLE_FL, inImmutable);
}

// Makes the file at inPath append-only, as chattr +a does (it may be written at its end, and
// nobody may replace or remove it), or not any more.
inline bool setAppendOnly(const QByteArray &inPath, bool inAppendOnly)
{
    return setFileFlag(inPath, FS_APPEND_FL, inAppendOnly);
}

} // namespace kytest
