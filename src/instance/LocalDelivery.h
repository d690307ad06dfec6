#pragma once

#include "Delivery.h"
#include "HandOver.h"

namespace mf {

// A second start's end of the per-user hand-over socket: connects to the
// program listening at `path`, checks that it runs as this user, sends the
// message and waits at most `timeoutMs` for its answer.
Delivery deliverLocally(const QString& path, const HandOver& handOver, int timeoutMs);

} // namespace mf
