#include "synccalls.h"

#include <atomic>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<int> g_syncCalls{0};

} // namespace

// The executable's definitions come before the C library's for every caller in the process.
extern "C" int fsync(int inFd)
{
    ++g_syncCalls;
    return int(::syscall(SYS_fsync, inFd));
}

extern "C" int fdatasync(int inFd)
{
    ++g_syncCalls;
    return int(::syscall(SYS_fdatasync, inFd));
}

int kytest::syncCalls()
{
    return g_syncCalls.load();
}
