#pragma once

#include "core/StartRequest.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

class QProcessEnvironment;

namespace mf {

// What a second start hands the running program: what it was given to open,
// as the file:// URIs of the paths' exact bytes (made absolute against the
// second start's own working folder), and what lets the running program's
// window come to the front: the launcher's X11 startup notification id or
// its Wayland activation token. No URI: only come to the front.
struct HandOver {
    QStringList uris;
    QString startupId;
    QString activationToken;

    // The hand-over of a start that opens `request` (its folder, its picture
    // or its missing path), with the tokens the launcher left in `environment`.
    static HandOver fromStart(const StartRequest& request, const QProcessEnvironment& environment);

    // org.freedesktop.Application's platform data ("desktop-startup-id",
    // "activation-token"), both ways; other entries are ignored.
    QVariantMap platformData() const;
    static HandOver fromPlatformData(const QStringList& uris, const QVariantMap& data);

    // What the running program opens, as a first start given the first URI
    // would: anything but a file:// URI (a relative path, another scheme, an
    // option) is refused, never read as an option or a path of its own.
    StartRequest request() const;

    bool operator==(const HandOver&) const = default;
};

} // namespace mf
