#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace serial {

// A port named "tcp:HOST:PORT" is an RS-485 line behind a serial device server: the RTU frames
// go unchanged over a TCP connection to the server's raw (transparent) port. HOST is a name,
// an IPv4 address or an IPv6 address in brackets ("tcp:[::1]:4001").
struct TcpPortName {
    std::string host;
    std::uint16_t port = 0;
};

inline constexpr std::string_view kTcpPrefix = "tcp:";

// True for every name that starts with "tcp:", well formed or not: such a name never goes to
// the device layer.
[[nodiscard]] bool is_tcp_port(std::string_view name);

// Host and port of a well-formed name; nullopt for anything else (no host, no port, a port
// outside 1..65535, an unclosed bracket).
[[nodiscard]] std::optional<TcpPortName> parse_tcp_port(std::string_view name);

}  // namespace serial
