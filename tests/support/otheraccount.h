#pragma once

#include <functional>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace kytest {

// An account no file of the machine belongs to, as a drop folder's other users are.
constexpr uid_t kOtherAccount = 65534;
constexpr gid_t kOtherAccountGroup = 65534;

// Runs inWork on a thread of its own that the system takes for another account (inUid, inGid and
// the further groups inGroups, which the account database need not list, as a login may give them):
// its own permission checks bite there, also in a test run as root, while the rest of the process
// keeps its account. The credentials are changed by the system calls themselves, which change the
// calling thread's alone (the C library's wrappers would change every thread's), and they end with
// the thread. False, with inWork not run, where they cannot be taken (not root).
inline bool runAsAccount(uid_t inUid, gid_t inGid, const std::vector<gid_t> &inGroups,
                         const std::function<void()> &inWork)
{
    bool ran = false;
    std::thread thread([&] {
        if (::syscall(SYS_setgroups, inGroups.size(), inGroups.data()) != 0
            || ::syscall(SYS_setresgid, inGid, inGid, inGid) != 0
            || ::syscall(SYS_setresuid, inUid, inUid, inUid) != 0)
            return;
        inWork();
        ran = true;
    });
    thread.join();
    return ran;
}

// The same with no further groups.
inline bool runAsAccount(uid_t inUid, gid_t inGid, const std::function<void()> &inWork)
{
    return runAsAccount(inUid, inGid, {}, inWork);
}

} // namespace kytest
