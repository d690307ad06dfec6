#pragma once

#include <QObject>

namespace mf {

class frmMain;

// Rebuilds the main window's file list with a thumbnail for every file.
class ThumbnailBuilder : public QObject {
    Q_OBJECT
public:
    explicit ThumbnailBuilder(frmMain& main);
    ~ThumbnailBuilder() override;

    // The Add Thumbnails button and Tools > Add Thumbnails.
    void AddThumbnailsCommand();
    // The Stop button.
    void StopCommand();
    // The build itself; callers have swapped the button pair first.
    void AddFiles();
    // Ends a running build at once, silently (the folder or the filter changed).
    void cancel();
    bool isRunning() const { return running_; }

private:
    frmMain& main_;
    bool running_ = false;
};

}  // namespace mf
