/*
 * Turns a port name into a connected TCP socket: it parses the name, resolves the host, then tries
 * the addresses one after another until one connects or the shared deadline passes. Each attempt
 * starts a non-blocking connect and waits for its outcome with poll(). A failed attempt closes its
 * own socket and leaves its errno for the caller, so only a connected descriptor ever leaves this
 * code.
 */
#include "serial/tcp_connect.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "serial/tcp_port_name.h"

namespace serial {
namespace {

using Clock = std::chrono::steady_clock;

[[nodiscard]] int ms_left(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The cast truncates, so one is added to avoid waking before the deadline: 12.7 ms left gives
    // 13. Less than a whole millisecond counts as expired.
    return left > 0 ? static_cast<int>(left) + 1 : 0;
}

// Waits for a connection in progress until the deadline: its outcome as an errno (0: connected).
[[nodiscard]] int finish_connect(int fd, Clock::time_point deadline) {
    pollfd pending{fd, POLLOUT, 0};
    for (;;) {
        // The remaining time is computed again on each turn, so interrupting signals do not extend
        // the wait.
        const int ready = ::poll(&pending, 1, ms_left(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return errno;
        if (ready == 0)
            return ETIMEDOUT;
        break;
    }
    // Poll reports only that the attempt has ended; SO_ERROR tells whether it succeeded or, say,
    // was refused.
    int result = 0;
    socklen_t size = sizeof result;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &size) != 0)
        return errno;
    return result;
}

// One connection attempt to one address; -1 with the errno in error on failure.
[[nodiscard]] int connect_one(const addrinfo& address, Clock::time_point deadline, int& error) {
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            address.ai_protocol);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    int outcome = 0;
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0)
        outcome = errno == EINPROGRESS ? finish_connect(fd, deadline) : errno;
    if (outcome != 0) {
        error = outcome;
        ::close(fd);
        return -1;
    }
    // The result is ignored because the connection works without this option, only with possible
    // delays.
    const int on = 1;
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

}  // namespace

int connect_gateway(const std::string& name, std::chrono::milliseconds timeout, int& error) {
    const auto parsed = parse_tcp_port(name);
    if (!parsed) {
        error = EINVAL;
        return -1;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int looked_up =
        ::getaddrinfo(parsed->host.c_str(), std::to_string(parsed->port).c_str(), &hints, &found);
    if (looked_up != 0) {
        error = looked_up == EAI_SYSTEM ? errno : looked_up == EAI_MEMORY ? ENOMEM : ENXIO;
        return -1;
    }
    // Starts after the lookup and covers all addresses together: with 3000 ms, a first address
    // that uses 2000 leaves 1000 for the next.
    const auto deadline = Clock::now() + timeout;
    // Stands only if no attempt replaces it. After a success it may still hold an earlier failure,
    // so the descriptor decides.
    error = EHOSTUNREACH;
    int fd = -1;
    for (const addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        if (Clock::now() >= deadline) {
            error = ETIMEDOUT;
            break;
        }
        fd = connect_one(*a, deadline, error);
    }
    ::freeaddrinfo(found);
    return fd;
}

}  // namespace serial
