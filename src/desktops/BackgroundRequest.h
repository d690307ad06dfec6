#pragma once

#include "desktops/BackgroundFit.h"

#include <QString>

namespace mf {

// Where a picture goes: the desktop, the lock screen, or both.
enum class BackgroundTarget { Desktop, LockScreen, Both };

// Which of a desktop's two pictures it is, where the desktop keeps one for
// its light style and one for its dark style (GNOME): both, or one.
enum class BackgroundStyle { Both, Light, Dark };

// One request to set a background: the fit, the screen (its connector name,
// as the desktop names it; empty for all screens), the target, and the
// window that asks ("x11:<hex id>" on X11, empty elsewhere), which owns the
// portal's access dialog. The lock screen may have a picture and fit of its
// own: an image composed of several screens' pictures is set spanned on the
// desktop, but the lock screen shows one screen's picture.
struct BackgroundRequest {
    BackgroundFit fit = BackgroundFit::Fill;
    QString screen;
    BackgroundTarget target = BackgroundTarget::Desktop;
    QString parentWindow;
    QString lockPicture; // empty: the desktop's picture and fit
    BackgroundFit lockFit = BackgroundFit::Fill;
    BackgroundStyle style = BackgroundStyle::Both;
    // Where a desktop keeps a picture per workspace (XFCE): on every one, or
    // only on the workspace shown now.
    bool allWorkspaces = true;

    bool setsDesktop() const { return target != BackgroundTarget::LockScreen; }
    bool setsLockScreen() const { return target != BackgroundTarget::Desktop; }
};

// How a request ended: set and read back, or why not.
struct BackgroundResult {
    bool ok = false;
    QString error;
};

} // namespace mf
