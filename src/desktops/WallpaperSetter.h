#pragma once

#include "desktops/BackgroundRequest.h"
#include "desktops/DesktopBackground.h"
#include "desktops/DesktopProfile.h"
#include "desktops/DesktopSession.h"

#include <QObject>
#include <QString>

#include <memory>

namespace mf {

// Makes a picture file the desktop's background: XFCE, MATE, Cinnamon,
// Plasma and LXQt through their own settings, GNOME and desktops the program
// does not know through the desktop portal (GNOME by its GSettings when no
// portal answers), each by its class (see DesktopBackground). A request the
// desktop cannot honour (a fit it lacks, a lock screen it has not, a screen
// that is not there) is refused before anything changes; afterwards only a
// setting that reads back as asked counts as set.
class WallpaperSetter : public QObject {
    Q_OBJECT
public:
    explicit WallpaperSetter(DesktopSession session, QObject* parent = nullptr);
    ~WallpaperSetter() override;

    using Done = DesktopBackground::Done;
    // Sets the picture at `path` (absolute; a program path, see NativePath.h)
    // as asked. `done` is called once: at once for a desktop's own settings,
    // from the event loop when the portal is asked.
    void start(const QString& path, const BackgroundRequest& request, Done done);
    // The same on this program's own session, by a setter that lives until
    // it has answered.
    static void startOnSystem(const QString& path, const BackgroundRequest& request, Done done);

    // Draws the root window's background set last again, on this program's
    // session (a plain X window manager's start runs it).
    static BackgroundResult restoreOnSystem();
    // The picture files the desktop's own settings name now.
    QStringList shown() const { return desktop_->shown(); }

    const DesktopProfile& profile() const { return profile_; }

    // The class that sets a background on the desktop of `profile`.
    static std::unique_ptr<DesktopBackground> desktopFor(const DesktopProfile& profile, const DesktopSession& session);

private:
    DesktopSession session_;
    DesktopProfile profile_;
    std::unique_ptr<DesktopBackground> desktop_;
};

} // namespace mf
