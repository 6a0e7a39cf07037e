#pragma once

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace KyConcurrent {

// The program's own pool, for all of its work: the open, save, summary PDF and analysis jobs, the
// pictures the canvases show, the pieces of blockingMap, the folder scan and the print library's
// load. As many threads as the machine has cores; created on first use. When the application
// object goes, the pool waits for its tasks and ends its threads, as Qt does with its own pool.
//
// Qt's global pool (QThreadPool::globalInstance) is left to Qt: Qt 6.4 splits the scaling and
// conversion of large images, which every paint of a canvas does, over it and waits for the pieces
// on the painting thread. A long job of ours on that pool held a repaint until the job ended.
QThreadPool *pool();

// QtConcurrent::run on the program's pool.
template <typename Function, typename... Args>
auto run(Function &&inFunction, Args &&...inArgs)
{
    return QtConcurrent::run(pool(), std::forward<Function>(inFunction), std::forward<Args>(inArgs)...);
}

// QtConcurrent::blockingMap over the program's pool that may also be called from a task of that
// pool (the open, save and analysis jobs are such tasks). Qt 6 queues the pieces and waits without
// running them itself, so a caller holding the pool's last free thread would wait for itself;
// giving its thread back for the duration lets the pieces run.
template <typename Sequence, typename MapFunctor>
void blockingMap(Sequence &ioSequence, MapFunctor &&inFunctor)
{
    QThreadPool *threads = pool();
    const bool inPool = threads->contains(QThread::currentThread());
    if (inPool)
        threads->releaseThread();
    QtConcurrent::blockingMap(threads, ioSequence, std::forward<MapFunctor>(inFunctor));
    if (inPool)
        threads->reserveThread();
}

} // namespace KyConcurrent
