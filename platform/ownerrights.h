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
// can be neither given a file nor named in an access list. Every id it does not map shows as the
// kernel's overflow id, so where it leaves any id out, the overflow id is nobody's, even where the
// map takes it in (a container's usual maps do). Outside a sandbox every id is mapped.
bool mapsAccount(uid_t inAccount);
bool mapsGroup(gid_t inGroup);

// Whether the file system of inFolder shows that it keeps no entry's maker as its owner (every
// entry one owner's, as an exFAT or FAT volume mounted for every account is): an entry the calling
// thread makes there does not show the thread's account. It is made unnamed where the file system
// can, else as inProbeName (a leftover of that name replaced), and gone again before this returns.
// False where no entry can be made there: nothing is shown then. Never judged from a mode or an
// owner, which an account can set.
bool showsOneOwner(const FolderHandle &inFolder, const QString &inProbeName);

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
