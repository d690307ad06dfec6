/*
 * Picks the class for the session's desktop once, at construction, and afterwards checks each
 * request against the desktop's profile before passing it on. A refused request gets its reason
 * through `done` at once and does not reach the desktop class. startOnSystem() wraps this for a
 * caller without a setter of its own, while restoreOnSystem() goes straight to the root window
 * class.
 */
#include "WallpaperSetter.h"

#include "desktops/CompositorDesktop.h"
#include "desktops/GSettingsDesktop.h"
#include "desktops/LxqtDesktop.h"
#include "desktops/PlasmaDesktop.h"
#include "desktops/PortalDesktop.h"
#include "desktops/RootWindowDesktop.h"
#include "desktops/ScreenInfo.h"
#include "desktops/SwayDesktop.h"
#include "desktops/XfceDesktop.h"

namespace mf {

// The later initialisers read the members before them, so session_, profile_ and desktop_ must be
// declared in this order.
WallpaperSetter::WallpaperSetter(DesktopSession session, QObject* parent)
    : QObject(parent), session_(std::move(session)),
      profile_(DesktopProfile::forSession(session_.currentDesktop, session_.process.value(QStringLiteral("SWAYSOCK")))),
      desktop_(desktopFor(profile_, session_))
{
}

WallpaperSetter::~WallpaperSetter() = default;

std::unique_ptr<DesktopBackground> WallpaperSetter::desktopFor(const DesktopProfile& profile,
                                                               const DesktopSession& session)
{
    switch (profile.kind) {
    case DesktopKind::Gnome:
        // GNOME's portal backend writes GNOME's own settings.
        return std::make_unique<PortalDesktop>(session, std::make_unique<GSettingsDesktop>(session, profile));
    case DesktopKind::Cinnamon:
    case DesktopKind::Mate:
        return std::make_unique<GSettingsDesktop>(session, profile);
    case DesktopKind::Xfce:
        return std::make_unique<XfceDesktop>(session);
    case DesktopKind::Plasma:
        return std::make_unique<PlasmaDesktop>(session);
    case DesktopKind::Lxqt:
        return std::make_unique<LxqtDesktop>(session);
    case DesktopKind::Sway:
        return std::make_unique<SwayDesktop>(session);
    case DesktopKind::XWindowManager:
        return std::make_unique<RootWindowDesktop>(session, profile);
    case DesktopKind::Compositor:
        return std::make_unique<CompositorDesktop>(session, profile.name);
    case DesktopKind::Unknown:
        break;
    }
    // An unknown desktop is left to the portal class, with no settings class beside it.
    return std::make_unique<PortalDesktop>(session, nullptr);
}

void WallpaperSetter::start(const QString& path, const BackgroundRequest& request, Done done)
{
    // For an unknown desktop the checks against the profile are skipped, and only the screen's
    // name is tested before the portal class gets the request.
    const bool known = profile_.kind != DesktopKind::Unknown;
    if (known && !profile_.fitValue(request.fit)) {
        done({false, QStringLiteral("%1 has no \"%2\" fit.").arg(profile_.name, fitLabel(request.fit))});
        return;
    }
    if (known && request.setsLockScreen() && !profile_.hasLockScreen()) {
        done({false, QStringLiteral("%1 has no lock screen picture that can be set from here.").arg(profile_.name)});
        return;
    }
    if (known && request.style != BackgroundStyle::Both && !profile_.hasDarkStyle()) {
        done({false, QStringLiteral("%1 keeps no picture of its own for a dark style.").arg(profile_.name)});
        return;
    }
    if (known && !request.allWorkspaces && !profile_.hasWorkspaces()) {
        done({false, QStringLiteral("%1 keeps no picture per workspace.").arg(profile_.name)});
        return;
    }
    if (const QString why = ScreenInfo::unknownScreen(request.screen, session_.screens); !why.isEmpty()) {
        done({false, why});
        return;
    }
    desktop_->set(path, request, std::move(done));
}

BackgroundResult WallpaperSetter::restoreOnSystem()
{
    const DesktopSession session = DesktopSession::fromSystem();
    // restore() returns its result directly, so a temporary is enough.
    return RootWindowDesktop(session, DesktopProfile::of(DesktopKind::XWindowManager)).restore();
}

void WallpaperSetter::startOnSystem(const QString& path, const BackgroundRequest& request, Done done)
{
    auto* setter = new WallpaperSetter(DesktopSession::fromSystem());
    setter->start(path, request, [setter, done = std::move(done)](const BackgroundResult& result) {
        // A refusal calls this while start() is still running on the setter, so the setter is left
        // for the event loop to free, not deleted here. It has no parent: this call is what frees
        // it.
        setter->deleteLater();
        done(result);
    });
}

} // namespace mf
