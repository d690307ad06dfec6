#pragma once

// Runs requests on confined helper processes (the metafile helper, the
// decode workers), a few kept warm. Each helper runs under memory and CPU
// limits and is killed when a request overruns its wall-clock limit; a
// helper that crashes, is killed or times out costs only that one request.
// Thread-safe.
//
// A helper never runs unconfined. Where helpers run is the SandboxChoice's,
// made once for every pool that shares it: inside bubblewrap; or, where
// bubblewrap is missing or cannot start, confined by Landlock alone; or
// nowhere, and then this pool either starts none (NoSandbox) or, where it
// serves unsandboxed, starts them under their own system-call filter alone.

#include "helpers/confined/SandboxFilter.h"
#include "helpers/pool/SandboxChoice.h"
#include "helpers/wire/SocketIo.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mf::helpers {

class HelperProcess;

class WorkerPool {
public:
    struct Config {
        QString helperPath;
        int maxHelpers = 3;
        long memoryMiB = 512;
        long cpuSeconds = 3;
        long budgetMs = 2500;
        std::chrono::milliseconds wallLimit{4000};
        // What the helpers are, for messages ("metafile helper", "decode worker").
        QString name = QStringLiteral("helper");
        // What they do, and what not where they cannot run, for the one
        // message on where they run.
        QString doing = QStringLiteral("helpers run");
        QString notDoing = QStringLiteral("helpers do not run");
        // Which system-call filter bubblewrap applies at launch.
        FilterProfile profile = FilterProfile::Metafile;
        // Where no sandbox works: false, no helper starts (NoSandbox); true,
        // helpers start anyway, held by their own session, no_new_privs,
        // dropped capabilities and the system-call filter.
        bool serveUnsandboxed = false;
        // Added to every helper's command line.
        std::vector<std::string> arguments;
    };

    // One request's talk with a helper over its socket, finished by the
    // deadline; true when it ended cleanly and the helper may serve again,
    // false to end the helper.
    using Talk = std::function<bool(int fd, Clock::time_point deadline)>;

    WorkerPool(Config config, std::shared_ptr<SandboxChoice> choice);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // A helper program: $envName when set, else beside the program or in its
    // libexec or lib folder, else where the build put it (`builtAt`).
    static QString findProgram(const char* envName, const QString& name, const QString& builtAt);

    // Runs one request on a helper (started when none is idle, at most
    // maxHelpers at once) with the wall-clock limit as its deadline. False
    // when no helper could be had: *noSandbox says whether that is because
    // no sandbox is available, *error why otherwise.
    bool exchange(const Talk& talk, QString* error, bool* noSandbox);

    // Starts helpers until `count` of them (at most maxHelpers) are running,
    // and leaves them idle, so the first requests find them started.
    // Blocks while they start; stops at the first that cannot start.
    void warm(int count);

    // The process ids of the helpers serving a request now, for tests.
    std::vector<int> busyPids() const;
    // The process ids of every helper alive, busy or idle, for tests.
    std::vector<int> pids() const;

    // Where this pool's helpers run; the choice is made (starting one
    // helper) when still open.
    Sandbox sandbox();
    int helpersStarted() const;

    // Starts one helper the way requests start, with these arguments added
    // (--confinement-report, --probe=...), and returns what it writes after
    // its greeting until it ends; empty with the reason when no helper
    // started. status: the wait status of the process started (bubblewrap's,
    // inside it).
    QByteArray talk(const std::vector<std::string>& arguments, QString* error, int* status = nullptr);

private:
    using Helper = HelperProcess;
    void markBusy(int pid, bool busy);
    bool refuses(Sandbox where) const { return where == Sandbox::None && !config_.serveUnsandboxed; }
    std::unique_ptr<Helper> acquire(QString* error, bool* noSandbox);
    // Starts a helper for a place already counted in running_ (given back when none starts).
    std::unique_ptr<Helper> startCounted(QString* error, bool* noSandbox);
    void release(std::unique_ptr<Helper> helper);
    // Learns where this pool's helpers run, making the shared choice when it
    // is still open; returns the helper started while doing so, if any (none
    // when the choice was made before, or the helper failed: *helperError).
    std::unique_ptr<Helper> settle(QString* helperError);
    // helperFault: the failure was the helper's own, not the sandbox's.
    std::unique_ptr<Helper> spawn(Sandbox sandbox, QString* error, const std::vector<std::string>& extra = {},
                                  bool* helperFault = nullptr);
    // The one line on where this pool's helpers run, said once they do.
    void say(Sandbox where) const;

    Config config_;
    std::shared_ptr<SandboxChoice> choice_;
    mutable std::mutex mutex_;
    std::condition_variable available_;
    std::deque<std::unique_ptr<Helper>> idle_;
    int running_ = 0;
    Sandbox sandbox_ = Sandbox::Undecided; // where this pool's helpers run, once it has learned
    int started_ = 0;
    std::vector<int> busy_;
};

} // namespace mf::helpers
