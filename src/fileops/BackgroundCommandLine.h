#pragma once

#include "wallpaper/BackgroundRequest.h"

#include <QString>

namespace mf {

class Decoder;
class Desktop;
class SettingsStore;
struct StartRequest;

// marrowfen-browser --set-background FILE [--fit FIT] [--screen NAME|all]
// [--lock-screen|--both], without a window: the picture is copied as Set As
// Desktop Background copies it, set, and read back from the desktop's own
// setting. Without --fit it gets the fit chosen last (a small picture is
// centred, as from the menu).
class BackgroundCommandLine {
public:
    // The exit status: 0 when the desktop's setting reads back changed;
    // otherwise 1 with one line saying why in `error`, and nothing changed.
    static int setBackground(const StartRequest& request, Desktop& desktop, SettingsStore& settings,
                             const Decoder& decoder, QString* error);

    // Hands a copy made by WallpaperCommand::prepare to the desktop and waits
    // for its answer (composing one image of all screens where needed); on a
    // failure the copy goes again when it was made for this (`madeNow`).
    static BackgroundResult setCopy(const QString& copy, bool madeNow, BackgroundRequest request, Desktop& desktop,
                                    SettingsStore& settings, const Decoder& decoder);
};

} // namespace mf
