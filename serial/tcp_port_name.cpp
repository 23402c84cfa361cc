/*
 * Recognises and splits "tcp:HOST:PORT" names, checking only their form and leaving the host
 * unresolved.
 */
#include "serial/tcp_port_name.h"

namespace serial {

bool is_tcp_port(std::string_view name) {
    // substr() clamps its length, so a name shorter than the prefix simply compares unequal.
    return name.substr(0, kTcpPrefix.size()) == kTcpPrefix;
}

std::optional<TcpPortName> parse_tcp_port(std::string_view name) {
    if (!is_tcp_port(name))
        return std::nullopt;
    const std::string_view rest = name.substr(kTcpPrefix.size());
    // The last colon separates the port, so "[::1]:4001" splits into "[::1]" and "4001".
    const auto colon = rest.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view host = rest.substr(0, colon);
    const std::string_view digits = rest.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    } else if (host.find_first_of("[]:") != std::string_view::npos) {
        // A bare IPv6 address cannot be told from its port: it needs its brackets.
        return std::nullopt;
    }
    // Capping the port at five digits keeps the sum below at 99999 or less, so it cannot overflow
    // before the range check. Leading zeros count towards the five.
    if (host.empty() || host.find_first_of(" \t") != std::string_view::npos || digits.empty() ||
        digits.size() > 5)
        return std::nullopt;
    unsigned long port = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        port = port * 10 + static_cast<unsigned long>(c - '0');
    }
    if (port == 0 || port > 65535)
        return std::nullopt;
    return TcpPortName{std::string(host), static_cast<std::uint16_t>(port)};
}

}  // namespace serial
