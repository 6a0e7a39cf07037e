#include "platform/accountaccess.h"

#include <QByteArray>
#include <QList>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool accountIsInGroup(uid_t inAccount, gid_t inGroup)
{
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(suggested > 0 ? int(suggested) : 16384, Qt::Uninitialized);
    passwd entry {};
    passwd *found = nullptr;
    if (::getpwuid_r(inAccount, &entry, buffer.data(), size_t(buffer.size()), &found) != 0 || !found)
        return false;
    if (found->pw_gid == inGroup)
        return true;
    QList<gid_t> groups(64);
    for (int attempt = 0; attempt < 4; ++attempt) {
        int count = int(groups.size());
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) >= 0) {
            groups.resize(count);
            return groups.contains(inGroup);
        }
        // Too small: count holds how many there are.
        groups.resize(qMax(count, int(groups.size()) * 2));
    }
    return false;
}

bool accountMayChange(uid_t inAccount, const FolderHandle::Entry &inFolder, const FolderHandle::Entry &inEntry)
{
    if (inAccount == 0)
        return true;
    if (inFolder.kind != FolderHandle::Entry::kFolder)
        return false;
    // One class decides, as in the system's own check: the owner's bits for the owner, the group's
    // for a member, the others' for everybody else.
    constexpr mode_t kWriteAndSearch = S_IWOTH | S_IXOTH;
    const mode_t bits = inAccount == inFolder.owner ? mode_t(inFolder.mode >> 6)
                        : ((inFolder.mode >> 3) & kWriteAndSearch) != (inFolder.mode & kWriteAndSearch)
                                && accountIsInGroup(inAccount, inFolder.group)
                            ? mode_t(inFolder.mode >> 3)
                            : inFolder.mode;
    if ((bits & kWriteAndSearch) != kWriteAndSearch)
        return false;
    // An entry that cannot be looked at has no owner known.
    return (inFolder.mode & S_ISVTX) == 0 || inEntry.kind == FolderHandle::Entry::kAbsent || inFolder.owner == inAccount
           || (inEntry.kind != FolderHandle::Entry::kUnknown && inEntry.owner == inAccount);
}

} // namespace platform
