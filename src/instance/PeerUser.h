#pragma once

namespace mf {

// Whether the process at the other end of a connected local socket runs as
// this program's user (the kernel's SO_PEERCRED, fixed at connect time).
bool peerIsThisUser(int socketDescriptor);

} // namespace mf
