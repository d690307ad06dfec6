#pragma once

#include "core/FileOrder.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace mf {

class Decoder;
class Desktop;
class SettingsStore;
struct StartRequest;

// A background that changes by itself from a folder's pictures, without a
// window: --rotate starts it (the state in the settings file, and a
// RotationTimer), --next-background and --previous-background change it at
// once, --stop-rotating ends it and removes the timer. Each change takes
// the background's lock (BackgroundLock). Each returns the exit
// status, with one line saying why in `error` when it is not 0.
class BackgroundRotation {
public:
    struct Context {
        SettingsStore& settings;
        Desktop& desktop;
        const Decoder& decoder;
        QString program;             // the executable the timer and the loop run
        QProcessEnvironment process; // XDG_CONFIG_HOME, XDG_RUNTIME_DIR, PATH for systemctl
    };

    // `folder` holds the pictures (ending in '/'); `source` names it as the
    // user did (a category's name or the folder).
    static int rotate(Context& context, const QString& source, const QString& folder, const StartRequest& request,
                      QString* error, QString* how = nullptr);
    static int change(Context& context, bool forward, QString* error);
    static int stop(Context& context, QString* error);
    // The autostart entry's loop: a change every interval, until stopped.
    static int loop(Context& context);

    // The folder's pictures (names), in the file list's order.
    static QStringList picturesIn(const QString& folder, const SortOrder& order = {});
};

} // namespace mf
