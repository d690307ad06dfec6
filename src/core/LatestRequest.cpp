/*
 * Hands out rising tickets from 1; clearing pending_ on acceptance makes a repeat fail.
 */
#include "core/LatestRequest.h"

namespace mf {

quint64 LatestRequest::issue()
{
    pending_ = true;
    return ++latest_;
}

bool LatestRequest::accept(quint64 ticket)
{
    if (!awaits(ticket))
        return false;
    pending_ = false;
    return true;
}

} // namespace mf
