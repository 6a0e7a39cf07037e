#pragma once

#include <QByteArray>
#include <QList>

#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>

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

// The opens of the file at inPath that the kernel lets the account inUid, in the groups inGroups
// (its own group 65527, which nobody's list names), make: of O_RDONLY, O_WRONLY and O_RDWR, those
// that succeed; {-1} where the account's credentials cannot be taken. Asked of the file as it is,
// whatever its list reads.
inline QList<int> opensOf(const QByteArray &inPath, uid_t inUid, const std::vector<gid_t> &inGroups)
{
    QList<int> opened;
    const bool ran = runAsAccount(inUid, 65527, inGroups, [&] {
        for (const int access : {O_RDONLY, O_WRONLY, O_RDWR}) {
            const int fd = ::open(inPath.constData(), access | O_CLOEXEC | O_NOCTTY);
            if (fd >= 0) {
                opened << access;
                ::close(fd);
            }
        }
    });
    return ran ? opened : QList<int>{-1};
}

} // namespace kytest
