#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace serial {

// Called by the serial layer in its own reader context whenever at least one byte waits.
using ReceiveHandler = std::function<void(const std::string& port)>;

// The eight operations of the serial layer, by port name (see virtual_ports.h for how a
// name resolves to a device). 0 = success, anything else = failure, unless said otherwise.
class SerialApi {
  public:
    virtual ~SerialApi() = default;
    [[nodiscard]] virtual int serial_open(const std::string& port) = 0;
    // baud_code 12..16 = 9600, 19200, 38400, 57600, 115200; mode has the layout of a 16550
    // line control register (bits 0-1 word length, bit 2 two stop bits, bit 3 parity, bit 4 even).
    [[nodiscard]] virtual int serial_set_line(const std::string& port, int baud_code, int mode) = 0;
    [[nodiscard]] virtual int serial_set_timeouts(const std::string& port, int read_ms,
                                                  int write_ms) = 0;
    [[nodiscard]] virtual int serial_on_receive(const std::string& port, ReceiveHandler handler,
                                                int trigger) = 0;
    // Bytes waiting in the input queue; negative on error.
    [[nodiscard]] virtual int serial_input_count(const std::string& port) = 0;
    // Moves up to count waiting bytes into buffer without waiting; returns the number moved,
    // negative on error.
    virtual int serial_read(const std::string& port, std::uint8_t* buffer, int count) = 0;
    // Sends the whole frame; returns the number of bytes sent, negative on error: minus the
    // errno of the cause where the layer knows it, -1 where it does not (see the backends).
    virtual int serial_write(const std::string& port, const std::uint8_t* buffer, int count) = 0;
    // Idempotent; stops and joins the reader. Never called from inside the handler.
    virtual int serial_close(const std::string& port) = 0;
};

}  // namespace serial
