#include "WallpaperSetter.h"

#include "core/FileUri.h"
#include "core/NativeFs.h"
#include "core/NativePath.h"
#include "desktops/PortalWallpaperCall.h"

#include <QDBusMessage>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace mf {

namespace {

constexpr int kProgramTimeoutMs = 15000;
constexpr int kReadBackTries = 20;
constexpr int kReadBackPauseMs = 150;

// A GSettings string value as text gsettings parses back exactly.
QString gvariantString(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The string gsettings prints ('text' or "it's", with backslash escapes).
QString gvariantText(const QString& printed)
{
    const QString t = printed.trimmed();
    if (t.size() < 2 || (t.front() != QLatin1Char('\'') && t.front() != QLatin1Char('"')) || t.back() != t.front())
        return t;
    QString out;
    for (qsizetype i = 1; i + 1 < t.size(); ++i) {
        QChar c = t[i];
        if (c == QLatin1Char('\\') && i + 2 < t.size()) {
            c = t[++i];
            if (c == QLatin1Char('n'))
                c = QLatin1Char('\n');
            else if (c == QLatin1Char('t'))
                c = QLatin1Char('\t');
        }
        out += c;
    }
    return out;
}

// A picture key's value as a file: a file:// URI or a plain path.
QString fileOfSetting(const QString& value)
{
    if (value.startsWith(QLatin1String("file://")))
        return pathFromNative(QByteArray::fromPercentEncoding(QUrl(value).path(QUrl::FullyEncoded).toLatin1()));
    return value.startsWith(QLatin1Char('/')) ? value : QString();
}

QString targetWord(BackgroundTarget target)
{
    switch (target) {
    case BackgroundTarget::LockScreen:
        return QStringLiteral("lockscreen");
    case BackgroundTarget::Both:
        return QStringLiteral("both");
    case BackgroundTarget::Desktop:
        break;
    }
    return QStringLiteral("background");
}

bool wantsDesktop(BackgroundTarget t)
{
    return t != BackgroundTarget::LockScreen;
}

bool wantsLock(BackgroundTarget t)
{
    return t != BackgroundTarget::Desktop;
}

} // namespace

WallpaperSetter::Environment WallpaperSetter::fromSystem()
{
    QStringList screens;
    for (const QScreen* s : QGuiApplication::screens())
        screens << s->name();
    return Environment{qEnvironmentVariable("XDG_CURRENT_DESKTOP"), QDBusConnection::sessionBus(),
                       QProcessEnvironment::systemEnvironment(), 30000, screens};
}

WallpaperSetter::WallpaperSetter(Environment environment, QObject* parent)
    : QObject(parent), env_(std::move(environment)), profile_(DesktopProfile::forCurrentDesktop(env_.currentDesktop))
{
}

WallpaperSetter::~WallpaperSetter() = default;

QString WallpaperSetter::plasmaScript(const QString& uri, const QString& fillMode, int screen)
{
    // A JSON string is a JavaScript string literal: quotes, backslashes and
    // line breaks in the URI stay inside it.
    const QString literal =
        QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{uri}).toJson(QJsonDocument::Compact));
    return QStringLiteral("var uri = %1[0];\n"
                          "var mode = %2;\n"
                          "var screen = %3;\n"
                          "var all = desktops();\n"
                          "for (var i = 0; i < all.length; i++) {\n"
                          "    var d = all[i];\n"
                          "    if (screen >= 0 && d.screen != screen) continue;\n"
                          "    d.wallpaperPlugin = \"org.kde.image\";\n"
                          "    d.currentConfigGroup = Array(\"Wallpaper\", \"org.kde.image\", \"General\");\n"
                          "    d.writeConfig(\"Image\", uri);\n"
                          "    d.writeConfig(\"FillMode\", mode);\n"
                          "}\n")
        .arg(literal, QString::number(fillMode.toInt()), QString::number(screen));
}

QString WallpaperSetter::plasmaReadScript()
{
    return QStringLiteral(
        "var out = [];\n"
        "var all = desktops();\n"
        "for (var i = 0; i < all.length; i++) {\n"
        "    var d = all[i];\n"
        "    d.currentConfigGroup = Array(\"Wallpaper\", \"org.kde.image\", \"General\");\n"
        "    out.push({screen: d.screen, plugin: d.wallpaperPlugin, image: String(d.readConfig(\"Image\")),"
        " mode: String(d.readConfig(\"FillMode\"))});\n"
        "}\n"
        "print(JSON.stringify(out));\n");
}

void WallpaperSetter::finish(const BackgroundResult& result)
{
    if (!done_)
        return;
    Done done = std::move(done_);
    done_ = nullptr;
    done(result);
}

void WallpaperSetter::start(const QString& path, const BackgroundRequest& request, Done done)
{
    done_ = std::move(done);
    const bool known = profile_.kind != DesktopKind::Unknown;
    if (known && !profile_.fitValue(request.fit)) {
        finish({false, QStringLiteral("%1 has no \"%2\" fit.").arg(profile_.name, fitLabel(request.fit))});
        return;
    }
    if (known && wantsLock(request.target) && !profile_.hasLockScreen()) {
        finish({false, QStringLiteral("%1 has no lock screen picture that can be set from here.").arg(profile_.name)});
        return;
    }
    if (!request.screen.isEmpty() && !env_.screens.contains(request.screen)) {
        finish({false, QStringLiteral("There is no screen named %1 (the screens are: %2).")
                           .arg(request.screen, env_.screens.join(QStringLiteral(", ")))});
        return;
    }
    if (profile_.ownWayFirst) {
        finish(ownWay(path, request));
        return;
    }
    // GNOME's lock screen has no portal way that its backend honours.
    if (profile_.kind == DesktopKind::Gnome && request.target == BackgroundTarget::LockScreen) {
        finish(ownWay(path, request));
        return;
    }
    portal_ = new PortalWallpaperCall(env_.bus, env_.portalTimeoutMs, this);
    const QString setOn =
        profile_.kind == DesktopKind::Gnome ? QStringLiteral("background") : targetWord(request.target);
    portal_->start(path, setOn, request.parentWindow,
                   [this, path, request](PortalWallpaperCall::Outcome outcome, const QString& detail) {
                       afterPortal(path, request, static_cast<int>(outcome), detail);
                   });
}

void WallpaperSetter::afterPortal(const QString& path, const BackgroundRequest& request, int outcome,
                                  const QString& detail)
{
    using O = PortalWallpaperCall::Outcome;
    switch (static_cast<O>(outcome)) {
    case O::Set: {
        if (profile_.kind != DesktopKind::Gnome) {
            // A desktop the program does not know: the portal's word is all there is.
            finish({true, {}});
            return;
        }
        verifyPortal(path, request, kReadBackTries);
        return;
    }
    case O::Absent:
        if (profile_.kind == DesktopKind::Gnome) {
            finish(ownWay(path, request));
            return;
        }
        finish({false, env_.currentDesktop.isEmpty()
                           ? QStringLiteral("This desktop cannot have its background set from here: it offers no "
                                            "portal for it, and it does not say which desktop it is.")
                           : QStringLiteral("This desktop (%1) cannot have its background set from here: it offers "
                                            "no portal for it.")
                                 .arg(env_.currentDesktop)});
        return;
    case O::Cancelled:
        finish({false, QStringLiteral("Setting the background was cancelled.")});
        return;
    case O::Denied:
        finish({false, QStringLiteral("The desktop refused at once: when it once asked whether programs may set the "
                                      "background, the answer was Deny, and it keeps that answer. To allow it again, "
                                      "change it in the desktop's privacy settings, or forget the answer with: "
                                      "flatpak permission-remove wallpaper wallpaper")});
        return;
    case O::Refused:
        finish({false, QStringLiteral("The desktop portal could not set the background.")});
        return;
    case O::NoAnswer:
        finish(
            {false,
             QStringLiteral("The desktop portal did not answer within %1 seconds.").arg(env_.portalTimeoutMs / 1000)});
        return;
    case O::Failed:
        finish({false, QStringLiteral("The desktop portal refused: %1").arg(detail)});
        return;
    }
}

void WallpaperSetter::verifyPortal(const QString& path, const BackgroundRequest& request, int triesLeft)
{
    // GNOME's backend answers before dconf has written its change: read
    // again a few times, from the event loop, before calling it a failure.
    const BackgroundResult picture = checkGnomePicture(path);
    if (!picture.ok && triesLeft > 1) {
        QTimer::singleShot(kReadBackPauseMs, this,
                           [this, path, request, triesLeft] { verifyPortal(path, request, triesLeft - 1); });
        return;
    }
    if (!picture.ok) {
        finish(picture);
        return;
    }
    // The portal takes no fit and GNOME's backend sets no lock screen:
    // those go to GNOME's settings.
    finish(viaSettings(path, request, false, wantsLock(request.target)));
}

BackgroundResult WallpaperSetter::ownWay(const QString& path, const BackgroundRequest& request)
{
    switch (profile_.kind) {
    case DesktopKind::Gnome:
    case DesktopKind::Cinnamon:
    case DesktopKind::Mate:
        if (!request.screen.isEmpty() && env_.screens.size() > 1)
            return {false, QStringLiteral("%1 keeps one background for all screens.").arg(profile_.name)};
        return viaSettings(path, request, wantsDesktop(request.target), wantsLock(request.target));
    case DesktopKind::Xfce:
        return viaXfce(path, request);
    case DesktopKind::Plasma:
        return viaPlasma(path, request);
    case DesktopKind::Lxqt:
        return viaLxqt(path, request);
    case DesktopKind::Unknown:
        break;
    }
    return {false, QStringLiteral("This desktop cannot have its background set from here.")};
}

bool WallpaperSetter::has(const QString& program) const
{
    return !QStandardPaths::findExecutable(program, env_.process.value(QStringLiteral("PATH")).split(QLatin1Char(':')))
                .isEmpty();
}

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
        p.waitForFinished(1000);
        *error = QStringLiteral("%1 did not finish.").arg(program);
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        *error = QStringLiteral("%1 failed%2").arg(program, said.isEmpty() ? QStringLiteral(".") : ": " + said);
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

BackgroundResult WallpaperSetter::checkGnomePicture(const QString& path)
{
    QByteArray out;
    QString why;
    if (!has(QStringLiteral("gsettings")))
        return {true, {}}; // nothing to read GNOME's setting with: the portal's word
    if (!run(QStringLiteral("gsettings"), {QStringLiteral("get"), profile_.schema, profile_.pictureKeys.first()}, &out,
             &why))
        return {false, QStringLiteral("The portal answered, but GNOME's setting could not be read back: %1").arg(why)};
    const QString value = gvariantText(QString::fromUtf8(out));
    const QString file = fileOfSetting(value);
    if (file.isEmpty() || !native::sameContents(file, path))
        return {false, QStringLiteral("The desktop portal said it set the background, but GNOME shows %1.")
                           .arg(value.isEmpty() ? QStringLiteral("none") : value)};
    return {true, {}};
}

BackgroundResult WallpaperSetter::viaSettings(const QString& path, const BackgroundRequest& request, bool desktop,
                                              bool lock)
{
    struct Change {
        QString schema, key, value, before;
    };
    const QString gsettings = QStringLiteral("gsettings");
    const QString uri = QString::fromLatin1(fileUri(path));
    QList<Change> changes;
    QString why;
    auto keysOf = [&](const QString& schema, QStringList* keys) {
        QByteArray out;
        if (!run(gsettings, {QStringLiteral("list-keys"), schema}, &out, &why))
            return false;
        *keys = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return true;
    };
    const QString fit = profile_.fitValue(request.fit).value_or(QString());
    QStringList keys;
    if (!keysOf(profile_.schema, &keys))
        return {false, QStringLiteral("%1's background settings (%2) cannot be read: %3")
                           .arg(profile_.name, profile_.schema, why)};
    if (desktop) {
        for (const QString& key : profile_.pictureKeys) {
            if (keys.contains(key))
                changes.append({profile_.schema,
                                key,
                                profile_.pictureAsUri ? uri : QString::fromLocal8Bit(pathToNative(path)),
                                {}});
        }
    }
    if (!fit.isEmpty() && wantsDesktop(request.target))
        changes.append({profile_.schema, profile_.fitKey, fit, {}});
    if (lock) {
        QStringList lockKeys;
        if (!keysOf(profile_.lockSchema, &lockKeys))
            return {false, QStringLiteral("%1's lock screen settings (%2) cannot be read: %3")
                               .arg(profile_.name, profile_.lockSchema, why)};
        const bool own = !request.lockPicture.isEmpty();
        changes.append({profile_.lockSchema,
                        QStringLiteral("picture-uri"),
                        own ? QString::fromLatin1(fileUri(request.lockPicture)) : uri,
                        {}});
        const QString lockFit = own ? profile_.fitValue(request.lockFit).value_or(QString()) : fit;
        if (lockKeys.contains(profile_.fitKey) && !lockFit.isEmpty())
            changes.append({profile_.lockSchema, profile_.fitKey, lockFit, {}});
    }
    // What each key held, so a failure part-way puts the changed ones back.
    for (Change& c : changes) {
        QByteArray out;
        if (!run(gsettings, {QStringLiteral("get"), c.schema, c.key}, &out, &why))
            return {false, why};
        c.before = QString::fromUtf8(out).trimmed();
    }
    auto restore = [&](qsizetype upTo) {
        QString ignored;
        for (qsizetype j = upTo - 1; j >= 0; --j)
            run(gsettings, {QStringLiteral("set"), changes[j].schema, changes[j].key, changes[j].before}, nullptr,
                &ignored);
    };
    for (qsizetype i = 0; i < changes.size(); ++i) {
        if (!run(gsettings,
                 {QStringLiteral("set"), changes[i].schema, changes[i].key, gvariantString(changes[i].value)}, nullptr,
                 &why)) {
            restore(i);
            return {false, why};
        }
    }
    // Read back: a setting the desktop did not keep is a failure.
    for (const Change& c : std::as_const(changes)) {
        QByteArray out;
        if (!run(gsettings, {QStringLiteral("get"), c.schema, c.key}, &out, &why)) {
            restore(changes.size());
            return {false, why};
        }
        const QString now = gvariantText(QString::fromUtf8(out));
        if (now != c.value) {
            restore(changes.size());
            return {false, QStringLiteral("%1 did not keep the new background: %2 %3 reads %4.")
                               .arg(profile_.name, c.schema, c.key, now)};
        }
    }
    return {true, {}};
}

BackgroundResult WallpaperSetter::viaPlasma(const QString& path, const BackgroundRequest& request)
{
    const QString uri = QString::fromLatin1(fileUri(path));
    const QString mode = *profile_.fitValue(request.fit);
    auto evaluate = [&](const QString& script, QString* output, QString* error) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
                                           QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
        call << script;
        const QDBusMessage reply = env_.bus.call(call, QDBus::Block, kProgramTimeoutMs);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            *error = QStringLiteral("Plasma could not set the background: %1").arg(reply.errorMessage());
            return false;
        }
        if (output)
            *output = reply.arguments().value(0).toString();
        return true;
    };
    QString why;
    if (wantsDesktop(request.target)) {
        // Plasma numbers its screens as Qt lists them, the primary one first.
        const int screen = request.screen.isEmpty() ? -1 : int(env_.screens.indexOf(request.screen));
        if (!evaluate(plasmaScript(uri, mode, screen), nullptr, &why))
            return {false, why};
        QString printed;
        if (!evaluate(plasmaReadScript(), &printed, &why))
            return {false, why};
        const QJsonArray desktops = QJsonDocument::fromJson(printed.toUtf8()).array();
        int matched = 0;
        for (const QJsonValue& v : desktops) {
            const QJsonObject d = v.toObject();
            if (screen >= 0 && d.value(QLatin1String("screen")).toInt() != screen)
                continue;
            if (d.value(QLatin1String("plugin")).toString() != QLatin1String("org.kde.image") ||
                d.value(QLatin1String("image")).toString() != uri || d.value(QLatin1String("mode")).toString() != mode)
                return {false, QStringLiteral("Plasma did not keep the new background: its desktop on screen %1 "
                                              "shows %2.")
                                   .arg(d.value(QLatin1String("screen")).toInt())
                                   .arg(d.value(QLatin1String("image")).toString())};
            ++matched;
        }
        if (matched == 0)
            return {false, QStringLiteral("Plasma did not say which background its desktops show.")};
    }
    if (wantsLock(request.target)) {
        // The lock screen's picture lives in kscreenlockerrc; KDE's own tools write and read it.
        const QString write =
            has(QStringLiteral("kwriteconfig6")) ? QStringLiteral("kwriteconfig6") : QStringLiteral("kwriteconfig5");
        const QString read =
            has(QStringLiteral("kreadconfig6")) ? QStringLiteral("kreadconfig6") : QStringLiteral("kreadconfig5");
        const QStringList group{QStringLiteral("--file"),  QStringLiteral("kscreenlockerrc"),
                                QStringLiteral("--group"), QStringLiteral("Greeter"),
                                QStringLiteral("--group"), QStringLiteral("Wallpaper"),
                                QStringLiteral("--group"), QStringLiteral("org.kde.image"),
                                QStringLiteral("--group"), QStringLiteral("General")};
        for (const auto& [key, value] :
             {std::pair{QStringLiteral("Image"), uri}, std::pair{QStringLiteral("FillMode"), mode}}) {
            QByteArray out;
            if (!run(write, group + QStringList{QStringLiteral("--key"), key, value}, nullptr, &why) ||
                !run(read, group + QStringList{QStringLiteral("--key"), key}, &out, &why))
                return {false, why};
            if (QString::fromUtf8(out).trimmed() != value)
                return {false, QStringLiteral("Plasma's lock screen did not keep the new picture.")};
        }
    }
    return {true, {}};
}

BackgroundResult WallpaperSetter::viaXfce(const QString& path, const BackgroundRequest& request)
{
    const QString xfconf = QStringLiteral("xfconf-query");
    const QString channel = QStringLiteral("xfce4-desktop");
    QByteArray listing;
    QString why;
    if (!run(xfconf, {QStringLiteral("-c"), channel, QStringLiteral("-l")}, &listing, &why)) {
        // A channel that was never written lists as an error: it is empty.
        if (!why.contains(QLatin1String("does not exist")))
            return {false, why};
        listing.clear();
    }
    // Every monitor and workspace has a picture and a style of its own:
    // /backdrop/screen0/monitor<NAME>/workspace<N>/last-image.
    static const QRegularExpression kPicture(
        QStringLiteral("^(/backdrop/screen\\d+/monitor([^/]+)/workspace\\d+/)last-image$"));
    QStringList prefixes;
    QStringList existing;
    for (const QByteArray& line : listing.split('\n')) {
        const QString property = QString::fromUtf8(line).trimmed();
        existing << property;
        const QRegularExpressionMatch m = kPicture.match(property);
        if (m.hasMatch() && (request.screen.isEmpty() || m.captured(2) == request.screen))
            prefixes << m.captured(1);
    }
    if (prefixes.isEmpty()) {
        // A desktop that has not written its monitors yet: the screens as Qt names them.
        const QStringList screens = request.screen.isEmpty() ? env_.screens : QStringList{request.screen};
        for (const QString& s : screens)
            prefixes << QStringLiteral("/backdrop/screen0/monitor%1/workspace0/").arg(s);
    }
    if (prefixes.isEmpty())
        return {false, QStringLiteral("XFCE lists no monitor whose background could be set.")};
    struct Change {
        QString property, type, value, before;
        bool existed;
    };
    QList<Change> changes;
    const QString value = QString::fromLocal8Bit(pathToNative(path));
    const QString style = *profile_.fitValue(request.fit);
    for (const QString& prefix : std::as_const(prefixes)) {
        changes.append({prefix + QStringLiteral("last-image"), QStringLiteral("string"), value, {}, false});
        changes.append({prefix + QStringLiteral("image-style"), QStringLiteral("int"), style, {}, false});
    }
    for (Change& c : changes) {
        c.existed = existing.contains(c.property);
        QByteArray out;
        if (c.existed && !run(xfconf, {QStringLiteral("-c"), channel, QStringLiteral("-p"), c.property}, &out, &why))
            return {false, why};
        c.before = QString::fromUtf8(out).trimmed();
    }
    auto restore = [&](qsizetype upTo) {
        QString ignored;
        for (qsizetype j = upTo - 1; j >= 0; --j) {
            const Change& c = changes[j];
            if (c.existed)
                run(xfconf,
                    {QStringLiteral("-c"), channel, QStringLiteral("-p"), c.property, QStringLiteral("-s"), c.before},
                    nullptr, &ignored);
            else
                run(xfconf, {QStringLiteral("-c"), channel, QStringLiteral("-p"), c.property, QStringLiteral("-r")},
                    nullptr, &ignored);
        }
    };
    for (qsizetype i = 0; i < changes.size(); ++i) {
        const Change& c = changes[i];
        QStringList args{QStringLiteral("-c"), channel, QStringLiteral("-p"), c.property};
        if (!c.existed)
            args << QStringLiteral("-n") << QStringLiteral("-t") << c.type;
        args << QStringLiteral("-s") << c.value;
        if (!run(xfconf, args, nullptr, &why)) {
            restore(i);
            return {false, why};
        }
    }
    for (const Change& c : std::as_const(changes)) {
        QByteArray out;
        if (!run(xfconf, {QStringLiteral("-c"), channel, QStringLiteral("-p"), c.property}, &out, &why)) {
            restore(changes.size());
            return {false, why};
        }
        const QString now = QString::fromUtf8(out).trimmed();
        if (now != c.value) {
            restore(changes.size());
            return {false, QStringLiteral("XFCE did not keep the new background: %1 reads %2.").arg(c.property, now)};
        }
    }
    return {true, {}};
}

BackgroundResult WallpaperSetter::viaLxqt(const QString& path, const BackgroundRequest& request)
{
    const QString mode = *profile_.fitValue(request.fit);
    const QString native = QString::fromLocal8Bit(pathToNative(path));
    QString why;
    if (!run(QStringLiteral("pcmanfm-qt"),
             {QStringLiteral("--set-wallpaper"), native, QStringLiteral("--wallpaper-mode"), mode}, nullptr, &why))
        return {false, why};
    // pcmanfm-qt keeps the desktop's settings in its profile's settings.conf
    // (the "lxqt" profile in an LXQt session).
    QString config = env_.process.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (!config.startsWith(QLatin1Char('/')))
        config = env_.process.value(QStringLiteral("HOME")) + QStringLiteral("/.config");
    const QString file = config + QStringLiteral("/pcmanfm-qt/lxqt/settings.conf");
    const QSettings settings(file, QSettings::IniFormat);
    const QString wallpaper = settings.value(QStringLiteral("Desktop/Wallpaper")).toString();
    const QString kept = settings.value(QStringLiteral("Desktop/WallpaperMode")).toString();
    if (wallpaper != native || kept != mode)
        return {false, QStringLiteral("LXQt did not keep the new background: its desktop shows %1.")
                           .arg(wallpaper.isEmpty() ? QStringLiteral("none") : wallpaper)};
    return {true, {}};
}

} // namespace mf
