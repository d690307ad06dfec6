/*
 * Steps the desktop background through a folder's pictures, keeping its progress as text in the
 * settings so that separate runs of the program carry on from one another. rotate() stores a new
 * state, shows the first picture through change() and then starts the timer. change() loads the
 * state, advances it and saves it again under the background lock. loop() calls change() after
 * each interval and ends once the stored text is empty, which is how stop() reaches it.
 */
#include "BackgroundRotation.h"

#include "BackgroundCommandLine.h"
#include "BackgroundLock.h"
#include "RotationTimer.h"
#include "WallpaperCommand.h"
#include "backgrounds/RotationSchedule.h"
#include "backgrounds/RotationState.h"
#include "core/FileTypeFilter.h"
#include "core/NativeFs.h"
#include "core/NativePath.h"
#include "core/SettingsStore.h"
#include "core/StartRequest.h"
#include "core/WildcardPattern.h"
#include "ui/Desktop.h"

#include <QElapsedTimer>
#include <QLockFile>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>

namespace mf {

namespace {

std::optional<RotationState> loadState(SettingsStore& settings)
{
    return RotationState::fromText(settings.rotation());
}

// An in-order rotation steps through its folder as the file list is sorted
// (by name when the settings name no order).
QStringList picturesOf(const QString& folder, const SettingsStore& settings)
{
    return BackgroundRotation::picturesIn(folder, settings.fileOrder().value_or(SortOrder{}));
}

} // namespace

// A folder that cannot be listed gives an empty list, just as one without pictures does, so
// rotate() and change() check isFolder first to tell the two apart.
QStringList BackgroundRotation::picturesIn(const QString& folder, const SortOrder& order)
{
    const WildcardPattern pictures(FileTypeFilter().pattern());
    QVector<native::NativeEntry> entries;
    QStringList names;
    if (!native::listFolder(
            folder, native::EntryKind::Files, [&](const QString& name) { return pictures.matches(name); }, entries))
        return names;
    // Holds what the sort needs beside the name. The names are moved out of entries, which must
    // not be read after the copy.
    struct Picture {
        QString name;
        std::int64_t size;
        std::int64_t mtime;
        SortKeys keys;
    };
    std::vector<Picture> sorted;
    sorted.reserve(std::size_t(entries.size()));
    for (native::NativeEntry& e : entries)
        sorted.push_back(Picture{std::move(e.name), e.size, e.mtime, {}});
    FileOrder(order).sort(sorted);
    for (Picture& p : sorted)
        names << std::move(p.name);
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
    std::optional<BackgroundFit> fit;
    if (!BackgroundCommandLine::readFit(request.fit, &fit, error))
        return 1;
    RotationState state;
    // The --fit word wins, then the fit in the settings, then Fill when neither names one.
    state.fit = fit.value_or(fitFromWord(context.settings.backgroundFit()).value_or(BackgroundFit::Fill));
    if (!native::isFolder(folder)) {
        *error = QStringLiteral("%1 is not a folder.").arg(displayName(folder));
        return 1;
    }
    const QStringList pictures = picturesOf(folder, context.settings);
    if (pictures.isEmpty()) {
        *error = QStringLiteral("%1 has no pictures to rotate.").arg(displayName(source));
        return 1;
    }
    state.source = source;
    state.folder = folder;
    state.minutes = request.everyMinutes;
    state.shuffle = request.shuffle;
    state.perScreen = request.perScreen;
    state.desktop = context.process.value(QStringLiteral("XDG_CURRENT_DESKTOP"));
    state.seed = QRandomGenerator::global()->generate();
    state.refresh(pictures);

    // change() takes the state from the settings, not as an argument, so the new one has to be
    // stored before the first picture is tried; the old text is kept to be put back if that fails.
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
    return RotationTimer(context.program, context.process).start(state.minutes, how, error) ? 0 : 1;
}

// The state is loaded only once the lock is held, so it builds on what the last holder saved. It
// is saved after the last screen is done, so an early return does not store the steps taken until
// then.
int BackgroundRotation::change(Context& context, bool forward, QString* error)
{
    BackgroundLock lock(context.process);
    if (!lock.take(BackgroundLock::kWaitMs, error))
        return 1;
    std::optional<RotationState> state = loadState(context.settings);
    if (!state) {
        *error = QStringLiteral("no rotating background is set up (start one with --rotate).");
        return 1;
    }
    if (!native::isFolder(state->folder)) {
        *error = QStringLiteral("the folder of the rotating background, %1, is gone.").arg(displayName(state->folder));
        return 1;
    }
    state->refresh(picturesOf(state->folder, context.settings));
    if (state->order.isEmpty()) {
        *error = QStringLiteral("%1 has no pictures left.").arg(displayName(state->source));
        return 1;
    }
    // The desktop the rotation was started on, when the timer's run does not say.
    if (qEnvironmentVariableIsEmpty("XDG_CURRENT_DESKTOP") && !state->desktop.isEmpty())
        qputenv("XDG_CURRENT_DESKTOP", state->desktop.toUtf8());
    // A single empty name gives the loop below one pass with no screen named; with perScreen and
    // at least two screens, each gets a picture of its own.
    QStringList screens{QString()};
    if (state->perScreen && context.desktop.screens().size() > 1) {
        screens.clear();
        for (const ScreenInfo& s : context.desktop.screens())
            screens << s.name;
    }
    const int count = int(screens.size());
    // The loop below always steps forward, so going back first rewinds two rounds. With two
    // screens showing C and D after A and B, four steps back lead to A and B being shown again.
    // The callback accepts each candidate, so nothing is decoded on the way.
    if (!forward) {
        // Back past the pictures shown now and the ones before them.
        for (int i = 0; i < 2 * count; ++i)
            state->step(false, [](const QString&) { return true; });
    }
    const QSize screenPixels = WallpaperCommand::screenPixels(context.desktop);
    for (const QString& screen : std::as_const(screens)) {
        QString copy;
        bool madeNow = false;
        // The callback fills copy and madeNow as it goes, so once a candidate is accepted they
        // belong to the name returned. An empty copy turns the candidate down.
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
        request.fit = state->fit;
        request.screen = screen;
        const BackgroundResult result =
            WallpaperCommand::setAndWait(copy, madeNow, request, context.desktop, context.settings, context.decoder);
        if (!result.ok) {
            *error = QStringLiteral("the background was not set: %1").arg(result.error);
            return 1;
        }
        // Noted only after the desktop has taken the picture.
        state->shown(name);
    }
    if (!context.settings.setRotation(state->toText())) {
        *error = QStringLiteral("the settings file could not be written.");
        return 1;
    }
    return 0;
}

int BackgroundRotation::stop(Context& context, QString* /*error*/)
{
    BackgroundLock lock(context.process);
    QString busy;
    lock.take(BackgroundLock::kWaitMs, &busy); // stopped even when another change holds it
    // Emptying the setting is what ends a running loop(), which looks at it about once a second;
    // removing the timer alone would not reach it.
    context.settings.setRotation(QString());
    RotationTimer(context.program, context.process).stop();
    return 0;
}

int BackgroundRotation::loop(Context& context)
{
    // A lock apart from the background's, which change() takes and releases on each round while
    // this one is held as long as the loop lives. The stale time of 0 turns off expiry by age,
    // which would otherwise let a second loop in.
    QLockFile running(BackgroundLock::path(context.process) + QStringLiteral(".loop"));
    running.setStaleLockTime(0);
    if (!running.tryLock(0))
        return 0; // one loop is enough
    for (;;) {
        const std::optional<RotationState> state = loadState(context.settings);
        if (!state)
            return 0;
        const QString text = context.settings.rotation();
        QElapsedTimer waited;
        waited.start();
        bool restart = false;
        // Widened before multiplying: as a 32-bit int the product would overflow from 35792
        // minutes on.
        while (waited.elapsed() < qint64(state->minutes) * 60 * 1000) {
            // Slept in one-second slices so that a stop or a new interval is noticed soon, not at
            // the end of the wait.
            QThread::msleep(1000);
            // Stopped, or started again with other settings: look again.
            const QString now = context.settings.rotation();
            if (now.isEmpty())
                return 0;
            // change() rewrites the text too, as when Next Background runs, so a different text
            // alone does not restart the wait. A different interval does: going from 10 to 30
            // minutes begins a fresh wait of 30.
            if (now != text && RotationState::fromText(now)->minutes != state->minutes) {
                restart = true;
                break;
            }
        }
        if (restart)
            continue;
        QString error;
        // A failed change is reported and the loop goes on; the next try comes after another full
        // interval.
        if (change(context, true, &error) != 0)
            std::fprintf(stderr, "marrowfen-browser: %s\n", error.toLocal8Bit().constData());
    }
}

} // namespace mf
