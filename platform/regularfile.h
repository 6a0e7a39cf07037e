#pragma once

#include <QFile>

namespace platform {

// Opens a file (the one QFile names) read-only, adding extraFlags, only when the name leads to a
// regular file. Anything else is refused without waiting: a FIFO would block the reader until some
// writer appears, and a device or socket may never end. False when the file cannot be opened or is
// no regular file; the QFile is then left closed.
bool openRegularForReading(QFile &file, QIODevice::OpenMode extraFlags = {});

// Reads a small plain file whole, for bookkeeping files read back from a folder anybody may have
// written to: no link is followed, nothing waits on a FIFO, and a file larger than inMaxBytes (or
// with other hard links to it, with inOneLink) is refused without reading it.
enum class SmallFileRead {
    kAbsent,
    kRead,
    // A link, no plain file, too large, more links, or a read that failed.
    kRefused,
};
SmallFileRead readSmallFile(const QString &inPath, qint64 inMaxBytes, QByteArray &outBytes, bool inOneLink = false);

// Writes all of inBytes to a descriptor and forces them onto the disk; false with *outError set
// (an errno value) when a write or the sync fails.
bool writeAllAndSync(int inFd, const QByteArray &inBytes, int *outError = nullptr);

} // namespace platform
