#include "decoder/local/DecodeBudget.h"

#include <algorithm>

namespace mf {

qint64 DecodeBudget::acquire(qint64 bytes)
{
    const qint64 want = std::clamp<qint64>(bytes, 0, limit_);
    std::unique_lock lock(mutex_);
    ++waiting_;
    freed_.wait(lock, [&] { return used_ + want <= limit_; });
    --waiting_;
    used_ += want;
    return want;
}

void DecodeBudget::release(qint64 reserved)
{
    {
        std::lock_guard lock(mutex_);
        used_ -= reserved;
    }
    freed_.notify_all();
}

qint64 DecodeBudget::inUse() const
{
    std::lock_guard lock(mutex_);
    return used_;
}

int DecodeBudget::waiting() const
{
    std::lock_guard lock(mutex_);
    return waiting_;
}

DecodeBudget& DecodeBudget::shared()
{
    // Two of the largest pictures the decoder accepts at a time, or many small ones.
    static DecodeBudget budget(qint64(3) << 30);
    return budget;
}

} // namespace mf
