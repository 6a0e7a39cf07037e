// Takes a digest on a thread of Qt's pool and ends while that thread is still ending: the thread
// is held after its pool let it go until the process's exit handlers have run, and the last of
// them waits for it to be gone before the process's own end (where LeakSanitizer looks, in a
// sanitizer build). Prints the digest; exits with 0.

#include "core/kysha256.h"

#include <QCoreApplication>
#include <QtConcurrent>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<pid_t> sThread{0};
std::atomic<bool> sExiting{false};

// Lives in the pool thread; its destructor runs after the pool's wait for the thread returned,
// before the thread's thread-local keys are freed.
struct HeldThreadEnd
{
    HeldThreadEnd() { sThread = pid_t(::syscall(SYS_gettid)); }
    ~HeldThreadEnd()
    {
        while (!sExiting)
            ::usleep(1000);
    }
};

// Registered before anything of libcrypto, so run after any exit handler of its.
void letTheThreadEnd()
{
    sExiting = true;
    const QByteArray task = "/proc/self/task/" + QByteArray::number(sThread.load());
    while (::access(task.constData(), F_OK) == 0)
        ::usleep(1000);
}

} // namespace

int main(int argc, char *argv[])
{
    // Each line out as it is printed: a check at the exit (a leak check) may end the process.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::atexit(letTheThreadEnd);
    QCoreApplication app(argc, argv);
    const QByteArray digest = QtConcurrent::run([] {
        static thread_local HeldThreadEnd held;
        (void)held;
        KySha256 hash;
        hash.addData("abc");
        return hash.resultHex();
    }).result();
    std::printf("%s\n", digest.constData());
    return 0;
}
