#pragma once

#include "platform/accesslist.h"

#include <acl/libacl.h>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace kytest {

// For its lifetime, the reads and writes of access lists, the changes of group and of mode that
// platform/accesslist makes answer with the errno values given (0: the system's own answer), as
// a file system that fails them, keeps no lists, or keeps no owner or mode of its own would; a
// user namespace that does not map an id answers a change to it with EINVAL. One at a time.
class AccessFailures
{
public:
    // In place of an errno value for setting a list: the list is taken as the mode it makes, and
    // the entries the file had stay, as a file system in user space may take it.
    static constexpr int kModeOnly = -1;

    AccessFailures(int inGet, int inSet, int inChown = 0, int inChmod = 0)
    {
        sGet = inGet;
        sSet = inSet;
        sChown = inChown;
        sChmod = inChmod;
        platform::AccessListCalls calls;
        calls.get = [](int inFd) -> acl_t { return sGet == 0 ? platform::systemAccessList(inFd) : failed<acl_t>(sGet, nullptr); };
        calls.set = [](int inFd, acl_t inList) {
            mode_t mode = 0;
            if (sSet == kModeOnly)
                return ::acl_equiv_mode(inList, &mode) < 0 ? -1 : ::fchmod(inFd, mode & 0777);
            return sSet == 0 ? ::acl_set_fd(inFd, inList) : failed(sSet, -1);
        };
        calls.chown = [](int inFd, uid_t inOwner, gid_t inGroup) {
            return sChown == 0 ? ::fchown(inFd, inOwner, inGroup) : failed(sChown, -1);
        };
        calls.chmod = [](int inFd, mode_t inMode) { return sChmod == 0 ? ::fchmod(inFd, inMode) : failed(sChmod, -1); };
        mPrevious = platform::setAccessListCalls(calls);
    }
    ~AccessFailures() { platform::setAccessListCalls(mPrevious); }
    AccessFailures(const AccessFailures &) = delete;
    AccessFailures &operator=(const AccessFailures &) = delete;

private:
    template <typename T>
    static T failed(int inError, T inResult)
    {
        errno = inError;
        return inResult;
    }

    static inline int sGet = 0;
    static inline int sSet = 0;
    static inline int sChown = 0;
    static inline int sChmod = 0;
    platform::AccessListCalls mPrevious;
};

} // namespace kytest
