#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "serial/serial_api.h"

namespace serial {

// The serial layer over the Win32 communications API. Ports are opened by name: COM5 (any
// case) is \\.\COM5, a name that starts with \\ is taken as the device path. Open ports are
// kept in a table of this object, each with one reader thread from the open on.
//
// Results beyond the SerialApi contract, the same as TermiosSerial's:
// - serial_open fails for a name already open here, and for a device that another handle
//   holds: the handle is opened without sharing, and a named lock per device keeps out a
//   second holder where the system itself does not (wine's serial devices).
// - serial_close on a name that is not open returns 0.
// - After an error of the device (adapter unplugged, the other end of a pseudo-terminal under
//   wine closed) the port is dead: the reader ends and every call but serial_close fails
//   until the port is closed and opened again.
// - serial_set_line rejects mode bits above bit 4.
// - serial_set_timeouts: reads never wait, so the read value is only kept; a positive write
//   value bounds how long serial_write waits for the frame to go out (1000 ms otherwise).
// - serial_on_receive needs a handler and a trigger of at least 1; the handler runs as soon
//   as one byte waits.
//
// The reader thread waits in an overlapped ReadFile (one byte when none waits, else what
// waits) and in nothing else, and moves what it read into the port's input queue, from which
// serial_input_count and serial_read answer. Bytes that arrived before the open are purged.
class Win32Serial final : public SerialApi {
  public:
    Win32Serial();
    ~Win32Serial() override;
    Win32Serial(const Win32Serial&) = delete;
    Win32Serial& operator=(const Win32Serial&) = delete;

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

    // True while the reader thread of an open port is running (it ends on a device error).
    [[nodiscard]] bool reader_running(const std::string& port) const;

  private:
    class Port;  // one open device; defined in the source file

    [[nodiscard]] std::shared_ptr<Port> find(const std::string& port) const;

    mutable std::mutex table_mutex_;  // guards ports_ only; never held while calling out
    std::map<std::string, std::shared_ptr<Port>> ports_;
};

// The device path of a port name: \\.\NAME, or the name itself when it starts with \\.
[[nodiscard]] std::string win32_device_path(const std::string& name);

}  // namespace serial
