#pragma once

#include <QDBusConnection>
#include <QProcessEnvironment>
#include <QString>

namespace mf {

// Makes a picture file the desktop's background: through the desktop portal
// (org.freedesktop.portal.Wallpaper) when one answers on the session bus,
// otherwise by the running desktop's own settings (GNOME and its relatives,
// Cinnamon, MATE, KDE Plasma, XFCE). Programs are started with their
// arguments as a list, never through a shell, and a path handed to Plasma's
// script is quoted as a string literal, so no file name can change what runs.
// A desktop that takes several settings gets all of them or, on a failure,
// the ones already changed back.
class WallpaperSetter {
public:
    struct Environment {
        QString currentDesktop; // $XDG_CURRENT_DESKTOP
        QDBusConnection bus;
        QProcessEnvironment process;  // PATH finds gsettings and xfconf-query
        int portalTimeoutMs = 120000; // the portal may ask the user first
    };
    static Environment fromSystem();

    explicit WallpaperSetter(Environment environment) : env_(std::move(environment)) {}

    // Sets the picture at `path` (absolute; a program path, see NativePath.h);
    // false with the reason when it could not.
    bool set(const QString& path, QString* error);

    // How Plasma's shell is asked to set it: a script with the URI as a
    // quoted string literal.
    static QString plasmaScript(const QString& uri);

private:
    enum class Portal { Set, Failed, Absent };
    Portal viaPortal(const QString& uri, QString* error);
    bool viaSettings(const QString& schema, const QStringList& keys, const QString& value, QString* error);
    bool viaPlasma(const QString& uri, QString* error);
    bool viaXfce(const QString& path, QString* error);
    // Runs a program found on PATH; its standard output, or false with the reason.
    bool run(const QString& program, const QStringList& args, QByteArray* out, QString* error);

    Environment env_;
};

} // namespace mf
