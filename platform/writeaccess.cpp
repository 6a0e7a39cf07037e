#include "platform/writeaccess.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Null while the system decides; setWriteCheck swaps it atomically, so a caller sees either the
// old check or the new one.
std::atomic<WriteCheck> g_check{nullptr};

bool systemMayWrite(const QString &path, int *error)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info{};
    if (native.isEmpty() || ::stat(native.constData(), &info) != 0) {
        if (error)
            *error = native.isEmpty() ? ENOENT : errno;
        return false;
    }
    // An entry is made in a folder through a search of it as well as a write.
    const int mode = S_ISDIR(info.st_mode) ? (W_OK | X_OK) : W_OK;
    // AT_EACCESS checks with the effective ids, not the real ids that plain access(2) uses.
    if (::faccessat(AT_FDCWD, native.constData(), mode, AT_EACCESS) == 0)
        return true;
    if (error)
        *error = errno;
    return false;
}

} // namespace

bool mayWrite(const QString &path, int *error)
{
    if (const WriteCheck check = g_check.load()) {
        if (check(path))
            return true;
        if (error)
            *error = EACCES;
        return false;
    }
    return systemMayWrite(path, error);
}

bool refusesEveryChange(int inFolderFd, const QString &inName)
{
    const QByteArray name = QFile::encodeName(inName);
    constexpr quint64 kUnchangeable = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    struct statx status {};
    if (name.isEmpty()
        || ::statx(inFolderFd, name.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &status) != 0)
        return false;
    // An attribute counts only where the mask says this file system reports it at all.
    return (status.stx_attributes_mask & status.stx_attributes & kUnchangeable) != 0;
}

WriteCheck setWriteCheck(WriteCheck check)
{
    return g_check.exchange(check);
}

} // namespace platform
