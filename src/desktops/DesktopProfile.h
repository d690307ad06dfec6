#pragma once

#include "desktops/BackgroundFit.h"

#include <QString>

#include <optional>

namespace mf {

// The desktops whose own background settings the program knows.
enum class DesktopKind { Gnome, Cinnamon, Mate, Xfce, Plasma, Lxqt, Sway, Compositor, XWindowManager, Unknown };

// What one desktop offers for its background and how each fit is written
// there: a pure table, so every desktop's mapping is checked in one place.
// How a desktop is then set is its class's business (DesktopBackground).
struct DesktopProfile {
    DesktopKind kind = DesktopKind::Unknown;
    QString name; // as people know it: "GNOME", "XFCE", ...

    // Whether a lock screen picture can be set.
    bool hasLockScreen() const;
    // Whether it keeps a picture for its dark style beside the light one (GNOME).
    bool hasDarkStyle() const { return kind == DesktopKind::Gnome; }
    // Whether it keeps a picture per workspace (XFCE).
    bool hasWorkspaces() const { return kind == DesktopKind::Xfce; }
    // Whether it keeps one picture for all screens (GNOME, MATE, Cinnamon).
    bool keepsOnePicture() const;
    // Whether the program draws the whole virtual desktop's picture itself
    // at every change, each screen's part with its fit (the root window of
    // a plain X window manager), rather than handing the desktop a picture
    // and a fit.
    bool drawsEveryScreen() const { return kind == DesktopKind::XWindowManager; }
    // Whether it expands a picture's path as a shell would (sway's output
    // command does): it is handed only a path plainPath() accepts.
    bool expandsPaths() const { return kind == DesktopKind::Sway; }
    // A path of letters, digits and . _ + - / only, which no shell's
    // expansion changes.
    static bool plainPath(const QString& path);
    // The value this desktop stores for a fit, or nothing when it has no
    // such fit (Plasma cannot span one picture across screens; an unknown
    // desktop is reached through the portal, which takes no fit).
    std::optional<QString> fitValue(BackgroundFit fit) const;

    // The desktop named by $XDG_CURRENT_DESKTOP (a colon-separated list, the
    // first known name wins: "ubuntu:GNOME" is GNOME).
    static DesktopProfile forCurrentDesktop(const QString& xdgCurrentDesktop);
    // The same, or sway where it names none that is known but sway's socket
    // is set ($SWAYSOCK).
    static DesktopProfile forSession(const QString& xdgCurrentDesktop, const QString& swaySocket);
    static DesktopProfile of(DesktopKind kind);
};

} // namespace mf
