#pragma once

#include "desktops/DesktopBackground.h"
#include "desktops/DesktopSession.h"
#include "desktops/GSettingsDesktop.h"

#include <QObject>

#include <memory>

namespace mf {

// The desktop portal (org.freedesktop.portal.Wallpaper): GNOME, and the
// desktops the program does not know, where the portal's word is all there
// is. For GNOME, whose backend writes GNOME's settings, the picture is read
// back from them, and what the portal takes no part in (the fit, the lock
// screen) goes to those settings too, as does everything where no portal
// runs.
class PortalDesktop : public QObject, public DesktopBackground {
    Q_OBJECT
public:
    // `gnome`: GNOME's own settings, or null for a desktop the program does
    // not know.
    PortalDesktop(DesktopSession session, std::unique_ptr<GSettingsDesktop> gnome, QObject* parent = nullptr);
    ~PortalDesktop() override;

    void set(const QString& path, const BackgroundRequest& request, Done done) override;
    QStringList shown() override;

private:
    void afterPortal(const QString& path, const BackgroundRequest& request, int outcome, const QString& detail);
    void verify(const QString& path, const BackgroundRequest& request, int triesLeft);
    void finish(const BackgroundResult& result);

    DesktopSession session_;
    std::unique_ptr<GSettingsDesktop> gnome_;
    Done done_;
    QList<std::pair<SettingsTool::Setting, SettingsTool::Reading>> before_;
};

} // namespace mf
