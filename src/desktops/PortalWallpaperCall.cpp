/*
 * Asks the desktop portal over D-Bus to set a picture as wallpaper and reports one outcome to the
 * caller's callback. The call's own reply merely names a request object; the result arrives later
 * as that object's Response signal, so listening starts before the call goes out. The picture
 * travels as an open file descriptor first, and as a URI where that cannot be done. Replies, the
 * signal and the timeout all end in finish(), which lets the first of them through and ignores the
 * rest.
 */
#include "PortalWallpaperCall.h"

#include "core/FileUri.h"
#include "core/NativePath.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>

namespace mf {

namespace {

const char kService[] = "org.freedesktop.portal.Desktop";
const char kPath[] = "/org/freedesktop/portal/desktop";
const char kInterface[] = "org.freedesktop.portal.Wallpaper";
const char kUnknownMethod[] = "org.freedesktop.DBus.Error.UnknownMethod";

// These errors mean nobody offers the wallpaper call, which leads to Absent; other error names
// count as Failed and carry the bus's message. UnknownMethod gets here from callUri(), since
// start() handles it earlier by trying the URI call.
bool meansAbsent(const QString& error)
{
    return error == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
           error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           error == QLatin1String(kUnknownMethod);
}

} // namespace

PortalWallpaperCall::PortalWallpaperCall(QDBusConnection bus, int timeoutMs, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), timeoutMs_(timeoutMs)
{
    timer_.setSingleShot(true);
    // The deadline for the whole exchange: it starts once in start() and is not started again when
    // callUri() takes over, so the fallback shares the time already running.
    connect(&timer_, &QTimer::timeout, this, [this] { finish(Outcome::NoAnswer); });
}

void PortalWallpaperCall::start(const QString& path, const QString& setOn, const QString& parentWindow, Done done)
{
    path_ = path;
    setOn_ = setOn;
    parentWindow_ = parentWindow;
    done_ = std::move(done);
    // A portal that is not running yet starts on the first call to it.
    const bool there = bus_.isConnected() && bus_.interface() &&
                       (bus_.interface()->isServiceRegistered(QLatin1String(kService)).value() ||
                        bus_.interface()->activatableServiceNames().value().contains(QLatin1String(kService)));
    if (!there) {
        // Put off to the event loop, so that done does not run while start() is still on the
        // caller's stack.
        QTimer::singleShot(0, this, [this] { finish(Outcome::Absent); });
        return;
    }
    // The answer comes on a request object whose path the token fixes:
    // listen there before asking, so the answer cannot be missed.
    token_ = QStringLiteral("marrowfen%1").arg(QRandomGenerator::global()->generate());
    // The request path holds the bus name without its leading colon and with dots made
    // underscores: ":1.42" becomes "1_42", giving ".../request/1_42/<token>".
    QString sender = bus_.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    listenOn(QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token_));
    timer_.start(timeoutMs_);

    const QByteArray native = pathToNative(path_);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    // The descriptor call needs both a file that opens here and a bus that can pass descriptors.
    // If either is missing the URI goes instead, and a descriptor already opened is closed, as
    // nothing else owns it.
    if (fd < 0 || !(bus_.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) {
        if (fd >= 0)
            ::close(fd);
        callUri();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("SetWallpaperFile"));
    const QVariantMap options{{QStringLiteral("handle_token"), token_},
                              {QStringLiteral("show-preview"), false},
                              {QStringLiteral("set-on"), setOn_}};
    call << parentWindow_ << QVariant::fromValue(QDBusUnixFileDescriptor(fd)) << options;
    ::close(fd); // the descriptor object holds its own duplicate
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, timeoutMs_), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        // A good reply is no result yet, it just gives the request object's path. Usually that is
        // the path already listened on, and listenOn() then does nothing.
        if (!reply.isError()) {
            listenOn(reply.value().path());
            return;
        }
        if (reply.error().name() == QLatin1String(kUnknownMethod)) {
            // Token, timer and listener stay as they are: callUri() sends the same token, so the
            // answer is expected on the same path.
            callUri(); // a portal from before SetWallpaperFile
            return;
        }
        if (meansAbsent(reply.error().name()))
            finish(Outcome::Absent);
        else
            finish(Outcome::Failed, reply.error().message());
    });
}

// The second way in, with the same options as SetWallpaperFile but a file URI in place of the
// descriptor. An unknown method means Absent here, as there is no further call to try.
void PortalWallpaperCall::callUri()
{
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("SetWallpaperURI"));
    const QVariantMap options{{QStringLiteral("handle_token"), token_},
                              {QStringLiteral("show-preview"), false},
                              {QStringLiteral("set-on"), setOn_}};
    call << parentWindow_ << QString::fromLatin1(fileUri(path_)) << options;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, timeoutMs_), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (!reply.isError())
            listenOn(reply.value().path());
        else if (meansAbsent(reply.error().name()))
            finish(Outcome::Absent);
        else
            finish(Outcome::Failed, reply.error().message());
    });
}

// Does nothing once done_ is empty, so a reply that comes after the timeout or after the Response
// cannot attach a new listener that finish() would no longer remove.
void PortalWallpaperCall::listenOn(const QString& requestPath)
{
    // Older portals may answer on another path than the token implies.
    if (requestPath == listening_ || !done_)
        return;
    bus_.connect(QLatin1String(kService), requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                 QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
    listening_ = requestPath;
}

// Code 0 is success and 1 a cancel by the user. Any other code does not say why, so the permission
// store is asked whether an earlier Deny explains it.
void PortalWallpaperCall::onResponse(uint code, const QVariantMap&)
{
    if (code == 0)
        finish(Outcome::Set);
    else if (code == 1)
        finish(Outcome::Cancelled);
    else
        finish(deniedBefore() ? Outcome::Denied : Outcome::Refused);
}

// Blocks for up to two seconds. A failed lookup or an empty reply gives false, so the outcome is
// then the plain Refused.
bool PortalWallpaperCall::deniedBefore()
{
    // The portal keeps the user's answer in its permission store, under the
    // "wallpaper" table; a program outside a sandbox has the empty id.
    QDBusMessage lookup = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
                                                         QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
                                                         QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
                                                         QStringLiteral("Lookup"));
    lookup << QStringLiteral("wallpaper") << QStringLiteral("wallpaper");
    const QDBusMessage reply = bus_.call(lookup, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QDBusArgument table = reply.arguments().first().value<QDBusArgument>();
    QMap<QString, QStringList> permissions;
    table >> permissions;
    // An id with no entry yields an empty list, which holds no "no" and so does not count as
    // denied.
    return permissions.value(QString()).contains(QStringLiteral("no"));
}

void PortalWallpaperCall::finish(Outcome outcome, const QString& detail)
{
    if (!done_)
        return;
    timer_.stop();
    if (!listening_.isEmpty())
        bus_.disconnect(QLatin1String(kService), listening_, QStringLiteral("org.freedesktop.portal.Request"),
                        QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
    // The callback is moved out and the member cleared before the call, so a later outcome finds
    // done_ empty, and a callback that calls start() again does not have its new one wiped.
    Done done = std::move(done_);
    done_ = nullptr;
    done(outcome, detail);
}

} // namespace mf
