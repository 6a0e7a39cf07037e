// Runs tasks on the program's pool under an application object, twice, and prints after each
// application object is gone how many of the pool's threads that ran them had started and how many
// had ended by then: a thread's marker is Qt's thread storage, which Qt destroys as the thread
// ends, before a wait for the thread returns. Exits with 0.

#include "core/kyconcurrent.h"

#include <QCoreApplication>
#include <QFuture>
#include <QList>
#include <QSemaphore>
#include <QThreadStorage>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<int> sStarted{0};
std::atomic<int> sEnded{0};

struct ThreadMarker
{
    ThreadMarker() { ++sStarted; }
    ~ThreadMarker() { ++sEnded; }
};

} // namespace

int main(int argc, char *argv[])
{
    // Each line out as it is printed: a check at the exit (a leak check) may end the process.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    for (int round = 1; round <= 2; ++round) {
        {
            QCoreApplication app(argc, argv);
            // Tasks that each wait for all to have started run on threads of their own.
            const int tasks = std::min(2, KyConcurrent::pool()->maxThreadCount());
            QSemaphore started;
            QList<QFuture<void>> running;
            for (int i = 0; i < tasks; ++i) {
                running << KyConcurrent::run([&started, tasks] {
                    static QThreadStorage<ThreadMarker *> marker;
                    if (!marker.hasLocalData())
                        marker.setLocalData(new ThreadMarker);
                    started.release();
                    started.acquire(tasks);
                    started.release(tasks);
                });
            }
            for (QFuture<void> &task : running)
                task.waitForFinished();
        }
        std::printf("application %d: %d threads started, %d ended\n", round, sStarted.load(), sEnded.load());
    }
    return 0;
}
