#pragma once

#include <QSemaphore>

namespace kytest {

// Where a job waits until the test lets it go; passed once, it stays open.
class JobGate
{
public:
    // Pool thread: waits at the gate.
    void pass()
    {
        mArrived.release();
        mOpen.acquire();
        mOpen.release();
    }
    bool reached(int inMs) { return mArrived.tryAcquire(1, inMs) && (mArrived.release(), true); }
    void open() { mOpen.release(); }

private:
    QSemaphore mArrived;
    QSemaphore mOpen;
};

} // namespace kytest
