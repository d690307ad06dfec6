#pragma once

// A real FUSE mount of a folder (tests/common/holdfs.py) whose calls can be
// held: while held, every call on the mount waits until released, as on a
// network mount whose server stops answering.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace mf::test {

class HeldMount {
public:
    // Mounts `source` at `mountPoint` (made if missing); ok() says whether it came up.
    HeldMount(const QString& source, const QString& mountPoint)
        : mountPoint_(QDir::cleanPath(mountPoint)), holdFile_(QDir::cleanPath(mountPoint) + QStringLiteral(".hold"))
    {
        QDir().mkpath(mountPoint_);
        fs_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        fs_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(MF_TEST_SOURCE_DIR "/common/holdfs.py"), source,
                                                       mountPoint_, QStringLiteral("--hold"), holdFile_});
        ok_ = fs_.waitForStarted() &&
              QTest::qWaitFor([this] { return fs_.state() != QProcess::Running || mounted(); }, 20000) && mounted();
    }
    ~HeldMount()
    {
        release();
        QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-u"), QStringLiteral("-z"), mountPoint_});
        if (!fs_.waitForFinished(5000))
            fs_.kill();
        fs_.waitForFinished(5000);
    }

    bool ok() const { return ok_; }
    // Still held: neither released nor let go by the watchdog.
    bool held() const { return QFile::exists(holdFile_); }
    // Every call on the mount waits from now until release(), or until a
    // watchdog releases it after `atMost`: code that wrongly waits for the
    // mount on the test's own thread then fails instead of hanging.
    void hold(std::chrono::milliseconds atMost = std::chrono::seconds(15))
    {
        release();
        QFile f(holdFile_);
        f.open(QIODevice::WriteOnly);
        std::unique_lock lock(mutex_);
        held_ = true;
        watchdog_ = std::thread([this, atMost] {
            std::unique_lock lock(mutex_);
            if (!released_.wait_for(lock, atMost, [this] { return !held_; }))
                QFile::remove(holdFile_);
        });
    }
    void release()
    {
        {
            std::unique_lock lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
        if (watchdog_.joinable())
            watchdog_.join();
        QFile::remove(holdFile_);
    }

private:
    bool mounted() const
    {
        QFile m(QStringLiteral("/proc/self/mountinfo"));
        return m.open(QIODevice::ReadOnly) && m.readAll().contains(' ' + QFile::encodeName(mountPoint_) + ' ');
    }

    QString mountPoint_;
    QString holdFile_;
    QProcess fs_;
    bool ok_ = false;
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    std::thread watchdog_;
};

} // namespace mf::test
