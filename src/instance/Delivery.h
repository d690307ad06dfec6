#pragma once

#include <QString>

namespace mf {

// How a hand-over to a running program went.
struct Delivery {
    enum class Outcome {
        Delivered, // the running program took it
        NoneThere, // no program runs there (no socket, a stale one, no owner of the name)
        Failed,    // one is there but did not take it: `why` says what happened
    };
    Outcome outcome = Outcome::NoneThere;
    QString why;
};

} // namespace mf
