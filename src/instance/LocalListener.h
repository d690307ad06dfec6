#pragma once

#include "HandOver.h"

#include <QHash>
#include <QObject>

class QLocalServer;
class QLocalSocket;

namespace mf {

// The running program's end of the per-user hand-over socket, for sessions
// without a session bus: takes a second start's message (HandOverWire) from
// a process of this user only, answers "ok", and reports it. A connection
// from another user, a message that is not valid, or one that does not come
// whole within a few seconds is dropped with a line on standard error.
class LocalListener : public QObject {
    Q_OBJECT
public:
    explicit LocalListener(QObject* parent = nullptr);
    ~LocalListener() override;

    // Listens at `path` (owner-only), replacing a socket file left by a run
    // that ended without removing it: the caller has found nobody answering
    // there, under the runtime folder's lock. The file goes with the listener.
    bool listen(const QString& path, QString* why);

signals:
    void arrived(const mf::HandOver& handOver);

private:
    void accept();
    void read(QLocalSocket* socket);

    QLocalServer* server_ = nullptr;
    QHash<QLocalSocket*, QByteArray> received_; // what each connection has sent so far
};

} // namespace mf
