/*
 * Turns calls arriving over D-Bus into one arrived signal; an activation is a hand-over with an
 * empty list of files.
 */
#include "ApplicationService.h"

#include <QDBusError>

namespace mf {

void ApplicationService::Activate(const QVariantMap& platformData)
{
    emit arrived(HandOver::fromPlatformData({}, platformData));
}

void ApplicationService::Open(const QStringList& uris, const QVariantMap& platformData)
{
    emit arrived(HandOver::fromPlatformData(uris, platformData));
}

void ApplicationService::ActivateAction(const QString& name, const QVariantList&, const QVariantMap&)
{
    // Sending the error through QDBusContext also suppresses the ordinary empty reply.
    sendErrorReply(QDBusError::NotSupported, QStringLiteral("Marrowfen Browser has no action named \"%1\".").arg(name));
}

} // namespace mf
