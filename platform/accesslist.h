#pragma once

namespace platform {

// Opens the folder open as inToFd, made open to its owner alone, exactly as far as the folder open
// as inFromFd is open: its access control list where the file system keeps them (the named
// accounts and groups, the mask), else its mode, and its sticky bit either way. A folder made
// inside another takes that one's default list rather than its access list, and with a umask of 0
// is open to everybody: a folder that must be no more open than the one it lies in is made closed
// and opened this way. Its set-group bit, inherited from a folder of a group, is kept (the system
// drops it when the caller is no member of that group).
// False, with *outError set, when that could not be done: the folder is then open to its owner
// alone still (with the sticky bit, where the other has it).
bool carryFolderAccess(int inFromFd, int inToFd, int *outError = nullptr);

} // namespace platform
