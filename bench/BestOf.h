#pragma once

// The shortest of `runs` timed runs of `work`, in milliseconds; a run that
// fails ends the benchmark.

#include <QElapsedTimer>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <functional>

inline double bestMs(int runs, const std::function<bool()>& work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        if (!work()) {
            std::fprintf(stderr, "decode failed\n");
            std::exit(1);
        }
        best = qMin(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}
