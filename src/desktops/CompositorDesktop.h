#pragma once

#include "desktops/DesktopBackground.h"
#include "desktops/DesktopSession.h"

namespace mf {

// A Wayland compositor without a desktop shell (Hyprland, river, niri,
// Wayfire, ...): the background is whatever wallpaper tool the user runs,
// found when a picture is set, first of hyprpaper (through hyprctl), awww
// and swww; sway's own way is SwayDesktop. Where none answers, the message
// says which to install.
class CompositorDesktop : public DesktopBackground {
public:
    CompositorDesktop(DesktopSession session, QString name);

    void set(const QString& path, const BackgroundRequest& request, Done done) override;
    QStringList shown() override;

private:
    // The tool that answers here, or null.
    std::unique_ptr<DesktopBackground> running();

    DesktopSession session_;
    QString name_;
};

} // namespace mf
