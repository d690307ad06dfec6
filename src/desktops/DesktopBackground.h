#pragma once

#include "desktops/BackgroundRequest.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace mf {

// One desktop's way of showing a picture as its background: its own
// settings through its own tool (gsettings, xfconf-query, pcmanfm-qt, or
// the program a later desktop brings, each run by a ToolRunner), its shell
// over D-Bus, or the desktop portal. WallpaperSetter chooses the class by
// the desktop's profile and checks the request against that profile first
// (the fits, the lock screen, the screens' names). Each class reads the
// desktop's own setting back where it can, and one that changes several
// settings changes them through SettingsChange, all or none.
class DesktopBackground {
public:
    using Done = std::function<void(const BackgroundResult&)>;

    virtual ~DesktopBackground() = default;

    // Sets the picture at `path` (absolute; a program path, see NativePath.h)
    // as asked. `done` is called once: before this returns, or from the
    // event loop when the desktop answers later (the portal may ask first).
    virtual void set(const QString& path, const BackgroundRequest& request, Done done) = 0;
    // The picture files the desktop's own settings name now, as far as they
    // can be read (none where they cannot).
    virtual QStringList shown() { return {}; }
};

} // namespace mf
