#pragma once

#include "desktops/DesktopBackground.h"
#include "desktops/DesktopProfile.h"
#include "desktops/DesktopSession.h"
#include "desktops/SettingsTool.h"
#include "desktops/ToolRunner.h"

namespace mf {

// XFCE: a picture and a style for every monitor and workspace in xfconf's
// xfce4-desktop channel, set with xfconf-query.
class XfceDesktop : public DesktopBackground, private SettingsTool {
public:
    explicit XfceDesktop(DesktopSession session);

    // Every workspace of the monitor asked for (all monitors when none is),
    // all or none.
    void set(const QString& path, const BackgroundRequest& request, Done done) override;
    // Every monitor's and workspace's picture.
    QStringList shown() override;

private:
    bool read(const Setting& setting, Reading* now, QString* error) override;
    bool write(const Setting& setting, const Reading& before, QString* error) override;
    bool restore(const Setting& setting, const Reading& before, QString* error) override;
    bool query(QStringList args, QByteArray* out, QString* error);

    DesktopSession session_;
    DesktopProfile profile_;
    ToolRunner tools_;
};

} // namespace mf
