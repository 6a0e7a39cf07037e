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

// Whether the user namespace of the calling process maps the account or group, so that the id the
// system shows is that one account's or group's: one it does not map can be neither given a file
// nor named in an access list. Every id it does not map shows as the kernel's overflow id, so
// where it leaves any id out, the overflow id is nobody's, even where the map takes it in (a
// container's usual maps do). Outside a sandbox every id is mapped. Where the map cannot be read,
// or leaves ids out and the overflow id cannot be read, no id is known for certain: none counts
// as mapped.
bool mapsAccount(uid_t inAccount);
bool mapsGroup(gid_t inGroup);

// Whether two ids the system shows are known to be one account (or group): the same id, which the
// user namespace maps. An id it does not map may stand for any of the accounts it leaves out, so
// two such ids tell nothing of whose the entries are.
bool isSameAccount(uid_t inOne, uid_t inOther);
bool isSameGroup(gid_t inOne, gid_t inOther);
// Whether an entry of inOwner is the calling thread's own (isSameAccount with its effective id):
// never where the namespace does not map the thread's own id, as then every account it leaves out
// shows the same id (a sandbox that runs its user as "nobody").
bool isCallersOwn(uid_t inOwner);
// Whether the calling thread's own account is one its user namespace maps.
bool callerIsShown();
// Why the user namespace's maps cannot be read now (an errno value: out of descriptors, say), 0
// where they can. Maps read once stand in while the process has no descriptor left; where they
// never could be read, no id counts as mapped, and whose an entry is may be known again once they
// can.
int mapsReadError();
// Whether inError (an errno value) says only that the process was short of descriptors or memory
// (EMFILE, ENFILE, ENOMEM): nothing of the entry it was answered for, which may be read later.
bool isShortOfResources(int inError);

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
// the folder). A folder that cannot be looked at is taken for one with the sticky bit. An entry is
// inAccount's own only where isSameAccount says so: where the namespace does not map inAccount, no
// entry is. With inCallersRights, inAccount is the calling thread's, and what its privileges allow
// counts (overridesOwnerOf).
QString entryNotItsToChange(const FolderHandle &inFolder, uid_t inAccount, const QStringList &inNames,
                            bool inCallersRights = false);

} // namespace platform
