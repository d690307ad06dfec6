/*
 * Moves whole buffers, and descriptors with them, over a stream socket that may pass only part of
 * a buffer per call. The deadline functions try the socket first and turn to waitFor when it would
 * block; the blocking pair shares one loop, wholly. receiveUntil gathers its bytes through
 * receiveWithFd, which also unpacks the descriptors.
 */
#include "helpers/wire/SocketIo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mf::helpers {

bool waitFor(int fd, short events, Clock::time_point deadline)
{
    while (true) {
        // Rounded up: the wait ends at the deadline, not just before it.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        // Polls at most a second at a time and then measures again: 2500 ms left become waits of
        // about 1000, 1000 and 500 ms. The cap also keeps the value within an int.
        const int n = ::poll(&p, 1, int(std::min<long long>(left, 1000)));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means this slice ran out, not the deadline, so the loop goes round. A hang-up
        // counts as ready, and the caller's next send or receive reports it.
        if (n != 0)
            return n > 0;
    }
}

bool sendUntil(int socket, const void* data, std::size_t size, Clock::time_point deadline)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::send(socket, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            size -= std::size_t(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (!waitFor(socket, POLLOUT, deadline))
                return false;
            continue;
        }
        return false;
    }
    return true;
}

// With fd given, *fd must come in as -1: receiveWithFd keeps a descriptor only while that place is
// negative and closes it otherwise. Even on false, *fd may hold a descriptor that came with the
// first bytes, still the caller's to close.
bool receiveUntil(int socket, void* data, std::size_t size, Clock::time_point deadline, int* fd, bool blockFirst)
{
    int stray = -1;
    int* received = fd ? fd : &stray;
    char* p = static_cast<char*>(data);
    bool first = blockFirst;
    bool whole = true;
    while (size > 0) {
        const ssize_t n = receiveWithFd(socket, p, size, received, first ? 0 : MSG_DONTWAIT);
        first = false;
        if (n > 0) {
            p += n;
            size -= std::size_t(n);
            continue;
        }
        // A blocking first receive that hits the socket's own timeout arrives here as EAGAIN and
        // still gets what is left of the deadline.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) && waitFor(socket, POLLIN, deadline))
            continue;
        whole = false; // the other end went away, failed or ran out of time
        break;
    }
    if (stray >= 0)
        ::close(stray);
    return whole;
}

namespace {

// Repeats a blocking transfer until size bytes have gone through; false once
// the other end has gone or the call fails.
template <typename Transfer> bool wholly(char* p, std::size_t size, const Transfer& transfer)
{
    while (size > 0) {
        const ssize_t n = transfer(p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

} // namespace

bool writeAll(int socket, const void* data, std::size_t size)
{
    return wholly(static_cast<char*>(const_cast<void*>(data)), size,
                  [socket](const char* p, std::size_t n) { return ::send(socket, p, n, MSG_NOSIGNAL); });
}

bool readAll(int socket, void* data, std::size_t size)
{
    return wholly(static_cast<char*>(data), size, [socket](char* p, std::size_t n) { return ::read(socket, p, n); });
}

bool sendWithFd(int socket, const void* data, std::size_t size, int fd)
{
    iovec iov{const_cast<void*>(data), size};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (fd >= 0) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
    }
    ssize_t n;
    do {
        n = ::sendmsg(socket, &msg, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    // A short send counts as failure and is not resumed, since the descriptor has already gone
    // with the first part.
    return n == ssize_t(size);
}

ssize_t receiveWithFd(int socket, void* data, std::size_t size, int* fd, int flags)
{
    iovec iov{data, size};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(socket, &msg, flags | MSG_CMSG_CLOEXEC);
    if (n < 0)
        return n;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        // The length includes the header: on 64-bit Linux CMSG_LEN(0) is 16, so a cmsg_len of 24
        // means two descriptors. The first is kept if *fd is free; the other is closed, or it
        // would stay open in this process.
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int got = -1;
            std::memcpy(&got, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
            if (*fd < 0)
                *fd = got;
            else
                ::close(got);
        }
    }
    return n;
}

} // namespace mf::helpers
