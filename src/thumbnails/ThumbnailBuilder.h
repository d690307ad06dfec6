#pragma once

#include "browser/FileList.h"
#include "browser/FileListModel.h" // FileRow
#include "core/LatestRequest.h"
#include "thumbnails/SkippedFiles.h"
#include "thumbnails/ThumbnailDecodePool.h"
#include "thumbnails/ThumbnailSchedule.h"

#include <QHash>
#include <QObject>
#include <QSize>
#include <QTimer>
#include <QVector>

namespace mf {

class WindowServices;
class FileSelection;
class ThumbnailRows;
struct ThumbSide;

// Rebuilds the main window's file list with a thumbnail for every file.
//
// Pictures decode on worker threads of the lowest priority, a bounded window
// of files ahead of the list; their results are applied on the user-interface
// thread strictly in File1 order, the files already decoded one after another
// for a few milliseconds a turn of the event loop, so every command of the
// window runs between two turns. The rows applied reach the list together at
// most once a frame, and less often as a long list's layout grows dearer: the
// view lays itself out once per insertion, so a row at a time would cost a
// build time growing with the square of its files. A folder change, a filter
// change or a new build ends a running build at once, and its late results
// are dropped. The order itself is ThumbnailSchedule's; this class runs it on
// the pool and the window. The list keeps only the thumbnails shown lately:
// one scrolled back into view is made again on two workers of its own (from
// the shared cache or the file), whether a build runs or not. A file it can
// make no thumbnail for keeps its row without one, and the build goes on.
class ThumbnailBuilder : public QObject {
    Q_OBJECT
public:
    ThumbnailBuilder(WindowServices& services, FileSelection& selection, ThumbnailRows& rows, const Decoder& decoder);
    ~ThumbnailBuilder() override;

    // The Add Thumbnails button and Tools > Add Thumbnails.
    void AddThumbnailsCommand();
    // The Stop button: leaves a request that the running or the next build
    // sees before its second file.
    void StopCommand();
    bool stopPending() const { return schedule_.stopPending(); }
    // The build itself; callers have shown the Stop button first.
    // Whether a build reads its folder again first, or takes the listing
    // the window has just made (a folder change that builds at once).
    enum class Listing { ReadAgain, JustRead };
    void AddFiles(Listing listing = Listing::ReadAgain);
    // Ends a running build at once, silently (the folder or the filter changed),
    // and brings the Add button back.
    void cancel();
    // A build is under way: its folder being read again, or its thumbnails being made.
    bool isRunning() const { return schedule_.running() || starting_.pending(); }

    // The decoder the workers call (tests slow it down or make it fail); the
    // default is the decoder's decodeFit.
    void setDecodeFunction(ThumbnailDecodePool::DecodeFunction decode)
    {
        pool_.setDecodeFunction(decode);
        recallPool_.setDecodeFunction(std::move(decode));
    }
    // The thumbnail cache's folder (default: the user's; empty: none).
    void setCacheRoot(std::optional<QString> root)
    {
        pool_.setCacheRoot(root);
        recallPool_.setCacheRoot(std::move(root));
    }
    // Every thumbnail made so far is in the cache (or was dropped from it).
    bool cacheWritesDone() const { return pool_.cacheWritesDone() && recallPool_.cacheWritesDone(); }
    // What the build's cache writer did (for inspection).
    const ThumbnailCacheWriter& cacheWriter() const { return pool_.cacheWriter(); }
    int threadCount() const { return pool_.threadCount(); }
    void setThreadCount(int count) { pool_.setThreadCount(count); }

signals:
    // Item `count` (from 1) has just been applied; the list shows it by the
    // next frame, and at the latest when the build ends.
    void fileApplied(int count);
    // The build ended, however it ended.
    void finished();

private:
    void receive(ThumbnailResult&& result);
    void recall(int number, const QString& source);
    void submitRecalls();
    void startBuild(const QSize& size);
    void fillWindow();
    void postTurn();
    void turn();
    void turnOne();
    void applyNext(ThumbnailResult&& result);
    void finishNormally();
    void reportSkipped();
    void endBuild();
    void failBuild(int number, const QString& description);
    bool readThumbSize(const ThumbSide& side, int& out);
    void holdPaint();
    void releasePaint();
    void flushRows();

    WindowServices& services_;
    FileSelection& selection_;
    ThumbnailRows& rows_;
    ThumbnailDecodePool pool_;
    ThumbnailDecodePool recallPool_;
    QVector<QPair<int, QString>> recallQueue_;

    ThumbnailSchedule schedule_;
    LatestRequest starting_; // the folder read again before a build starts
    QString folder_;
    QVector<FileEntry> files_;
    QSize deviceSize_;
    QHash<int, ThumbnailResult> ready_; // decoded, waiting for their turn
    QVector<FileRow> pendingRows_;      // applied, waiting for the next frame
    SkippedFiles skipped_;              // files with no thumbnail, named when the build ends
    bool turnPosted_ = false;
    bool paused_ = false;    // a message about a damaged picture is up
    bool finishing_ = false; // every file applied; the end comes next turn
    // Files are applied one a turn, much faster than the screen can show them:
    // the list and the progress bar repaint at most once a frame.
    QTimer paintTimer_;
    bool paintHeld_ = false;
};

} // namespace mf
