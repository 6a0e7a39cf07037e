#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kytest {

// A FIFO put where the program expects a file of its own, as another user of a shared folder could.
inline bool makeFifo(const QString &inPath)
{
    return ::mkfifo(QFile::encodeName(inPath).constData(), 0666) == 0;
}

// Lets go whoever waits in a blocking open() for reading of the FIFO: a writer comes and goes.
// Nothing happens when nobody waits.
inline void releaseFifoReaders(const QString &inPath)
{
    const int fd = ::open(QFile::encodeName(inPath).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}

// Lets go whoever waits in a blocking open() for writing of the FIFO: a reader comes and goes.
inline void releaseFifoWriters(const QString &inPath)
{
    const int fd = ::open(QFile::encodeName(inPath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}

// What the thread inTid of this process sleeps in, as the kernel names it ("0" while it runs).
inline QByteArray waitChannelOf(pid_t inTid)
{
    QFile file(QStringLiteral("/proc/self/task/%1/wchan").arg(inTid));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

// Runs inWork on a thread of its own, processing events meanwhile, and tells whether it ended
// without ever waiting in the open() of a FIFO: the kernel names what a sleeping thread waits in,
// and an open() of a FIFO waits for its other end in "wait_for_partner". Work found waiting there
// has the readers and writers of the FIFOs at inFifos released until it ends, so that a test of
// that fault fails at once instead of hanging. Work that has not ended after a minute counts as
// waiting too, for a kernel that does not tell: the work it guards takes milliseconds.
inline bool endsWithoutWaitingOnFifo(const QStringList &inFifos, const std::function<void()> &inWork)
{
    std::atomic<bool> done{false};
    std::atomic<pid_t> tid{0};
    std::thread worker([&] {
        tid = ::gettid();
        inWork();
        done = true;
    });
    const QDeadlineTimer lastResort(60000);
    bool waited = false;
    while (!done && !waited) {
        waited = (tid != 0 && waitChannelOf(tid) == "wait_for_partner") || lastResort.hasExpired();
        if (!waited)
            QTest::qWait(2);
    }
    while (!done) {
        for (const QString &fifo : inFifos) {
            releaseFifoReaders(fifo);
            releaseFifoWriters(fifo);
        }
        QTest::qWait(5);
    }
    worker.join();
    return !waited;
}

inline bool endsWithoutWaitingOnFifo(const QString &inFifo, const std::function<void()> &inWork)
{
    return endsWithoutWaitingOnFifo(QStringList{inFifo}, inWork);
}

} // namespace kytest
