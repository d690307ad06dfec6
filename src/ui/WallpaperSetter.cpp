/*
 * Sets the desktop background by asking the session bus's portal first, and turns to the desktop
 * named in the environment only when the portal is absent. A portal that refuses, is cancelled or
 * stays silent ends the attempt, so a user's refusal is not bypassed. The fallbacks call Plasma
 * over D-Bus or start gsettings and xfconf-query through one shared helper. Those that start
 * programs read the old values before the first write, so that a failed write can be followed by
 * putting them back. Failures travel up as a false result with the reason in the caller's string.
 */
#include "WallpaperSetter.h"

#include "core/FileUri.h"
#include "core/NativePath.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonValue>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace mf {

namespace {

// Starting and finishing are each allowed this long, so one program can hold run() for up to 30
// seconds. Plasma's D-Bus call uses the same limit.
constexpr int kProgramTimeoutMs = 15000;

const char kPortalService[] = "org.freedesktop.portal.Desktop";
const char kPortalPath[] = "/org/freedesktop/portal/desktop";

// Receives the portal's answer to one request.
class ResponseCatcher : public QObject {
    Q_OBJECT
public:
    // Run by viaPortal() only when the answer has not come by the time the method call returns.
    QEventLoop loop;
    // Tells an answer from a timeout, since both end the same loop.
    bool answered = false;
    // Starts as a failure: only 0 counts as set, and 1 is reported as cancelled.
    uint response = 2;
public slots:
    void onResponse(uint code, const QVariantMap&)
    {
        answered = true;
        response = code;
        // Has no effect when the answer arrives before the loop runs; viaPortal() then sees the
        // flag and does not start it.
        loop.quit();
    }
};

// A GSettings string value as text gsettings parses back exactly.
QString gvariantString(const QString& text)
{
    QString quoted = text;
    // Backslashes are doubled first; in the other order, those added before the quotes would be
    // doubled too. The text it's becomes 'it\'s'.
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString uriOf(const QString& path)
{
    return QString::fromLatin1(fileUri(path));
}

} // namespace

WallpaperSetter::Environment WallpaperSetter::fromSystem()
{
    return Environment{qEnvironmentVariable("XDG_CURRENT_DESKTOP"), QDBusConnection::sessionBus(),
                       QProcessEnvironment::systemEnvironment()};
}

QString WallpaperSetter::plasmaScript(const QString& uri)
{
    // A JSON string is a JavaScript string literal: quotes, backslashes and
    // line breaks in the URI stay inside it.
    const QString literal =
        QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{uri}).toJson(QJsonDocument::Compact));
    return QStringLiteral("var uri = %1[0];\n"
                          "var all = desktops();\n"
                          "for (var i = 0; i < all.length; i++) {\n"
                          "    var d = all[i];\n"
                          "    d.wallpaperPlugin = \"org.kde.image\";\n"
                          "    d.currentConfigGroup = Array(\"Wallpaper\", \"org.kde.image\", \"General\");\n"
                          "    d.writeConfig(\"Image\", uri);\n"
                          "}\n")
        .arg(literal);
}

// The error pointer must not be null: it is written through on failure and left untouched on
// success.
bool WallpaperSetter::set(const QString& path, QString* error)
{
    const QString uri = uriOf(path);
    QString why;
    switch (viaPortal(uri, &why)) {
    case Portal::Set:
        return true;
    case Portal::Failed:
        *error = why;
        return false;
    case Portal::Absent:
        break;
    }
    // The variable can hold several names: "ubuntu:GNOME" becomes UBUNTU and GNOME. The first name
    // known below decides, and if its way fails no later name is tried.
    const QStringList desktops = env_.currentDesktop.toUpper().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& d : desktops) {
        if (d == QLatin1String("GNOME") || d == QLatin1String("UNITY") || d == QLatin1String("BUDGIE"))
            return viaSettings(QStringLiteral("org.gnome.desktop.background"),
                               {QStringLiteral("picture-uri"), QStringLiteral("picture-uri-dark")}, uri, error);
        if (d == QLatin1String("X-CINNAMON") || d == QLatin1String("CINNAMON"))
            return viaSettings(QStringLiteral("org.cinnamon.desktop.background"), {QStringLiteral("picture-uri")}, uri,
                               error);
        // MATE's key holds a file name rather than a URI, so it gets the native path, as XFCE's
        // properties do.
        if (d == QLatin1String("MATE"))
            return viaSettings(QStringLiteral("org.mate.background"), {QStringLiteral("picture-filename")},
                               QString::fromLocal8Bit(pathToNative(path)), error);
        if (d == QLatin1String("KDE"))
            return viaPlasma(uri, error);
        if (d == QLatin1String("XFCE"))
            return viaXfce(path, error);
    }
    *error = env_.currentDesktop.isEmpty()
                 ? QStringLiteral("This desktop cannot have its background set from here: it offers no portal for it, "
                                  "and it does not say which desktop it is.")
                 : QStringLiteral("This desktop (%1) cannot have its background set from here: it offers no portal "
                                  "for it.")
                       .arg(env_.currentDesktop);
    return false;
}

WallpaperSetter::Portal WallpaperSetter::viaPortal(const QString& uri, QString* error)
{
    // This asks only whether the name has an owner now and does not start the service. No bus, no
    // owner or a failed query gives Absent, which lets set() go on to the desktop's own settings.
    if (!env_.bus.isConnected() || !env_.bus.interface() ||
        !env_.bus.interface()->isServiceRegistered(QLatin1String(kPortalService)).value())
        return Portal::Absent;
    // The answer comes as a signal on a request object whose path the token
    // fixes; listen there before asking, so the answer cannot be missed.
    const QString token = QStringLiteral("marrowfen%1").arg(QRandomGenerator::global()->generate());
    // The portal forms the request path from the caller's unique bus name without its colon and
    // with underscores for dots, so :1.42 becomes 1_42. Any difference here would leave the
    // catcher listening on a path that gets no signal.
    QString sender = env_.bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    ResponseCatcher catcher;
    // The catcher lives on this stack frame; Qt drops the connection when it is destroyed, so the
    // early returns below need no disconnect.
    env_.bus.connect(QLatin1String(kPortalService), requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                     QStringLiteral("Response"), &catcher, SLOT(onResponse(uint, QVariantMap)));

    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kPortalService), QLatin1String(kPortalPath),
                                                       QStringLiteral("org.freedesktop.portal.Wallpaper"),
                                                       QStringLiteral("SetWallpaperURI"));
    QVariantMap options{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("show-preview"), false},
                        {QStringLiteral("set-on"), QStringLiteral("background")}};
    // The empty first argument is the parent window's identifier: none is given.
    call << QString() << uri << options;
    // Events are still processed during this wait, so the Response signal may be delivered before
    // the call returns. The ten seconds cover only the method's reply; the user's decision has
    // portalTimeoutMs.
    const QDBusMessage reply = env_.bus.call(call, QDBus::BlockWithGui, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // A portal without the wallpaper part: the desktop's own way is next.
        if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
            return Portal::Absent;
        *error = QStringLiteral("The desktop portal refused: %1").arg(reply.errorMessage());
        return Portal::Failed;
    }
    // Entering the loop after an early answer would wait out the whole timeout, as no second
    // signal would end it.
    if (!catcher.answered) {
        // The loop is also the timer's context object, so a timer still pending when the catcher
        // goes away does not fire.
        QTimer::singleShot(env_.portalTimeoutMs, &catcher.loop, &QEventLoop::quit);
        catcher.loop.exec();
    }
    if (!catcher.answered) {
        *error = QStringLiteral("The desktop portal did not answer.");
        return Portal::Failed;
    }
    if (catcher.response == 0)
        return Portal::Set;
    *error = catcher.response == 1 ? QStringLiteral("Setting the background was cancelled.")
                                   : QStringLiteral("The desktop portal could not set the background.");
    return Portal::Failed;
}

// Both the PATH search and the started program use env_.process, not the live environment of this
// process. The out pointer may be null when the output is not wanted; error may not.
bool WallpaperSetter::run(const QString& program, const QStringList& args, QByteArray* out, QString* error)
{
    const QString found =
        QStandardPaths::findExecutable(program, env_.process.value(QStringLiteral("PATH")).split(QLatin1Char(':')));
    if (found.isEmpty()) {
        *error = QStringLiteral("%1 is not installed.").arg(program);
        return false;
    }
    QProcess p;
    p.setProcessEnvironment(env_.process);
    p.start(found, args);
    if (!p.waitForStarted(kProgramTimeoutMs) || !p.waitForFinished(kProgramTimeoutMs)) {
        p.kill();
        // Gives the killed process a moment to end before the QProcess is destroyed.
        p.waitForFinished(1000);
        *error = QStringLiteral("%1 did not finish.").arg(program);
        return false;
    }
    // An exit code has meaning only after a normal exit, so the status is tested first.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        *error = QStringLiteral("%1 failed%2").arg(program, said.isEmpty() ? QStringLiteral(".") : ": " + said);
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

bool WallpaperSetter::viaSettings(const QString& schema, const QStringList& keys, const QString& value, QString* error)
{
    const QString gsettings = QStringLiteral("gsettings");
    // What each key held, so a failure part-way puts the changed ones back.
    QStringList before;
    // All keys are read before the first is written, so one that cannot be read ends the attempt
    // with nothing changed.
    for (const QString& key : keys) {
        QByteArray out;
        if (!run(gsettings, {QStringLiteral("get"), schema, key}, &out, error))
            return false;
        // The output is already a quoted GVariant text, so the undo below passes it back without
        // gvariantString(); only the line end is trimmed.
        before << QString::fromUtf8(out).trimmed();
    }
    for (int i = 0; i < keys.size(); ++i) {
        if (run(gsettings, {QStringLiteral("set"), schema, keys[i], gvariantString(value)}, nullptr, error))
            continue;
        // Keeps a failing undo from overwriting the reason already stored in error.
        QString ignored;
        // Covers only the keys written before the failure: if the second of two keys fails, i is 1
        // and just key 0 is put back.
        for (int j = i - 1; j >= 0; --j)
            run(gsettings, {QStringLiteral("set"), schema, keys[j], before[j]}, nullptr, &ignored);
        return false;
    }
    return true;
}

bool WallpaperSetter::viaPlasma(const QString& uri, QString* error)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
                                       QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
    call << plasmaScript(uri);
    const QDBusMessage reply = env_.bus.call(call, QDBus::BlockWithGui, kProgramTimeoutMs);
    // A timeout also comes back as an error message, so this one test covers both a refusal and
    // silence.
    if (reply.type() == QDBusMessage::ErrorMessage) {
        *error = QStringLiteral("Plasma could not set the background: %1").arg(reply.errorMessage());
        return false;
    }
    return true;
}

bool WallpaperSetter::viaXfce(const QString& path, QString* error)
{
    const QString xfconf = QStringLiteral("xfconf-query");
    const QString channel = QStringLiteral("xfce4-desktop");
    QByteArray listing;
    if (!run(xfconf, {QStringLiteral("-c"), channel, QStringLiteral("-l")}, &listing, error))
        return false;
    // Every monitor and workspace has a last-image property of its own.
    QStringList properties;
    for (const QByteArray& line : listing.split('\n')) {
        const QString property = QString::fromUtf8(line).trimmed();
        // Keeps /backdrop/screen0/monitor0/workspace0/last-image, for example, but not the
        // image-style beside it.
        if (property.startsWith(QLatin1String("/backdrop/")) && property.endsWith(QLatin1String("/last-image")))
            properties << property;
    }
    // With an empty list the loops below would do nothing and the method would report success.
    if (properties.isEmpty()) {
        *error = QStringLiteral("XFCE lists no monitor whose background could be set.");
        return false;
    }
    QStringList before;
    // As in viaSettings(), every old value is in hand before the first write; before[i] belongs to
    // properties[i].
    for (const QString& property : properties) {
        QByteArray out;
        if (!run(xfconf, {QStringLiteral("-c"), channel, QStringLiteral("-p"), property}, &out, error))
            return false;
        before << QString::fromUtf8(out).trimmed();
    }
    const QString value = QString::fromLocal8Bit(pathToNative(path));
    for (int i = 0; i < properties.size(); ++i) {
        // The names come from the listing, so the properties exist and -s needs no type or create
        // option.
        if (run(xfconf,
                {QStringLiteral("-c"), channel, QStringLiteral("-p"), properties[i], QStringLiteral("-s"), value},
                nullptr, error))
            continue;
        QString ignored;
        // The old values were printed as plain text and go back as they are, without the quoting
        // gsettings needs.
        for (int j = i - 1; j >= 0; --j)
            run(xfconf,
                {QStringLiteral("-c"), channel, QStringLiteral("-p"), properties[j], QStringLiteral("-s"), before[j]},
                nullptr, &ignored);
        return false;
    }
    return true;
}

} // namespace mf

#include "WallpaperSetter.moc"
