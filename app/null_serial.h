#pragma once

#include "serial/serial_api.h"

namespace app {

// A serial layer whose every operation fails, for a program built without a port backend.
class NullSerial final : public serial::SerialApi {
  public:
    int serial_open(const std::string&) override { return -1; }
    int serial_set_line(const std::string&, int, int) override { return -1; }
    int serial_set_timeouts(const std::string&, int, int) override { return -1; }
    int serial_on_receive(const std::string&, serial::ReceiveHandler, int) override { return -1; }
    int serial_input_count(const std::string&) override { return -1; }
    int serial_read(const std::string&, std::uint8_t*, int) override { return -1; }
    int serial_write(const std::string&, const std::uint8_t*, int) override { return -1; }
    int serial_close(const std::string&) override { return -1; }
};

}  // namespace app
