/*
 * Sets one picture as the background without a window and turns the outcome into an exit status.
 * setBackground settles the fit, has the picture prepared as a copy and passes it to setCopy,
 * which composes it for the screens, hands it to the desktop and blocks until the answer is there.
 * Files made on the way are removed again on failure.
 */
#include "BackgroundCommandLine.h"

#include "FileSystemOps.h"
#include "WallpaperCommand.h"
#include "core/NativePath.h"
#include "core/SettingsStore.h"
#include "core/StartRequest.h"
#include "core/Twips.h"
#include "ui/Desktop.h"

#include <QEventLoop>

#include <optional>

namespace mf {

int BackgroundCommandLine::setBackground(const StartRequest& start, Desktop& desktop, SettingsStore& settings,
                                         const Decoder& decoder, QString* error)
{
    BackgroundRequest request;
    std::optional<BackgroundFit> fit;
    if (!start.fit.isEmpty()) {
        fit = fitFromWord(start.fit);
        if (!fit) {
            *error = QStringLiteral("--fit takes fill, fit, stretch, centre, tile or span, not \"%1\".").arg(start.fit);
            return 1;
        }
    }
    request.screen = start.screen;
    request.target = start.both         ? BackgroundTarget::Both
                     : start.lockScreen ? BackgroundTarget::LockScreen
                                        : BackgroundTarget::Desktop;
    const QSize twips = desktop.screenSizeTwips();
    const QSize screen(twipsToPixels(twips.width()), twipsToPixels(twips.height()));
    bool madeNow = false;
    Failure failure;
    QSize size;
    const QString copy = WallpaperCommand::prepare(decoder, start.background, screen, &madeNow, &failure, &size);
    if (copy.isEmpty()) {
        *error = QStringLiteral("%1 was not set: %2").arg(displayName(start.background), failure.description);
        return 1;
    }
    // Decided only now because the default depends on the picture's size, which prepare fills in.
    // A fit given on the command line wins; a stored word that is not a fit counts as Fill.
    request.fit =
        fit ? *fit : defaultFitFor(size, screen, fitFromWord(settings.backgroundFit()).value_or(BackgroundFit::Fill));
    const BackgroundResult result = setCopy(copy, madeNow, request, desktop, settings, decoder);
    if (result.ok)
        return 0;
    *error = QStringLiteral("the background was not set: %1").arg(result.error);
    return 1;
}

BackgroundResult BackgroundCommandLine::setCopy(const QString& copy, bool madeNow, BackgroundRequest request,
                                                Desktop& desktop, SettingsStore& settings, const Decoder& decoder)
{
    QString choices;
    bool composedNow = false;
    Failure failure;
    const QString shown = WallpaperCommand::composeForScreen(copy, &request, desktop, settings, decoder, &choices,
                                                             &composedNow, &failure);
    if (shown.isEmpty()) {
        if (madeNow)
            removeFile(copy);
        return {false, QStringLiteral("the picture for the screens could not be made: %1").arg(failure.description)};
    }
    // The answer may come inside setWallpaper, before the loop runs. A quit then has no effect on
    // a later exec, which would wait for ever, so the loop is entered only while `result` is
    // empty.
    std::optional<BackgroundResult> result;
    QEventLoop loop;
    desktop.setWallpaper(shown, request, [&](const BackgroundResult& r) {
        result = r;
        loop.quit();
    });
    // No window is open: waiting here lets the portal's answer in and nothing else.
    if (!result)
        loop.exec();
    // The choices are stored only once the desktop has taken the picture, so a failure leaves the
    // stored ones as they were.
    if (result->ok) {
        if (!choices.isEmpty())
            settings.setScreenBackgrounds(choices);
        return *result;
    }
    // Only files made during this run are removed; one that was there before may still be in use.
    if (composedNow)
        removeFile(shown);
    if (madeNow)
        removeFile(copy);
    return *result;
}

} // namespace mf
