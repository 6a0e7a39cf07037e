#include "platform/safefileops.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace platform {

namespace {

std::atomic<RenameCall> renameStandIn{nullptr};

bool isSameEntry(int folder, const char *name, const struct stat &known)
{
    struct stat now;
    return ::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == known.st_dev
           && now.st_ino == known.st_ino;
}

// The no-replace rename where the file system refuses the flag: 0 or errno. Names are relative to
// their folders' descriptors (AT_FDCWD: the working folder).
int renameWithoutFlag(int fromFolder, const char *from, int toFolder, const char *to)
{
    struct stat source;
    if (::fstatat(fromFolder, from, &source, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    const bool folder = S_ISDIR(source.st_mode);
    if (!folder) {
        // link() never replaces: the file holds both names for a moment, then only the new one.
        if (::linkat(fromFolder, from, toFolder, to, 0) == 0) {
            if (::unlinkat(fromFolder, from, 0) == 0)
                return 0;
            const int error = errno;
            ::unlinkat(toFolder, to, 0);
            return error;
        }
        if (errno == EEXIST)
            return EEXIST;
        // Many FUSE file systems have no hard links: the name is reserved below instead.
    }

    // An empty entry of the source's kind takes the name; rename(2) may replace it, and only it:
    // right before the rename it must still be the entry made here, and still empty (a folder
    // that gained entries refuses the rename by itself).
    struct stat reserved;
    if (folder) {
        if (::mkdirat(toFolder, to, 0700) != 0 || ::fstatat(toFolder, to, &reserved, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
    } else {
        const int fd = ::openat(toFolder, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno;
        const bool known = ::fstat(fd, &reserved) == 0;
        const int error = errno;
        ::close(fd);
        if (!known) {
            ::unlinkat(toFolder, to, 0);
            return error;
        }
    }
    struct stat now;
    if (::fstatat(toFolder, to, &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != reserved.st_dev
        || now.st_ino != reserved.st_ino || (!folder && now.st_size != 0))
        return EEXIST; // someone else's entry now: it stays
    if (::renameat(fromFolder, from, toFolder, to) == 0)
        return 0;
    const int error = errno;
    if (isSameEntry(toFolder, to, reserved))
        ::unlinkat(toFolder, to, folder ? AT_REMOVEDIR : 0);
    return error;
}

} // namespace

int systemRenameCall(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags)
{
    // Called through syscall: glibc's wrapper is newer than some of the C libraries this builds on.
    return int(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}

RenameCall setRenameCall(RenameCall call)
{
    return renameStandIn.exchange(call);
}

bool renameNoReplace(const QString &from, const QString &to, int *error)
{
    return renameNoReplaceAt(AT_FDCWD, from, AT_FDCWD, to, error);
}

bool renameNoReplaceAt(int fromFolder, const QString &from, int toFolder, const QString &to, int *error)
{
    if (from.isEmpty() || to.isEmpty()) {
        if (error)
            *error = ENOENT;
        return false;
    }
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    const RenameCall standIn = renameStandIn.load();
    const RenameCall call = standIn ? standIn : systemRenameCall;
    if (call(fromFolder, source.constData(), toFolder, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    int failure = errno;
    // EINVAL: the file system does not know the flag; ENOSYS: the kernel does not know the call.
    if (failure == EINVAL || failure == ENOSYS) {
        failure = renameWithoutFlag(fromFolder, source.constData(), toFolder, target.constData());
        if (failure == 0)
            return true;
    }
    if (error)
        *error = failure;
    return false;
}

quint64 fileInode(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return quint64(st.st_ino);
}

bool makeRemovable(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (path.isEmpty() || ::lstat(name.constData(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode))
        return true;
    const mode_t wanted = S_ISDIR(st.st_mode) ? mode_t(S_IRWXU) : mode_t(S_IWUSR);
    if ((st.st_mode & wanted) == wanted)
        return true;
    return ::chmod(name.constData(), (st.st_mode & 07777) | wanted) == 0;
}

bool readSymLink(const QString &path, QByteArray *target)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (path.isEmpty() || ::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return false;
    // The size lstat reports may be 0 (some pseudo file systems) or stale: grow until it fits.
    QByteArray buffer(qMax<qsizetype>(qsizetype(st.st_size) + 1, 256), Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlink(name.constData(), buffer.data(), size_t(buffer.size()));
        if (n < 0)
            return false;
        if (n < buffer.size()) {
            if (target)
                *target = buffer.left(n);
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool makeSymLink(const QByteArray &target, const QString &path)
{
    return !target.isEmpty() && !path.isEmpty()
           && ::symlink(target.constData(), QFile::encodeName(path).constData()) == 0;
}

} // namespace platform
