/*
 * Hands work from calling threads to one detached thread through a queue, and blocks each caller
 * until its own piece has run.
 */
#include "helpers/pool/SpawnThread.h"

#include "core/ThreadPriority.h"

#include <thread>

namespace mf::helpers {

void SpawnThread::run(const std::function<void()>& work)
{
    static SpawnThread* const thread = new SpawnThread; // never destroyed: it must outlive every helper
    thread->call(work);
}

SpawnThread::SpawnThread()
{
    std::thread([this] { loop(); }).detach();
}

void SpawnThread::call(const std::function<void()>& work)
{
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = ++queued_;
    // A pointer is enough, as the caller keeps the function alive by waiting below. Work must not
    // call run() itself: it would wait for the thread it occupies.
    queue_.push_back(&work);
    wake_.notify_all();
    // Work runs in queue order, so the count of finished pieces identifies them: with tickets 1
    // and 2 queued, finished_ at 1 wakes both callers but lets only the first go on.
    done_.wait(lock, [&] { return finished_ >= ticket; });
}

void SpawnThread::loop()
{
    lowerThisThreadPriority(BackgroundWork::Ahead);
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return !queue_.empty(); });
        const std::function<void()>* work = queue_.front();
        queue_.pop_front();
        lock.unlock();
        (*work)();
        lock.lock();
        ++finished_;
        done_.notify_all();
    }
}

} // namespace mf::helpers
