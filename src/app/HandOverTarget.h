#pragma once

#include "core/StartRequest.h"
#include "instance/HandOver.h"

#include <QObject>
#include <optional>

class QTimer;

namespace mf {

class Messages;
class frmMain;

// Shows in the main window what a second start handed over, as a first
// start given the same would (the folder in the tree and the list, a
// picture made current and previewed, a missing path named in a message),
// and brings the window to the front. While one of the program's dialogs is
// open (the splash too) the paths wait until it closes, so nothing it acts
// on changes under it; a later hand-over replaces a waiting one.
class HandOverTarget : public QObject {
    Q_OBJECT
public:
    HandOverTarget(frmMain& main, Messages& messages);

    void take(const mf::HandOver& handOver);

private:
    void showWaiting();

    frmMain& main_;
    Messages& messages_;
    struct Waiting {
        StartRequest request;
        HandOver handOver;
        bool deferred = false; // a dialog was open when it came
    };
    std::optional<Waiting> waiting_;
    QTimer* retry_;
};

} // namespace mf
