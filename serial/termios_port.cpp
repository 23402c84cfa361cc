#include "serial/termios_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "serial/termios_line.h"
#include "serial/virtual_ports.h"

namespace serial {

using termios_detail::kDefaultWriteTimeoutMs;

namespace {

// How long the reader waits before offering the same bytes again to a handler that took none.
constexpr int kUndrainedBackoffMs = 10;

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

}  // namespace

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
        make_raw(tio);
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

void TermiosSerial::Port::release_device() {
    if (fd_.valid()) {
        (void)::ioctl(fd_.get(), TIOCNXCL);
        fd_.reset();  // also drops the flock
    }
}

int TermiosSerial::Port::set_line(int baud_code, int mode) {
    termios unused{};
    if (!set_framing(unused, baud_code, mode)) {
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
    if (!set_framing(tio, baud_code, mode)) {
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

}  // namespace serial
