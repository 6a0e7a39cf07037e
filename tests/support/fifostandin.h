#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QString>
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

// Runs inWork on a thread of its own and processes events until it ends or inTimeoutMs have
// passed; true when it ended in time. Work still running then is taken to hang in an open() of
// the FIFO at inFifo: its readers and writers are released until the thread ends, so that a test
// of that fault fails instead of hanging.
inline bool endsWithin(int inTimeoutMs, const QString &inFifo, const std::function<void()> &inWork)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        inWork();
        done = true;
    });
    QDeadlineTimer deadline(inTimeoutMs);
    while (!done && !deadline.hasExpired())
        QTest::qWait(5);
    const bool inTime = done;
    while (!done) {
        releaseFifoReaders(inFifo);
        releaseFifoWriters(inFifo);
        QTest::qWait(5);
    }
    worker.join();
    return inTime;
}

} // namespace kytest
