#include "core/kyconcurrent.h"

#include <QCoreApplication>

#include <atomic>

namespace KyConcurrent {

namespace {

// Never deleted: a task may still be asked for after an application object has gone (a test's
// next application, a static's destructor); the threads end with each application instead.
QThreadPool *threads()
{
    static QThreadPool *const made = [] {
        auto *pool = new QThreadPool;
        pool->setObjectName(QStringLiteral("KyConcurrent"));
        pool->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        return pool;
    }();
    return made;
}

// Whether the application object's destructor will end the threads.
std::atomic<bool> gEndRegistered{false};

// Run by the application object's destructor, where Qt ends the threads of its own pool: the
// tasks end, and so do the threads, so that what a thread keeps for itself (a default collator,
// font caches) goes with it while Qt is still there to take it.
void endThreads()
{
    gEndRegistered = false;
    threads()->waitForDone();
}

} // namespace

QThreadPool *pool()
{
    if (QCoreApplication::instance() && !gEndRegistered.exchange(true))
        qAddPostRoutine(endThreads);
    return threads();
}

} // namespace KyConcurrent
