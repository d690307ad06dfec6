#pragma once

#include "desktops/BackgroundFit.h"

#include <QString>

#include <optional>

namespace mf {

class Decoder;
class Desktop;
class SettingsStore;
struct StartRequest;

// marrowfen-browser --set-background FILE [--fit FIT] [--screen NAME|all]
// [--lock-screen|--both] [--style light|dark|both] [--this-workspace],
// without a window: the picture is copied as Set As
// Desktop Background copies it, set, and read back from the desktop's own
// setting. Without --fit it gets the fit chosen last (a small picture is
// centred, as from the menu). --restore-background draws the root window's
// background set last again.
class BackgroundCommandLine {
public:
    // The exit status: 0 when the desktop's setting reads back changed;
    // otherwise 1 with one line saying why in `error`, and nothing changed.
    static int setBackground(const StartRequest& request, Desktop& desktop, SettingsStore& settings,
                             const Decoder& decoder, QString* error);

    // The fit a --fit word names (nothing for no word, the fit chosen last
    // then); false with the line saying why for a word that names none.
    static bool readFit(const QString& word, std::optional<BackgroundFit>* fit, QString* error);
};

} // namespace mf
