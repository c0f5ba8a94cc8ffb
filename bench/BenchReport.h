#pragma once
// What every benchmark prints after a step: its time and the process's peak memory so far.
#include <QElapsedTimer>

#include <sys/resource.h>

#include <cstdio>

namespace bench {

inline long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Prints the time since `t` started, then restarts it for the next step.
inline void report(const char *step, QElapsedTimer &t)
{
    std::printf("%-34s %8.1f ms   peak %7.1f MB\n", step, double(t.nsecsElapsed()) / 1e6,
                double(peakKb()) / 1024.0);
    std::fflush(stdout);
    t.restart();
}

} // namespace bench
