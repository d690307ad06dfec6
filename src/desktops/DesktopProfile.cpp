#include "DesktopProfile.h"

namespace mf {

namespace {

// One row per fit: GSettings' picture-options (GNOME, MATE and Cinnamon
// share the enum), XFCE's image-style, Plasma's FillMode (Qt Quick's
// Image.fillMode numbers) and pcmanfm-qt's --wallpaper-mode.
struct FitRow {
    BackgroundFit fit;
    const char* gsettings;
    const char* xfce;
    const char* plasma; // nullptr: not offered
    const char* lxqt;   // nullptr: not offered
};

constexpr FitRow kFitRows[] = {
    {BackgroundFit::Fill, "zoom", "5", "2", "zoom"},
    {BackgroundFit::Fit, "scaled", "4", "1", "fit"},
    {BackgroundFit::Stretch, "stretched", "3", "0", "stretch"},
    {BackgroundFit::Centre, "centered", "1", "6", "center"},
    {BackgroundFit::Tile, "wallpaper", "2", "3", "tile"},
    {BackgroundFit::Span, "spanned", "6", nullptr, nullptr},
};

} // namespace

bool DesktopProfile::hasLockScreen() const
{
    return !lockSchema.isEmpty() || kind == DesktopKind::Plasma;
}

std::optional<QString> DesktopProfile::fitValue(BackgroundFit fit) const
{
    for (const FitRow& row : kFitRows) {
        if (row.fit != fit)
            continue;
        const char* value = nullptr;
        switch (kind) {
        case DesktopKind::Gnome:
        case DesktopKind::Cinnamon:
        case DesktopKind::Mate:
            value = row.gsettings;
            break;
        case DesktopKind::Unknown: // only the portal, which takes no fit
            break;
        case DesktopKind::Xfce:
            value = row.xfce;
            break;
        case DesktopKind::Plasma:
            value = row.plasma;
            break;
        case DesktopKind::Lxqt:
            value = row.lxqt;
            break;
        }
        if (!value)
            return std::nullopt;
        return QString::fromLatin1(value);
    }
    return std::nullopt;
}

DesktopProfile DesktopProfile::of(DesktopKind kind)
{
    DesktopProfile p;
    p.kind = kind;
    switch (kind) {
    case DesktopKind::Gnome:
        p.name = QStringLiteral("GNOME");
        p.schema = QStringLiteral("org.gnome.desktop.background");
        p.pictureKeys = {QStringLiteral("picture-uri"), QStringLiteral("picture-uri-dark")};
        p.fitKey = QStringLiteral("picture-options");
        p.lockSchema = QStringLiteral("org.gnome.desktop.screensaver");
        break;
    case DesktopKind::Cinnamon:
        p.name = QStringLiteral("Cinnamon");
        p.ownWayFirst = true;
        p.schema = QStringLiteral("org.cinnamon.desktop.background");
        p.pictureKeys = {QStringLiteral("picture-uri")};
        p.fitKey = QStringLiteral("picture-options");
        break;
    case DesktopKind::Mate:
        p.name = QStringLiteral("MATE");
        p.ownWayFirst = true;
        p.schema = QStringLiteral("org.mate.background");
        p.pictureKeys = {QStringLiteral("picture-filename")};
        p.pictureAsUri = false;
        p.fitKey = QStringLiteral("picture-options");
        break;
    case DesktopKind::Xfce:
        p.name = QStringLiteral("XFCE");
        p.ownWayFirst = true;
        break;
    case DesktopKind::Plasma:
        p.name = QStringLiteral("KDE Plasma");
        p.ownWayFirst = true;
        break;
    case DesktopKind::Lxqt:
        p.name = QStringLiteral("LXQt");
        p.ownWayFirst = true;
        break;
    case DesktopKind::Unknown:
        break;
    }
    return p;
}

DesktopProfile DesktopProfile::forCurrentDesktop(const QString& xdgCurrentDesktop)
{
    for (const QString& part : xdgCurrentDesktop.toUpper().split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString d = part.trimmed();
        if (d == QLatin1String("GNOME") || d == QLatin1String("UNITY") || d == QLatin1String("BUDGIE") ||
            d == QLatin1String("GNOME-FLASHBACK") || d == QLatin1String("GNOME-CLASSIC"))
            return of(DesktopKind::Gnome);
        if (d == QLatin1String("X-CINNAMON") || d == QLatin1String("CINNAMON"))
            return of(DesktopKind::Cinnamon);
        if (d == QLatin1String("MATE"))
            return of(DesktopKind::Mate);
        if (d == QLatin1String("XFCE"))
            return of(DesktopKind::Xfce);
        if (d == QLatin1String("KDE"))
            return of(DesktopKind::Plasma);
        if (d == QLatin1String("LXQT"))
            return of(DesktopKind::Lxqt);
    }
    DesktopProfile unknown = of(DesktopKind::Unknown);
    unknown.name = xdgCurrentDesktop;
    return unknown;
}

} // namespace mf
