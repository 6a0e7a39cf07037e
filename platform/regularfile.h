#pragma once

#include <QFile>

#include <fcntl.h>

struct stat;

namespace platform {

// Opens a file (the one QFile names) read-only, adding extraFlags, only when the name leads to a
// regular file. Anything else is refused without waiting: a FIFO would block the reader until some
// writer appears, and a device or socket may never end. False when the file cannot be opened or is
// no regular file; the QFile is then left closed.
bool openRegularForReading(QFile &file, QIODevice::OpenMode extraFlags = {});

// Opens a plain file of a folder anybody may have written to (a save's bookkeeping, a staged file):
// no link is followed, nothing waits on a FIFO (the open is made without blocking, the descriptor
// blocks again once it is known to be a regular file), and anything but a regular file is refused,
// as is one with other hard links to it with inOneLink (a file system that counts no links says
// 0). inPath is relative to the folder inFolderFd (AT_FDCWD: the working folder). inFlags are
// open(2)'s access and creation flags (O_TRUNC is done only once the file passed); a new file
// gets mode 0644 less the umask. The descriptor
// (close-on-exec), or -1 with errno set: the open's own, ELOOP for a link, EINVAL for no regular
// file, EMLINK for more links. outStatus, when given, gets the file's status.
int openPlainFile(const QString &inPath, int inFlags, bool inOneLink = false, struct stat *outStatus = nullptr,
                  int inFolderFd = AT_FDCWD);

// Reads a small plain file whole, for bookkeeping files read back from a folder anybody may have
// written to: opened as openPlainFile opens one, and a file larger than inMaxBytes is refused
// without reading it. inPath is relative to the folder inFolderFd.
enum class SmallFileRead {
    kAbsent,
    kRead,
    // A link, no plain file, too large, more links, or a read that failed.
    kRefused,
};
SmallFileRead readSmallFile(const QString &inPath, qint64 inMaxBytes, QByteArray &outBytes, bool inOneLink = false,
                            int inFolderFd = AT_FDCWD);

// Writes all of inBytes to a descriptor and forces them onto the disk; false with *outError set
// (an errno value) when a write or the sync fails.
bool writeAllAndSync(int inFd, const QByteArray &inBytes, int *outError = nullptr);

} // namespace platform
