#include "serial/tcp_serial.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <shared_mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "serial/tcp_connect.h"
#include "serial/unique_fd.h"

namespace serial {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultWriteTimeoutMs = 1000;
// How long the reader waits before offering the same bytes again to a handler that took none.
constexpr int kUndrainedBackoffMs = 10;

// Milliseconds left until the deadline, for poll(): at least 0.
[[nodiscard]] int ms_left(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) + 1 : 0;
}

}  // namespace

class TcpSerial::Connection {
  public:
    Connection(std::string name, UniqueFd fd, UniqueFd wake)
        : name_(std::move(name)), fd_(std::move(fd)), wake_(std::move(wake)) {}
    ~Connection() {
        if (reader_.joinable())
            reader_.detach();  // unreachable: shut_down always takes the thread first
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    [[nodiscard]] int set_timeouts(int read_ms, int write_ms);
    [[nodiscard]] int start_reader(const std::shared_ptr<Connection>& self, ReceiveHandler handler);
    [[nodiscard]] int input_count();
    [[nodiscard]] int read(std::uint8_t* buffer, int count);
    [[nodiscard]] int write(const std::uint8_t* buffer, int count);
    void shut_down();
    [[nodiscard]] bool usable() const { return !closed_ && !closing_ && lost_ == 0; }
    [[nodiscard]] int lost_cause() const { return lost_; }
    [[nodiscard]] bool reader_running() const { return reader_active_; }

  private:
    void reader_loop();
    // The connection ended: the first cause is kept.
    void lose(int cause) {
        int none = 0;
        (void)lost_.compare_exchange_strong(none, cause != 0 ? cause : EIO);
    }
    // The other end closed its side: true when no byte waits and the stream has ended.
    [[nodiscard]] bool ended_by_peer();
    [[nodiscard]] bool wait_for_close(int ms) const;

    const std::string name_;
    UniqueFd fd_;
    UniqueFd wake_;  // eventfd, raised once by shut_down and never drained

    // Shared while a call uses fd_, exclusive while shut_down closes it.
    std::shared_mutex io_mutex_;
    bool closed_ = false;  // guarded by io_mutex_
    std::atomic<bool> closing_{false};
    std::atomic<int> lost_{0};
    std::atomic<bool> reader_active_{false};
    std::atomic<int> write_timeout_ms_{kDefaultWriteTimeoutMs};
    std::atomic<std::uint64_t> consumed_{0};

    std::mutex write_mutex_;  // keeps frames from two writer threads apart

    std::mutex reader_mutex_;  // guards the three below
    std::shared_ptr<const ReceiveHandler> handler_;
    std::thread reader_;
    bool stopping_ = false;
};

int TcpSerial::Connection::set_timeouts(int read_ms, int write_ms) {
    if (read_ms < 0 || write_ms < 0)
        return -1;
    std::shared_lock io(io_mutex_);
    if (!usable())
        return -1;
    write_timeout_ms_ = write_ms > 0 ? write_ms : kDefaultWriteTimeoutMs;
    return 0;
}

int TcpSerial::Connection::start_reader(const std::shared_ptr<Connection>& self,
                                        ReceiveHandler handler) {
    std::lock_guard lock(reader_mutex_);
    if (stopping_ || !usable())
        return -1;
    handler_ = std::make_shared<const ReceiveHandler>(std::move(handler));
    if (reader_.joinable())
        return reader_active_ ? 0 : -1;
    reader_active_ = true;
    try {
        // The thread owns a reference, so that a close from inside the handler does not
        // destroy the connection under the running reader.
        reader_ = std::thread([self] { self->reader_loop(); });
    } catch (const std::system_error&) {
        reader_active_ = false;
        return -1;
    }
    return 0;
}

bool TcpSerial::Connection::ended_by_peer() {
    std::shared_lock io(io_mutex_);
    if (closed_)
        return false;
    std::uint8_t byte = 0;
    for (;;) {
        const ssize_t got = ::recv(fd_.get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (got == 0) {
            lose(ECONNRESET);
            return true;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            lose(errno);
            return true;
        }
        return false;
    }
}

void TcpSerial::Connection::reader_loop() {
    while (!closing_ && lost_ == 0) {
        pollfd fds[2] = {{wake_.get(), POLLIN, 0}, {fd_.get(), POLLIN | POLLRDHUP, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            lose(errno);
            break;
        }
        if (fds[0].revents != 0)
            break;
        if ((fds[1].revents & (POLLERR | POLLNVAL)) != 0) {
            int cause = 0;
            socklen_t size = sizeof cause;
            if (::getsockopt(fd_.get(), SOL_SOCKET, SO_ERROR, &cause, &size) != 0)
                cause = errno;
            lose(cause);
            break;
        }
        if (fds[1].revents == 0)
            continue;
        const int waiting = input_count();
        if (waiting < 0)
            break;
        if (waiting == 0) {
            // Readable with nothing to read: the stream ended (or failed). The bytes that came
            // before the end have all been offered by now.
            if (ended_by_peer())
                break;
            continue;
        }
        const std::uint64_t consumed_before = consumed_;
        std::shared_ptr<const ReceiveHandler> handler;
        {
            std::lock_guard lock(reader_mutex_);
            handler = handler_;
        }
        if (handler && *handler)
            (*handler)(name_);
        // Input is level-triggered: bytes the handler left would wake poll at once.
        if (consumed_ == consumed_before && wait_for_close(kUndrainedBackoffMs))
            break;
    }
    reader_active_ = false;
}

bool TcpSerial::Connection::wait_for_close(int ms) const {
    pollfd wake{wake_.get(), POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&wake, 1, ms);
        if (ready < 0 && errno == EINTR)
            continue;
        return ready != 0;
    }
}

int TcpSerial::Connection::input_count() {
    std::shared_lock io(io_mutex_);
    if (!usable())
        return -1;
    int waiting = 0;
    if (::ioctl(fd_.get(), FIONREAD, &waiting) != 0) {
        lose(errno);
        return -1;
    }
    return waiting;
}

int TcpSerial::Connection::read(std::uint8_t* buffer, int count) {
    if (count < 0 || (buffer == nullptr && count > 0))
        return -1;
    std::shared_lock io(io_mutex_);
    if (!usable())
        return -1;
    if (count == 0)
        return 0;
    for (;;) {
        const ssize_t got =
            ::recv(fd_.get(), buffer, static_cast<std::size_t>(count), MSG_DONTWAIT);
        if (got > 0) {
            consumed_ += static_cast<std::uint64_t>(got);
            return static_cast<int>(got);
        }
        if (got == 0) {
            lose(ECONNRESET);
            return -1;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        lose(errno);
        return -1;
    }
}

int TcpSerial::Connection::write(const std::uint8_t* buffer, int count) {
    if (count < 0 || (buffer == nullptr && count > 0))
        return -EINVAL;
    std::shared_lock io(io_mutex_);
    std::lock_guard frame(write_mutex_);
    if (lost_ != 0)
        return -lost_;
    if (!usable())
        return -ECANCELED;
    const auto deadline = Clock::now() + std::chrono::milliseconds(write_timeout_ms_.load());
    int sent = 0;
    while (sent < count) {
        const ssize_t put = ::send(fd_.get(), buffer + sent, static_cast<std::size_t>(count - sent),
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put > 0) {
            sent += static_cast<int>(put);
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            // A broken pipe is the other end having closed the connection.
            lose(errno == EPIPE ? ECONNRESET : errno);
            return -lost_;
        }
        if (ms_left(deadline) == 0)
            return -ETIMEDOUT;  // a frame sent in part is not sent
        pollfd fds[2] = {{wake_.get(), POLLIN, 0}, {fd_.get(), POLLOUT, 0}};
        if (::poll(fds, 2, ms_left(deadline)) < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        if (fds[0].revents != 0)
            return -ECANCELED;  // being closed
    }
    return sent;
}

void TcpSerial::Connection::shut_down() {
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
        if (reader.get_id() == std::this_thread::get_id())
            reader.detach();  // closed from inside the handler; the loop ends on return
        else
            reader.join();
    }
    std::unique_lock io(io_mutex_);
    closed_ = true;
    fd_.reset();
}

TcpSerial::TcpSerial(std::chrono::milliseconds connect_timeout)
    : connect_timeout_(connect_timeout) {}

TcpSerial::~TcpSerial() {
    std::map<std::string, std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(table_mutex_);
        connections.swap(connections_);
    }
    for (auto& [name, connection] : connections)
        connection->shut_down();
}

std::shared_ptr<TcpSerial::Connection> TcpSerial::find(const std::string& port) const {
    std::lock_guard lock(table_mutex_);
    const auto it = connections_.find(port);
    return it == connections_.end() ? nullptr : it->second;
}

int TcpSerial::serial_open(const std::string& port) {
    {
        std::lock_guard lock(table_mutex_);
        if (connections_.count(port) != 0)
            return EBUSY;
    }
    // Connected outside the table lock: a slow host must not hold up the other ports.
    int error = 0;
    UniqueFd fd(connect_gateway(port, connect_timeout_, error));
    if (!fd.valid())
        return error != 0 ? error : EIO;
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.valid())
        return errno != 0 ? errno : EIO;
    std::lock_guard lock(table_mutex_);
    if (connections_.count(port) != 0)
        return EBUSY;  // opened meanwhile by another thread
    connections_.emplace(port, std::make_shared<Connection>(port, std::move(fd), std::move(wake)));
    return 0;
}

int TcpSerial::serial_set_line(const std::string& port, int /*baud_code*/, int /*mode*/) {
    // The gateway holds the line's settings.
    const auto c = find(port);
    return c && c->usable() ? 0 : -1;
}

int TcpSerial::serial_set_timeouts(const std::string& port, int read_ms, int write_ms) {
    const auto c = find(port);
    return c ? c->set_timeouts(read_ms, write_ms) : -1;
}

int TcpSerial::serial_on_receive(const std::string& port, ReceiveHandler handler, int trigger) {
    if (!handler || trigger < 1)
        return -1;
    const auto c = find(port);
    return c ? c->start_reader(c, std::move(handler)) : -1;
}

int TcpSerial::serial_input_count(const std::string& port) {
    const auto c = find(port);
    return c ? c->input_count() : -1;
}

int TcpSerial::serial_read(const std::string& port, std::uint8_t* buffer, int count) {
    const auto c = find(port);
    return c ? c->read(buffer, count) : -1;
}

int TcpSerial::serial_write(const std::string& port, const std::uint8_t* buffer, int count) {
    const auto c = find(port);
    return c ? c->write(buffer, count) : -EBADF;
}

int TcpSerial::serial_close(const std::string& port) {
    std::shared_ptr<Connection> closing;
    {
        std::lock_guard lock(table_mutex_);
        const auto it = connections_.find(port);
        if (it == connections_.end())
            return 0;
        closing = std::move(it->second);
        connections_.erase(it);
    }
    // Outside the table lock: joining waits for a running handler, which may call back in.
    closing->shut_down();
    return 0;
}

int TcpSerial::lost_cause(const std::string& port) const {
    const auto c = find(port);
    return c ? c->lost_cause() : 0;
}

bool TcpSerial::reader_running(const std::string& port) const {
    const auto c = find(port);
    return c && c->reader_running();
}

}  // namespace serial
