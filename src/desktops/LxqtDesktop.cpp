#include "LxqtDesktop.h"

#include "core/NativePath.h"
#include "desktops/SettingsChange.h"

#include <QSettings>

namespace mf {

namespace {
const QString kWallpaper = QStringLiteral("Desktop/Wallpaper");
const QString kMode = QStringLiteral("Desktop/WallpaperMode");
} // namespace

LxqtDesktop::LxqtDesktop(DesktopSession session)
    : session_(std::move(session)), profile_(DesktopProfile::of(DesktopKind::Lxqt)), tools_(session_.process)
{
}

void LxqtDesktop::set(const QString& path, const BackgroundRequest& request, Done done)
{
    const Setting wallpaper{
        {}, kWallpaper, QString::fromLocal8Bit(pathToNative(path)), *profile_.fitValue(request.fit)};
    done(SettingsChange::apply(*this, profile_.name, {wallpaper}));
}

bool LxqtDesktop::setWallpaper(const QString& picture, const QString& mode, QString* error)
{
    return tools_.run(QStringLiteral("pcmanfm-qt"),
                      {QStringLiteral("--set-wallpaper"), picture, QStringLiteral("--wallpaper-mode"), mode}, nullptr,
                      error);
}

bool LxqtDesktop::read(const Setting& /*setting*/, Reading* now, QString* /*error*/)
{
    QString config = session_.process.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (!config.startsWith(QLatin1Char('/')))
        config = session_.process.value(QStringLiteral("HOME")) + QStringLiteral("/.config");
    const QSettings settings(config + QStringLiteral("/pcmanfm-qt/lxqt/settings.conf"), QSettings::IniFormat);
    now->exists = settings.contains(kWallpaper);
    now->value = now->stored = settings.value(kWallpaper).toString();
    now->fit = settings.value(kMode).toString();
    return true;
}

bool LxqtDesktop::write(const Setting& setting, const Reading& /*before*/, QString* error)
{
    return setWallpaper(setting.value, setting.fit, error);
}

bool LxqtDesktop::restore(const Setting& /*setting*/, const Reading& before, QString* error)
{
    // pcmanfm-qt cannot take a wallpaper away: a desktop that had none keeps what it shows.
    return !before.exists || setWallpaper(before.value, before.fit, error);
}

} // namespace mf
