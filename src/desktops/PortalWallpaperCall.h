#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace mf {

// One request to the desktop portal's Wallpaper interface, asynchronous:
// SetWallpaperFile with the picture opened read-only (SetWallpaperURI only
// when the portal does not know that method), then the answer as a signal on
// the request object, waited for at most the given time.
class PortalWallpaperCall : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Set,       // the portal says it set the picture
        Absent,    // no portal with a wallpaper part: the desktop's own way is next
        Cancelled, // the user cancelled the portal's dialog
        Denied,    // refused at once: the user once answered Deny and the portal keeps it
        Refused,   // the portal could not set it
        NoAnswer,  // no answer in time
        Failed,    // the call itself failed (detail says why)
    };
    using Done = std::function<void(Outcome, const QString& detail)>;

    PortalWallpaperCall(QDBusConnection bus, int timeoutMs, QObject* parent = nullptr);

    // `setOn` is "background", "lockscreen" or "both". `done` is called once,
    // from the event loop.
    void start(const QString& path, const QString& setOn, const QString& parentWindow, Done done);

private slots:
    void onResponse(uint code, const QVariantMap& results);

private:
    void callUri();
    void listenOn(const QString& requestPath);
    void finish(Outcome outcome, const QString& detail = {});
    bool deniedBefore();

    QDBusConnection bus_;
    int timeoutMs_;
    QTimer timer_;
    QString path_, setOn_, parentWindow_, token_, listening_;
    Done done_;
};

} // namespace mf
