#pragma once

#include "browser/FileList.h"
#include "thumbnails/ThumbnailDecodePool.h"

#include <QHash>
#include <QObject>
#include <QSize>
#include <QTimer>
#include <QVector>

class QProgressBar;

namespace mf {

class frmMain;
class SettingsStore;
struct ThumbSide;

// Rebuilds the main window's file list with a thumbnail for every file.
//
// Pictures decode on worker threads, a bounded window of files ahead of the
// list; their results are applied on the user-interface thread strictly in
// File1 order, one file per turn of the event loop, so every command of the
// window can run between two files. A folder change, a filter change or a new
// build ends a running build at once, and its late results are dropped.
class ThumbnailBuilder : public QObject {
    Q_OBJECT
public:
    ThumbnailBuilder(frmMain& main, SettingsStore& settings);
    ~ThumbnailBuilder() override;

    // The Add Thumbnails button and Tools > Add Thumbnails.
    void AddThumbnailsCommand();
    // The Stop button.
    void StopCommand();
    // The build itself; callers have swapped the button pair first.
    void AddFiles();
    // Ends a running build at once, silently (the folder or the filter changed),
    // and brings the Add button back.
    void cancel();
    bool isRunning() const { return running_; }

    // The decoder the workers call (tests slow it down or make it fail); the
    // default is mf::Decode.
    void setDecodeFunction(ThumbnailDecodePool::DecodeFunction decode) { pool_.setDecodeFunction(std::move(decode)); }
    int threadCount() const { return pool_.threadCount(); }
    void setThreadCount(int count) { pool_.setThreadCount(count); }
    QProgressBar* progressBar() const { return progress_; }

signals:
    // Item `count` (from 1) has just been added to the list.
    void fileApplied(int count);
    // The build ended, however it ended.
    void finished();

private:
    void receive(ThumbnailResult&& result);
    void fillWindow();
    void postTurn();
    void turn();
    void applyNext(ThumbnailResult&& result);
    void finishNormally();
    void endBuild();
    void failBuild(int number, const QString& description);
    bool readThumbSize(const ThumbSide& side, int& out);
    void holdPaint();
    void releasePaint();

    frmMain& main_;
    SettingsStore& settings_;
    ThumbnailDecodePool pool_;
    QProgressBar* progress_ = nullptr;

    bool running_ = false;
    quint64 build_ = 0; // counts builds; a turn posted for an earlier one is dropped
    QString folder_;
    QVector<FileEntry> files_;
    QSize deviceSize_;
    int window_ = 1;    // files decoded or decoding ahead of the list, at most
    int next_ = 0;      // the next file to apply
    int submitted_ = 0; // files handed to the workers
    QHash<int, ThumbnailResult> ready_;
    bool turnPosted_ = false;
    bool paused_ = false;    // a message about a damaged picture is up
    bool finishing_ = false; // every file applied; the end comes next turn
    // Files are applied one a turn, much faster than the screen can show them:
    // the list and the progress bar repaint at most once a frame.
    QTimer paintTimer_;
    bool paintHeld_ = false;
};

} // namespace mf
