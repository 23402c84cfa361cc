#include <cerrno>

#include "serial/tcp_serial.h"

// Windows builds have no TCP ports yet: a tcp:HOST:PORT name fails to open with a cause that
// says so, and every other call fails as for a name that is not open.
namespace serial {

class TcpSerial::Connection {};

TcpSerial::TcpSerial(std::chrono::milliseconds connect_timeout)
    : connect_timeout_(connect_timeout) {}

TcpSerial::~TcpSerial() = default;

std::shared_ptr<TcpSerial::Connection> TcpSerial::find(const std::string& /*port*/) const {
    return nullptr;
}

int TcpSerial::serial_open(const std::string& /*port*/) {
    return EAFNOSUPPORT;
}

int TcpSerial::serial_set_line(const std::string& /*port*/, int /*baud_code*/, int /*mode*/) {
    return -1;
}

int TcpSerial::serial_set_timeouts(const std::string& /*port*/, int /*read_ms*/, int /*write_ms*/) {
    return -1;
}

int TcpSerial::serial_on_receive(const std::string& /*port*/, ReceiveHandler /*handler*/,
                                 int /*trigger*/) {
    return -1;
}

int TcpSerial::serial_input_count(const std::string& /*port*/) {
    return -1;
}

int TcpSerial::serial_read(const std::string& /*port*/, std::uint8_t* /*buffer*/, int /*count*/) {
    return -1;
}

int TcpSerial::serial_write(const std::string& /*port*/, const std::uint8_t* /*buffer*/,
                            int /*count*/) {
    return -EBADF;
}

int TcpSerial::serial_close(const std::string& /*port*/) {
    return 0;
}

int TcpSerial::lost_cause(const std::string& /*port*/) const {
    return 0;
}

bool TcpSerial::reader_running(const std::string& /*port*/) const {
    return false;
}

}  // namespace serial
