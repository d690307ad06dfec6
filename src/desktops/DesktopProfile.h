#pragma once

#include "desktops/BackgroundFit.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace mf {

// The desktops whose own background settings the program knows.
enum class DesktopKind { Gnome, Cinnamon, Mate, Xfce, Plasma, Lxqt, Unknown };

// What one desktop keeps its background in, and how each fit is written
// there: a pure table, so every desktop's mapping is checked in one place.
struct DesktopProfile {
    DesktopKind kind = DesktopKind::Unknown;
    QString name; // as people know it: "GNOME", "XFCE", ...

    // The desktop's own way comes before the portal; false for GNOME and
    // unknown desktops, whose portal backend writes the desktop's settings.
    bool ownWayFirst = false;

    // GSettings desktops: the schema, the picture keys (a URI or a path) and
    // the fit key; the lock screen's schema, or empty when it has none.
    QString schema;
    QStringList pictureKeys;
    bool pictureAsUri = true;
    QString fitKey;
    QString lockSchema;

    // Whether a lock screen picture can be set.
    bool hasLockScreen() const;
    // The value this desktop stores for a fit, or nothing when it has no
    // such fit (Plasma cannot span one picture across screens; an unknown
    // desktop is reached through the portal, which takes no fit).
    std::optional<QString> fitValue(BackgroundFit fit) const;

    // The desktop named by $XDG_CURRENT_DESKTOP (a colon-separated list, the
    // first known name wins: "ubuntu:GNOME" is GNOME).
    static DesktopProfile forCurrentDesktop(const QString& xdgCurrentDesktop);
    static DesktopProfile of(DesktopKind kind);
};

} // namespace mf
