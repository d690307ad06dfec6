/*
 * Decides whether a start becomes the running program, hands over to one, or runs alone. start
 * tries the bus, then the socket, and then takes both places; serve is the other way in, taking
 * the name first and then waiting for a call. Both search under the same lock file, which is
 * released when the unique_ptr goes out of scope. Hand-overs from the bus and the socket come out
 * through the one arrived signal.
 */
#include "SingleInstance.h"

#include "BusInstance.h"
#include "LocalDelivery.h"
#include "LocalListener.h"
#include "Notice.h"

#include <QEventLoop>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <memory>

namespace mf {

namespace {
// How long a start waits for another one to finish finding its place.
constexpr int kLockMs = 5000;

// The runtime folder's lock for finding a place, held while it lives
// (none without a runtime folder; after kLockMs a start goes on without it).
std::unique_ptr<QLockFile> lockFolder(const RuntimeFolder& runtime)
{
    if (runtime.path.isEmpty())
        return nullptr;
    auto lock = std::make_unique<QLockFile>(runtime.path + QStringLiteral("/marrowfen-browser.socket.lock"));
    lock->tryLock(kLockMs);
    return lock;
}
} // namespace

SingleInstance::SingleInstance(const QProcessEnvironment& environment, QObject* parent)
    : QObject(parent), runtime_(RuntimeFolder::find(environment))
{
    if (!runtime_.why.isEmpty())
        handOverNotice(runtime_.why + QStringLiteral("; the hand-over socket is not used."));
    // Without a bus, bus_ stays null, which start and serve test before using it.
    if (BusInstance::sessionBusRuns(environment)) {
        bus_ = new BusInstance(this);
        connect(bus_, &BusInstance::arrived, this, &SingleInstance::arrived);
    }
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath() const
{
    return runtime_.path.isEmpty() ? QString() : runtime_.path + QStringLiteral("/marrowfen-browser.socket");
}

SingleInstance::Start SingleInstance::start(const HandOver& handOver)
{
    // Held until start returns, so another start waits (up to kLockMs) instead of searching
    // between this one's search and its claim.
    const auto lock = lockFolder(runtime_);
    // NoneThere is ruled out before each call, so what is not Delivered has Failed.
    auto handedOver = [](const Delivery& d) {
        if (d.outcome == Delivery::Outcome::Failed)
            handOverNotice(QStringLiteral("the running Marrowfen Browser did not take this start (%1); this one "
                                          "opens a window of its own.")
                               .arg(d.why));
        return d.outcome == Delivery::Outcome::Delivered ? Start::HandedOver : Start::Alone;
    };
    const bool onBus = bus_ && bus_->connected();
    if (onBus && bus_->nameHasOwner()) {
        // Failed ends the search as well: a program is there, so this start does not go on to take
        // its places.
        if (const Delivery d = bus_->deliver(handOver, kAnswerMs); d.outcome != Delivery::Outcome::NoneThere)
            return handedOver(d);
    }
    if (!runtime_.path.isEmpty()) {
        if (const Delivery d = deliverLocally(socketPath(), handOver, kAnswerMs);
            d.outcome != Delivery::Outcome::NoneThere)
            return handedOver(d);
    }
    // The first: the name (another start may have taken it meanwhile
    // without the lock, having no runtime folder), then the socket.
    QString why;
    if (onBus && !bus_->claim(&why)) {
        if (const Delivery d = bus_->deliver(handOver, kAnswerMs); d.outcome != Delivery::Outcome::NoneThere)
            return handedOver(d);
        handOverNotice(
            QStringLiteral("could not take the name %1 on the session bus (%2).").arg(BusInstance::kName, why));
    }
    // Reached even when the name could not be taken: the socket alone can then make this program
    // reachable.
    takeSocket();
    // First also when neither place could be had: this program runs on either way.
    return Start::First;
}

std::optional<HandOver> SingleInstance::serve(int waitMs)
{
    {
        // The inner scope frees the lock before the wait below, so other starts are not held up
        // for waitMs.
        const auto lock = lockFolder(runtime_);
        QString why;
        if (!bus_ || !bus_->connected() || !bus_->claim(&why)) {
            handOverNotice(QStringLiteral("started by the session bus, but could not take the name %1 (%2).")
                               .arg(BusInstance::kName, bus_ ? why : QStringLiteral("no session bus")));
            return std::nullopt;
        }
        // A program reached only through the socket keeps it.
        if (!runtime_.path.isEmpty()) {
            // Listening replaces the socket file, so a live one must be ruled out first; no
            // connection within 1 s counts as nobody there.
            QLocalSocket probe;
            probe.connectToServer(socketPath());
            if (!probe.waitForConnected(1000))
                takeSocket();
        }
    }
    std::optional<HandOver> first;
    QEventLoop wait;
    // A hand-over from the bus or the socket ends the wait. The lambda writes to locals, so it is
    // disconnected before they go.
    const QMetaObject::Connection c = connect(this, &SingleInstance::arrived, &wait, [&](const HandOver& h) {
        first = h;
        wait.quit();
    });
    QTimer::singleShot(waitMs, &wait, &QEventLoop::quit);
    wait.exec();
    disconnect(c);
    if (!first)
        handOverNotice(QStringLiteral("started by the session bus, but nothing was asked of it within %1 s.")
                           .arg(waitMs / 1000.0));
    return first;
}

void SingleInstance::takeSocket()
{
    if (runtime_.path.isEmpty())
        return;
    listener_ = new LocalListener(this);
    connect(listener_, &LocalListener::arrived, this, &SingleInstance::arrived);
    QString why;
    if (!listener_->listen(socketPath(), &why)) {
        handOverNotice(QStringLiteral("could not listen at %1 (%2): later starts open windows of their own.")
                           .arg(socketPath(), why));
        delete listener_;
        listener_ = nullptr;
    }
}

} // namespace mf
