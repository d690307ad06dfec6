#pragma once

#include "HandOver.h"

#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace mf {

// The running program on the session bus: org.freedesktop.Application, as
// desktops call it for a desktop entry with DBusActivatable=true (and as a
// second start does). Activate and Open report a hand-over; the program has
// no named actions, so ActivateAction answers with an error.
class ApplicationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    using QObject::QObject;

public slots:
    void Activate(const QVariantMap& platformData);
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& name, const QVariantList& parameter, const QVariantMap& platformData);

signals:
    void arrived(const mf::HandOver& handOver);
};

} // namespace mf
