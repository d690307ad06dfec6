#pragma once

#include "core/Errors.h"
#include "desktops/BackgroundRequest.h"

#include <QSize>
#include <QString>

#include <functional>

class QWidget;

namespace mf {

class Decoder;
class Desktop;
class Messages;
class SettingsStore;
class frmBackground;

// Set As Desktop Background: the picture is first copied into the user's
// backgrounds folder ($XDG_DATA_HOME/backgrounds), so that deleting or moving
// it from the collection later leaves the wallpaper in place; a metafile is
// drawn into a PNG at the screen's size and an icon into a PNG at its own
// size, since desktops show neither. Then the desktop is asked to show the
// copy with the fit. When it cannot, the copy made for it goes again and the
// reason is shown. While the desktop has not answered (it may ask the user),
// the pointer shows busy and a second request is refused.
class WallpaperCommand {
public:
    // The folder the copies go to, ending in '/'.
    static QString backgroundsFolder();
    // The screen's size in pixels, which a copy is made for.
    static QSize screenPixels(const Desktop& desktop);

    // Makes the copy of `picture` to hand to the desktop; its path, and
    // whether it was made now (false: an identical copy was there already).
    // Empty with the failure when it could not be made.
    // `pictureSize` (optional) receives the size the desktop is given: the
    // picture's natural size, or for a drawing (a metafile, an SVG) the
    // screen-sized one it is drawn at, which is never a small picture.
    static QString prepare(const Decoder& decoder, const QString& picture, const QSize& screenPixels, bool* madeNow,
                           Failure* failure, QSize* pictureSize = nullptr);

    // The plain command: at once, with the remembered fit (a small picture
    // is centred unless the remembered fit is Tile), on all screens.
    static void run(const QString& picture, Desktop& desktop, Messages& messages, SettingsStore& settings,
                    const Decoder& decoder, QWidget* parent);
    // As chosen in the dialog.
    static void run(const QString& picture, const BackgroundRequest& request, Desktop& desktop, Messages& messages,
                    SettingsStore& settings, const Decoder& decoder, QWidget* parent);
    // Hands a copy made by prepare to the desktop (see handOver) and waits
    // for the answer, for the command line and the rotation, which have no
    // window.
    static BackgroundResult setAndWait(const QString& copy, bool madeNow, const BackgroundRequest& request,
                                       Desktop& desktop, SettingsStore& settings, const Decoder& decoder);

    // Set As Desktop Background...: the dialog, then the request it makes;
    // the fit chosen is remembered. `answer` stands in for the user in tests
    // (it gets the open dialog and returns whether to set).
    static void runDialog(const QString& picture, Desktop& desktop, Messages& messages, SettingsStore& settings,
                          const Decoder& decoder, QWidget* parent,
                          const std::function<bool(frmBackground&)>& answer = {});
    // True while a request waits for the desktop's answer.
    static bool busy();
    // The window that asks, as the portal names windows ("x11:<hex id>"), or
    // empty off X11.
    static QString parentWindowOf(QWidget* widget);

private:
    // On a desktop that keeps one picture for all screens (GNOME, MATE,
    // Cinnamon), a picture for one screen of several becomes one image of
    // the whole virtual desktop, set spanned: the other screens keep the
    // pictures chosen for them before (a screen without one, or whose
    // picture is gone or damaged, gets this picture too; a choice for a
    // screen that is gone is kept and skipped), and a lock screen set with
    // it gets the first screen's picture and fit. Returns what to hand to
    // the desktop (`copy` itself when nothing is composed) and changes
    // `request` to match; `choices` receives the settings' text to store
    // once set (every desktop: the dialog starts a screen at its last fit).
    // Empty with the failure when the composed image cannot be written.
    static QString composeForScreen(const QString& copy, BackgroundRequest* request, Desktop& desktop,
                                    SettingsStore& settings, const Decoder& decoder, QString* choices, bool* madeNow,
                                    Failure* failure);
    // Hands a copy made by prepare to the desktop, composed for the screens
    // as above; `done` gets the desktop's answer once the screens' choices
    // are kept (set) or what was made for it is removed (not set; the copy
    // too when `madeNow`). False with the failure, and the desktop not
    // asked, when the composed image cannot be made.
    static bool handOver(const QString& copy, bool madeNow, BackgroundRequest request, Desktop& desktop,
                         SettingsStore& settings, const Decoder& decoder, Failure* failure,
                         const std::function<void(const BackgroundResult&)>& done);
    static void start(const QString& picture, const BackgroundRequest& request, bool smallCentred, Desktop& desktop,
                      Messages& messages, SettingsStore& settings, const Decoder& decoder, QWidget* parent);
};

} // namespace mf
