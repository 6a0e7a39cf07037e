#pragma once

#include <sys/acl.h>

namespace platform {

// Opens the folder open as inToFd, which its owner made open to itself alone, to reading as far
// as the folder open as inFromFd is: whoever may list and search that folder may list and search
// this one, and nobody but its owner may add, replace, remove or move anything in it.
// A mode and an access control list speak of the folder's own owner and group, which need not be
// the other folder's: what the other folder gives its owner is given to that account by name, and
// what it gives its group goes to that group alone. The folder is given that group where the
// caller may give it; else that group is named in its list, and its own group (the caller's) gets
// what the other folder gives it by name, or what it gives everybody. On a file system that keeps
// no lists its mode is all there is: the other folder's owner may then read it only as far as
// everybody may, and its group only where the folder is of that group.
// The set-group bit a folder made in a group folder inherits is kept (the system drops it when
// the caller is no member of that group), and so is the sticky bit of the other folder.
// False, with *outError set, when that could not be done: the folder is then open to its owner
// alone (with those bits).
bool openFolderToReaders(int inFromFd, int inToFd, int *outError = nullptr);

// Whether inError (an errno value) is how a file system that keeps no access control lists (vfat,
// exFAT, one mounted without them) answers a list's read or write: its mode is all there is.
bool keepsNoAccessLists(int inError);

// Tests cannot make a file system fail to read or to set a list: stand-ins answer acl_get_fd and
// acl_set_fd while they are set (as the calls do: nullptr or -1 with errno set). Returns the calls
// they replace; nullptr members restore the library's.
struct AccessListCalls
{
    acl_t (*get)(int inFd) = nullptr;
    int (*set)(int inFd, acl_t inList) = nullptr;
};
AccessListCalls setAccessListCalls(const AccessListCalls &inCalls);

} // namespace platform
