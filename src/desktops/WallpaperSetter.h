#pragma once

#include "desktops/BackgroundRequest.h"
#include "desktops/DesktopProfile.h"

#include <QDBusConnection>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

namespace mf {

class PortalWallpaperCall;

// Makes a picture file the desktop's background. XFCE, MATE, Cinnamon,
// Plasma and LXQt are set through their own settings first; GNOME and
// desktops the program does not know through the desktop portal
// (org.freedesktop.portal.Wallpaper), GNOME by its GSettings when no portal
// answers. After setting, the desktop's own setting is read back: only a
// setting that reads back as asked counts as set. Programs are started with
// their arguments as a list, never through a shell, and a path handed to
// Plasma's script is quoted as a string literal, so no file name can change
// what runs. A desktop that takes several settings gets all of them or, on a
// failure, the ones already changed back.
class WallpaperSetter : public QObject {
    Q_OBJECT
public:
    struct Environment {
        QString currentDesktop; // $XDG_CURRENT_DESKTOP
        QDBusConnection bus;
        QProcessEnvironment process; // PATH finds gsettings, xfconf-query, ...
        int portalTimeoutMs = 30000; // the portal frontend gives up on its dialog after 25 s
        QStringList screens;         // the screens' connector names, as Qt and the desktop name them
    };
    static Environment fromSystem();

    explicit WallpaperSetter(Environment environment, QObject* parent = nullptr);
    ~WallpaperSetter() override;

    using Done = std::function<void(const BackgroundResult&)>;
    // Sets the picture at `path` (absolute; a program path, see NativePath.h)
    // as asked. `done` is called once: at once for a desktop's own settings,
    // from the event loop when the portal is asked.
    void start(const QString& path, const BackgroundRequest& request, Done done);

    const DesktopProfile& profile() const { return profile_; }

    // How Plasma's shell is asked to set it: a script with the URI as a
    // quoted string literal, for every desktop or the one on `screen` (an
    // index into Plasma's screens, -1 for all).
    static QString plasmaScript(const QString& uri, const QString& fillMode, int screen);
    // A script that prints each desktop's image and fill mode as JSON.
    static QString plasmaReadScript();

private:
    BackgroundResult ownWay(const QString& path, const BackgroundRequest& request);
    void afterPortal(const QString& path, const BackgroundRequest& request, int outcome, const QString& detail);
    void verifyPortal(const QString& path, const BackgroundRequest& request, int triesLeft);
    BackgroundResult viaSettings(const QString& path, const BackgroundRequest& request, bool desktop, bool lock);
    BackgroundResult viaPlasma(const QString& path, const BackgroundRequest& request);
    BackgroundResult viaXfce(const QString& path, const BackgroundRequest& request);
    BackgroundResult viaLxqt(const QString& path, const BackgroundRequest& request);
    // Whether GNOME's picture key now names a file with the bytes of `path`.
    BackgroundResult checkGnomePicture(const QString& path);
    // Runs a program found on PATH; its standard output, or false with the reason.
    bool run(const QString& program, const QStringList& args, QByteArray* out, QString* error);
    bool has(const QString& program) const;
    void finish(const BackgroundResult& result);

    Environment env_;
    DesktopProfile profile_;
    PortalWallpaperCall* portal_ = nullptr;
    Done done_;
};

} // namespace mf
