/*
 * Opens a listening TCP socket for the simulator and hands out its connections as non-blocking
 * descriptors. open() checks the HOST:PORT text, resolves it, refuses a non-loopback address
 * unless told otherwise, and then binds and listens. It reads the bound address back for
 * port_name_, so a port picked by the system is known. accept() later takes one waiting connection
 * per call.
 */
#include "sim/tcp_listener.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "serial/tcp_port_name.h"

namespace sim {
namespace {

[[nodiscard]] bool is_loopback(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        if (IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr))
            return true;
        return IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr) && v6->sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

// "127.0.0.1:5020" or "[::1]:5020".
[[nodiscard]] std::string address_text(const sockaddr_storage& address) {
    char host[INET6_ADDRSTRLEN] = {};
    unsigned port = 0;
    if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, host, sizeof host);
        port = ntohs(v6.sin6_port);
        return "[" + std::string(host) + "]:" + std::to_string(port);
    }
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &v4.sin_addr, host, sizeof host);
    port = ntohs(v4.sin_port);
    return std::string(host) + ":" + std::to_string(port);
}

// Reads errno, so it has to be called before anything else can change it.
[[nodiscard]] std::string why(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

std::optional<TcpListener> TcpListener::open(const std::string& host_port, bool any_address,
                                             std::string& error) {
    // HOST:PORT as a client names it, but port 0 (one the system picks) is allowed here.
    std::string name = "tcp:" + host_port;
    bool any_port = false;
    if (host_port.size() > 2 && host_port.ends_with(":0")) {
        any_port = true;
        name.back() = '1';
    }
    const auto parsed = serial::parse_tcp_port(name);
    if (!parsed) {
        error =
            "--tcp needs HOST:PORT (127.0.0.1:5020, [::1]:5020, port 0 for any free one), "
            "not '" +
            host_port + "'";
        return std::nullopt;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string port = any_port ? "0" : std::to_string(parsed->port);
    if (const int looked_up = ::getaddrinfo(parsed->host.c_str(), port.c_str(), &hints, &found);
        looked_up != 0) {
        error = "cannot serve on " + parsed->host + ": " + ::gai_strerror(looked_up);
        return std::nullopt;
    }
    // The check below looks at the resolved address and not at the name, so "localhost" passes
    // only if it leads to loopback. bind() uses this same entry, so the address checked is the
    // address served.
    const addrinfo& address = *found;
    if (!any_address && !is_loopback(address.ai_addr)) {
        ::freeaddrinfo(found);
        error = "refusing to serve on " + parsed->host +
                ": it is not a loopback address, and anyone who reaches it could write to the "
                "simulated board; give --tcp-any to serve there all the same";
        return std::nullopt;
    }
    TcpListener listener;
    listener.fd_.reset(::socket(address.ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const int on = 1;
    // Each step runs only if the ones before it succeeded, so errno belongs to the first failure.
    // SO_REUSEADDR lets a restarted simulator bind again while old connections on the port are
    // still timing out.
    bool ok = listener.fd_.valid();
    ok = ok && ::setsockopt(listener.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
    ok = ok && ::bind(listener.fd(), address.ai_addr, address.ai_addrlen) == 0;
    // A backlog of one: a second client waits in it only until it is taken and turned away.
    ok = ok && ::listen(listener.fd(), 1) == 0;
    // The message is built before freeaddrinfo(), which might change errno.
    if (!ok)
        error = why("cannot listen on " + parsed->host + " port " + port);
    ::freeaddrinfo(found);
    if (!ok)
        return std::nullopt;
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    if (::getsockname(listener.fd(), reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
        error = why("cannot read the address listened on");
        return std::nullopt;
    }
    listener.port_name_ = "tcp:" + address_text(bound);
    return listener;
}

UniqueFd TcpListener::accept(std::string& peer) const {
    sockaddr_storage from{};
    socklen_t size = sizeof from;
    // On Linux an accepted socket does not inherit the listener's non-blocking flag, so it is
    // asked for again here. When no connection is returned, peer stays untouched.
    UniqueFd client(
        ::accept4(fd(), reinterpret_cast<sockaddr*>(&from), &size, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!client.valid())
        return client;
    peer = address_text(from);
    const int on = 1;
    // Each reply is one small write that must leave at once.
    (void)::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return client;
}

}  // namespace sim
