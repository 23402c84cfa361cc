#pragma once

#include <memory>
#include <string>

#include "serial/serial_api.h"

namespace serial {

// The serial layer the programs use: a port named "tcp:HOST:PORT" goes to the TCP layer (a
// serial device server, see tcp_serial.h), every other name to the system's device layer
// (termios, or the Win32 communications API on Windows). Each name stays with its layer for
// every call, so the two keep their own tables and readers.
class SystemSerial final : public SerialApi {
  public:
    // The system's device layer and the TCP layer.
    SystemSerial();
    SystemSerial(std::unique_ptr<SerialApi> devices, std::unique_ptr<SerialApi> gateways);
    ~SystemSerial() override;
    SystemSerial(const SystemSerial&) = delete;
    SystemSerial& operator=(const SystemSerial&) = delete;

    [[nodiscard]] int serial_open(const std::string& port) override;
    [[nodiscard]] int serial_set_line(const std::string& port, int baud_code, int mode) override;
    [[nodiscard]] int serial_set_timeouts(const std::string& port, int read_ms,
                                          int write_ms) override;
    [[nodiscard]] int serial_on_receive(const std::string& port, ReceiveHandler handler,
                                        int trigger) override;
    [[nodiscard]] int serial_input_count(const std::string& port) override;
    int serial_read(const std::string& port, std::uint8_t* buffer, int count) override;
    int serial_write(const std::string& port, const std::uint8_t* buffer, int count) override;
    int serial_close(const std::string& port) override;

  private:
    [[nodiscard]] SerialApi& route(const std::string& port);

    std::unique_ptr<SerialApi> devices_;
    std::unique_ptr<SerialApi> gateways_;
};

}  // namespace serial
