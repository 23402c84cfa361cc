#pragma once

#include <string>

#include "ui/system_error_text.h"

// Why a port behind a serial device server ("tcp:HOST:PORT") did not open, from the errno of
// serial_open, in plain words of both languages that name the host, the port and the cause:
// "无法连接 127.0.0.1 端口 5020：连接被拒绝（…）" / "cannot connect to 127.0.0.1 port 5020:
// connection refused (…)". A name that is not tcp:HOST:PORT says how one is written.
[[nodiscard]] ui::SystemErrorText gateway_open_failure(const std::string& port, int error);
