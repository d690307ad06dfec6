/*
 * Accepts connections on the hand-over socket and turns a valid message into an arrived signal.
 * accept checks the user and arms a time limit; read then runs whenever bytes come, gathering them
 * in received_ until decode finds the message whole or void. The work is driven by signals, so it
 * needs a running event loop.
 */
#include "LocalListener.h"

#include "HandOverWire.h"
#include "Notice.h"
#include "PeerUser.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace mf {

namespace {
// How long a second start may take to send its message once connected.
constexpr int kMessageMs = 5000;
} // namespace

LocalListener::LocalListener(QObject* parent) : QObject(parent), server_(new QLocalServer(this))
{
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &LocalListener::accept);
}

LocalListener::~LocalListener()
{
    server_->close();
}

bool LocalListener::listen(const QString& path, QString* why)
{
    // A socket file left behind would make listen fail, as its address counts as in use.
    QLocalServer::removeServer(path);
    if (server_->listen(path))
        return true;
    if (why)
        *why = server_->errorString();
    return false;
}

void LocalListener::accept()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!peerIsThisUser(int(socket->socketDescriptor()))) {
            handOverNotice(QStringLiteral("a process of another user tried to hand over a start; refused."));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A child of the socket, so the timer goes with it and cannot fire on a deleted one.
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [socket] {
            handOverNotice(QStringLiteral("a second start did not finish handing over; dropped."));
            socket->abort();
            socket->deleteLater();
        });
        deadline->start(kMessageMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The map is keyed by address: an entry left behind could pass its bytes to a later socket
        // at the same address.
        connect(socket, &QObject::destroyed, this, [this, socket] { received_.remove(socket); });
        // Bytes that came before readyRead was connected raise no signal for it.
        read(socket);
    }
}

void LocalListener::read(QLocalSocket* socket)
{
    QByteArray& received = received_[socket];
    // One byte past the limit is let in so that decode can see the message is too long.
    received += socket->read(HandOverWire::kMaxBytes + 1 - received.size());
    HandOver handOver;
    QString why;
    switch (HandOverWire::decode(received, &handOver, &why)) {
    case HandOverWire::Read::Incomplete:
        return;
    case HandOverWire::Read::Invalid:
        handOverNotice(QStringLiteral("a hand-over was not valid (%1); dropped.").arg(why));
        received_.remove(socket);
        socket->abort();
        socket->deleteLater();
        return;
    case HandOverWire::Read::Complete:
        received_.remove(socket);
        socket->write(HandOverWire::kAnswer);
        socket->flush();
        socket->disconnectFromServer();
        emit arrived(handOver);
        return;
    }
}

} // namespace mf
