#include "platform/regularfile.h"

#include "platform/filesync.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool openRegularForReading(QFile &file, QIODevice::OpenMode extraFlags)
{
    const QByteArray native = QFile::encodeName(file.fileName());
    if (native.isEmpty())
        return false;
    int fd;
    // O_NONBLOCK: opening a FIFO for reading returns at once instead of waiting for a writer.
    do {
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat info{};
    // The flag means nothing to a regular file's reads; it is cleared so that none of them depends on it.
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0
        || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0
        || !file.open(fd, QIODevice::ReadOnly | extraFlags, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

int openPlainFile(const QString &inPath, int inFlags, bool inOneLink, struct stat *outStatus, int inFolderFd)
{
    const QByteArray native = QFile::encodeName(inPath);
    if (native.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    // Truncated only once it is known to be the plain file asked for: not a file that another name
    // links to.
    const bool truncate = (inFlags & O_TRUNC) != 0;
    int fd;
    do {
        fd = ::openat(inFolderFd, native.constData(),
                      (inFlags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat status {};
    int error = 0;
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &status) != 0 || flags < 0)
        error = errno;
    else if (!S_ISREG(status.st_mode))
        error = EINVAL;
    else if (inOneLink && status.st_nlink > 1)
        error = EMLINK;
    // The flag means nothing to a regular file's reads and writes; it is cleared so that none of
    // them depends on it.
    else if (::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || (truncate && ::ftruncate(fd, 0) != 0))
        error = errno;
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    if (outStatus) {
        *outStatus = status;
        if (truncate)
            outStatus->st_size = 0;
    }
    return fd;
}

SmallFileRead readSmallFile(const QString &inPath, qint64 inMaxBytes, QByteArray &outBytes, bool inOneLink,
                            int inFolderFd)
{
    outBytes.clear();
    struct stat st {};
    const int fd = openPlainFile(inPath, O_RDONLY, inOneLink, &st, inFolderFd);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? SmallFileRead::kAbsent : SmallFileRead::kRefused;
    bool read = st.st_size <= inMaxBytes;
    if (read) {
        // Up to one byte past the cap: a file that grew meanwhile is refused as well.
        outBytes.resize(inMaxBytes + 1);
        qint64 total = 0;
        for (;;) {
            const ssize_t count = ::read(fd, outBytes.data() + total, size_t(outBytes.size() - total));
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                read = false;
            if (count <= 0)
                break;
            total += count;
            if (total == outBytes.size())
                break;
        }
        outBytes.resize(total);
        read = read && total <= inMaxBytes;
    }
    ::close(fd);
    if (!read) {
        outBytes.clear();
        return SmallFileRead::kRefused;
    }
    return SmallFileRead::kRead;
}

bool writeAllAndSync(int inFd, const QByteArray &inBytes, int *outError)
{
    int error = 0;
    qint64 written = 0;
    while (written < inBytes.size()) {
        const ssize_t count = ::write(inFd, inBytes.constData() + written, size_t(inBytes.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            error = count < 0 ? errno : ENOSPC;
            break;
        }
        written += count;
    }
    if (error == 0)
        syncDescriptor(inFd, &error);
    if (outError)
        *outError = error;
    return error == 0;
}

} // namespace platform
