/*
 * Compares the user id the kernel gives for the socket's other end with this process's own; a
 * failed query counts as no match.
 */
#include "PeerUser.h"

#include <sys/socket.h>
#include <unistd.h>

namespace mf {

bool peerIsThisUser(int socketDescriptor)
{
    struct ucred peer {};
    socklen_t size = sizeof peer;
    if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        return false;
    return peer.uid == ::getuid();
}

} // namespace mf
