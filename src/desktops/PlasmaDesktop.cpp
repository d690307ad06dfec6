/*
 * Sets Plasma's desktops by having the shell run a script over D-Bus, and its lock screen by
 * running KDE's config tools on a file. set() does the desktops first, where setDesktops() runs
 * one script to write and a second to read back and compare. The lock screen goes through
 * SettingsChange, so read(), write() and restore() concern its keys alone. shown() joins both
 * sources.
 */
#include "PlasmaDesktop.h"

#include "core/FileUri.h"
#include "desktops/SettingsChange.h"

#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace mf {

namespace {
constexpr int kShellTimeoutMs = 15000;
}

PlasmaDesktop::PlasmaDesktop(DesktopSession session)
    : session_(std::move(session)), profile_(DesktopProfile::of(DesktopKind::Plasma)), tools_(session_.process)
{
}

QString PlasmaDesktop::script(const QString& uri, const QString& fillMode, int screen)
{
    // A JSON string is a JavaScript string literal: quotes, backslashes and
    // line breaks in the URI stay inside it.
    const QString literal =
        QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{uri}).toJson(QJsonDocument::Compact));
    // The literal is a one-element array, hence uri = [...][0]. All three arguments go into one
    // arg() call because a file URI may hold sequences such as %20, which a further arg() call
    // would take for a place marker. The fit passes through toInt(), so only digits reach the
    // script. A screen of -1 fails the test screen >= 0 and leaves no desktop out.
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

QString PlasmaDesktop::readScript()
{
    // The config group has to be chosen before readConfig(), which reads from the current group.
    // String() turns both values into text, because setDesktops() compares them as strings and
    // QJsonValue::toString() gives an empty string for a number.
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

void PlasmaDesktop::set(const QString& path, const BackgroundRequest& request, Done done)
{
    const QString uri = QString::fromLatin1(fileUri(path));
    const QString mode = *profile_.fitValue(request.fit);
    if (request.setsDesktop()) {
        // A failure on the desktops ends the request here, before the lock screen is touched.
        if (const BackgroundResult r = setDesktops(uri, mode, request.screen); !r.ok) {
            done(r);
            return;
        }
    }
    if (request.setsLockScreen()) {
        // Picture and fill mode are passed as one change of two keys, using the same URI and mode
        // as the desktops.
        done(SettingsChange::apply(
            *this, QStringLiteral("Plasma's lock screen"),
            {{{}, QStringLiteral("Image"), uri, {}}, {{}, QStringLiteral("FillMode"), mode, {}}}));
        return;
    }
    done({true, {}});
}

bool PlasmaDesktop::evaluate(const QString& script, QString* output, QString* error)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
                                       QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
    call << script;
    // The call blocks until the shell answers or the time limit passes; a timeout also arrives as
    // an error message and is reported below.
    const QDBusMessage reply = session_.bus.call(call, QDBus::Block, kShellTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        *error = QStringLiteral("Plasma could not set the background: %1").arg(reply.errorMessage());
        return false;
    }
    // What the script printed is the reply's first argument. A caller that only writes passes null
    // for the output.
    if (output)
        *output = reply.arguments().value(0).toString();
    return true;
}

BackgroundResult PlasmaDesktop::setDesktops(const QString& uri, const QString& mode, const QString& screenName)
{
    // The shell sets every screen's desktop in one script, and a script is
    // all it answers with: what the desktops showed before is not recorded,
    // and a desktop that did not keep the picture is reported.
    // Plasma numbers its screens as Qt lists them, the primary one first.
    const int screen = screenName.isEmpty() ? -1 : int(session_.screens.indexOf(screenName));
    QString why;
    // With the screens DP-1 and HDMI-1, a request for HDMI-1 gives the script 1, and a request
    // without a screen gives it -1.
    if (!evaluate(script(uri, mode, screen), nullptr, &why))
        return {false, why};
    QString printed;
    if (!evaluate(readScript(), &printed, &why))
        return {false, why};
    // Output that is not a JSON array parses to an empty one, so no desktop is matched and the
    // check after the loop reports a failure.
    const QJsonArray desktops = QJsonDocument::fromJson(printed.toUtf8()).array();
    int matched = 0;
    for (const QJsonValue& v : desktops) {
        const QJsonObject d = v.toObject();
        if (screen >= 0 && d.value(QLatin1String("screen")).toInt() != screen)
            continue;
        // The plugin is compared too, since the image key may keep its value while another
        // wallpaper plugin is the one on show. The first desktop that differs ends the check.
        if (d.value(QLatin1String("plugin")).toString() != QLatin1String("org.kde.image") ||
            d.value(QLatin1String("image")).toString() != uri || d.value(QLatin1String("mode")).toString() != mode)
            return {false, QStringLiteral("Plasma did not keep the new background: its desktop on screen %1 "
                                          "shows %2.")
                               .arg(d.value(QLatin1String("screen")).toInt())
                               .arg(d.value(QLatin1String("image")).toString())};
        ++matched;
    }
    // Without this, an empty answer, or one that lacks the chosen screen, would pass as success
    // because no desktop contradicted it.
    if (matched == 0)
        return {false, QStringLiteral("Plasma did not say which background its desktops show.")};
    return {true, {}};
}

QStringList PlasmaDesktop::shown()
{
    QStringList files;
    QString printed, why;
    if (evaluate(readScript(), &printed, &why)) {
        for (const QJsonValue& v : QJsonDocument::fromJson(printed.toUtf8()).array())
            files << fileOfUri(v.toObject().value(QLatin1String("image")).toString());
    }
    // The lock screen is asked even when the shell did not answer, as its picture comes from a
    // file and not over D-Bus.
    Reading lock;
    if (read({{}, QStringLiteral("Image"), {}, {}}, &lock, &why) && lock.exists)
        files << fileOfUri(lock.value);
    // Entries that gave no file name are dropped here for both sources together.
    files.removeAll(QString());
    return files;
}

QString PlasmaDesktop::kconfig(const char* verb) const
{
    // KDE's own tools, of Plasma 6 where there, else of Plasma 5.
    const QString six = QStringLiteral("k%1config6").arg(QLatin1String(verb));
    // The verb completes the tool's name: "read" gives kreadconfig6, or kreadconfig5 where the
    // first is not found. The choice is made anew at each call.
    return tools_.has(six) ? six : QStringLiteral("k%1config5").arg(QLatin1String(verb));
}

QStringList PlasmaDesktop::lockKey(const QString& key) const
{
    // Each --group goes one level deeper, so their order matters: the key lies in
    // [Greeter][Wallpaper][org.kde.image][General]. Callers of the write tool append the value
    // after the key.
    return {QStringLiteral("--file"),  QStringLiteral("kscreenlockerrc"), QStringLiteral("--group"),
            QStringLiteral("Greeter"), QStringLiteral("--group"),         QStringLiteral("Wallpaper"),
            QStringLiteral("--group"), QStringLiteral("org.kde.image"),   QStringLiteral("--group"),
            QStringLiteral("General"), QStringLiteral("--key"),           key};
}

bool PlasmaDesktop::read(const Setting& setting, Reading* now, QString* error)
{
    QByteArray out;
    if (!tools_.run(kconfig("read"), lockKey(setting.key), &out, error))
        return false;
    // kreadconfig prints an empty line for a key that is not there.
    now->value = now->stored = QString::fromUtf8(out).trimmed();
    // A key that is missing and one that is empty look the same here; both count as not there, and
    // restore() then deletes the key.
    now->exists = !now->value.isEmpty();
    return true;
}

bool PlasmaDesktop::write(const Setting& setting, const Reading& /*before*/, QString* error)
{
    return tools_.run(kconfig("write"), lockKey(setting.key) << setting.value, nullptr, error);
}

bool PlasmaDesktop::restore(const Setting& setting, const Reading& before, QString* error)
{
    // A key that was not there is deleted instead of being written empty, so that the lock screen
    // falls back to its default. The empty argument fills the place where the tool expects a
    // value.
    if (!before.exists)
        return tools_.run(kconfig("write"), lockKey(setting.key) << QStringLiteral("--delete") << QString(), nullptr,
                          error);
    return tools_.run(kconfig("write"), lockKey(setting.key) << before.stored, nullptr, error);
}

} // namespace mf
