#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <optional>
#include <type_traits>
#include <utility>

namespace mf {

namespace detail {
template <typename T> struct Delivered {
    using type = T;
};
template <typename T> struct Delivered<std::optional<T>> {
    using type = T;
};
} // namespace detail

// What `deliver` receives from a `work` returning T: T, or the value of an optional.
template <typename Work> using DeliveredBy = typename detail::Delivered<std::invoke_result_t<Work&>>::type;

// Runs `work` on `pool` and hands what it returns to `deliver` on `owner`'s
// thread. A `work` that returns an optional delivers its value, and only
// when it holds one. The owner waits for its pool before it goes, so it is alive when
// the work ends; a delivery still queued when it goes is dropped with it.
template <typename Work, typename Deliver>
void runThenDeliver(QThreadPool& pool, QObject* owner, Work work, Deliver deliver)
{
    pool.start([owner, work = std::move(work), deliver = std::move(deliver)]() mutable {
        auto result = work();
        if constexpr (std::is_same_v<decltype(result), DeliveredBy<Work>>) {
            QMetaObject::invokeMethod(
                owner, [deliver, r = std::move(result)]() mutable { deliver(std::move(r)); }, Qt::QueuedConnection);
        } else if (result.has_value()) {
            QMetaObject::invokeMethod(
                owner, [deliver, r = std::move(*result)]() mutable { deliver(std::move(r)); }, Qt::QueuedConnection);
        }
    });
}

} // namespace mf
