#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "serial/serial_api.h"

namespace serial {

// The serial layer over POSIX termios. Ports are opened by name (see resolve_port_path) and
// kept in a table of this object; every open port gets at most one reader thread once a
// receive handler is registered.
//
// Results beyond the SerialApi contract:
// - serial_open returns the errno of what failed (EACCES: no permission on the device,
//   ENOENT: no such device, EBUSY: held by another descriptor or already open here).
// - serial_open fails for a name already open here, and for a device that another descriptor
//   holds (flock), in this process or another; it also sets TIOCEXCL against plain opens.
// - serial_close on a name that is not open returns 0: the application closes the chosen port
//   at exit and when another port is picked, whether it is open or not.
// - After a hang-up or error (adapter unplugged, other end of a pseudo-terminal closed) the
//   port is dead: every call but serial_close fails until it is closed and opened again.
// - serial_set_line rejects mode bits above bit 4 (stick parity, break, divisor latch).
// - serial_set_timeouts: reads never wait, so the read value is only kept; a positive write
//   value bounds how long serial_write waits for room (1000 ms otherwise).
// - serial_write fails with minus the errno of the cause: EIO for a dead port (hang-up),
//   ETIMEDOUT when no room came within the write time-out, ECANCELED while being closed,
//   EBADF for a name that is not open, EINVAL for a bad buffer or count, otherwise the
//   write's own errno (EPERM as EACCES: -1 stays "no cause known").
// - serial_on_receive needs a handler and a trigger of at least 1; the handler runs as soon
//   as one byte waits (a larger trigger would hold back the tail of a short reply).
class TermiosSerial final : public SerialApi {
  public:
    TermiosSerial();
    ~TermiosSerial() override;
    TermiosSerial(const TermiosSerial&) = delete;
    TermiosSerial& operator=(const TermiosSerial&) = delete;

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

    // True while the reader thread of an open port is running (it ends on a hang-up).
    [[nodiscard]] bool reader_running(const std::string& port) const;

  private:
    class Port;  // one open device; defined in the source file

    [[nodiscard]] std::shared_ptr<Port> find(const std::string& port) const;

    mutable std::mutex table_mutex_;  // guards ports_ only; never held while calling out
    std::map<std::string, std::shared_ptr<Port>> ports_;
};

}  // namespace serial
