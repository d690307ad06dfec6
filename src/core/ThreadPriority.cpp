#include "core/ThreadPriority.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace mf {

void lowerThisThreadPriority()
{
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    // On Linux a nice value belongs to a thread, named by its own id.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, tid, 19);
#ifdef SCHED_BATCH
    // Batch: no wake-up preemption of the thread that paints.
    sched_param param{};
    ::sched_setscheduler(0, SCHED_BATCH, &param);
#endif
}

} // namespace mf
