#include "serial/termios_serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <shared_mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "serial/virtual_ports.h"

namespace serial {

namespace {

constexpr int kDefaultWriteTimeoutMs = 1000;
// How long the reader waits before offering the same bytes again to a handler that took none.
constexpr int kUndrainedBackoffMs = 10;
constexpr int kModeBits = 0x1F;
// Device majors of pseudo-terminal slaves (/dev/pts/N).
constexpr unsigned kPtySlaveMajorFirst = 136;
constexpr unsigned kPtySlaveMajorLast = 143;

class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool valid() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

  private:
    int fd_ = -1;
};

[[nodiscard]] bool baud_of(int code, speed_t& speed) {
    switch (code) {
        case 12:
            speed = B9600;
            return true;
        case 13:
            speed = B19200;
            return true;
        case 14:
            speed = B38400;
            return true;
        case 15:
            speed = B57600;
            return true;
        case 16:
            speed = B115200;
            return true;
        default:
            return false;
    }
}

[[nodiscard]] bool is_hangup(short revents) {
    return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// What serial_write returns for a failure with this errno: its negative, except that -1 (the
// negative of EPERM) means "no cause known" to callers; EPERM reads as EACCES, which names the
// same cause.
[[nodiscard]] int write_failure(int err) {
    return err == EPERM ? -EACCES : -err;
}

// Errors after which the device is gone for good (unplugged adapter, hung-up terminal).
[[nodiscard]] bool is_gone(int err) {
    return err == EIO || err == ENXIO || err == ENODEV;
}

// The C library reads the settings back and reports EINVAL when the driver dropped parity or
// word length. A pseudo-terminal always does (it has no line to frame), so there only the
// speed and stop bits are held against the request; a real device that drops them fails.
[[nodiscard]] bool kept_all_but_framing(int fd, const termios& wanted) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || major(st.st_rdev) < kPtySlaveMajorFirst ||
        major(st.st_rdev) > kPtySlaveMajorLast) {
        return false;
    }
    termios now{};
    return ::tcgetattr(fd, &now) == 0 && ::cfgetospeed(&now) == ::cfgetospeed(&wanted) &&
           ::cfgetispeed(&now) == ::cfgetispeed(&wanted) &&
           (now.c_cflag & CSTOPB) == (wanted.c_cflag & CSTOPB);
}

}  // namespace

class TermiosSerial::Port {
  public:
    // Opens and claims the device of a port name; null on failure, with its errno in error.
    [[nodiscard]] static std::shared_ptr<Port> open(const std::string& name, int& error);

    Port(std::string name, UniqueFd fd, UniqueFd wake)
        : name_(std::move(name)), fd_(std::move(fd)), wake_(std::move(wake)) {}
    ~Port() {
        if (reader_.joinable()) {
            reader_.detach();  // unreachable: shut_down always takes the thread first
        }
        release_device();
    }
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    [[nodiscard]] int set_line(int baud_code, int mode);
    [[nodiscard]] int set_timeouts(int read_ms, int write_ms);
    [[nodiscard]] int start_reader(const std::shared_ptr<Port>& self, ReceiveHandler handler);
    [[nodiscard]] int input_count();
    [[nodiscard]] int read(std::uint8_t* buffer, int count);
    [[nodiscard]] int write(const std::uint8_t* buffer, int count);
    void shut_down();
    [[nodiscard]] bool reader_running() const { return reader_active_; }

  private:
    void reader_loop();
    // Waits up to ms for the close signal; true when it came.
    [[nodiscard]] bool wait_for_close(int ms) const;
    [[nodiscard]] bool usable() const { return !closed_ && !closing_ && !dead_; }
    void release_device() {
        if (fd_.valid()) {
            (void)::ioctl(fd_.get(), TIOCNXCL);
            fd_.reset();  // also drops the flock
        }
    }

    const std::string name_;
    UniqueFd fd_;
    UniqueFd wake_;  // eventfd, raised once by shut_down and never drained

    // Shared while a call uses fd_, exclusive while shut_down closes it, so a descriptor
    // number is never used after it was closed (and possibly reused by another file).
    std::shared_mutex io_mutex_;
    bool closed_ = false;  // guarded by io_mutex_
    std::atomic<bool> closing_{false};
    std::atomic<bool> dead_{false};
    std::atomic<bool> reader_active_{false};
    std::atomic<int> write_timeout_ms_{kDefaultWriteTimeoutMs};
    std::atomic<int> read_timeout_ms_{0};
    // Bytes moved out by read(); lets the reader see whether the handler consumed anything.
    std::atomic<std::uint64_t> consumed_{0};

    // Keeps frames from two writer threads apart.
    std::mutex write_mutex_;

    std::mutex reader_mutex_;  // guards the three below
    std::shared_ptr<const ReceiveHandler> handler_;
    std::thread reader_;
    bool stopping_ = false;
};

std::shared_ptr<TermiosSerial::Port> TermiosSerial::Port::open(const std::string& name,
                                                               int& error) {
    if (name.empty()) {
        error = ENOENT;
        return nullptr;
    }
    const std::string path = resolve_port_path(name);
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        error = errno;
        return nullptr;
    }
    if (::isatty(fd.get()) != 1) {
        error = ENOTTY;
        return nullptr;
    }
    // flock before TIOCEXCL: when another holder has the lock we must not touch the
    // exclusive flag, which belongs to the terminal, not to our descriptor.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        error = EBUSY;
        return nullptr;
    }
    if (::ioctl(fd.get(), TIOCEXCL) != 0) {
        error = errno;
        return nullptr;
    }
    termios tio{};
    bool ok = ::tcgetattr(fd.get(), &tio) == 0;
    if (ok) {
        ::cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        tio.c_cflag &= ~CRTSCTS;
        tio.c_iflag &= ~(IXON | IXOFF | IXANY);
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 0;
        ok = ::tcsetattr(fd.get(), TCSANOW, &tio) == 0;
    }
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!ok || !wake.valid()) {
        error = errno != 0 ? errno : EIO;
        (void)::ioctl(fd.get(), TIOCNXCL);
        return nullptr;
    }
    // Bytes that arrived before the open belong to nobody's request.
    (void)::tcflush(fd.get(), TCIOFLUSH);
    return std::make_shared<Port>(name, std::move(fd), std::move(wake));
}

int TermiosSerial::Port::set_line(int baud_code, int mode) {
    speed_t speed = B0;
    if (!baud_of(baud_code, speed) || mode < 0 || (mode & ~kModeBits) != 0) {
        return -1;
    }
    std::shared_lock io(io_mutex_);
    if (!usable()) {
        return -1;
    }
    termios tio{};
    if (::tcgetattr(fd_.get(), &tio) != 0) {
        if (is_gone(errno)) {
            dead_ = true;
        }
        return -1;
    }
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD);
    tio.c_cflag |= kSizes[mode & 0x03];
    if ((mode & 0x04) != 0) {
        tio.c_cflag |= CSTOPB;
    }
    if ((mode & 0x08) != 0) {
        tio.c_cflag |= PARENB;
        if ((mode & 0x10) == 0) {
            tio.c_cflag |= PARODD;
        }
    }
    // Parity is not checked on input: a damaged byte reaches the frame unchanged and the
    // CRC rejects the reply, instead of a dropped byte leaving the reply to time out.
    tio.c_iflag &= ~(INPCK | IGNPAR | PARMRK);
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) {
        return -1;
    }
    // TCSANOW, not TCSADRAIN: draining could wait forever on a peer that reads nothing.
    if (::tcsetattr(fd_.get(), TCSANOW, &tio) != 0) {
        const int err = errno;
        if (is_gone(err)) {
            dead_ = true;
        }
        if (err != EINVAL || !kept_all_but_framing(fd_.get(), tio)) {
            return -1;
        }
    }
    return 0;
}

int TermiosSerial::Port::set_timeouts(int read_ms, int write_ms) {
    if (read_ms < 0 || write_ms < 0) {
        return -1;
    }
    std::shared_lock io(io_mutex_);
    if (!usable()) {
        return -1;
    }
    read_timeout_ms_ = read_ms;
    write_timeout_ms_ = write_ms > 0 ? write_ms : kDefaultWriteTimeoutMs;
    return 0;
}

int TermiosSerial::Port::start_reader(const std::shared_ptr<Port>& self, ReceiveHandler handler) {
    std::lock_guard lock(reader_mutex_);
    if (stopping_ || !usable()) {
        return -1;
    }
    handler_ = std::make_shared<const ReceiveHandler>(std::move(handler));
    if (reader_.joinable()) {
        return reader_active_ ? 0 : -1;
    }
    reader_active_ = true;
    try {
        // The thread owns a reference so that a close from inside the handler, which cannot
        // join, does not destroy the port under the running reader.
        reader_ = std::thread([self] { self->reader_loop(); });
    } catch (const std::system_error&) {
        reader_active_ = false;
        return -1;
    }
    return 0;
}

void TermiosSerial::Port::reader_loop() {
    while (!closing_) {
        pollfd fds[2] = {{wake_.get(), POLLIN, 0}, {fd_.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            dead_ = true;
            break;
        }
        if (fds[0].revents != 0) {
            break;
        }
        // A hung-up terminal reports POLLHUP on every poll from now on, so the loop must end
        // here rather than go round again.
        if (is_hangup(fds[1].revents)) {
            dead_ = true;
            break;
        }
        if ((fds[1].revents & POLLIN) == 0) {
            continue;
        }
        const int waiting = input_count();
        if (waiting < 0) {
            break;  // input_count marked the port dead, or it is being closed
        }
        const std::uint64_t consumed_before = consumed_;
        if (waiting > 0) {
            std::shared_ptr<const ReceiveHandler> handler;
            {
                std::lock_guard lock(reader_mutex_);
                handler = handler_;
            }
            if (handler && *handler) {
                (*handler)(name_);
            }
        }
        // Input is level-triggered: bytes the handler left would wake poll at once.
        if (consumed_ == consumed_before && wait_for_close(kUndrainedBackoffMs)) {
            break;
        }
    }
    reader_active_ = false;
}

bool TermiosSerial::Port::wait_for_close(int ms) const {
    pollfd wake{wake_.get(), POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&wake, 1, ms);
        if (ready < 0 && errno == EINTR) {
            continue;  // a slightly longer back-off is harmless
        }
        return ready != 0;
    }
}

int TermiosSerial::Port::input_count() {
    std::shared_lock io(io_mutex_);
    if (!usable()) {
        return -1;
    }
    int waiting = 0;
    if (::ioctl(fd_.get(), FIONREAD, &waiting) != 0) {
        if (is_gone(errno)) {
            dead_ = true;
        }
        return -1;
    }
    return waiting;
}

int TermiosSerial::Port::read(std::uint8_t* buffer, int count) {
    if (count < 0 || (buffer == nullptr && count > 0)) {
        return -1;
    }
    std::shared_lock io(io_mutex_);
    if (!usable()) {
        return -1;
    }
    if (count == 0) {
        return 0;
    }
    for (;;) {
        const ssize_t got = ::read(fd_.get(), buffer, static_cast<std::size_t>(count));
        if (got > 0) {
            consumed_ += static_cast<std::uint64_t>(got);
            return static_cast<int>(got);
        }
        if (got == 0) {
            // With VMIN 1 an empty non-blocking read gives EAGAIN; end of file is a hang-up.
            dead_ = true;
            return -1;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return 0;
        }
        if (is_gone(errno)) {
            dead_ = true;
        }
        return -1;
    }
}

int TermiosSerial::Port::write(const std::uint8_t* buffer, int count) {
    if (count < 0 || (buffer == nullptr && count > 0)) {
        return -EINVAL;
    }
    std::shared_lock io(io_mutex_);
    std::lock_guard frame(write_mutex_);
    if (!usable()) {
        return dead_ ? -EIO : -ECANCELED;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(write_timeout_ms_.load());
    int sent = 0;
    while (sent < count) {
        const ssize_t put =
            ::write(fd_.get(), buffer + sent, static_cast<std::size_t>(count - sent));
        if (put > 0) {
            sent += static_cast<int>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            const int error = errno;
            if (is_gone(error)) {
                dead_ = true;
            }
            return write_failure(error);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return -ETIMEDOUT;  // a frame sent in part is not sent
        }
        pollfd fds[2] = {{wake_.get(), POLLIN, 0}, {fd_.get(), POLLOUT, 0}};
        if (::poll(fds, 2, static_cast<int>(left.count()) + 1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return write_failure(errno);
        }
        if (fds[0].revents != 0) {
            return -ECANCELED;  // being closed
        }
        if (is_hangup(fds[1].revents)) {
            dead_ = true;
            return -EIO;
        }
    }
    return sent;
}

void TermiosSerial::Port::shut_down() {
    closing_ = true;
    std::thread reader;
    {
        std::lock_guard lock(reader_mutex_);
        stopping_ = true;
        reader = std::move(reader_);
        handler_.reset();
    }
    const std::uint64_t one = 1;
    // Wakes the reader and any writer waiting for room; an eventfd write cannot fail here.
    (void)!::write(wake_.get(), &one, sizeof one);
    if (reader.joinable()) {
        if (reader.get_id() == std::this_thread::get_id()) {
            reader.detach();  // closed from inside the handler; the loop ends on return
        } else {
            reader.join();
        }
    }
    std::unique_lock io(io_mutex_);
    closed_ = true;
    release_device();
}

TermiosSerial::TermiosSerial() = default;

TermiosSerial::~TermiosSerial() {
    std::map<std::string, std::shared_ptr<Port>> ports;
    {
        std::lock_guard lock(table_mutex_);
        ports.swap(ports_);
    }
    for (auto& [name, port] : ports) {
        port->shut_down();
    }
}

std::shared_ptr<TermiosSerial::Port> TermiosSerial::find(const std::string& port) const {
    std::lock_guard lock(table_mutex_);
    const auto it = ports_.find(port);
    return it == ports_.end() ? nullptr : it->second;
}

int TermiosSerial::serial_open(const std::string& port) {
    // The table stays locked across the open so two threads cannot open one name twice.
    std::lock_guard lock(table_mutex_);
    if (ports_.count(port) != 0) {
        return EBUSY;
    }
    int error = 0;
    auto opened = Port::open(port, error);
    if (!opened) {
        return error != 0 ? error : EIO;
    }
    ports_.emplace(port, std::move(opened));
    return 0;
}

int TermiosSerial::serial_set_line(const std::string& port, int baud_code, int mode) {
    const auto p = find(port);
    return p ? p->set_line(baud_code, mode) : -1;
}

int TermiosSerial::serial_set_timeouts(const std::string& port, int read_ms, int write_ms) {
    const auto p = find(port);
    return p ? p->set_timeouts(read_ms, write_ms) : -1;
}

int TermiosSerial::serial_on_receive(const std::string& port, ReceiveHandler handler, int trigger) {
    if (!handler || trigger < 1) {
        return -1;
    }
    const auto p = find(port);
    return p ? p->start_reader(p, std::move(handler)) : -1;
}

int TermiosSerial::serial_input_count(const std::string& port) {
    const auto p = find(port);
    return p ? p->input_count() : -1;
}

int TermiosSerial::serial_read(const std::string& port, std::uint8_t* buffer, int count) {
    const auto p = find(port);
    return p ? p->read(buffer, count) : -1;
}

int TermiosSerial::serial_write(const std::string& port, const std::uint8_t* buffer, int count) {
    const auto p = find(port);
    return p ? p->write(buffer, count) : -EBADF;
}

int TermiosSerial::serial_close(const std::string& port) {
    std::shared_ptr<Port> closing;
    {
        std::lock_guard lock(table_mutex_);
        const auto it = ports_.find(port);
        if (it == ports_.end()) {
            return 0;
        }
        closing = std::move(it->second);
        ports_.erase(it);
    }
    // Outside the table lock: joining waits for a running handler, which may call back in.
    closing->shut_down();
    return 0;
}

bool TermiosSerial::reader_running(const std::string& port) const {
    const auto p = find(port);
    return p && p->reader_running();
}

}  // namespace serial
