#pragma once

#include "desktops/DesktopBackground.h"
#include "desktops/DesktopSession.h"
#include "desktops/SettingsTool.h"
#include "desktops/ToolRunner.h"

namespace mf {

// Hyprland's hyprpaper, through its IPC as hyprctl speaks it: `hyprctl
// hyprpaper preload FILE`, then `hyprctl hyprpaper wallpaper "OUTPUT,FILE"`
// (a fit as the path's prefix: contain: for Fit, tile: for Tile; Fill is
// hyprpaper's own cover), read back from `hyprctl hyprpaper listactive`
// ("OUTPUT = FILE" a line). The outputs are Hyprland's (`hyprctl monitors
// -j`). Stretch, Centre and Span are refused: hyprpaper has none.
class HyprpaperDesktop : public DesktopBackground, private SettingsTool {
public:
    explicit HyprpaperDesktop(DesktopSession session);

    void set(const QString& path, const BackgroundRequest& request, Done done) override;
    QStringList shown() override;
    // Whether hyprpaper answers here.
    bool runs();

private:
    bool read(const Setting& setting, Reading* now, QString* error) override;
    bool write(const Setting& setting, const Reading& before, QString* error) override;
    bool restore(const Setting& setting, const Reading& before, QString* error) override;
    bool active(QMap<QString, QString>* shown, QString* error);
    bool hyprpaper(const QStringList& args, QString* error);

    DesktopSession session_;
    ToolRunner tools_;
};

} // namespace mf
