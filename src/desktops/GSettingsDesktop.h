#pragma once

#include "desktops/DesktopBackground.h"
#include "desktops/DesktopProfile.h"
#include "desktops/DesktopSession.h"
#include "desktops/SettingsTool.h"
#include "desktops/ToolRunner.h"

#include <QList>
#include <QStringList>

#include <utility>

namespace mf {

// GNOME, MATE and Cinnamon: one picture for all screens, kept in their
// GSettings and set with gsettings, each desktop a row of keys (its schema,
// its picture keys, a URI or a path, its fit key, its lock screen's schema).
class GSettingsDesktop : public DesktopBackground, private SettingsTool {
public:
    // `profile` is GNOME's, MATE's or Cinnamon's: its row is used.
    GSettingsDesktop(DesktopSession session, const DesktopProfile& profile);

    // One screen of several is refused: the desktop keeps one picture.
    void set(const QString& path, const BackgroundRequest& request, Done done) override;
    // The files the picture keys and the lock screen's name.
    QStringList shown() override;
    // Sets the picture (`desktop`), the request's fit (when it sets the
    // desktop) and the lock screen (`lock`) at once, all or none.
    BackgroundResult apply(const QString& path, const BackgroundRequest& request, bool desktop, bool lock);
    // Whether the picture key names a file with the bytes of `path` (what
    // GNOME's portal backend sets is its own copy); true when there is no
    // gsettings to look with.
    BackgroundResult checkPicture(const QString& path);
    // Why the keys apply(path, request, false, lock) would write after the
    // portal cannot be changed (an administrator's lock); empty when they
    // can, or when there is no gsettings to ask.
    QString unwritable(const BackgroundRequest& request, bool lock);
    // What the desktop's picture keys hold, and putting it back: what the
    // portal changes, undone when what follows it fails.
    QList<std::pair<Setting, Reading>> recordPictures();
    void putBack(const QList<std::pair<Setting, Reading>>& recorded);

private:
    bool read(const Setting& setting, Reading* now, QString* error) override;
    bool write(const Setting& setting, const Reading& before, QString* error) override;
    bool restore(const Setting& setting, const Reading& before, QString* error) override;
    bool keysOf(const QString& schema, QStringList* keys, QString* error);

    DesktopSession session_;
    DesktopProfile profile_;
    ToolRunner tools_;
    QString schema_, fitKey_, lockSchema_;
    QStringList pictureKeys_;
    bool pictureAsUri_ = true;
};

} // namespace mf
