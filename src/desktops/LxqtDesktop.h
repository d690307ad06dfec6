#pragma once

#include "desktops/DesktopBackground.h"
#include "desktops/DesktopProfile.h"
#include "desktops/DesktopSession.h"
#include "desktops/SettingsTool.h"
#include "desktops/ToolRunner.h"

#include <optional>

namespace mf {

// LXQt: the picture and its mode set with pcmanfm-qt in one call, read back
// from the settings.conf pcmanfm-qt keeps for its "lxqt" profile. The
// picture must read back as set. pcmanfm-qt (1.2) shows the mode asked for
// but does not keep it there (it writes "none", or leaves the mode it had):
// the mode counts against a change only when pcmanfm-qt did write a mode
// of its own, another one.
class LxqtDesktop : public DesktopBackground, private SettingsTool {
public:
    explicit LxqtDesktop(DesktopSession session);

    void set(const QString& path, const BackgroundRequest& request, Done done) override;
    QStringList shown() override;

private:
    bool read(const Setting& setting, Reading* now, QString* error) override;
    bool write(const Setting& setting, const Reading& before, QString* error) override;
    bool restore(const Setting& setting, const Reading& before, QString* error) override;
    bool setWallpaper(const QString& picture, const QString& mode, QString* error);
    QString settingsFile() const;

    DesktopSession session_;
    DesktopProfile profile_;
    ToolRunner tools_;
    QString askedMode_;
    std::optional<QString> modeBefore_;
};

} // namespace mf
