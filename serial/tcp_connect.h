#pragma once

#include <chrono>
#include <string>

namespace serial {

// Connects to the serial device server of a port named "tcp:HOST:PORT", trying each address
// of the host in turn within one time-out. Returns a connected, non-blocking socket that the
// caller owns (close-on-exec, Nagle's delay off: a request is one small write that must leave
// at once), or -1 with the errno in error: EINVAL for a name that is not tcp:HOST:PORT, ENXIO
// for a host name that does not resolve, ETIMEDOUT when no connection came in time, else the
// system's (ECONNREFUSED, EHOSTUNREACH, ...).
[[nodiscard]] int connect_gateway(const std::string& name, std::chrono::milliseconds timeout,
                                  int& error);

}  // namespace serial
