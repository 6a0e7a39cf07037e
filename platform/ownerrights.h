#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace platform {

class FolderHandle;

// Whether the calling thread may replace and remove another account's entry of inOwner and
// inGroup in a folder with the sticky bit, where every other account may touch only its own: the
// superuser's CAP_FOWNER, which counts only over an entry whose owner and group its user
// namespace maps (a sandbox that maps only its user's own ids has it over nobody else's). A thread
// that took another account's credentials has lost it.
bool overridesOwnerOf(uid_t inOwner, gid_t inGroup);

// Whether the user namespace of the calling process maps the account or group: one it does not map
// (shown as the overflow id) can be neither given a file nor named in an access list. Outside a
// sandbox every id is mapped.
bool mapsAccount(uid_t inAccount);
bool mapsGroup(gid_t inGroup);

// The first of inNames in inFolder that inAccount, which may write the folder, may not replace or
// remove: in a folder with the sticky bit, an entry of another account, or one that cannot be
// looked at (it shows nothing). Empty where there is none: the folder has no sticky bit, or is
// inAccount's own, or every name is its own entry or free (a free name is anybody's who may write
// the folder). A folder that cannot be looked at is taken for one with the sticky bit. With
// inCallersRights, inAccount is the calling thread's, and what its privileges allow counts
// (overridesOwnerOf).
QString entryNotItsToChange(const FolderHandle &inFolder, uid_t inAccount, const QStringList &inNames,
                            bool inCallersRights = false);

} // namespace platform
