#pragma once

#include "core/LatestRequest.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

class QSocketNotifier;

namespace mf {

// Tells when the folder shown may have changed: a file in it created,
// written, renamed, deleted or given new attributes by any program.
//
// A local folder has one inotify watch; its events come in batches (the
// first of a batch is reported 150 ms later, together with all that came
// meanwhile), so a copy of thousands of files costs a few checks a second.
// On network and FUSE mounts, where inotify sees nothing of other clients, and
// where no watch can be had, the folder is stat'ed instead: every 2 s, backing
// off to every 10 s while nothing changes. Arming the watch and each stat run
// off the window's thread, so a hung mount holds nothing up.
class FolderWatch : public QObject {
    Q_OBJECT
public:
    enum class Mode { None, Inotify, Polling };

    explicit FolderWatch(QObject* parent = nullptr);
    ~FolderWatch() override;

    // Watches this folder from now on (an empty one: none).
    void watch(const QString& folder);
    QString folder() const { return folder_; }
    // How the folder is watched; None until the watch is armed.
    Mode mode() const { return mode_; }
    // A change has been seen and not reported yet: its batch is open, or
    // its event waits to be read.
    bool changePending() const;

    // The fallback's shortest and longest period (tests shorten them).
    void setPollPeriods(int firstMs, int longestMs);

signals:
    // Something in the folder may have changed since the last report.
    void changed();
    // The watch is armed, in mode().
    void armed();

private:
    struct FolderStamp {
        bool ok = false;
        qint64 mtimeNs = 0, ctimeNs = 0, inode = 0;
        bool operator==(const FolderStamp&) const = default;
    };
    struct Arming {
        Mode mode = Mode::None;
        int wd = -1;
        FolderStamp stamp;
    };
    static FolderStamp stampOf(const QString& folder);
    void readEvents();
    void poll();
    void report();
    void unwatch();

    int fd_ = -1;
    int wd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QString folder_;
    Mode mode_ = Mode::None;
    QThreadPool pool_;
    LatestRequest latest_;
    QTimer batch_;
    QTimer poll_;
    FolderStamp stamp_;
    bool polling_ = false; // a stat is under way
    int firstPeriodMs_ = 2000;
    int longestPeriodMs_ = 10000;
};

} // namespace mf
