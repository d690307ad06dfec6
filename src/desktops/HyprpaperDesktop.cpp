/*
 * Drives hyprpaper by running hyprctl, with each output treated as one setting whose key is the
 * output's name and whose value is a fit prefix followed by the path. set() refuses what hyprpaper
 * cannot express, asks Hyprland for its monitors, preloads the picture and then passes one setting
 * per chosen output to SettingsChange. That works through read(), write() and restore(), which
 * share active() for looking and hyprpaper() for commands.
 */
#include "HyprpaperDesktop.h"

#include "desktops/ScreenInfo.h"
#include "desktops/SettingsChange.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

namespace mf {

namespace {

const QString kHyprctl = QStringLiteral("hyprctl");

// The prefix hyprpaper reads a fit from, or nothing where it has none.
std::optional<QString> prefixOf(BackgroundFit fit)
{
    // An empty prefix and no prefix differ: Fill is a fit written without any prefix, while
    // nullopt makes set() refuse the request.
    switch (fit) {
    case BackgroundFit::Fill:
        return QString();
    case BackgroundFit::Fit:
        return QStringLiteral("contain:");
    case BackgroundFit::Tile:
        return QStringLiteral("tile:");
    default:
        return std::nullopt;
    }
}

} // namespace

HyprpaperDesktop::HyprpaperDesktop(DesktopSession session) : session_(std::move(session)), tools_(session_.process) {}

bool HyprpaperDesktop::hyprpaper(const QStringList& args, QString* error)
{
    QByteArray out;
    if (!tools_.run(kHyprctl, QStringList{QStringLiteral("hyprpaper")} + args, &out, error))
        return false;
    // hyprctl ends with status 0 whatever hyprpaper answered: "ok", or why not.
    if (out.trimmed() != "ok") {
        *error = QStringLiteral("hyprpaper refused: %1").arg(QString::fromUtf8(out.trimmed()));
        return false;
    }
    return true;
}

bool HyprpaperDesktop::active(QMap<QString, QString>* shown, QString* error)
{
    QByteArray out;
    if (!tools_.run(kHyprctl, {QStringLiteral("hyprpaper"), QStringLiteral("listactive")}, &out, error))
        return false;
    for (const QByteArray& line : out.split('\n')) {
        // The line is cut at its first " = ", three characters wide: "DP-1 = /a/b.png" gives DP-1
        // and /a/b.png. Lines without it are skipped.
        const qsizetype eq = line.indexOf(" = ");
        if (eq >= 0)
            shown->insert(QString::fromUtf8(line.left(eq)).trimmed(), QString::fromUtf8(line.mid(eq + 3)).trimmed());
    }
    return true;
}

bool HyprpaperDesktop::runs()
{
    QMap<QString, QString> shown;
    QString why;
    return active(&shown, &why);
}

QStringList HyprpaperDesktop::shown()
{
    QMap<QString, QString> all;
    QString why;
    QStringList files;
    if (active(&all, &why)) {
        // Cutting from the first slash drops a fit prefix: "contain:/a/b.png" has its slash at 8
        // and leaves /a/b.png.
        for (const QString& value : std::as_const(all))
            files << value.mid(value.indexOf(QLatin1Char('/')));
    }
    return files;
}

void HyprpaperDesktop::set(const QString& path, const BackgroundRequest& request, Done done)
{
    // The fit and the path are checked before any command runs, so a refusal here leaves hyprpaper
    // as it was.
    const std::optional<QString> prefix = prefixOf(request.fit);
    if (!prefix) {
        done({false,
              QStringLiteral("hyprpaper has no \"%1\" fit (it has Fill, Fit and Tile).").arg(fitLabel(request.fit))});
        return;
    }
    // One word each to hyprpaper: a comma would end the output's name, a line its command.
    if (path.contains(QLatin1Char(',')) || path.contains(QLatin1Char('\n'))) {
        done({false, QStringLiteral("hyprpaper cannot take a path with a comma or a line break.")});
        return;
    }
    QByteArray out;
    QString why;
    if (!tools_.run(kHyprctl, {QStringLiteral("monitors"), QStringLiteral("-j")}, &out, &why)) {
        done({false, QStringLiteral("Hyprland's monitors cannot be read: %1").arg(why)});
        return;
    }
    QStringList names;
    for (const QJsonValue& m : QJsonDocument::fromJson(out).array())
        names << m.toObject().value(QLatin1String("name")).toString();
    names = ScreenInfo::chosen(request.screen, names, &why);
    // The picture is preloaded once, ahead of the settings, because hyprpaper shows only a picture
    // it has already loaded. A message left by the choice of outputs stops the call before that.
    if (!why.isEmpty() || !hyprpaper({QStringLiteral("preload"), path}, &why)) {
        done({false, why});
        return;
    }
    QList<Setting> settings;
    for (const QString& name : std::as_const(names))
        settings.append({{}, name, *prefix + path, {}});
    done(SettingsChange::apply(*this, QStringLiteral("hyprpaper"), settings));
}

bool HyprpaperDesktop::read(const Setting& setting, Reading* now, QString* error)
{
    QMap<QString, QString> all;
    if (!active(&all, error))
        return false;
    // An output that listactive does not name had no wallpaper, and restore() relies on this flag
    // to leave it alone.
    now->exists = all.contains(setting.key);
    now->value = all.value(setting.key);
    return true;
}

bool HyprpaperDesktop::write(const Setting& setting, const Reading& /*before*/, QString* error)
{
    // The argument reads OUTPUT,VALUE, for example "DP-1,contain:/a/b.png".
    return hyprpaper({QStringLiteral("wallpaper"), setting.key + QLatin1Char(',') + setting.value}, error);
}

bool HyprpaperDesktop::restore(const Setting& setting, const Reading& before, QString* error)
{
    // hyprpaper cannot take a wallpaper away: an output that had none keeps this one.
    return !before.exists ||
           hyprpaper({QStringLiteral("wallpaper"), setting.key + QLatin1Char(',') + before.value}, error);
}

} // namespace mf
