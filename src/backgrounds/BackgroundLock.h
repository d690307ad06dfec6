#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <memory>

class QLockFile;

namespace mf {

// The one lock every change of the background takes, whoever makes it (the
// menu, the dialog, --set-background, the rotation's timer and loop), held
// from the copy's making until the desktop's answer and the tidying of the
// backgrounds folder: two changes at once wait for each other instead of
// mixing one's picture with the other's fit. A file in $XDG_RUNTIME_DIR
// (else the configuration folder); a holder gone for five minutes no longer
// holds it.
class BackgroundLock {
public:
    explicit BackgroundLock(const QProcessEnvironment& process);
    ~BackgroundLock();

    // Waits up to `waitMs` for it; false with why in `error` (held by
    // another change, or the file cannot be made at all).
    bool take(int waitMs, QString* error);

    static QString path(const QProcessEnvironment& process);
    // How long a command without a window waits for another change.
    static constexpr int kWaitMs = 30000;

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

} // namespace mf
