#pragma once

#include "Delivery.h"
#include "HandOver.h"

#include <QDBusConnection>
#include <QObject>

class QProcessEnvironment;

namespace mf {

class ApplicationService;

// The program's place on the session bus: the well-known name of its
// desktop entry (org.marrowfen.Browser, as the desktop derives it from
// org.marrowfen.Browser.desktop) with org.freedesktop.Application at the
// object path derived from it.
class BusInstance : public QObject {
    Q_OBJECT
public:
    static const QString kName;
    static const QString kPath;

    // Whether a session bus runs to reach: its address is set, or the
    // user's bus socket is in the runtime folder. Nothing is started to
    // make one (an autolaunched bus would reach no other start).
    static bool sessionBusRuns(const QProcessEnvironment& environment);

    explicit BusInstance(QObject* parent = nullptr);
    ~BusInstance() override;

    bool connected() const { return bus_.isConnected(); }
    bool nameHasOwner() const;
    // Hands over to the name's owner: Activate, or Open with the URIs.
    Delivery deliver(const HandOver& handOver, int timeoutMs) const;
    // Takes the name, unless another process holds it; false with `why` otherwise.
    bool claim(QString* why);

signals:
    void arrived(const mf::HandOver& handOver);

private:
    QDBusConnection bus_;
    ApplicationService* service_ = nullptr;
    bool owner_ = false;
};

} // namespace mf
