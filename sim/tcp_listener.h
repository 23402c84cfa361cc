#pragma once

#include <optional>
#include <string>

#include "sim/unique_fd.h"

namespace sim {

// The simulator's TCP side, as a serial device server in its raw mode offers a line: RTU frames
// unchanged over a TCP connection. It listens on loopback unless told otherwise (the simulated
// board takes writes from anyone who reaches it), and serves one client at a time.
class TcpListener {
  public:
    // Listens on "HOST:PORT" (port 0: one the system picks; an IPv6 address in brackets).
    // A host that is not a loopback address is refused unless any_address is set.
    [[nodiscard]] static std::optional<TcpListener> open(const std::string& host_port,
                                                         bool any_address, std::string& error);

    // The listening socket, non-blocking.
    [[nodiscard]] int fd() const { return fd_.get(); }
    // The port name a client opens: "tcp:127.0.0.1:5020", with the port actually bound.
    [[nodiscard]] const std::string& port_name() const { return port_name_; }

    // Takes a waiting connection: its descriptor (non-blocking, invalid when none waited)
    // and the peer's address as text in peer.
    [[nodiscard]] UniqueFd accept(std::string& peer) const;

  private:
    UniqueFd fd_;
    std::string port_name_;
};

}  // namespace sim
