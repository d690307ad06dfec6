#pragma once

// Runs metafile renders in helper processes (marrowfen-wmf-helper), a few
// kept warm. Each helper runs under memory and CPU limits, inside bubblewrap
// when that works on this machine, and is killed when a render overruns its
// wall-clock limit. A helper that crashes, is killed or times out costs only
// that one render. Thread-safe.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace mf::wmf {

struct HelperResult {
    enum class Outcome { Rendered, NotMetafile, Damaged, HelperFailed };
    Outcome outcome = Outcome::HelperFailed;
    QSize naturalSize;
    QImage image;
    QString detail; // why it failed, for diagnostics
};

class WmfHelperPool {
public:
    struct Config {
        QString helperPath;
        int maxHelpers = 3;
        long memoryMiB = 512;
        long cpuSeconds = 3;
        long budgetMs = 2500;
        std::chrono::milliseconds wallLimit{4000};
        bool trySandbox = true;
    };

    explicit WmfHelperPool(Config config);
    ~WmfHelperPool();
    WmfHelperPool(const WmfHelperPool&) = delete;
    WmfHelperPool& operator=(const WmfHelperPool&) = delete;

    // The pool the decoder uses; its helper is found next to the program
    // (or through MF_WMF_HELPER).
    static WmfHelperPool& shared();
    // Where shared() looks for the helper.
    static QString defaultHelperPath();

    HelperResult render(const QByteArray& bytes, QSize requestedSize);

    // Whether helpers start inside bubblewrap (decided on the first start).
    bool sandboxed() const;
    int helpersStarted() const;

    // Starts one helper the way renders start, has it try what its confinement
    // forbids, and returns its one-line answer ("socket=denied exec=denied
    // ..."); empty with the reason when no helper started.
    QString confinementReport(QString* error);

private:
    struct Helper;
    std::unique_ptr<Helper> acquire(QString* error);
    void release(std::unique_ptr<Helper> helper);
    std::unique_ptr<Helper> spawn(bool sandbox, QString* error, const char* mode = nullptr);
    static void kill(Helper& helper);

    Config config_;
    mutable std::mutex mutex_;
    std::condition_variable available_;
    std::deque<std::unique_ptr<Helper>> idle_;
    int running_ = 0;
    int sandboxState_ = -1; // -1 unknown, 0 without, 1 with bubblewrap
    int started_ = 0;
};

} // namespace mf::wmf
