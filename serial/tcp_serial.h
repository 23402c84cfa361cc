#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "serial/serial_api.h"

namespace serial {

// The serial layer for ports named "tcp:HOST:PORT" (see tcp_port_name.h): a TCP connection to
// a serial device server in its raw mode, carrying the RTU frames unchanged. The server holds
// the line's settings, so serial_set_line is accepted and has no effect. The port's bytes
// arrive as TCP delivers them, a frame in pieces or two frames together; the link's reply
// assembly takes them as it takes a serial line's.
//
// Results beyond the SerialApi contract:
// - serial_open returns an errno: EINVAL for a name that is not tcp:HOST:PORT, ENXIO for a
//   host name that does not resolve, ETIMEDOUT when no connection came within the connect
//   time-out, ECONNREFUSED, EHOSTUNREACH, ENETUNREACH and the like as the system gives them,
//   EBUSY for a name already open here. Windows builds have no TCP ports: EAFNOSUPPORT.
// - A connection that the other end closes or that fails is a closed line: the reader ends,
//   reads fail, and serial_write fails with minus the cause (ECONNRESET when the server
//   closed the connection, else the socket's own error). lost_cause() tells it.
// - serial_close on a name that is not open returns 0.
class TcpSerial final : public SerialApi {
  public:
    static constexpr std::chrono::milliseconds kConnectTimeout{3000};

    explicit TcpSerial(std::chrono::milliseconds connect_timeout = kConnectTimeout);
    ~TcpSerial() override;
    TcpSerial(const TcpSerial&) = delete;
    TcpSerial& operator=(const TcpSerial&) = delete;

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

    // Why the connection of an open port ended (an errno); 0 while it stands or when the name
    // is not open.
    [[nodiscard]] int lost_cause(const std::string& port) const;
    // True while the reader thread of an open port is running (it ends when the line is lost).
    [[nodiscard]] bool reader_running(const std::string& port) const;

  private:
    class Connection;  // one open connection; defined in the source file

    [[nodiscard]] std::shared_ptr<Connection> find(const std::string& port) const;

    std::chrono::milliseconds connect_timeout_;
    mutable std::mutex table_mutex_;  // guards connections_ only; never held while calling out
    std::map<std::string, std::shared_ptr<Connection>> connections_;
};

}  // namespace serial
