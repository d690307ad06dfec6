/*
 * Advancing a counter shared with the tickets makes older ones stale, while pending_ lets the
 * current one be accepted once.
 */
#include "core/LatestRequest.h"

namespace mf {

LatestRequest::Ticket LatestRequest::issue()
{
    pending_ = true;
    return Ticket(latest_, latest_->fetch_add(1) + 1);
}

bool LatestRequest::accept(const Ticket& ticket)
{
    if (!awaits(ticket))
        return false;
    pending_ = false;
    return true;
}

void LatestRequest::drop()
{
    pending_ = false;
    latest_->fetch_add(1);
}

} // namespace mf
