#include "platform/folderhandle.h"

#include "platform/filesync.h"
#include "platform/logcategories.h"
#include "platform/pathnames.h"
#include "platform/regularfile.h"
#include "platform/safefileops.h"

#include <QDebug>
#include <QFile>

#include <atomic>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// O_DIRECTORY makes the open fail for anything but a folder, and O_NOFOLLOW makes it fail when the
// last name is a symbolic link; OpenResolved drops only O_NOFOLLOW.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// nullptr means the real fstatat; atomic so that SetStatCall on one thread and a lookup on another
// each see a whole pointer.
std::atomic<FolderHandle::StatCall> g_statCall{nullptr};

FolderHandle::Entry entryOf(const struct stat &inStatus)
{
    FolderHandle::Entry entry;
    // The status comes from a no-follow lookup or an fstat, so a symbolic link falls to kOther
    // here.
    entry.kind = S_ISREG(inStatus.st_mode)   ? FolderHandle::Entry::kRegular
                 : S_ISDIR(inStatus.st_mode) ? FolderHandle::Entry::kFolder
                                             : FolderHandle::Entry::kOther;
    entry.size = qint64(inStatus.st_size);
    entry.links = quint64(inStatus.st_nlink);
    entry.inode = quint64(inStatus.st_ino);
    entry.device = inStatus.st_dev;
    entry.mode = inStatus.st_mode;
    entry.owner = inStatus.st_uid;
    entry.group = inStatus.st_gid;
    return entry;
}

FolderHandle::Entry entryIn(int inFolderFd, const QString &inName)
{
    FolderHandle::Entry entry;
    struct stat st {};
    const QByteArray name = QFile::encodeName(inName);
    const FolderHandle::StatCall standIn = g_statCall.load();
    const auto look = [&] {
        return standIn ? standIn(inFolderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW)
                       : ::fstatat(inFolderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW);
    };
    // An empty name is kAbsent without any call. ENOENT or ENOTDIR (some component is not a
    // folder) also means absent; any other errno, such as EACCES or EIO, gives kUnknown.
    if (name.isEmpty() || look() != 0) {
        entry.kind = name.isEmpty() || errno == ENOENT || errno == ENOTDIR ? FolderHandle::Entry::kAbsent
                                                                           : FolderHandle::Entry::kUnknown;
        return entry;
    }
    return entryOf(st);
}

} // namespace

FolderHandle::StatCall FolderHandle::SetStatCall(StatCall inCall)
{
    return g_statCall.exchange(inCall);
}

FolderHandle::~FolderHandle()
{
    if (mFd >= 0)
        ::close(mFd);
}

FolderHandle::FolderHandle(FolderHandle &&inOther) noexcept : mFd(inOther.mFd), mPath(std::move(inOther.mPath))
{
    // Without this, the moved-from destructor would close the descriptor now owned here.
    inOther.mFd = -1;
}

FolderHandle &FolderHandle::operator=(FolderHandle &&inOther) noexcept
{
    // On self-assignment, closing first would close the very descriptor about to be kept.
    if (this != &inOther) {
        if (mFd >= 0)
            ::close(mFd);
        mFd = inOther.mFd;
        mPath = std::move(inOther.mPath);
        inOther.mFd = -1;
    }
    return *this;
}

FolderHandle FolderHandle::openPath(const QString &inPath, int inFlags)
{
    const QByteArray native = QFile::encodeName(inPath);
    // An empty encoded path is refused up front with ENOENT, giving an invalid handle.
    if (native.isEmpty()) {
        errno = ENOENT;
        return FolderHandle();
    }
    int fd;
    do {
        fd = ::open(native.constData(), inFlags);
    } while (fd < 0 && errno == EINTR);
    return FolderHandle(fd, inPath);
}

FolderHandle FolderHandle::Open(const QString &inPath)
{
    return openPath(inPath, kFolderFlags);
}

FolderHandle FolderHandle::OpenResolved(const QString &inPath)
{
    return openPath(inPath, kFolderFlags & ~O_NOFOLLOW);
}

FolderHandle FolderHandle::OpenResolvedToWrite(const QString &inPath)
{
    FolderHandle folder = OpenResolved(inPath);
    // Reading a folder needs the read permission; reaching its entries needs only the search one.
    if (!folder.isValid() && errno == EACCES)
        folder = openPath(inPath, O_PATH | O_DIRECTORY | O_CLOEXEC);
    return folder;
}

FolderHandle FolderHandle::Duplicate(int inFd, const QString &inPath)
{
    // F_DUPFD_CLOEXEC gives a separate close-on-exec descriptor, so this handle closes its own
    // copy and inFd stays the caller's; a negative inFd gives an invalid handle.
    return FolderHandle(inFd >= 0 ? ::fcntl(inFd, F_DUPFD_CLOEXEC, 0) : -1, inPath);
}

QString FolderHandle::pathOf(const QString &inName) const
{
    return joinedPath(mPath, inName);
}

bool FolderHandle::isAt(const QString &inPath) const
{
    struct stat there {};
    // stat follows links. If either side cannot be looked at, the answer is false.
    return ::stat(QFile::encodeName(storedSpelling(inPath)).constData(), &there) == 0 && IsSame(status(), entryOf(there));
}

FolderHandle::Entry FolderHandle::entry(const QString &inName) const
{
    return entryIn(mFd, inName);
}

FolderHandle::Entry FolderHandle::status() const
{
    return DescriptorStatus(mFd);
}

bool FolderHandle::IsSame(const Entry &inOne, const Entry &inOther)
{
    const auto known = [](const Entry &inEntry) {
        return inEntry.kind != Entry::kAbsent && inEntry.kind != Entry::kUnknown;
    };
    // Absent and unknown entries both carry zero device and inode, so without the known check two
    // failed lookups would compare as the same file.
    return known(inOne) && known(inOther) && inOne.device == inOther.device && inOne.inode == inOther.inode;
}

FolderHandle::Entry FolderHandle::DescriptorStatus(int inFd)
{
    struct stat st {};
    if (inFd < 0 || ::fstat(inFd, &st) != 0) {
        Entry unknown;
        unknown.kind = Entry::kUnknown;
        return unknown;
    }
    return entryOf(st);
}

FolderHandle::Entry FolderHandle::EntryAt(const QString &inPath)
{
    // AT_FDCWD resolves a relative path against the working folder; an absolute path is taken as
    // it is.
    return entryIn(AT_FDCWD, inPath);
}

FolderHandle FolderHandle::openFolder(const QString &inName) const
{
    int fd;
    do {
        fd = ::openat(mFd, QFile::encodeName(inName).constData(), kFolderFlags);
    } while (fd < 0 && errno == EINTR);
    return FolderHandle(fd, pathOf(inName));
}

bool FolderHandle::makeFolder(const QString &inName, mode_t inMode) const
{
    // The mask keeps the permission bits and the sticky bit and drops set-user-id and
    // set-group-id.
    return ::mkdirat(mFd, QFile::encodeName(inName).constData(), inMode & 01777) == 0;
}

int FolderHandle::openFile(const QString &inName, int inFlags, bool inOneLink, struct stat *outStatus) const
{
    if (mFd < 0) {
        errno = EBADF;
        return -1;
    }
    return openPlainFile(inName, inFlags, inOneLink, outStatus, mFd);
}

int FolderHandle::createFile(const QString &inName, mode_t inMode) const
{
    const QByteArray name = QFile::encodeName(inName);
    if (mFd < 0 || name.isEmpty()) {
        // EBADF for an invalid handle, ENOENT for an empty name. Afterwards O_CREAT|O_EXCL fails
        // with EEXIST on any existing entry, a dangling link included.
        errno = mFd < 0 ? EBADF : ENOENT;
        return -1;
    }
    int fd;
    do {
        fd = ::openat(mFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, inMode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::optional<QStringList> FolderHandle::names() const
{
    // The listing reads through a descriptor of its own: closedir closes it.
    const int fd = mFd >= 0 ? ::openat(mFd, ".", kFolderFlags) : -1;
    DIR *listing = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!listing) {
        // fdopendir failed, so the descriptor is still ours to close.
        if (fd >= 0)
            ::close(fd);
        return std::nullopt;
    }
    QStringList names;
    // readdir returns null both at the end and on error; only an errno reset before each call
    // tells the two apart.
    errno = 0;
    while (const dirent *entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(name);
        errno = 0;
    }
    // Read before closedir can change errno. A listing cut short by an error yields nullopt, never
    // a partial list.
    const bool whole = errno == 0;
    ::closedir(listing);
    if (!whole)
        return std::nullopt;
    return names;
}

bool FolderHandle::remove(const QString &inName, bool inFolder) const
{
    return ::unlinkat(mFd, QFile::encodeName(inName).constData(), inFolder ? AT_REMOVEDIR : 0) == 0;
}

bool FolderHandle::renameTo(const QString &inName, const FolderHandle &inTo, const QString &inToName, int *outError) const
{
    if (::renameat(mFd, QFile::encodeName(inName).constData(), inTo.mFd, QFile::encodeName(inToName).constData()) == 0)
        return true;
    if (outError)
        *outError = errno;
    return false;
}

bool FolderHandle::renameNoReplace(const QString &inName, const FolderHandle &inTo, const QString &inToName,
                                   int *outError) const
{
    return renameNoReplaceAt(mFd, inName, inTo.mFd, inToName, outError);
}

bool FolderHandle::sync(int *outError) const
{
    // Held without being read, the folder has no descriptor a sync takes (EBADF): its new names
    // reach the disk when the file system writes them, as on one that syncs no folders.
    const int flags = mFd >= 0 ? ::fcntl(mFd, F_GETFL) : 0;
    // If fcntl fails (flags -1), the code falls through to syncDescriptorOf, which reports that
    // failure.
    if (flags != -1 && (flags & O_PATH) != 0) {
        qCDebug(lcPlatform).noquote() << QStringLiteral("FolderHandle: %1 cannot be read, so not synced").arg(mPath);
        return true;
    }
    int error = 0;
    // A file system that syncs no folders counts as success, and *outError is left untouched.
    if (syncDescriptorOf(mFd, mPath, &error) || syncUnsupported(error))
        return true;
    if (outError)
        *outError = error;
    return false;
}

} // namespace platform
