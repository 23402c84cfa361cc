#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A serial device server as a test plays it: a listening socket on loopback that takes one
// client, reads what the client sent and writes bytes back in whatever pieces the test
// chooses. Every wait has a deadline.
class FakeGateway {
  public:
    FakeGateway() {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::listen(listen_fd_, 4) == 0 &&
            ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~FakeGateway() {
        close_client();
        if (listen_fd_ >= 0)
            ::close(listen_fd_);
    }
    FakeGateway(const FakeGateway&) = delete;
    FakeGateway& operator=(const FakeGateway&) = delete;

    // The port name a client opens.
    [[nodiscard]] std::string name() const { return "tcp:127.0.0.1:" + std::to_string(port_); }
    [[nodiscard]] std::uint16_t port() const { return port_; }

    // Takes the client that connected; false when none came in time.
    bool accept_client(std::chrono::milliseconds within = std::chrono::seconds(5)) {
        pollfd p{listen_fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(within.count())) != 1)
            return false;
        client_ = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        const int on = 1;
        // Each write of the test is a segment of its own.
        (void)::setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return client_ >= 0;
    }

    // Reads until `count` bytes came from the client or the deadline passed.
    std::vector<std::uint8_t> receive(std::size_t count,
                                      std::chrono::milliseconds within = std::chrono::seconds(5)) {
        std::vector<std::uint8_t> got;
        const auto end = std::chrono::steady_clock::now() + within;
        while (got.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  end - std::chrono::steady_clock::now())
                                  .count();
            pollfd p{client_, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) != 1)
                break;
            std::uint8_t buffer[256];
            const ssize_t n =
                ::recv(client_, buffer, std::min(sizeof buffer, count - got.size()), 0);
            if (n <= 0)
                break;
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

    // One write: one segment on loopback.
    bool send(const std::vector<std::uint8_t>& bytes) {
        return ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

    // Closes the connection: in order (the client reads the end of the stream), or with a
    // reset (the client's next call fails with ECONNRESET).
    void close_client(bool reset = false) {
        if (client_ < 0)
            return;
        if (reset) {
            const linger abort{1, 0};
            (void)::setsockopt(client_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        ::close(std::exchange(client_, -1));
    }

  private:
    int listen_fd_ = -1;
    int client_ = -1;
    std::uint16_t port_ = 0;
};
