#include "platform/lockfile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A path that opened as something other than a plain file is refused: in a lock folder shared by
// every user a FIFO or a device put where a lock file goes must not become the lock. The open
// itself is non-blocking, so that a FIFO without a writer cannot hold the caller in open();
// flock never blocks on the flag, which is cleared all the same for whoever reads the descriptor.
int checkedLockFile(int inFd)
{
    if (inFd < 0)
        return inFd;
    struct stat status {};
    if (::fstat(inFd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(inFd);
        errno = EINVAL;
        return -1;
    }
    const int flags = ::fcntl(inFd, F_GETFL);
    if (flags >= 0)
        ::fcntl(inFd, F_SETFL, flags & ~O_NONBLOCK);
    return inFd;
}

} // namespace

int openLockFile(const QString &inPath, bool inCreate)
{
    const QByteArray name = QFile::encodeName(inPath);
    const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
    // Without O_CREAT first: in a sticky folder such as /run/lock or /tmp the kernel
    // (fs.protected_regular) refuses O_CREAT on a file another user made, even though it exists.
    int fd = ::open(name.constData(), flags);
    if (fd >= 0 || errno != ENOENT || !inCreate)
        return checkedLockFile(fd);
    fd = checkedLockFile(::open(name.constData(), flags | O_CREAT, 0644));
    // Readable for every user whatever the umask: instances of all users share the locks.
    if (fd >= 0)
        ::fchmod(fd, 0644);
    return fd;
}

int tryLockFile(int inFd, int inOperation)
{
    for (;;) {
        if (::flock(inFd, inOperation | LOCK_NB) == 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

} // namespace platform
