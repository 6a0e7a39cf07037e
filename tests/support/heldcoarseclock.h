#pragma once

#include "core/kysafefile.h"

#include <QElapsedTimer>

#include <algorithm>
#include <ctime>

namespace kytest {

// While a HeldCoarseClock lives, the clock that decides whether a written file's time has settled
// reads as it does right after a write, when the write took the file's time from it: the file's
// own time, for inTicks of the clock's ticks from its first reading on, and moved on by the time
// gone by since after that. With inTicks 0 it is always past the file's time.
class HeldCoarseClock
{
public:
    explicit HeldCoarseClock(int inTicks)
    {
        timespec resolution{};
        ::clock_getres(CLOCK_REALTIME_COARSE, &resolution);
        state().heldNs = qint64(inTicks) * (qint64(resolution.tv_sec) * 1'000'000'000 + resolution.tv_nsec);
        state().since.invalidate();
        mPrevious = KySafeFile::SetCoarseClock(&read);
    }
    ~HeldCoarseClock() { KySafeFile::SetCoarseClock(mPrevious); }
    HeldCoarseClock(const HeldCoarseClock &) = delete;
    HeldCoarseClock &operator=(const HeldCoarseClock &) = delete;

private:
    struct State
    {
        qint64 heldNs = 0;
        QElapsedTimer since;
    };
    static State &state()
    {
        static State held;
        return held;
    }
    static timespec read(const timespec &inFileTime)
    {
        State &held = state();
        if (!held.since.isValid())
            held.since.start();
        const qint64 elapsed = held.since.nsecsElapsed();
        if (elapsed < held.heldNs)
            return inFileTime;
        // Moved on by as much as the time that went by since, and at least past the file's time.
        const qint64 later = qint64(inFileTime.tv_sec) * 1'000'000'000 + inFileTime.tv_nsec + std::max<qint64>(elapsed, 1);
        return timespec{time_t(later / 1'000'000'000), long(later % 1'000'000'000)};
    }
    KySafeFile::CoarseClock mPrevious = nullptr;
};

} // namespace kytest
