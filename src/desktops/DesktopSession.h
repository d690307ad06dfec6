#pragma once

#include <QDBusConnection>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace mf {

// The session a background is set in: what the desktop calls itself, its
// session bus, the environment its tools run with (PATH finds gsettings,
// xfconf-query, ...; HOME and XDG_CONFIG_HOME their files), how long the
// portal may take, and the screens' connector names as Qt and the desktop
// name them, the primary first.
struct DesktopSession {
    QString currentDesktop; // $XDG_CURRENT_DESKTOP
    QDBusConnection bus;
    QProcessEnvironment process;
    int portalTimeoutMs = 30000; // the portal frontend gives up on its dialog after 25 s
    QStringList screens;

    // This program's session.
    static DesktopSession fromSystem();
};

} // namespace mf
