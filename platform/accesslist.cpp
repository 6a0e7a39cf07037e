#include "platform/accesslist.h"

#include <cerrno>

#include <sys/acl.h>
#include <sys/stat.h>

namespace platform {

namespace {

// A file system that keeps no access lists (vfat, exFAT, one mounted without them) answers so: the
// mode is all there is to carry.
bool keepsNoLists(int inError)
{
    return inError == ENOTSUP || inError == EOPNOTSUPP || inError == ENOSYS;
}

} // namespace

bool carryFolderAccess(int inFromFd, int inToFd, int *outError)
{
    const auto failed = [outError](int inError) {
        if (outError)
            *outError = inError;
        return false;
    };
    struct stat from {};
    struct stat to {};
    if (::fstat(inFromFd, &from) != 0 || ::fstat(inToFd, &to) != 0)
        return failed(errno);
    // The sticky bit goes on while the folder is still closed: a list set later keeps it, and
    // nobody else can put anything into it in between.
    const mode_t kept = (from.st_mode & S_ISVTX) | (to.st_mode & S_ISGID);
    if (::fchmod(inToFd, S_IRWXU | kept) != 0)
        return failed(errno);
    if (const acl_t list = ::acl_get_fd(inFromFd)) {
        const int set = ::acl_set_fd(inToFd, list);
        const int error = errno;
        ::acl_free(list);
        return set == 0 || failed(error);
    }
    if (!keepsNoLists(errno))
        return failed(errno);
    if (::fchmod(inToFd, (from.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO)) | kept) != 0)
        return failed(errno);
    return true;
}

} // namespace platform
