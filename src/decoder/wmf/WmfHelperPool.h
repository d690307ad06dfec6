#pragma once

// Runs metafile renders in helper processes (marrowfen-wmf-helper), a few
// kept warm. Each helper runs under memory and CPU limits and is killed when
// a render overruns its wall-clock limit; a helper that crashes, is killed or
// times out costs only that one render. Thread-safe.
//
// A helper never runs unconfined. The first start decides, once per pool,
// where every helper runs: inside bubblewrap; or, where bubblewrap is
// missing or cannot start, confined by Landlock alone; or nowhere, and then
// metafiles are not drawn (NoSandbox). Each helper starts with an empty
// environment but for the few variables it needs, in its own session, and
// confines itself further (see wmfcommon/HelperConfinement.h).

#include "wmfcommon/WmfSandboxFilter.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mf::wmf {

struct HelperResult {
    enum class Outcome { Rendered, NotMetafile, Damaged, HelperFailed, NoSandbox };
    Outcome outcome = Outcome::HelperFailed;
    QSize naturalSize;
    QImage image;
    QString detail; // why it failed, for diagnostics
};

class WmfHelperPool {
public:
    enum class Sandbox { Undecided, Bubblewrap, Landlock, None };

    struct Config {
        QString helperPath;
        int maxHelpers = 3;
        long memoryMiB = 512;
        long cpuSeconds = 3;
        long budgetMs = 2500;
        std::chrono::milliseconds wallLimit{4000};
        // The sandboxes to try, in this order; none of them working means
        // no helper starts at all.
        std::vector<Sandbox> sandboxes{Sandbox::Bubblewrap, Sandbox::Landlock};
        // What the helpers do, for messages ("metafile helper", "decode worker").
        QString name = QStringLiteral("metafile helper");
        // What they do, for the one message on where they run.
        QString doing = QStringLiteral("metafiles are drawn");
        // Which system-call filter bubblewrap applies at launch.
        FilterProfile profile = FilterProfile::Metafile;
        // Where no sandbox works: false, no helper starts (NoSandbox); true,
        // helpers start anyway, held by their own session, no_new_privs,
        // dropped capabilities and the system-call filter.
        bool serveUnsandboxed = false;
        // Added to every helper's command line.
        std::vector<std::string> arguments;
    };

    using Clock = std::chrono::steady_clock;
    // One request's talk with a helper over its socket, finished by the
    // deadline; true when it ended cleanly and the helper may serve again,
    // false to end the helper.
    using Talk = std::function<bool(int fd, Clock::time_point deadline)>;

    explicit WmfHelperPool(Config config);
    ~WmfHelperPool();
    WmfHelperPool(const WmfHelperPool&) = delete;
    WmfHelperPool& operator=(const WmfHelperPool&) = delete;

    // The pool the decoder uses; its helper is found next to the program
    // (or through MF_WMF_HELPER). MF_WMF_SANDBOX=landlock or =none narrows
    // its choice of sandbox, for tests: it can only take choices away.
    static WmfHelperPool& shared();
    // Where shared() looks for the helper.
    static QString defaultHelperPath();
    // A helper program: $envName when set, else beside the program or in its
    // libexec or lib folder, else where the build put it (`builtAt`).
    static QString findProgram(const char* envName, const QString& name, const QString& builtAt);

    HelperResult render(const QByteArray& bytes, QSize requestedSize);

    // Runs one request on a helper (started when none is idle, at most
    // maxHelpers at once) with the wall-clock limit as its deadline. False
    // when no helper could be had: *noSandbox says whether that is because
    // no sandbox is available, *error why otherwise.
    bool exchange(const Talk& talk, QString* error, bool* noSandbox);

    // The process ids of the helpers serving a request now, for tests.
    std::vector<int> busyPids() const;
    // The process ids of every helper alive, busy or idle, for tests.
    std::vector<int> pids() const;

    // Where helpers run; decides (starting one helper) when still undecided.
    Sandbox sandbox();
    static const char* sandboxName(Sandbox sandbox);
    int helpersStarted() const;

    // Starts one helper the way renders start, with these arguments added
    // (--confinement-report, --probe=...), and returns what it writes after
    // its hello until it ends; empty with the reason when no helper started.
    // status: the wait status of the process started (bubblewrap's, inside it).
    QByteArray talk(const std::vector<std::string>& arguments, QString* error, int* status = nullptr);

private:
    struct Helper;
    void markBusy(int pid, bool busy);
    std::unique_ptr<Helper> acquire(QString* error, bool* noSandbox);
    void release(std::unique_ptr<Helper> helper);
    // Decides where helpers run; returns the helper started while deciding,
    // or none when another thread decided first, nothing worked, or the
    // helper itself failed (helperError says why; the choice stays open).
    std::unique_ptr<Helper> decide(QString* helperError);
    // helperFault: the failure was the helper's own, not the sandbox's.
    std::unique_ptr<Helper> spawn(Sandbox sandbox, QString* error, const std::vector<std::string>& extra = {},
                                  bool* helperFault = nullptr);
    // Ends the helper; returns its wait status.
    static int kill(Helper& helper);

    Config config_;
    mutable std::mutex mutex_;
    std::condition_variable available_;
    std::deque<std::unique_ptr<Helper>> idle_;
    int running_ = 0;
    std::mutex decideMutex_; // held while the first start decides
    Sandbox sandbox_ = Sandbox::Undecided;
    int started_ = 0;
    std::vector<int> busy_;
};

} // namespace mf::wmf
