/*
 * Sets one wallpaper through the pcmanfm-qt command and learns the result from the settings file
 * that program writes. set() stores the mode asked for and clears the mode remembered from before,
 * then hands a single setting to SettingsChange. The mode is not a setting of its own: write()
 * takes it from askedMode_, and read() judges it against modeBefore_. Both members therefore
 * belong to the change in progress.
 */
#include "LxqtDesktop.h"

#include "core/NativePath.h"
#include "desktops/SettingsChange.h"

#include <QSettings>

namespace mf {

namespace {
// QSettings takes the part before the slash as the section, so these are two keys under [Desktop].
const QString kWallpaper = QStringLiteral("Desktop/Wallpaper");
const QString kMode = QStringLiteral("Desktop/WallpaperMode");

// A mode pcmanfm-qt shows a picture in ("none" and "color" show none).
bool isPictureMode(const QString& mode)
{
    for (const char* m : {"stretch", "fit", "center", "tile", "zoom"}) {
        if (mode == QLatin1String(m))
            return true;
    }
    return false;
}
} // namespace

LxqtDesktop::LxqtDesktop(DesktopSession session)
    : session_(std::move(session)), profile_(DesktopProfile::of(DesktopKind::Lxqt)), tools_(session_.process)
{
}

QString LxqtDesktop::settingsFile() const
{
    QString config = session_.process.value(QStringLiteral("XDG_CONFIG_HOME"));
    // An unset or relative XDG_CONFIG_HOME is passed over for .config in the home directory, as
    // the XDG rules ask.
    if (!config.startsWith(QLatin1Char('/')))
        config = session_.process.value(QStringLiteral("HOME")) + QStringLiteral("/.config");
    return config + QStringLiteral("/pcmanfm-qt/lxqt/settings.conf");
}

void LxqtDesktop::set(const QString& path, const BackgroundRequest& request, Done done)
{
    askedMode_ = *profile_.fitValue(request.fit);
    // The first read() after this fills it again; a mode left from an earlier change would be
    // taken for the state before this one.
    modeBefore_.reset();
    const Setting wallpaper{{}, kWallpaper, QString::fromLocal8Bit(pathToNative(path)), {}};
    done(SettingsChange::apply(*this, profile_.name, {wallpaper}));
}

QStringList LxqtDesktop::shown()
{
    const QSettings settings(settingsFile(), QSettings::IniFormat);
    const QString picture = settings.value(kWallpaper).toString();
    return picture.startsWith(QLatin1Char('/')) ? QStringList{pathFromNative(picture.toLocal8Bit())} : QStringList();
}

bool LxqtDesktop::setWallpaper(const QString& picture, const QString& mode, QString* error)
{
    QStringList args{QStringLiteral("--set-wallpaper"), picture};
    // With an empty mode the option is left out, and only the picture is named.
    if (!mode.isEmpty())
        args << QStringLiteral("--wallpaper-mode") << mode;
    return tools_.run(QStringLiteral("pcmanfm-qt"), args, nullptr, error);
}

bool LxqtDesktop::read(const Setting& /*setting*/, Reading* now, QString* /*error*/)
{
    const QSettings settings(settingsFile(), QSettings::IniFormat);
    now->exists = settings.contains(kWallpaper);
    now->value = settings.value(kWallpaper).toString();
    const QString mode = settings.value(kMode).toString();
    now->stored = mode; // put back with the picture
    // The first read only remembers the mode; later ones compare. With zoom before and fit asked
    // for, reading stretch reports stretch as the fit, while reading zoom, fit or none reports
    // nothing.
    if (!modeBefore_) {
        modeBefore_ = mode;
        return true;
    }
    // Read back: a mode pcmanfm-qt wrote, not the one asked for, is shown.
    if (mode != *modeBefore_ && isPictureMode(mode) && mode != askedMode_)
        now->fit = mode;
    return true;
}

bool LxqtDesktop::write(const Setting& setting, const Reading& /*before*/, QString* error)
{
    return setWallpaper(setting.value, askedMode_, error);
}

// The old mode is handed back only if it shows a picture; for "none", "color" or an empty mode
// just the picture is set.
bool LxqtDesktop::restore(const Setting& /*setting*/, const Reading& before, QString* error)
{
    // pcmanfm-qt cannot take a wallpaper away: a desktop that had none keeps what it shows.
    return !before.exists ||
           setWallpaper(before.value, isPictureMode(before.stored) ? before.stored : QString(), error);
}

} // namespace mf
