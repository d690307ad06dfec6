#pragma once

// Decode services and helper pools of a test's own, and the worker
// processes behind them.

#include "common/ProcessTree.h"
#include "decoder/service/DecodeService.h"

#include <QFile>
#include <QList>

#include <chrono>
#include <memory>

namespace mf::test {

// A choice of sandbox of a test's own, made afresh: the sandboxes to try, in
// order (none: the stand-in helpers confine nothing).
inline std::shared_ptr<helpers::SandboxChoice> choiceOf(std::vector<helpers::Sandbox> candidates = {
                                                            helpers::Sandbox::Bubblewrap, helpers::Sandbox::Landlock})
{
    return std::make_shared<helpers::SandboxChoice>(std::move(candidates));
}

// A service with one worker, so that its pid is the one.
inline std::unique_ptr<DecodeService> oneWorker(std::chrono::milliseconds wallLimit = std::chrono::milliseconds(30000))
{
    helpers::WorkerPool::Config c = DecodeService::defaultConfig();
    c.maxHelpers = 1;
    c.wallLimit = wallLimit;
    return std::make_unique<DecodeService>(c, choiceOf());
}

// The decode worker itself among pid and its descendants: inside bubblewrap
// the pool's pid is bubblewrap's, and the worker runs two levels below.
inline int workerProcess(int pid)
{
    for (const int p : processTree({pid})) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(p));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("marrowfen-decod"))
            return p;
    }
    return -1;
}

// The worker of a service's frames pool, alone.
inline int onlyFramesWorker(DecodeService& service)
{
    const std::vector<int> pids = service.framesPool().pids();
    return pids.size() == 1 ? workerProcess(pids.front()) : -1;
}

} // namespace mf::test
