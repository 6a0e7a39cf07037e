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

SmallFileRead readSmallFile(const QString &inPath, qint64 inMaxBytes, QByteArray &outBytes, bool inOneLink)
{
    outBytes.clear();
    const int fd = ::open(QFile::encodeName(inPath).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? SmallFileRead::kAbsent : SmallFileRead::kRefused;
    struct stat st {};
    bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (!inOneLink || st.st_nlink <= 1)
                && st.st_size <= inMaxBytes;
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
