#include "core/ThreadPriority.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace mf {

void lowerThisThreadPriority(BackgroundWork work)
{
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    // On Linux a nice value belongs to a thread, named by its own id.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, tid, work == BackgroundWork::Bulk ? 19 : 1);
#ifdef SCHED_BATCH
    // Batch: it never preempts the thread that paints on waking.
    sched_param param{};
    ::sched_setscheduler(0, SCHED_BATCH, &param);
#endif
}

} // namespace mf
