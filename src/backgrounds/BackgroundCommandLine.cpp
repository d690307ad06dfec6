/*
 * Carries out a command-line request to set or restore the desktop background and returns the exit
 * status, 0 or 1, leaving the reason for a failure in *error for main to print. A restore goes
 * straight to the system's setter. A set reads the fit word, takes the lock, prepares a copy of
 * the picture and sets that copy, and a step that fails ends the run before the next begins.
 */
#include "BackgroundCommandLine.h"

#include "BackgroundLock.h"
#include "WallpaperCommand.h"
#include "core/NativePath.h"
#include "core/SettingsStore.h"
#include "core/StartRequest.h"
#include "desktops/WallpaperSetter.h"
#include "ui/Desktop.h"

namespace mf {

// An empty word succeeds with *fit left empty, which tells setBackground to choose the fit itself.
bool BackgroundCommandLine::readFit(const QString& word, std::optional<BackgroundFit>* fit, QString* error)
{
    fit->reset();
    if (word.isEmpty())
        return true;
    *fit = fitFromWord(word);
    if (!*fit)
        *error = QStringLiteral("--fit takes fill, fit, stretch, centre, tile or span, not \"%1\".").arg(word);
    return fit->has_value();
}

int BackgroundCommandLine::setBackground(const StartRequest& start, Desktop& desktop, SettingsStore& settings,
                                         const Decoder& decoder, QString* error)
{
    if (start.action == StartRequest::Action::RestoreBackground) {
        const BackgroundResult restored = WallpaperSetter::restoreOnSystem();
        if (!restored.ok)
            *error = QStringLiteral("the background was not restored: %1").arg(restored.error);
        return restored.ok ? 0 : 1;
    }
    BackgroundRequest request;
    std::optional<BackgroundFit> fit;
    if (!readFit(start.fit, &fit, error))
        return 1;
    request.screen = start.screen;
    // Any other word, the empty one included, means both styles.
    request.style = start.style == QLatin1String("light")  ? BackgroundStyle::Light
                    : start.style == QLatin1String("dark") ? BackgroundStyle::Dark
                                                           : BackgroundStyle::Both;
    request.allWorkspaces = !start.thisWorkspace;
    // With both and lockScreen set together, both wins.
    request.target = start.both         ? BackgroundTarget::Both
                     : start.lockScreen ? BackgroundTarget::LockScreen
                                        : BackgroundTarget::Desktop;
    // Taken after the fit word is read, so a mistyped --fit fails without waiting for the lock.
    BackgroundLock lock(QProcessEnvironment::systemEnvironment());
    if (!lock.take(BackgroundLock::kWaitMs, error))
        return 1;
    const QSize screen = WallpaperCommand::screenPixels(desktop);
    bool madeNow = false;
    Failure failure;
    QSize size;
    const QString copy = WallpaperCommand::prepare(decoder, start.background, screen, &madeNow, &failure, &size);
    if (copy.isEmpty()) {
        *error = QStringLiteral("%1 was not set: %2").arg(displayName(start.background), failure.description);
        return 1;
    }
    // Has to follow prepare, which fills in size. A saved fit that fitFromWord does not know
    // counts as Fill.
    request.fit =
        fit ? *fit : defaultFitFor(size, screen, fitFromWord(settings.backgroundFit()).value_or(BackgroundFit::Fill));
    const BackgroundResult result = WallpaperCommand::setAndWait(copy, madeNow, request, desktop, settings, decoder);
    if (result.ok)
        return 0;
    *error = QStringLiteral("the background was not set: %1").arg(result.error);
    return 1;
}

} // namespace mf
