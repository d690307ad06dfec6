/*
 * Sets sway's backgrounds by command and learns what is on screen from the arguments of the
 * running swaybg process. set() checks the path, asks sway for its outputs and hands one setting
 * for each chosen output to SettingsChange, which calls back into read(), write() and restore()
 * here. Those rest on running(), which finds the process through /proc, and on command(), which
 * runs swaymsg. Once the change has held, persist() writes what is running into the configuration.
 */
#include "SwayDesktop.h"

#include "core/NativeFs.h"
#include "core/NativePath.h"
#include "desktops/ScreenInfo.h"
#include "desktops/SettingsChange.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QThread>

namespace mf {

namespace {

const QString kSwaymsg = QStringLiteral("swaymsg");
// How long sway may take to start the new swaybg after its command.
constexpr int kSwaybgWaitMs = 5000;

// A whole file's bytes, or nothing.
QByteArray contentsOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// When a process started (clock ticks since boot): the newest swaybg is sway's now.
qint64 startTimeOf(const QString& pid)
{
    const QByteArray stat = contentsOf(QStringLiteral("/proc/%1/stat").arg(pid));
    // The program's name stands in parentheses and may hold spaces or a ')' itself, so the split
    // starts after the last one. Index 0 is then the process state, the third field of the stat
    // line, which puts the start time, field 22, at index 19.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 19 ? fields[19].toLongLong() : -1;
}

} // namespace

SwayDesktop::SwayDesktop(DesktopSession session)
    : session_(std::move(session)), profile_(DesktopProfile::of(DesktopKind::Sway)), tools_(session_.process)
{
}

QList<SwayDesktop::Output> SwayDesktop::fromSwaybgArguments(const QStringList& args)
{
    QList<Output> all;
    // Steps over each value it takes, so a file called -o is not read as a flag. The arguments -o
    // DP-1 -i /a.png -m fill give one entry {DP-1, /a.png, fill}. An image or mode before the
    // first -o has no entry to go into and is passed over, as is the program's name at the front.
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        const QString& a = args[i];
        const QString& value = args[i + 1];
        if (a == QLatin1String("-o") || a == QLatin1String("--output")) {
            all.append({value, {}, {}});
            ++i;
        } else if (!all.isEmpty() && (a == QLatin1String("-i") || a == QLatin1String("--image"))) {
            all.last().image = value;
            ++i;
        } else if (!all.isEmpty() && (a == QLatin1String("-m") || a == QLatin1String("--mode"))) {
            all.last().mode = value;
            ++i;
        }
    }
    return all;
}

QString SwayDesktop::configLines(const QList<Output>& outputs)
{
    QString text = QStringLiteral("# The backgrounds set by the Marrowfen Browser (written again at each change).\n");
    for (const Output& o : outputs) {
        // Written only as plain words: sway reads this file as commands.
        if (o.image.isEmpty() || !DesktopProfile::plainPath(o.image) ||
            (o.name != QLatin1String("*") && !DesktopProfile::plainPath(o.name)) || !DesktopProfile::plainPath(o.mode))
            continue;
        text += QStringLiteral("output %1 bg %2 %3\n").arg(o.name, o.image, o.mode);
    }
    return text;
}

QString SwayDesktop::configFile(const QProcessEnvironment& process)
{
    QString config = process.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (!config.startsWith(QLatin1Char('/')))
        config = process.value(QStringLiteral("HOME")) + QStringLiteral("/.config");
    return config + QStringLiteral("/sway/marrowfen-browser-background");
}

QString SwayDesktop::socket()
{
    // The environment comes first, and sway itself is asked only without it. If both give nothing,
    // the path stays empty, the next call asks again, and swaymsg is run without -s.
    if (socket_.isEmpty())
        socket_ = session_.process.value(QStringLiteral("SWAYSOCK"));
    if (socket_.isEmpty()) {
        QByteArray out;
        QString why;
        if (tools_.run(QStringLiteral("sway"), {QStringLiteral("--get-socketpath")}, &out, &why))
            socket_ = QString::fromLocal8Bit(out).trimmed();
    }
    return socket_;
}

QList<SwayDesktop::Output> SwayDesktop::running()
{
    // The swaybg sway started last, among those of this sway (each has its
    // SWAYSOCK in its environment).
    const QByteArray mine = QByteArray(1, '\0') + "SWAYSOCK=" + pathToNative(socket()) + '\0';
    QStringList newest;
    qint64 newestStart = -1;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.isEmpty() || !pid[0].isDigit())
            continue;
        const QList<QByteArray> argv = contentsOf(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0');
        if (argv.isEmpty() || !(argv[0] == "swaybg" || argv[0].endsWith("/swaybg")))
            continue;
        // Both ends of `mine` carry a zero byte so that only the whole variable matches:
        // SWAYSOCK=/run/a is not found in SWAYSOCK=/run/ab. The byte put in front of the contents
        // lets the first variable match as well. A process whose environment cannot be read leaves
        // just that byte and is skipped.
        if (!(QByteArray(1, '\0') + contentsOf(QStringLiteral("/proc/%1/environ").arg(pid))).contains(mine))
            continue;
        const qint64 start = startTimeOf(pid);
        // newestStart begins at -1, so a process whose start time cannot be read is still taken
        // when no better one has been seen. On equal ticks the one listed later wins.
        if (start < newestStart)
            continue;
        newestStart = start;
        newest.clear();
        for (const QByteArray& a : argv)
            newest << pathFromNative(a);
    }
    return fromSwaybgArguments(newest);
}

QStringList SwayDesktop::shown()
{
    QStringList files;
    for (const Output& o : running()) {
        if (o.image.startsWith(QLatin1Char('/')))
            files << o.image;
    }
    return files;
}

bool SwayDesktop::outputs(QStringList* names, QString* error)
{
    QByteArray out;
    QStringList args{QStringLiteral("-t"), QStringLiteral("get_outputs"), QStringLiteral("-r")};
    if (!socket().isEmpty())
        args << QStringLiteral("-s") << socket();
    if (!tools_.run(kSwaymsg, args, &out, error))
        return false;
    for (const QJsonValue& o : QJsonDocument::fromJson(out).array())
        *names << o.toObject().value(QLatin1String("name")).toString();
    return true;
}

void SwayDesktop::set(const QString& path, const BackgroundRequest& request, Done done)
{
    if (!DesktopProfile::plainPath(path)) {
        done({false, QStringLiteral("sway expands a picture's path as a shell would, so it is given only paths of "
                                    "letters, digits and . _ + - /, and %1 is not one.")
                         .arg(displayName(path))});
        return;
    }
    QStringList names;
    QString why;
    if (!outputs(&names, &why)) {
        done({false, QStringLiteral("sway's outputs cannot be read: %1").arg(why)});
        return;
    }
    names = ScreenInfo::chosen(request.screen, names, &why);
    if (!why.isEmpty()) {
        done({false, why});
        return;
    }
    QList<Setting> settings;
    for (const QString& name : std::as_const(names)) {
        // An output's name goes into sway's command as a word of its own.
        if (!DesktopProfile::plainPath(name)) {
            done({false, QStringLiteral("sway names an output %1, which its commands cannot take.").arg(name)});
            return;
        }
        // The output's name is the key and the mode is the fit, so both can be compared with
        // swaybg's arguments. The request's fit must have a value in the profile;
        // WallpaperSetter::start() refuses others before it calls set().
        settings.append({{}, name, path, *profile_.fitValue(request.fit)});
    }
    if (settings.isEmpty()) {
        done({false, QStringLiteral("sway has no output to show a background on.")});
        return;
    }
    const BackgroundResult result = SettingsChange::apply(*this, profile_.name, settings);
    // Only after the readback succeeded, because persist() saves what running() reports. A failure
    // to save does not change the result.
    if (result.ok)
        persist();
    done(result);
}

bool SwayDesktop::command(const QString& output, const QString& image, const QString& mode, QString* error)
{
    if (!tools_.has(QStringLiteral("swaybg"))) {
        *error = QStringLiteral("sway shows backgrounds with swaybg, which is not installed (the Debian package "
                                "swaybg).");
        return false;
    }
    QStringList args;
    if (!socket().isEmpty())
        args << QStringLiteral("-s") << socket();
    args << QStringLiteral("output") << output << QStringLiteral("bg") << image << mode;
    return tools_.run(kSwaymsg, args, nullptr, error);
}

bool SwayDesktop::read(const Setting& setting, Reading* now, QString* /*error*/)
{
    // An output's own entry, else the one for all outputs.
    const QList<Output> all = running();
    // With entries for both * and DP-1, DP-1 reads its own, whichever comes first in the
    // arguments. An output with neither is a successful reading with `exists` false, not an error.
    for (const QString& name : {setting.key, QStringLiteral("*")}) {
        for (const Output& o : all) {
            if (o.name != name)
                continue;
            now->exists = true;
            now->value = o.image;
            now->fit = o.mode;
            return true;
        }
    }
    now->exists = false;
    return true;
}

bool SwayDesktop::write(const Setting& setting, const Reading& /*before*/, QString* error)
{
    if (!command(setting.key, setting.value, setting.fit, error))
        return false;
    // sway starts the new swaybg on its own time: waited for here, so that
    // reading back sees it (or, after the wait, what there is).
    QElapsedTimer clock;
    clock.start();
    Reading now;
    QString ignored;
    // The loop ends on the same match that SettingsChange::apply() tests later. Running out of
    // time is still reported as true, because that later reading gives the verdict and can say
    // what swaybg holds instead. Until then the calling thread is blocked.
    while (clock.elapsed() < kSwaybgWaitMs && read(setting, &now, &ignored) &&
           !(now.exists && now.value == setting.value && now.fit == setting.fit))
        QThread::msleep(20);
    return true;
}

bool SwayDesktop::restore(const Setting& setting, const Reading& before, QString* error)
{
    // sway cannot take a background away: an output that had none keeps this one.
    if (!before.exists || !DesktopProfile::plainPath(before.value) || !DesktopProfile::plainPath(before.fit))
        return true;
    // A reading that came from the * entry is put back under the output's own name.
    return command(setting.key, before.value, before.fit, error);
}

void SwayDesktop::persist()
{
    // The lines for every output as shown now, and the user's configuration
    // including them (a line added once at its end). Without a configuration
    // of the user's own, sway reads the system's, which is left alone.
    const QString file = configFile(session_.process);
    if (!DesktopProfile::plainPath(file))
        return;
    QDir().mkpath(file.left(file.lastIndexOf(QLatin1Char('/'))));
    // QSaveFile replaces the old file only at commit(), so sway does not find half of it. A
    // failure returns before the user's configuration is opened, so no include line is added for
    // lines that were not saved.
    QSaveFile out(file);
    const QByteArray lines = configLines(running()).toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(lines) != lines.size() || !out.commit())
        return;
    const QString config = file.left(file.lastIndexOf(QLatin1Char('/'))) + QStringLiteral("/config");
    QFile user(config);
    if (!user.open(QIODevice::ReadWrite))
        return;
    const QByteArray include = "include " + file.toUtf8();
    const QByteArray text = user.readAll();
    for (const QByteArray& line : text.split('\n')) {
        if (line.trimmed() == include)
            return;
    }
    // readAll() has left the position at the end, so this appends. A last line without a line feed
    // gets one first, or the comment would run on into the user's last command.
    user.write((text.isEmpty() || text.endsWith('\n') ? "" : "\n") +
               QByteArray("# The background chosen in the Marrowfen Browser\n") + include + '\n');
}

} // namespace mf
