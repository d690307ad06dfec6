#pragma once

// Reading and writing whole buffers on a helper's stream socket, never
// raising SIGPIPE. The program's side waits by a deadline (a helper is
// trusted no more than the file it reads, so it may stop talking at any
// time); a helper's side blocks on its one socket.

#include <chrono>
#include <cstddef>

#include <sys/types.h>

namespace mf::helpers {

using Clock = std::chrono::steady_clock;

// Waits until fd is ready for the events or has hung up (true), or the
// deadline passes (false). The wait ends at the deadline, not before it.
bool waitFor(int fd, short events, Clock::time_point deadline);

// Sends exactly size bytes by the deadline.
bool sendUntil(int socket, const void* data, std::size_t size, Clock::time_point deadline);

// Receives exactly size bytes by the deadline, and the descriptor sent with
// them into *fd (closed by the caller; -1 when none). Without fd, any
// descriptor sent is closed. blockFirst: the first receive blocks, bounded by
// the socket's own receive timeout, so that a reply's header that comes in
// one piece takes one call with no poll before it.
bool receiveUntil(int socket, void* data, std::size_t size, Clock::time_point deadline, int* fd = nullptr,
                  bool blockFirst = false);

// Blocking whole-buffer I/O: false once the other end has gone.
bool writeAll(int socket, const void* data, std::size_t size);
bool readAll(int socket, void* data, std::size_t size);

// Sends data and, when fd >= 0, the descriptor with its first byte, in one call.
bool sendWithFd(int socket, const void* data, std::size_t size, int fd);

// Receives up to size bytes in one call and the descriptor sent with them
// (-1 when none; any more than one are closed). flags: MSG_DONTWAIT or 0.
// Returns the bytes received, 0 at the end, -1 on error.
ssize_t receiveWithFd(int socket, void* data, std::size_t size, int* fd, int flags);

} // namespace mf::helpers
