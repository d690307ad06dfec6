/*
 * Changes the background from a folder of pictures at an interval, keeping its place as text in
 * the settings. rotate stores a new state, shows the first picture and then installs a systemd
 * user timer or, where no user manager answers, an autostart entry and a detached loop. Each
 * change loads the state, moves it on, sets the pictures and stores it again, all under a lock
 * file shared between processes. Clearing the stored state is what ends a rotation: change refuses
 * to run without it and loop returns.
 */
#include "BackgroundRotation.h"

#include "BackgroundCommandLine.h"
#include "FileSystemOps.h"
#include "WallpaperCommand.h"
#include "core/FileTypeFilter.h"
#include "core/NativeFs.h"
#include "core/NativePath.h"
#include "core/SettingsStore.h"
#include "core/StartRequest.h"
#include "core/Twips.h"
#include "core/WildcardPattern.h"
#include "ui/Desktop.h"
#include "wallpaper/RotationSchedule.h"
#include "wallpaper/RotationState.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>

namespace mf {

namespace {

constexpr int kLockWaitMs = 30000;

// Only an absolute XDG_CONFIG_HOME counts; a relative or missing one falls back to .config under
// HOME.
QString configHome(const QProcessEnvironment& process)
{
    const QString config = process.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (config.startsWith(QLatin1Char('/')))
        return config;
    return process.value(QStringLiteral("HOME"), native::homePath()) + QStringLiteral("/.config");
}

bool writeText(const QString& path, const QString& text, QString* error)
{
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QSaveFile out(path);
    const QByteArray bytes = text.toUtf8();
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failure at any of
    // the three steps leaves an existing unit or entry as it was.
    if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit())
        return true;
    *error = QStringLiteral("%1 could not be written: %2").arg(displayName(path), out.errorString());
    return false;
}

// systemctl --user with the arguments; true when it ran and succeeded.
bool systemctl(const QProcessEnvironment& process, const QStringList& args, QString* said = nullptr)
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("systemctl"),
                                                         process.value(QStringLiteral("PATH")).split(QLatin1Char(':')));
    if (found.isEmpty())
        return false;
    QProcess p;
    p.setProcessEnvironment(process);
    p.start(found, QStringList{QStringLiteral("--user")} + args);
    // Also reached when the program could not be started. After a kill the short second wait lets
    // the process end before the QProcess is destroyed.
    if (!p.waitForFinished(15000)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    if (said)
        *said = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

std::optional<RotationState> loadState(SettingsStore& settings)
{
    return RotationState::fromText(settings.rotation());
}

} // namespace

QString BackgroundRotation::unitFolder(const QProcessEnvironment& process)
{
    return configHome(process) + QStringLiteral("/systemd/user/");
}

QString BackgroundRotation::autostartFile(const QProcessEnvironment& process)
{
    return configHome(process) + QStringLiteral("/autostart/") + RotationSchedule::kUnit + QStringLiteral(".desktop");
}

// Each process has to arrive at the same path, or the lock would not keep them apart. With
// XDG_RUNTIME_DIR=/run/user/1000 the file lies directly in that folder; without an absolute value
// there it goes to the configuration folder.
QString BackgroundRotation::lockFile(const QProcessEnvironment& process)
{
    const QString runtime = process.value(QStringLiteral("XDG_RUNTIME_DIR"));
    return (runtime.startsWith(QLatin1Char('/')) ? runtime : configHome(process)) + QLatin1Char('/') +
           RotationSchedule::kUnit + QStringLiteral(".lock");
}

// Returns bare names, sorted so that the result does not hang on the order in which the file
// system lists them. A folder that cannot be listed gives an empty list, which the callers report
// just like a folder without pictures.
QStringList BackgroundRotation::picturesIn(const QString& folder)
{
    const WildcardPattern pictures(FileTypeFilter().pattern());
    QVector<native::NativeEntry> entries;
    QStringList names;
    if (!native::listFolder(
            folder, native::EntryKind::Files, [&](const QString& name) { return pictures.matches(name); }, entries))
        return names;
    for (const native::NativeEntry& e : std::as_const(entries))
        names << e.name;
    names.sort(Qt::CaseInsensitive);
    return names;
}

int BackgroundRotation::rotate(Context& context, const QString& source, const QString& folder,
                               const StartRequest& request, QString* error, QString* how)
{
    // Checked before anything changes: a rotation whose timer or entry
    // could not name this program is not started at all.
    if (const QString why = RotationSchedule::unwritableProgram(context.program); !why.isEmpty()) {
        *error = why + QLatin1Char('.');
        return 1;
    }
    RotationState state;
    if (!request.fit.isEmpty()) {
        const auto fit = fitFromWord(request.fit);
        if (!fit) {
            *error =
                QStringLiteral("--fit takes fill, fit, stretch, centre, tile or span, not \"%1\".").arg(request.fit);
            return 1;
        }
        state.fit = *fit;
    } else {
        state.fit = fitFromWord(context.settings.backgroundFit()).value_or(BackgroundFit::Fill);
    }
    if (!native::isFolder(folder)) {
        *error = QStringLiteral("%1 is not a folder.").arg(displayName(folder));
        return 1;
    }
    const QStringList pictures = picturesIn(folder);
    if (pictures.isEmpty()) {
        *error = QStringLiteral("%1 has no pictures to rotate.").arg(displayName(source));
        return 1;
    }
    state.source = source;
    // change appends a picture's name to this directly, so `folder` has to end with a slash.
    // `source` is used for messages.
    state.folder = folder;
    state.minutes = request.everyMinutes;
    state.shuffle = request.shuffle;
    state.perScreen = request.perScreen;
    state.desktop = context.process.value(QStringLiteral("XDG_CURRENT_DESKTOP"));
    state.seed = QRandomGenerator::global()->generate();
    state.refresh(pictures);

    // change reads its state from the settings, so the new one must be stored before the call. The
    // old text is kept to put an earlier rotation back if the first picture fails.
    const QString before = context.settings.rotation();
    if (!context.settings.setRotation(state.toText())) {
        *error = QStringLiteral("the settings file could not be written.");
        return 1;
    }
    // The first picture now: a rotation that cannot show one is not set up.
    if (change(context, true, error) != 0) {
        context.settings.setRotation(before);
        return 1;
    }
    const QString units = unitFolder(context.process);
    const QString service = units + RotationSchedule::kUnit + QStringLiteral(".service");
    const QString timer = units + RotationSchedule::kUnit + QStringLiteral(".timer");
    // A user manager answers: a timer that outlives the window and comes
    // back with every login.
    if (systemctl(context.process, {QStringLiteral("show-environment")})) {
        if (!writeText(service, RotationSchedule::serviceUnit(context.program), error) ||
            !writeText(timer, RotationSchedule::timerUnit(state.minutes), error))
            return 1;
        QString said;
        // The order matters: the manager has to read the new files before it can enable the timer,
        // enabling covers later logins, and restart instead of start makes a timer that is already
        // running take up a new interval.
        if (!systemctl(context.process, {QStringLiteral("daemon-reload")}, &said) ||
            !systemctl(context.process, {QStringLiteral("enable"), RotationSchedule::kUnit + QStringLiteral(".timer")},
                       &said) ||
            !systemctl(context.process, {QStringLiteral("restart"), RotationSchedule::kUnit + QStringLiteral(".timer")},
                       &said)) {
            *error = QStringLiteral("the timer could not be started: %1").arg(said);
            return 1;
        }
        // An entry left by an earlier rotation would start a loop at login and change the
        // background alongside the timer.
        QFile::remove(autostartFile(context.process));
        if (how)
            *how = QStringLiteral("systemd");
        return 0;
    }
    // No user manager: an autostart entry for the next logins, and the loop now.
    if (!writeText(autostartFile(context.process), RotationSchedule::autostartEntry(context.program), error))
        return 1;
    // Detached, so the loop outlives this process. If one is running already, the new one finds
    // its lock taken and ends at once.
    QProcess::startDetached(context.program, {QStringLiteral("--rotate-backgrounds")});
    if (how)
        *how = QStringLiteral("autostart");
    return 0;
}

int BackgroundRotation::change(Context& context, bool forward, QString* error)
{
    // Held until the method returns, so that loading, setting and storing cannot mix with another
    // process doing the same. Of two changes at once, the second waits up to 30 seconds and then
    // goes on from the place the first one stored.
    QLockFile lock(lockFile(context.process));
    lock.setStaleLockTime(5 * 60 * 1000);
    if (!lock.tryLock(kLockWaitMs)) {
        // Held by another change, or not to be made at all (a read-only
        // folder, no runtime folder): each said as it is.
        *error = lock.error() == QLockFile::LockFailedError
                     ? QStringLiteral("another change of the background is still running.")
                     : QStringLiteral("the lock file %1 cannot be made (%2), so the background is left as it is.")
                           .arg(displayName(lockFile(context.process)), lock.error() == QLockFile::PermissionError
                                                                            ? QStringLiteral("permission denied")
                                                                            : QStringLiteral("the folder is unusable"));
        return 1;
    }
    std::optional<RotationState> state = loadState(context.settings);
    if (!state) {
        *error = QStringLiteral("no rotating background is set up (start one with --rotate).");
        return 1;
    }
    if (!native::isFolder(state->folder)) {
        *error = QStringLiteral("the folder of the rotating background, %1, is gone.").arg(displayName(state->folder));
        return 1;
    }
    // Files may have come or gone since the last change, so the state gets the present list before
    // a picture is chosen.
    state->refresh(picturesIn(state->folder));
    if (state->order.isEmpty()) {
        *error = QStringLiteral("%1 has no pictures left.").arg(displayName(state->source));
        return 1;
    }
    // The desktop the rotation was started on, when the timer's run does not say.
    if (qEnvironmentVariableIsEmpty("XDG_CURRENT_DESKTOP") && !state->desktop.isEmpty())
        qputenv("XDG_CURRENT_DESKTOP", state->desktop.toUtf8());
    // One empty name stands for all screens together. With a picture per screen and more than one
    // screen, each name gets a pass of its own through the loop below.
    QStringList screens{QString()};
    if (state->perScreen && context.desktop.screens().size() > 1) {
        screens.clear();
        for (const ScreenInfo& s : context.desktop.screens())
            screens << s.name;
    }
    const int count = int(screens.size());
    // The loop below always steps forward once per screen, so going back has to overshoot. With
    // two screens that is four steps back and two forward, a net move of two. The test accepts
    // every name because nothing is shown on the way.
    if (!forward) {
        // Back past the pictures shown now and the ones before them.
        for (int i = 0; i < 2 * count; ++i)
            state->step(false, [](const QString&) { return true; });
    }
    const QSize twips = context.desktop.screenSizeTwips();
    const QSize screenPixels(twipsToPixels(twips.width()), twipsToPixels(twips.height()));
    for (const QString& screen : std::as_const(screens)) {
        QString copy;
        bool madeNow = false;
        // The test does the real work: it prepares the candidate and refuses it when no copy
        // results, so unreadable pictures are passed over. `copy` and `madeNow` then belong to the
        // accepted picture.
        const QString name = state->step(true, [&](const QString& candidate) {
            Failure failure;
            copy =
                WallpaperCommand::prepare(context.decoder, state->folder + candidate, screenPixels, &madeNow, &failure);
            return !copy.isEmpty();
        });
        if (name.isEmpty()) {
            *error = QStringLiteral("none of the pictures in %1 can be shown.").arg(displayName(state->folder));
            return 1;
        }
        BackgroundRequest request;
        // The rotation's fit is used as it is, for small pictures too, unlike a single picture set
        // without --fit.
        request.fit = state->fit;
        request.screen = screen;
        const BackgroundResult result =
            BackgroundCommandLine::setCopy(copy, madeNow, request, context.desktop, context.settings, context.decoder);
        if (!result.ok) {
            *error = QStringLiteral("the background was not set: %1").arg(result.error);
            return 1;
        }
        state->shown(name);
    }
    // Reached only when every screen has taken its picture. An earlier return leaves the stored
    // place alone, so the next run starts from there again.
    if (!context.settings.setRotation(state->toText())) {
        *error = QStringLiteral("the settings file could not be written.");
        return 1;
    }
    return 0;
}

int BackgroundRotation::stop(Context& context, QString* /*error*/)
{
    // A running change stores its state as its last step, which would bring back a rotation
    // cleared in the meantime; hence the wait for it.
    QLockFile lock(lockFile(context.process));
    lock.setStaleLockTime(5 * 60 * 1000);
    lock.tryLock(kLockWaitMs);
    context.settings.setRotation(QString());
    const QString units = unitFolder(context.process);
    const QString timer = units + RotationSchedule::kUnit + QStringLiteral(".timer");
    if (QFile::exists(timer)) {
        // The timer is stopped and disabled while its file still exists; the reload after the
        // removal makes the manager forget both units.
        systemctl(context.process, {QStringLiteral("disable"), QStringLiteral("--now"),
                                    RotationSchedule::kUnit + QStringLiteral(".timer")});
        QFile::remove(timer);
        QFile::remove(units + RotationSchedule::kUnit + QStringLiteral(".service"));
        systemctl(context.process, {QStringLiteral("daemon-reload")});
    }
    // The loop sees the state gone and ends by itself.
    QFile::remove(autostartFile(context.process));
    return 0;
}

int BackgroundRotation::loop(Context& context)
{
    // A lock apart from the one change takes, because this one is held for the whole life of the
    // loop. A stale time of 0 means its age never makes it stale, however long the loop runs.
    QLockFile running(lockFile(context.process) + QStringLiteral(".loop"));
    running.setStaleLockTime(0);
    if (!running.tryLock(0))
        return 0; // one loop is enough
    for (;;) {
        const std::optional<RotationState> state = loadState(context.settings);
        if (!state)
            return 0;
        // Read anew on each pass, since every change stores a different text.
        const QString text = context.settings.rotation();
        QElapsedTimer waited;
        waited.start();
        bool restart = false;
        // Each pass waits first, as rotate has already shown a picture. Sleeping a second at a
        // time lets a stop be noticed soon, and the 64-bit product keeps long intervals from
        // overflowing.
        while (waited.elapsed() < qint64(state->minutes) * 60 * 1000) {
            QThread::msleep(1000);
            // Stopped, or started again with other settings: look again.
            const QString now = context.settings.rotation();
            if (now.isEmpty())
                return 0;
            // A differing text alone is no reason to start over, since any change moves the stored
            // place. Only a new interval is: going from 10 to 30 minutes four minutes into the
            // wait begins a full 30.
            if (now != text && RotationState::fromText(now)->minutes != state->minutes) {
                restart = true;
                break;
            }
        }
        if (restart)
            continue;
        QString error;
        // A failed change is reported and the loop goes on, so a folder that is missing for a
        // while is tried again after the next interval.
        if (change(context, true, &error) != 0)
            std::fprintf(stderr, "marrowfen-browser: %s\n", error.toLocal8Bit().constData());
    }
}

} // namespace mf
