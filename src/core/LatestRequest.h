#pragma once

#include "core/PoolWork.h"

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

namespace mf {

// "The latest request wins": each request gets a ticket, and a newer request
// (or dropping the one awaited) makes every earlier ticket stale, so a slow
// answer to an earlier request never replaces a later one. The owner issues
// and accepts on its own thread; a worker holding a ticket may ask from any
// thread whether it is still current, to skip work already stale.
class LatestRequest {
public:
    class Ticket {
    public:
        Ticket() = default;
        // Still the latest request's; safe from any thread.
        bool isCurrent() const { return latest_ && latest_->load(std::memory_order_acquire) == value_; }
        quint64 value() const { return value_; }

    private:
        friend class LatestRequest;
        Ticket(std::shared_ptr<const std::atomic<quint64>> latest, quint64 value)
            : latest_(std::move(latest)), value_(value)
        {
        }
        std::shared_ptr<const std::atomic<quint64>> latest_;
        quint64 value_ = 0;
    };

    LatestRequest() : latest_(std::make_shared<std::atomic<quint64>>(0)) {}

    // A new request; every earlier ticket becomes stale.
    Ticket issue();
    // The latest request's ticket, for work that belongs to it (a batch has many results).
    Ticket current() const { return Ticket(latest_, latest_->load()); }
    // Whether this ticket is the one awaited.
    bool awaits(const Ticket& ticket) const { return pending_ && ticket.isCurrent(); }
    // Takes the one result for this ticket: true once for the latest, false
    // for any stale or repeated one.
    bool accept(const Ticket& ticket);
    // Forgets the request awaited: its ticket turns stale and its result will be refused.
    void drop();
    bool pending() const { return pending_; }

private:
    std::shared_ptr<std::atomic<quint64>> latest_;
    bool pending_ = false;
};

// Runs `work` on `pool` for `ticket` and hands what it returns to `deliver`
// on `owner`'s thread, as runThenDeliver does. Work whose ticket is stale
// when it would start is skipped; a result whose ticket went stale meanwhile
// is never delivered.
template <typename Work, typename Deliver>
void runForLatest(QThreadPool& pool, QObject* owner, LatestRequest::Ticket ticket, Work work, Deliver deliver)
{
    runThenDeliver(
        pool, owner,
        [ticket, work = std::move(work)]() mutable -> std::optional<DeliveredBy<Work>> {
            if (!ticket.isCurrent())
                return std::nullopt;
            std::optional<DeliveredBy<Work>> result(work());
            if (!ticket.isCurrent())
                return std::nullopt;
            return result;
        },
        [ticket, deliver = std::move(deliver)](DeliveredBy<Work>&& result) mutable {
            if (ticket.isCurrent())
                deliver(ticket, std::move(result));
        });
}

} // namespace mf
