#pragma once

#include <QString>

class QWidget;

namespace mf {

// Brings a window of the program to the front for a launch the user just
// made elsewhere (a second start): restored if minimised, raised, and given
// the focus the way the desktop allows it. The launcher's tokens make that
// allowed: on X11 the startup notification id (its _TIME is the moment of
// the click that window managers compare, and the launcher's busy pointer is
// ended with it), on Wayland the activation token. `window` may be null
// (not shown yet): then only the Wayland token is kept for its first showing.
void bringToFront(QWidget* window, const QString& startupId, const QString& activationToken);

} // namespace mf
