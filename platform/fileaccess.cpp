#include "platform/fileaccess.h"

#include "platform/accesslist.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QFile>
#include <QScopeGuard>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Takes every right from the owning group's entry of inList. False with errno set.
bool emptyGroupEntry(acl_t inList)
{
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(inList, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        if (::acl_get_tag_type(entry, &tag) != 0)
            return false;
        if (tag != ACL_GROUP_OBJ)
            continue;
        acl_permset_t rights;
        return ::acl_get_permset(entry, &rights) == 0 && ::acl_clear_perms(rights) == 0
               && ::acl_set_permset(entry, rights) == 0;
    }
    errno = EINVAL;
    return false;
}

} // namespace

bool carryFileAccess(int inFolderFd, const QString &inName, int inToFd, int *outError)
{
    const auto failed = [outError](int inError) {
        if (outError)
            *outError = inError;
        return false;
    };
    // A path descriptor: it needs no right to read the file, and a link at the name is opened as
    // itself, which is no regular file.
    const QByteArray name = QFile::encodeName(inName);
    int old;
    do {
        old = ::openat(inFolderFd, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    } while (old < 0 && errno == EINTR);
    if (old < 0)
        return errno == ENOENT || failed(errno);
    const auto closeOld = qScopeGuard([old] { ::close(old); });
    struct stat from {};
    struct stat to {};
    if (::fstat(old, &from) != 0 || ::fstat(inToFd, &to) != 0)
        return failed(errno);
    if (!S_ISREG(from.st_mode))
        return true;

    // The group first: a change of group takes the set-user and set-group bits away again.
    bool groupGiven = to.st_gid == from.st_gid;
    if (!groupGiven) {
        if (::fchown(inToFd, uid_t(-1), from.st_gid) == 0)
            groupGiven = true;
        else if (errno != EPERM) // EPERM: the caller is no member of that group.
            return failed(errno);
    }
    mode_t mode = from.st_mode & 07777;
    if (to.st_uid != from.st_uid)
        mode &= ~S_ISUID;
    if (!groupGiven)
        mode &= ~(S_ISGID | S_IRWXG);
    if (::fchmod(inToFd, mode) != 0) {
        const int error = errno;
        qCDebug(lcPlatform).noquote() << QStringLiteral("carryFileAccess: permissions of %1 not kept (error %2)")
                                             .arg(inName)
                                             .arg(error);
    }

    // The list through the path descriptor: the system reads it for the file it refers to, whose
    // read permission it does not ask for. Set after the mode, which would change its mask.
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", old);
    const acl_t list = ::acl_get_file(path, ACL_TYPE_ACCESS);
    if (!list)
        return keepsNoAccessLists(errno) || failed(errno);
    const auto freeList = qScopeGuard([list] { ::acl_free(list); });
    if (!groupGiven && !emptyGroupEntry(list))
        return failed(errno);
    if (::acl_set_fd(inToFd, list) != 0 && !keepsNoAccessLists(errno))
        return failed(errno);
    return true;
}

} // namespace platform
