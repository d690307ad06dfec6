#pragma once

#include "desktops/DesktopBackground.h"
#include "desktops/DesktopProfile.h"
#include "desktops/DesktopSession.h"
#include "desktops/SettingsTool.h"
#include "desktops/ToolRunner.h"

namespace mf {

// KDE Plasma: each desktop's picture through its shell's script over D-Bus
// (per screen, read back by a second script), the lock screen's in
// kscreenlockerrc with KDE's kwriteconfig and kreadconfig. A path handed to
// the script is quoted as a string literal, so no file name can change what
// runs.
class PlasmaDesktop : public DesktopBackground, private SettingsTool {
public:
    explicit PlasmaDesktop(DesktopSession session);

    void set(const QString& path, const BackgroundRequest& request, Done done) override;
    // The desktops' pictures (where the shell answers) and the lock screen's.
    QStringList shown() override;

    // The script that sets the URI with its fill mode on every desktop, or
    // on the one on `screen` (an index into Plasma's screens, -1 for all).
    static QString script(const QString& uri, const QString& fillMode, int screen);
    // A script that prints each desktop's image and fill mode as JSON.
    static QString readScript();

private:
    BackgroundResult setDesktops(const QString& uri, const QString& mode, const QString& screen);
    bool evaluate(const QString& script, QString* output, QString* error);
    // The lock screen's keys, through SettingsTool.
    bool read(const Setting& setting, Reading* now, QString* error) override;
    bool write(const Setting& setting, const Reading& before, QString* error) override;
    bool restore(const Setting& setting, const Reading& before, QString* error) override;
    QStringList lockKey(const QString& key) const;
    QString kconfig(const char* verb) const;

    DesktopSession session_;
    DesktopProfile profile_;
    ToolRunner tools_;
};

} // namespace mf
