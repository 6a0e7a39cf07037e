#include "platform/fileaccess.h"

#include "platform/accesslist.h"

#include <QFile>
#include <QScopeGuard>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool carryFileAccess(int inFolderFd, const QString &inName, int inToFd, int *outError)
{
    // A path descriptor: it needs no right to read the file, and a link at the name is opened as
    // itself, which is no regular file.
    const QByteArray name = QFile::encodeName(inName);
    int old;
    do {
        old = ::openat(inFolderFd, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    } while (old < 0 && errno == EINTR);
    if (old < 0) {
        if (errno == ENOENT)
            return true;
        if (outError)
            *outError = errno;
        return false;
    }
    const auto closeOld = qScopeGuard([old] { ::close(old); });
    struct stat from {};
    if (::fstat(old, &from) != 0) {
        if (outError)
            *outError = errno;
        return false;
    }
    return !S_ISREG(from.st_mode) || giveFileRightsOf(old, inToFd, outError);
}

} // namespace platform
