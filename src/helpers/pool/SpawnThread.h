#pragma once

// Runs work on one thread that lives as long as the program, where every
// helper is started: bubblewrap's --die-with-parent (PR_SET_PDEATHSIG) ends
// a helper when the *thread* that started it ends, and the threads that ask
// for pictures (a thread pool's, a prefetch's) come and go. Helpers start
// their own sessions, so the lower priority of the threads that ask does not
// reach them; they inherit this thread's, below the program's window.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace mf::helpers {

class SpawnThread {
public:
    // Runs work there and returns once it has run.
    static void run(const std::function<void()>& work);

private:
    SpawnThread();
    void call(const std::function<void()>& work);
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<const std::function<void()>*> queue_;
    std::uint64_t queued_ = 0;
    std::uint64_t finished_ = 0;
};

} // namespace mf::helpers
