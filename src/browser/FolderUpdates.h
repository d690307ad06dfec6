#pragma once

#include "browser/FolderChanges.h"
#include "browser/FolderWatch.h"
#include "core/LatestRequest.h"
#include "core/WildcardPattern.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <functional>

namespace mf {

// Keeps the rows shown in step with their folder as other programs change
// it: on each change FolderWatch reports, the folder is listed again and
// compared with the rows off the window's thread, and what changed is handed
// to `apply` on it. A file still being written is looked at again 400 ms
// later, until it has stopped changing.
//
// While the rows are being made afresh (the folder listed, a thumbnail
// build), the window pauses the checks; a change seen meanwhile is checked
// when it resumes them.
class FolderUpdates : public QObject {
    Q_OBJECT
public:
    using Shown = std::function<QVector<FileRow>()>;
    using Apply = std::function<void(FolderChanges&&)>;

    FolderUpdates(Shown shown, Apply apply, QObject* parent = nullptr);
    ~FolderUpdates() override;

    // Watches this folder's files that match from now on (empty: none).
    void watch(const QString& folder, const WildcardPattern& pattern);
    // The order rows are kept in, for placing new ones.
    void setOrder(const SortOrder& order) { order_ = order; }
    void pause();
    void resume();
    // The rows are known to match the folder: it is watched by inotify, which
    // sees every change on a local disk, and no change waits to be taken in.
    bool inStep() const;

    FolderWatch& watcher() { return watch_; }

signals:
    // A comparison ended and what it found was applied (or there was nothing).
    void checked();
    // The folder could not be read at a check (it is gone, or its mount).
    void unreadable();

private:
    void check();

    Shown shown_;
    Apply apply_;
    SortOrder order_;
    FolderWatch watch_;
    QString folder_;
    WildcardPattern pattern_;
    QThreadPool pool_;
    LatestRequest latest_;
    QHash<QString, FileEntry> held_;
    QTimer settle_;
    bool paused_ = false;
    bool again_ = false; // a change came while paused or while a check ran
};

} // namespace mf
