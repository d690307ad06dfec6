#pragma once

#include "desktops/DesktopBackground.h"
#include "desktops/DesktopProfile.h"
#include "desktops/DesktopSession.h"

#include <QImage>
#include <QProcessEnvironment>
#include <QString>

namespace mf {

// A plain X window manager (i3, Openbox, Fluxbox, bspwm, ...), which draws
// no desktop of its own: the picture becomes the root window's background
// pixmap, named in _XROOTPMAP_ID and ESETROOT_PMAP_ID as other setters do,
// so that terminals' pseudo-transparency finds it. The pixmap is kept by
// the X server after the program ends (the one it replaces is freed). The
// picture it gets is already the whole virtual desktop, each monitor's part
// drawn with its fit (see WallpaperCommand); it is read back from those
// properties and the pixmap's pixels. The window manager's session draws it
// again at its next start by a restore script, as ~/.fehbg does:
// ~/.marrowfen-browser-bg runs marrowfen-browser --restore-background.
class RootWindowDesktop : public DesktopBackground {
public:
    RootWindowDesktop(DesktopSession session, const DesktopProfile& profile);

    void set(const QString& path, const BackgroundRequest& request, Done done) override;
    // The picture the restore script draws.
    QStringList shown() override;
    // Draws the picture set last again (--restore-background).
    BackgroundResult restore();

    // Where the picture set last is named, and the restore script.
    static QString stateFile(const QProcessEnvironment& process);
    static QString restoreScript(const QProcessEnvironment& process);
    // The script's text: `program` quoted for the shell.
    static QString restoreScriptText(const QString& program);

private:
    BackgroundResult draw(const QString& path);
    void remember(const QString& path);

    DesktopSession session_;
    DesktopProfile profile_;
};

} // namespace mf
