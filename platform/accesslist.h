#pragma once

#include <sys/acl.h>
#include <sys/types.h>

namespace platform {

// Opens the folder open as inToFd, which its owner made open to itself alone, to reading as far
// as the folder open as inFromFd is (a staging folder beside what it stages):
// - whoever may list and search the other folder may list and search this one, nobody else, and
//   nobody but its owner may add, replace, remove or move anything in it;
// - the other folder's owner and group keep their rights by name where this folder is not known
//   to be theirs, and an entry that cannot be kept narrows the others, and the rights given are
//   read back, as giveFileRightsOf does for a file; its set-group and sticky bits stay;
// - a right the file system cannot keep is skipped (one that keeps no lists gets the mode; one
//   that keeps no mode or owner of its own, such as a FAT volume mounted for everybody, nothing).
// False, with *outError set, when a step fails otherwise: the folder is then open to its owner
// alone.
bool openFolderToReaders(int inFromFd, int inToFd, int *outError = nullptr);

// Gives the file open as inToFd, which the caller made open to itself alone, the rights of the
// file open as inFromFd (a path descriptor will do: nothing of it is read), which it replaces. A
// save lets no account do what it could not do before:
// - the superuser keeps its owner and group; anybody else gives it its group where it may (a
//   member), and what the old owner and group could do goes to them by name where the new file
//   is not known to be theirs; its own group class gets what the old list gave that group, else
//   everybody's, but then no more than any named group gets (a member of both got that group's
//   alone); named accounts and groups keep what the mask let them have;
// - the set-user bit stays only with an owner known to be the same, the set-group bit only with
//   such a group: ids the user namespace does not map tell nothing of whose an entry is;
// - an account or group the user namespace does not map cannot be given or named, and a file
//   system without lists keeps no named entry: it gets the mode made of those rights (a list read
//   but not kept gives its owning group's entry, not its mask), one that keeps no mode nothing.
//   A named entry kept its account, or a group's its members, from what the others give: one
//   left out narrows what they fall to, everybody's, and for an account each group's too (it may
//   be a member);
// - rights are those the kernel enforces: it looks at no entry of a list whose mask gives
//   nothing (everybody but the owner and the file's group gets everybody's rights), so such an old
//   list counts as its mode, and a new list whose entries give nothing while everybody gets
//   something keeps a mask of everybody's bits, which gives its entries nothing;
// - the rights the new file has in the end are read back as the kernel meets each account with
//   them, a list it took from its folder included (a mode opens such a list as far as its mask):
//   where one could do more than they are to give, the mode's group and everybody's bits are
//   narrowed as little as keeps each within; where no mode does (a file system that keeps a list
//   of its own), false with ENOTSUP.
// False, with *outError set, when a step fails otherwise.
bool giveFileRightsOf(int inFromFd, int inToFd, int *outError = nullptr);

// Gives the new file open as inToFd, which the caller made open to itself alone, the rights a file
// made in the folder open as inFolderFd gets: its default list where it has one (as the kernel
// enforces it), else the mode 0666 less the umask (077 where the umask cannot be read). An entry
// of the list that cannot be kept (an id the user namespace does not map; every named entry
// where the list cannot be set and the mode made of its rights is given) narrows the others by
// what its mask let it have, and the rights given are read back, as giveFileRightsOf does. False,
// with *outError set, when a step fails; a right the file system cannot keep is skipped.
bool giveNewFileRights(int inFolderFd, int inToFd, int *outError = nullptr);

// Gives the entry open as inFd the mode inMode, as far as the file system keeps a mode of the
// caller's own: where it keeps none (every entry one owner and mode, such as a FAT volume mounted
// for everybody) the entry is let be, and that is logged. A list the entry took from its folder
// gives nobody more than the mode does: its bits are narrowed as giveFileRightsOf's are. False,
// with *outError set, when the change fails otherwise (an I/O error, a read-only file system).
bool giveMode(int inFd, mode_t inMode, int *outError = nullptr);

// Whether inError (an errno value) is how a file system that keeps no access control lists (vfat,
// exFAT, one mounted without them) answers a list's read or write: its mode is all there is.
bool keepsNoAccessLists(int inError);

// Tests cannot make a file system fail to read or to set a list, to give a group or to keep a
// mode: stand-ins answer the reading of an entry's list (given its descriptor), acl_set_fd, fchown
// and fchmod while they are set (as the calls do: nullptr or -1 with errno set). Returns the calls
// they replace; nullptr members restore the system's.
struct AccessListCalls
{
    acl_t (*get)(int inFd) = nullptr;
    int (*set)(int inFd, acl_t inList) = nullptr;
    int (*chown)(int inFd, uid_t inOwner, gid_t inGroup) = nullptr;
    int (*chmod)(int inFd, mode_t inMode) = nullptr;
};
AccessListCalls setAccessListCalls(const AccessListCalls &inCalls);
// The system's read of the list of the entry open as inFd (any descriptor, a path one too), for a
// stand-in that answers only some reads itself.
acl_t systemAccessList(int inFd);

} // namespace platform
