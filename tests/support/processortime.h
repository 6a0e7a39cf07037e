#pragma once

#include <QtGlobal>

#include <ctime>

namespace kytest {

// The processor time this process spends, all its threads together, in milliseconds: a bound on
// the work a step does. Unlike a bound on the wall clock, it holds on a loaded machine and for a
// process held up meanwhile.
class ProcessorTime
{
public:
    void start() { mStart = now(); }
    qint64 elapsed() const { return (now() - mStart) / 1'000'000; }

private:
    static qint64 now()
    {
        timespec time{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
        return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    }

    qint64 mStart = now();
};

} // namespace kytest
