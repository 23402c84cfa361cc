/*
 * Opens the descriptor the simulator serves, either the master of a new pseudo-terminal or an
 * existing serial device. Both ways end in make_raw(), so that binary frames pass unchanged. Each
 * step that fails fills the caller's error text and returns nothing; on success the error text is
 * left alone.
 */
#include "sim/line_port.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sim {

namespace {

// 9600 has no case of its own: it shares the default with every rate not listed here.
speed_t speed_code(unsigned baud) {
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        default:
            return B9600;
    }
}

// Reads the present settings first and changes only what matters, so fields not touched here keep
// their values. Any parity other than 'N' or 'O' gives even parity.
bool make_raw(int fd, unsigned baud, char parity = 'N', unsigned stop_bits = 1) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) {
        return false;
    }
    // Raw: no byte is translated or swallowed (0x0D, 0x11, 0x13 pass unchanged), no echo.
    ::cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | PARODD | CRTSCTS);
    // CLOCAL ignores the modem control lines, which a three-wire or RS-485 line does not drive;
    // CREAD turns the receiver on.
    t.c_cflag |= CLOCAL | CREAD | CS8;
    if (parity != 'N') {
        t.c_cflag |= PARENB | (parity == 'O' ? PARODD : 0);
    }
    if (stop_bits == 2) {
        t.c_cflag |= CSTOPB;
    }
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, speed_code(baud));
    ::cfsetospeed(&t, speed_code(baud));
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

// Reads errno, so it must be called right after the call that failed, before another one can
// overwrite it.
std::string why(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

std::optional<LinePort> LinePort::open_pty(std::string& error) {
    LinePort port;
    port.fd_.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!port.fd_.valid()) {
        error = why("cannot create a pseudo-terminal");
        return std::nullopt;
    }
    ::fcntl(port.fd(), F_SETFL, ::fcntl(port.fd(), F_GETFL) | O_NONBLOCK);
    char name[128];
    // The slave can be opened only after grantpt() and unlockpt(), so this has to come before the
    // open below.
    if (::grantpt(port.fd()) != 0 || ::unlockpt(port.fd()) != 0 ||
        ::ptsname_r(port.fd(), name, sizeof name) != 0) {
        error = why("cannot unlock the pseudo-terminal");
        return std::nullopt;
    }
    port.path_ = name;
    port.slave_keeper_.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!port.slave_keeper_.valid()) {
        error = why(("cannot open " + port.path_).c_str());
        return std::nullopt;
    }
    // The terminal settings belong to the pair, so setting them through the slave also covers what
    // the master sends. The rate does not slow a pseudo-terminal down.
    if (!make_raw(port.slave_keeper_.get(), 9600)) {
        error = why("cannot set the pseudo-terminal to raw mode");
        return std::nullopt;
    }
    return port;
}

std::optional<LinePort> LinePort::open_device(const std::string& path, unsigned baud, char parity,
                                              unsigned stop_bits, std::string& error) {
    LinePort port;
    port.path_ = path;
    port.fd_.reset(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!port.fd_.valid()) {
        error = why(("cannot open " + path).c_str());
        return std::nullopt;
    }
    if (!::isatty(port.fd())) {
        error = path + " is not a serial device";
        return std::nullopt;
    }
    // TIOCEXCL makes later opens of the device fail for ordinary users, so no second program can
    // mix its bytes into the line.
    if (::ioctl(port.fd(), TIOCEXCL) != 0 || !make_raw(port.fd(), baud, parity, stop_bits)) {
        error = why(("cannot set up " + path).c_str());
        return std::nullopt;
    }
    ::tcflush(port.fd(), TCIOFLUSH);
    return port;
}

}  // namespace sim
