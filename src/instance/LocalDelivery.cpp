/*
 * Sends one hand-over over a local socket with blocking waits, so it needs no event loop. The
 * peer's user is checked between connecting and writing, so nothing is sent to another user's
 * program. Each wait takes what is left of one deadline, and the outcome tells an empty place from
 * a program that did not take the message.
 */
#include "LocalDelivery.h"

#include "HandOverWire.h"
#include "PeerUser.h"

#include <QDeadlineTimer>
#include <QLocalSocket>

namespace mf {

Delivery deliverLocally(const QString& path, const HandOver& handOver, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(int(deadline.remainingTime()))) {
        // No file, or one that nobody listens at any more (a run that crashed).
        if (socket.error() == QLocalSocket::ServerNotFoundError ||
            socket.error() == QLocalSocket::ConnectionRefusedError)
            return {Delivery::Outcome::NoneThere, {}};
        return {Delivery::Outcome::Failed, socket.errorString()};
    }
    if (!peerIsThisUser(int(socket.socketDescriptor())))
        return {Delivery::Outcome::Failed,
                QStringLiteral("the program listening at %1 runs as another user").arg(path)};
    socket.write(HandOverWire::encode(handOver));
    QByteArray answer;
    while (answer.size() < HandOverWire::kAnswer.size()) {
        if (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(int(deadline.remainingTime()));
        // The answer may have come in during the wait for writing; waiting for new data then would
        // miss it.
        if (!socket.bytesAvailable() && !socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        answer += socket.read(HandOverWire::kAnswer.size() - answer.size());
    }
    if (answer == HandOverWire::kAnswer)
        return {Delivery::Outcome::Delivered, {}};
    // Without the exact answer, the deadline alone tells a silent program from one that hung up.
    return {Delivery::Outcome::Failed, deadline.hasExpired()
                                           ? QStringLiteral("it did not answer within %1 s").arg(timeoutMs / 1000.0)
                                           : QStringLiteral("it closed the connection without taking it")};
}

} // namespace mf
