/*
 * Turns what a start was asked to open into a hand-over and back again. When sending, fromStart
 * gathers the URIs and tokens, and platformData packs the tokens for the bus. When receiving,
 * fromPlatformData restores the same struct, and request makes of its URIs what the running
 * program opens.
 */
#include "HandOver.h"

#include "core/FileUri.h"

#include <QProcessEnvironment>

namespace mf {

namespace {
const QString kStartupIdKey = QStringLiteral("desktop-startup-id");
const QString kActivationTokenKey = QStringLiteral("activation-token");
} // namespace

HandOver HandOver::fromStart(const StartRequest& request, const QProcessEnvironment& environment)
{
    HandOver h;
    // A missing path wins over folder and file. Those two are joined as they stand: folder "/a/"
    // and file "b.png" give "/a/b.png", so the folder has to bring its own '/'.
    const QString path = !request.missing.isEmpty() ? request.missing : request.folder + request.file;
    if (!path.isEmpty())
        h.uris << QString::fromLatin1(fileUri(path));
    h.startupId = environment.value(QStringLiteral("DESKTOP_STARTUP_ID"));
    h.activationToken = environment.value(QStringLiteral("XDG_ACTIVATION_TOKEN"));
    return h;
}

QVariantMap HandOver::platformData() const
{
    QVariantMap data;
    if (!startupId.isEmpty())
        data.insert(kStartupIdKey, startupId);
    if (!activationToken.isEmpty())
        data.insert(kActivationTokenKey, activationToken);
    return data;
}

HandOver HandOver::fromPlatformData(const QStringList& uris, const QVariantMap& data)
{
    HandOver h;
    h.uris = uris;
    h.startupId = data.value(kStartupIdKey).toString();
    h.activationToken = data.value(kActivationTokenKey).toString();
    return h;
}

StartRequest HandOver::request() const
{
    // One URI of another kind refuses the whole list, local files included.
    for (const QString& uri : uris) {
        if (!uri.startsWith(QLatin1String("file://"))) {
            StartRequest refused;
            refused.action = StartRequest::Action::Refuse;
            refused.output =
                QStringLiteral("marrowfen-browser: %1 was handed over, but only local files (file://) open.\n")
                    .arg(uri);
            return refused;
        }
    }
    return StartRequest::forPaths(uris, QStringLiteral("/"));
}

} // namespace mf
