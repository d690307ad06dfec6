#pragma once

#include <QtGlobal>

namespace mf {

// "The latest request wins", as a value: each request gets a ticket; a result
// counts only when it carries the latest ticket and none has been taken for
// it yet, so a slow answer to an earlier request never replaces a later one.
class LatestRequest {
public:
    // A new request; every earlier ticket becomes stale.
    quint64 issue();
    // Whether this ticket is still the one awaited (work for a stale one can be skipped).
    bool awaits(quint64 ticket) const { return pending_ && ticket == latest_; }
    // Takes the result for this ticket: true once for the latest, false for
    // any stale or repeated one.
    bool accept(quint64 ticket);
    // Forgets the request awaited; its result will be refused.
    void drop() { pending_ = false; }
    bool pending() const { return pending_; }
    quint64 latest() const { return latest_; }

private:
    quint64 latest_ = 0;
    bool pending_ = false;
};

} // namespace mf
