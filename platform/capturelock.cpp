#include "platform/capturelock.h"

#include "platform/instanceslots.h"
#include "platform/lockfile.h"
#include "platform/logcategories.h"
#include "platform/pathnames.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kPollMs = 10;
// How often a lock is taken again when the folder changed under it, however short the wait.
constexpr int kRounds = 3;

bool isFolder(const QString &inPath)
{
    struct stat status {};
    return ::stat(QFile::encodeName(inPath).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

QString unescapedMountField(const QByteArray &inField)
{
    // Blanks, tabs, new lines and backslashes in mountinfo's paths come as "\ooo".
    QByteArray field;
    for (qsizetype i = 0; i < inField.size(); ++i) {
        if (inField.at(i) == '\\' && i + 3 < inField.size()) {
            bool octal = true;
            const int value = inField.mid(i + 1, 3).toInt(&octal, 8);
            if (octal) {
                field.append(char(value));
                i += 3;
                continue;
            }
        }
        field.append(inField.at(i));
    }
    return QFile::decodeName(field);
}

bool isSameOrBelow(const QString &inPath, const QString &inFolder)
{
    return inFolder == QLatin1String("/") || inPath == inFolder || inPath.startsWith(inFolder + QLatin1Char('/'));
}

// Where a folder lies within its file system: the root of the mount that shows it, as the kernel
// gives it in /proc/self/mountinfo, followed by the folder's path below the mount point. Every
// mount of the file system (a bind mount of a folder of it too) gives the same answer. The mount
// is found by its id where the kernel tells it (statx), else by the longest mount point that
// holds the path, the last mounted where several do.
QString pathInFileSystem(const QString &inFolder)
{
    const QByteArray name = QFile::encodeName(inFolder);
    struct statx status {};
    const bool withId = ::statx(AT_FDCWD, name.constData(), 0, STATX_MNT_ID, &status) == 0
                        && (status.stx_mask & STATX_MNT_ID) != 0;
    QFile mountInfo(QStringLiteral("/proc/self/mountinfo"));
    if (!mountInfo.open(QIODevice::ReadOnly))
        return inFolder;
    // Read whole: the file reports a size of 0, which atEnd() believes.
    const QList<QByteArray> lines = mountInfo.readAll().split('\n');
    QString root;
    QString mountPoint;
    bool found = false;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        const QString point = unescapedMountField(fields.at(4));
        if (!isSameOrBelow(inFolder, point))
            continue;
        if (withId) {
            if (fields.at(0).toULongLong() != status.stx_mnt_id)
                continue;
        } else if (found && point.size() < mountPoint.size()) {
            continue;
        }
        root = unescapedMountField(fields.at(3));
        mountPoint = point;
        found = true;
        if (withId)
            break;
    }
    if (!found)
        return inFolder;
    const QString below = mountPoint == QLatin1String("/") ? inFolder : inFolder.mid(mountPoint.size());
    return QDir::cleanPath(root + QLatin1Char('/') + below);
}

// Where the lock of a capture folder lives, as found on the disk now.
struct Place
{
    // The folder itself in its stored spelling when it is there; otherwise its nearest folder
    // that is.
    QString folder;
    // What follows folder and is not there yet ("a/b" for two missing folders); empty for a
    // folder that is there.
    QString rest;
};

// inAsNew takes the path's last name for one that is not there, whatever is.
Place placeOf(const QString &inPath, bool inAsNew)
{
    QString folder = inPath;
    QString rest;
    const auto moveUp = [&] {
        const QString name = folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1);
        rest = rest.isEmpty() ? name : name + QLatin1Char('/') + rest;
        folder = parentOf(folder);
    };
    if (inAsNew && folder != QLatin1String("/"))
        moveUp();
    // Something other than a folder at the path (a file, a dangling link) takes the place of a
    // name not there: the save will refuse it, or the folder appears in its place.
    while (folder != QLatin1String("/") && !isFolder(folder))
        moveUp();
    return Place{storedSpelling(folder), rest};
}

QString folderIdentity(const struct stat &inStatus)
{
    return QStringLiteral("folder %1:%2").arg(quint64(inStatus.st_dev)).arg(quint64(inStatus.st_ino));
}

// What tells the lock of a place apart; empty, with the errno value, when its folder cannot be
// looked at.
QString identityOf(const Place &inPlace, int *outError)
{
    struct stat status {};
    if (::stat(QFile::encodeName(inPlace.folder).constData(), &status) != 0) {
        *outError = errno;
        return QString();
    }
    if (inPlace.rest.isEmpty())
        return folderIdentity(status);
    const QString path = QDir::cleanPath(pathInFileSystem(inPlace.folder) + QLatin1Char('/') + inPlace.rest);
    return QStringLiteral("name %1 %2").arg(quint64(status.st_dev)).arg(path.toCaseFolded());
}

std::atomic<CaptureLock::WaitHook> g_waitHook{nullptr};

// flock polled until held or the wait is over: 0, EWOULDBLOCK once the wait has run out, or
// the errno value of a failure. Polled rather than blocking: the wait has an end, and the caller
// says why it gave up.
int pollLock(int inFd, const QElapsedTimer &inWaited, int inWaitMs)
{
    for (;;) {
        const int error = tryLockFile(inFd, LOCK_EX);
        if (error != EWOULDBLOCK)
            return error;
        if (inWaited.elapsed() >= inWaitMs)
            return EWOULDBLOCK;
        if (const CaptureLock::WaitHook hook = g_waitHook.load())
            hook();
        ::usleep(kPollMs * 1000);
    }
}

} // namespace

CaptureLock::CaptureLock(const QString &inFolderPath, bool inNewFolder, const QString &inLockFolder)
    : mFolderPath(absoluteCleanPath(inFolderPath)), mNewFolder(inNewFolder), mLockFolder(inLockFolder)
{
    const Place place = placeOf(mFolderPath, mNewFolder);
    mIdentity = identityOf(place, &mError);
    if (place.rest.isEmpty())
        mPath = place.folder;
    else if (!mIdentity.isEmpty())
        mPath = lockFilePath(mIdentity, mLockFolder);
    else
        mPath = joinedPath(place.folder, place.rest);
    mError = 0;
}

CaptureLock::WaitHook CaptureLock::SetWaitHook(WaitHook inHook)
{
    return g_waitHook.exchange(inHook);
}

std::unique_ptr<CaptureLock> CaptureLock::ForFolder(const QString &inFolderPath, const QString &inLockFolder)
{
    return std::unique_ptr<CaptureLock>(new CaptureLock(inFolderPath, false, inLockFolder));
}

std::unique_ptr<CaptureLock> CaptureLock::ForNewFolder(const QString &inFolderPath, const QString &inLockFolder)
{
    return std::unique_ptr<CaptureLock>(new CaptureLock(inFolderPath, true, inLockFolder));
}

CaptureLock::~CaptureLock()
{
    unlock();
}

QString CaptureLock::defaultFolder()
{
    return InstanceSlots::defaultFolder();
}

QString CaptureLock::lockFilePath(const QString &key, const QString &folder)
{
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir(folder).filePath(QStringLiteral("capture-") + QString::fromLatin1(hash) + QStringLiteral(".lock"));
}

CaptureLock::Result CaptureLock::unavailable(int inError, const char *inWhat)
{
    mError = inError;
    qCDebug(lcPlatform).noquote() << "CaptureLock: cannot" << inWhat << mPath << QString::fromLocal8Bit(std::strerror(inError));
    return kUnavailable;
}

CaptureLock::Result CaptureLock::lock(int waitMs)
{
    if (mFd >= 0)
        return kHeld;
    QElapsedTimer waited;
    waited.start();
    for (int round = 1;; ++round) {
        const Place place = placeOf(mFolderPath, mNewFolder);
        int error = 0;
        const QString identity = identityOf(place, &error);
        Result result = kUnavailable;
        if (identity.isEmpty()) {
            // Even the nearest folder cannot be looked at (no search permission on the way).
            mPath = joinedPath(place.folder, place.rest);
            result = unavailable(error, "look at");
        } else if (place.rest.isEmpty()) {
            result = lockFolder(place.folder, waited, waitMs);
        } else {
            mIdentity = identity;
            mPath = lockFilePath(identity, mLockFolder);
            result = lockFile(waited, waitMs);
        }
        // A folder that went or was replaced between the look and the open is looked at again.
        const bool changed = result == kUnavailable && place.rest.isEmpty() && mPath == place.folder
                             && (mError == ENOENT || mError == ENOTDIR || mError == ELOOP);
        if (result == kHeld) {
            // The folder may have appeared, gone or been replaced during the wait: the lock is
            // kept only when the path still leads to what it locks.
            if (identityOf(placeOf(mFolderPath, mNewFolder), &error) == mIdentity)
                return kHeld;
            unlock();
        } else if (!changed) {
            return result;
        }
        if (round >= kRounds && waited.elapsed() >= waitMs)
            return kBusy;
    }
}

CaptureLock::Result CaptureLock::lockFolder(const QString &inFolder, const QElapsedTimer &inWaited, int inWaitMs)
{
    mPath = inFolder;
    // Never a link (the path has none, so one is new) and never waiting in open().
    const int fd = ::open(QFile::encodeName(inFolder).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return unavailable(errno, "open");
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return unavailable(error, "look at");
    }
    mIdentity = folderIdentity(status);
    const int error = pollLock(fd, inWaited, inWaitMs);
    if (error == 0) {
        mFd = fd;
        mFolderLocked = true;
        return kHeld;
    }
    if (error == EWOULDBLOCK) {
        ::close(fd);
        return kBusy;
    }
    // The file system keeps no flock on folders (some network ones answer ENOLCK, EOPNOTSUPP or
    // EBADF): a lock file named by the folder's identity stands in. The folder stays open while
    // it is held, so that no other folder gets its inode number meanwhile.
    qCDebug(lcPlatform).noquote() << "CaptureLock: no flock on" << inFolder << QString::fromLocal8Bit(std::strerror(error))
                                  << "- a lock file stands in";
    mPath = lockFilePath(mIdentity, mLockFolder);
    const Result result = lockFile(inWaited, inWaitMs);
    if (result == kHeld)
        mPinFd = fd;
    else
        ::close(fd);
    return result;
}

CaptureLock::Result CaptureLock::lockFile(const QElapsedTimer &inWaited, int inWaitMs)
{
    const int fd = openLockFile(mPath, true);
    if (fd < 0)
        return unavailable(errno, "open");
    const int error = pollLock(fd, inWaited, inWaitMs);
    if (error == 0) {
        mFd = fd;
        return kHeld;
    }
    ::close(fd);
    if (error == EWOULDBLOCK)
        return kBusy;
    return unavailable(error, "lock");
}

void CaptureLock::unlock()
{
    if (mFd >= 0)
        ::close(mFd);
    if (mPinFd >= 0)
        ::close(mPinFd);
    mFd = -1;
    mPinFd = -1;
    mFolderLocked = false;
}

} // namespace platform
