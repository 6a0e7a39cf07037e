#pragma once

#include <QByteArray>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kytest {

// Makes the file at inPath immutable, as chattr +i does (nobody, the superuser included, may
// replace, remove or change it), or mutable again. False where the file system keeps no such flag
// or the caller may not set it.
inline bool setImmutable(const QByteArray &inPath, bool inImmutable)
{
    const int fd = ::open(inPath.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (set) {
        flags = inImmutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        set = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return set;
}

} // namespace kytest
