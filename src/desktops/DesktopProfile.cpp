/*
 * Works out which desktop the session runs and what that desktop calls each background fit.
 * forSession() wraps forCurrentDesktop(), which matches the parts of the desktop string and has
 * of() build the profile. The kind in that profile then decides the answers of fitValue(),
 * hasLockScreen() and keepsOnePicture(). plainPath() stands apart and checks only the characters
 * of a path.
 */
#include "DesktopProfile.h"

namespace mf {

namespace {

// One row per fit: GSettings' picture-options (GNOME, MATE and Cinnamon
// share the enum), XFCE's image-style, Plasma's FillMode (Qt Quick's
// Image.fillMode numbers), pcmanfm-qt's --wallpaper-mode and sway's output
// bg mode (swaybg's --mode).
struct FitRow {
    BackgroundFit fit;
    const char* gsettings;
    const char* xfce;
    const char* plasma; // nullptr: not offered
    const char* lxqt;   // nullptr: not offered
    const char* sway;   // nullptr: not offered
};

// The numbers are kept as text because fitValue() returns text for each desktop. A fit without a
// row here is offered by none of them, since the lookup then finds nothing.
constexpr FitRow kFitRows[] = {
    {BackgroundFit::Fill, "zoom", "5", "2", "zoom", "fill"},
    {BackgroundFit::Fit, "scaled", "4", "1", "fit", "fit"},
    {BackgroundFit::Stretch, "stretched", "3", "0", "stretch", "stretch"},
    {BackgroundFit::Centre, "centered", "1", "6", "center", "center"},
    {BackgroundFit::Tile, "wallpaper", "2", "3", "tile", "tile"},
    {BackgroundFit::Span, "spanned", "6", nullptr, nullptr, nullptr},
};

} // namespace

bool DesktopProfile::hasLockScreen() const
{
    return kind == DesktopKind::Gnome || kind == DesktopKind::Plasma;
}

bool DesktopProfile::keepsOnePicture() const
{
    return kind == DesktopKind::Gnome || kind == DesktopKind::Cinnamon || kind == DesktopKind::Mate;
}

// Finds the fit's row, then the column for this kind of desktop. No value means the fit is not
// offered: Span on Plasma meets a nullptr and gives nullopt, while Fill there gives "2".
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
        // value stays null, so each fit gives nullopt for this kind.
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
        case DesktopKind::Sway:
            value = row.sway;
            break;
        case DesktopKind::XWindowManager: // drawn by the program: every fit
            return fitWord(fit);
        case DesktopKind::Compositor: // the wallpaper tool found then refuses what it lacks
            // Span is held back here; the other fits go on as their plain words.
            return fit == BackgroundFit::Span ? std::nullopt : std::optional<QString>(fitWord(fit));
        }
        if (!value)
            return std::nullopt;
        return QString::fromLatin1(value);
    }
    return std::nullopt;
}

// Only the kind and a name to show are filled in. Unknown gets an empty name, which
// forCurrentDesktop() replaces with the string it was given.
DesktopProfile DesktopProfile::of(DesktopKind kind)
{
    const char* name = "";
    switch (kind) {
    case DesktopKind::Gnome:
        name = "GNOME";
        break;
    case DesktopKind::Cinnamon:
        name = "Cinnamon";
        break;
    case DesktopKind::Mate:
        name = "MATE";
        break;
    case DesktopKind::Xfce:
        name = "XFCE";
        break;
    case DesktopKind::Plasma:
        name = "KDE Plasma";
        break;
    case DesktopKind::Lxqt:
        name = "LXQt";
        break;
    case DesktopKind::Sway:
        name = "sway";
        break;
    case DesktopKind::XWindowManager:
        name = "the window manager";
        break;
    case DesktopKind::Compositor:
        name = "the compositor";
        break;
    case DesktopKind::Unknown:
        break;
    }
    return DesktopProfile{kind, QString::fromLatin1(name)};
}

DesktopProfile DesktopProfile::forCurrentDesktop(const QString& xdgCurrentDesktop)
{
    // The parts are tried from left to right and the first one known decides. For "ubuntu:GNOME",
    // the first part matches nothing and the second gives Gnome.
    for (const QString& part : xdgCurrentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // Upper-cased for comparison, so the names below must be written in capitals to match.
        const QString d = part.trimmed().toUpper();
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
        if (d == QLatin1String("SWAY"))
            return of(DesktopKind::Sway);
        // Wayland compositors that draw no background: a wallpaper tool does.
        for (const char* compositor : {"HYPRLAND", "RIVER", "NIRI", "WAYFIRE", "LABWC"}) {
            if (d == QLatin1String(compositor)) {
                DesktopProfile profile = of(DesktopKind::Compositor);
                // The session's own spelling replaces the general "the compositor", so "Hyprland"
                // is shown as written and not as "HYPRLAND".
                profile.name = part.trimmed();
                return profile;
            }
        }
        // Window managers that draw no desktop: the root window shows the background.
        static const char* const kWindowManagers[] = {
            "I3",     "OPENBOX",  "FLUXBOX", "BSPWM",     "AWESOME",     "HERBSTLUFTWM", "DWM",     "QTILE",
            "XMONAD", "ICEWM",    "JWM",     "WMAKER",    "WINDOWMAKER", "SPECTRWM",     "CWM",     "FVWM",
            "FVWM3",  "BLACKBOX", "WMII",    "RATPOISON", "EVILWM",      "TWM",          "STUMPWM", "2BWM"};
        for (const char* wm : kWindowManagers) {
            if (d == QLatin1String(wm)) {
                DesktopProfile profile = of(DesktopKind::XWindowManager);
                profile.name = part.trimmed();
                return profile;
            }
        }
    }
    // No part was known, or the string was empty. The whole string is kept as the name, so it can
    // still be shown.
    DesktopProfile unknown = of(DesktopKind::Unknown);
    unknown.name = xdgCurrentDesktop;
    return unknown;
}

DesktopProfile DesktopProfile::forSession(const QString& xdgCurrentDesktop, const QString& swaySocket)
{
    const DesktopProfile named = forCurrentDesktop(xdgCurrentDesktop);
    // The socket counts only when the desktop string names nothing known: "GNOME" with a sway
    // socket set stays Gnome, while an empty string with one becomes Sway.
    return named.kind == DesktopKind::Unknown && !swaySocket.isEmpty() ? of(DesktopKind::Sway) : named;
}

// Accepts only ASCII letters, digits and . _ + - /, so a space, a quote, a percent sign or an
// accented letter makes the path not plain. "/home/a/sea-1.png" passes and "/home/a/my sea.png"
// does not. The file itself is not looked at, and a relative path can pass.
bool DesktopProfile::plainPath(const QString& path)
{
    // The loop below would accept an empty path, having no character to refuse.
    if (path.isEmpty())
        return false;
    for (const QChar c : path) {
        const char16_t u = c.unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
                           u == '_' || u == '+' || u == '-' || u == '/';
        if (!plain)
            return false;
    }
    return true;
}

} // namespace mf
