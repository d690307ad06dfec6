#pragma once

#include "desktops/DesktopBackground.h"
#include "desktops/DesktopProfile.h"
#include "desktops/DesktopSession.h"
#include "desktops/SettingsTool.h"
#include "desktops/ToolRunner.h"

namespace mf {

// LXQt: the picture and its mode set with pcmanfm-qt in one call, read back
// from the settings.conf pcmanfm-qt keeps for its "lxqt" profile.
class LxqtDesktop : public DesktopBackground, private SettingsTool {
public:
    explicit LxqtDesktop(DesktopSession session);

    void set(const QString& path, const BackgroundRequest& request, Done done) override;

private:
    bool read(const Setting& setting, Reading* now, QString* error) override;
    bool write(const Setting& setting, const Reading& before, QString* error) override;
    bool restore(const Setting& setting, const Reading& before, QString* error) override;
    bool setWallpaper(const QString& picture, const QString& mode, QString* error);

    DesktopSession session_;
    DesktopProfile profile_;
    ToolRunner tools_;
};

} // namespace mf
