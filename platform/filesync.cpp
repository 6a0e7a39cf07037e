/*
 * Flushes files and folders to disk with fsync, retrying on EINTR, and counts each success in a
 * process-wide counter. Calls by path open the path read-only and go through syncDescriptorOf, so
 * the observer sees them; syncDescriptor passes no path and skips the observer. A failure hook set
 * by setSyncFailure is asked first, with the path, and can make a call fail with an errno of its
 * choosing before any fsync runs. syncFile flushes the file and then its parent folder, so the
 * folder entry that names the file reaches the disk too.
 */
#include "platform/filesync.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<quint64> g_syncs{0};
std::atomic<SyncObserver> g_observer{nullptr};
std::atomic<SyncFailure> g_failure{nullptr};

bool fsyncDescriptor(int fd, const QString &path, int *error)
{
    if (const SyncFailure failure = g_failure.load()) {
        // A nonzero answer is the errno to report; zero lets the real fsync run.
        if (const int injected = failure(path)) {
            if (error)
                *error = injected;
            return false;
        }
    }
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (error)
            *error = errno;
        return false;
    }
    ++g_syncs;
    return true;
}

bool fsyncPath(const QString &path, int *error)
{
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (error)
            *error = errno;
        return false;
    }
    const bool synced = syncDescriptorOf(fd, path, error);
    ::close(fd);
    return synced;
}

QString parentFolder(const QString &absolutePath)
{
    const QString cleaned = QFileInfo(absolutePath).absoluteFilePath();
    const qsizetype slash = cleaned.lastIndexOf(QLatin1Char('/'));
    // "/a", with its slash at 0, and a path with no slash both give the root; "/a/b" gives "/a".
    if (slash <= 0)
        return QStringLiteral("/");
    return cleaned.left(slash);
}

} // namespace

bool syncFile(const QString &path, int *error)
{
    if (path.isEmpty()) {
        if (error)
            *error = ENOENT;
        return false;
    }
    if (!fsyncPath(path, error))
        return false;
    return fsyncPath(parentFolder(path), error);
}

bool syncNearestFolder(const QString &path, int *error)
{
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/'))) {
        if (error)
            *error = EINVAL;
        return false;
    }
    QString folder = QFileInfo(path).absoluteFilePath();
    // This walks up past names that are missing or not folders. For "/a/b/c" where only "/a"
    // exists, it syncs "/a". At "/" parentFolder returns "/" again, which ends the loop.
    while (!QFileInfo(folder).isDir()) {
        const QString up = parentFolder(folder);
        if (up == folder)
            break;
        folder = up;
    }
    return fsyncPath(folder, error);
}

bool syncDescriptor(int fd, int *error)
{
    if (fd < 0) {
        if (error)
            *error = EBADF;
        return false;
    }
    return fsyncDescriptor(fd, QString(), error);
}

bool syncDescriptorOf(int fd, const QString &path, int *error)
{
    if (fd < 0) {
        if (error)
            *error = EBADF;
        return false;
    }
    const bool synced = fsyncDescriptor(fd, path, error);
    if (synced) {
        if (const SyncObserver observer = g_observer.load())
            observer(path);
    }
    return synced;
}

bool syncUnsupported(int inError)
{
    return inError == EINVAL || inError == EOPNOTSUPP;
}

quint64 syncCount()
{
    return g_syncs.load();
}

SyncObserver setSyncObserver(SyncObserver observer)
{
    return g_observer.exchange(observer);
}

SyncFailure setSyncFailure(SyncFailure failure)
{
    return g_failure.exchange(failure);
}

} // namespace platform
