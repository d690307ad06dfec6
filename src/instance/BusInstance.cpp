/*
 * Lets one process per session hold a bus name and others pass their hand-over to it. A starting
 * program can ask whether the name has an owner, deliver to that owner, or claim the name itself;
 * after a successful claim, calls from later starts come out of the arrived signal. All of this
 * goes over one private connection, which the destructor closes.
 */
#include "BusInstance.h"

#include "ApplicationService.h"
#include "core/NativePath.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcessEnvironment>

#include <sys/stat.h>

namespace mf {

namespace {
// Its own connection, so a bus the program uses for other things (the
// desktop's portal) is not affected by the name.
const QString kConnection = QStringLiteral("marrowfen-browser-instance");

// Object paths allow only letters, digits and underscores between slashes, so "org.example.My-App"
// becomes "/org/example/My_App".
QString objectPath(const QString& name)
{
    QString path = QLatin1Char('/') + name;
    path.replace(QLatin1Char('.'), QLatin1Char('/')).replace(QLatin1Char('-'), QLatin1Char('_'));
    return path;
}
} // namespace

const QString BusInstance::kName = QStringLiteral(MF_APP_ID);
const QString BusInstance::kPath = objectPath(QStringLiteral(MF_APP_ID));

bool BusInstance::sessionBusRuns(const QProcessEnvironment& environment)
{
    if (!environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")).isEmpty())
        return true;
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    struct stat st {};
    // Without an address in the environment, a socket named "bus" in the runtime folder counts as
    // a bus; a plain file of that name does not.
    return !runtime.isEmpty() && ::stat(pathToNative(runtime + QStringLiteral("/bus")).constData(), &st) == 0 &&
           S_ISSOCK(st.st_mode);
}

BusInstance::BusInstance(QObject* parent)
    : QObject(parent), bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection))
{
}

BusInstance::~BusInstance()
{
    // The name goes before the object, so that nobody finds the name owned with nothing answering
    // at its path.
    if (owner_)
        bus_.unregisterService(kName);
    bus_.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(kConnection);
}

bool BusInstance::nameHasOwner() const
{
    // The connection is tested first because interface() is null without one.
    return bus_.isConnected() && bus_.interface()->isServiceRegistered(kName).value();
}

Delivery BusInstance::deliver(const HandOver& handOver, int timeoutMs) const
{
    QDBusMessage call =
        handOver.uris.isEmpty()
            ? QDBusMessage::createMethodCall(kName, kPath, QStringLiteral("org.freedesktop.Application"),
                                             QStringLiteral("Activate"))
            : QDBusMessage::createMethodCall(kName, kPath, QStringLiteral("org.freedesktop.Application"),
                                             QStringLiteral("Open"));
    // Open takes the files before the platform data, Activate the platform data alone, so the
    // order of these appends is the call's signature.
    if (!handOver.uris.isEmpty())
        call << handOver.uris;
    call << handOver.platformData();
    // Only the name's present owner: never start one through the bus.
    call.setAutoStartService(false);
    const QDBusMessage reply = bus_.call(call, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return {Delivery::Outcome::Delivered, {}};
    // These two errors mean the name has no owner, as when it quit after being looked up. Anything
    // else, a timeout included, is Failed: an owner may exist but did not answer properly.
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return {Delivery::Outcome::NoneThere, {}};
    return {Delivery::Outcome::Failed, reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage()};
}

bool BusInstance::claim(QString* why)
{
    if (!service_) {
        service_ = new ApplicationService(this);
        connect(service_, &ApplicationService::arrived, this, &BusInstance::arrived);
        // The object is registered before the name is requested, since calls can come in as soon
        // as the name is held.
        if (!bus_.registerObject(kPath, service_, QDBusConnection::ExportAllSlots)) {
            if (why)
                *why = bus_.lastError().message();
            return false;
        }
    }
    // Without queueing, a name already held is refused at once instead of passing to this process
    // later, when the holder quits.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus_.interface()->registerService(
        kName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    owner_ = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    if (!owner_ && why)
        *why = reply.isValid() ? QStringLiteral("another process holds %1").arg(kName) : reply.error().message();
    return owner_;
}

} // namespace mf
