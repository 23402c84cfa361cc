#include "link/communication.h"

#include <algorithm>
#include <cerrno>

#include "modbus/frames.h"

namespace {

constexpr ui::Text kWriteConfirmed{"设置成功！", "Loading successfully！"};

// The transaction thresholds, in 10 ms ticks.
constexpr std::uint16_t kBroadcastPause = 30;
constexpr std::uint16_t kWriteLockTicks = 50;
// 10 s at most: well below the tick counter's ceiling.
constexpr std::uint16_t kMaxReplyTimeout = 1000;
constexpr std::uint16_t kTickCeiling = 6000;

// Length of the reply to a request with this function, by the function code that arrived:
// nullopt when the code answers neither the request nor as its exception.
std::optional<std::size_t> reply_length(std::uint8_t requested, std::uint8_t arrived,
                                        std::uint16_t data_bytes) {
    if (arrived == (requested | 0x80))
        return 5;
    if (arrived != requested)
        return std::nullopt;
    switch (arrived) {
        case modbus::kWriteSingle:
        case modbus::kWriteMultiple:
            return 8;
        case modbus::kReadHolding:
        case modbus::kReadMemory:
            return data_bytes + 5u;
        case modbus::kWriteMemory:
            return 10;
        default:
            return std::nullopt;
    }
}

// How many bytes after the function code the acknowledgement of a write repeats of its
// request: register and value (06), start and count (16), the 32-bit memory address and the
// count (0x41, as the board answers it). 0 for a request whose reply repeats nothing.
std::size_t echo_length(std::uint8_t function) {
    switch (function) {
        case modbus::kWriteSingle:
        case modbus::kWriteMultiple:
            return 4;
        case modbus::kWriteMemory:
            return 6;
        default:
            return 0;
    }
}

// Why the serial layer did not take a frame, in plain words of both languages, from what
// serial_write returned: minus an errno where the layer knows the cause, -1 where it does
// not, or a count short of the frame.
ui::SystemErrorText send_failure_text(int result) {
    ui::SystemErrorText cause;
    if (result >= 0) {
        cause = {"只发出了部分数据", "only part of the frame went out"};
    } else if (result == -1) {
        cause = {"原因不明", "no cause given"};
    } else {
        switch (-result) {
            case EIO:
            case ENXIO:
            case ENODEV:
                cause = {"设备已断开（适配器是否已拔出？）",
                         "the device is gone (is the adapter unplugged?)"};
                break;
            case ECONNRESET:
            case EPIPE:
                // A port behind a gateway whose connection the gateway closed.
                cause = {"连接已被对方关闭（网关是否重启或断开？）",
                         "the other end closed the connection (did the gateway restart or drop "
                         "it?)"};
                break;
            case ETIMEDOUT:
                cause = {"写超时内数据未能发出", "nothing went out within the write time-out"};
                break;
            case EBADF:
                cause = {"串口未打开", "the port is not open"};
                break;
            case ECANCELED:
                cause = {"串口正在关闭", "the port is being closed"};
                break;
            default:
                cause = ui::system_error_text(-result);
                break;
        }
    }
    return cause;
}

}  // namespace

COMMUNICATION::COMMUNICATION(USART& usart, const std::atomic<std::uint8_t>& english)
    : usart_(usart), english_(english) {}

void COMMUNICATION::attach(ui::UiSink* ui, std::function<void()> wake_worker,
                           std::function<void()> sent, std::function<void()> settling) {
    std::lock_guard guard(mutex_);
    hooks_ = Hooks{ui, std::move(wake_worker), std::move(sent), std::move(settling)};
}

void COMMUNICATION::set_frame_listener(FrameListener* listener) {
    std::lock_guard guard(mutex_);
    listener_ = listener;
}

void COMMUNICATION::report(FrameEvent::Kind kind, std::span<const std::uint8_t> bytes) {
    if (listener_ == nullptr)
        return;
    FrameEvent event;
    event.kind = kind;
    event.at = now_();
    event.bytes = bytes;
    event.address = expect_address_;
    event.function = expect_function_;
    switch (kind) {
        case FrameEvent::Kind::Reply:
        case FrameEvent::Kind::Exception:
        case FrameEvent::Kind::CrcError:
        case FrameEvent::Kind::Timeout:
            event.round_trip = event.at - sent_at_;
            break;
        case FrameEvent::Kind::PortOpened:
        case FrameEvent::Kind::PortClosed:
            event.port = usart_.port;
            event.address = 0;
            event.function = 0;
            break;
        default:
            break;
    }
    listener_->frame_event(event);
}

void COMMUNICATION::report_discard(FrameEvent::Discard why, std::span<const std::uint8_t> first,
                                   std::span<const std::uint8_t> rest) {
    if (listener_ == nullptr || first.size() + rest.size() == 0)
        return;
    std::array<std::uint8_t, 1024> joined{};
    const std::size_t n1 = std::min(first.size(), joined.size());
    const std::size_t n2 = std::min(rest.size(), joined.size() - n1);
    std::copy_n(first.begin(), n1, joined.begin());
    std::copy_n(rest.begin(), n2, joined.begin() + static_cast<std::ptrdiff_t>(n1));
    FrameEvent event;
    event.kind = FrameEvent::Kind::Discarded;
    event.discard = why;
    event.at = now_();
    event.bytes = std::span<const std::uint8_t>(joined.data(), n1 + n2);
    event.address = expect_address_;
    event.function = expect_function_;
    listener_->frame_event(event);
}

void COMMUNICATION::set_clock(std::function<Clock::time_point()> clock) {
    std::lock_guard guard(mutex_);
    now_ = std::move(clock);
}

bool COMMUNICATION::broadcast() const {
    return (waiting == 1 ? expect_address_ : address) == 0;
}

bool COMMUNICATION::line_settling(Clock::time_point now) const {
    return settle_ && now < settled_at();
}

COMMUNICATION::Clock::time_point COMMUNICATION::settled_at() const {
    return std::min(timeout_at_ + kQuietWaitLimit,
                    std::max(timeout_at_, last_byte_at_) + Clock::duration(quiet_));
}

Command COMMUNICATION::command(bool warn_closed) {
    return guard(warn_closed, false);
}

Command COMMUNICATION::held_command() {
    return guard(true, true);
}

Command COMMUNICATION::guard(bool warn_closed, bool holder) {
    std::unique_lock guard(mutex_);
    if (usart_.port_open != 1) {
        ui::UiSink* ui = hooks_.ui;
        guard.unlock();
        if (warn_closed && ui != nullptr)
            ui->show(ui::warning(ui::kPortNotOpen, english_ != 0), true);
        return Command(*this, std::unique_lock<std::mutex>());
    }
    if (held_ != holder || waiting != 0 || write_lock != 0) {
        guard.unlock();
        return Command(*this, std::unique_lock<std::mutex>());
    }
    if (line_settling(now_())) {
        // Whoever found the line settling (a download's or a run's next request, the holder's
        // probe) goes on by itself once it is quiet: the tick wakes the worker then.
        const bool first = !settle_waiter_;
        settle_waiter_ = true;
        auto settling = hooks_.settling;
        guard.unlock();
        if (first && settling)
            settling();  // something ages now
        return Command(*this, std::unique_lock<std::mutex>());
    }
    return Command(*this, std::move(guard));
}

bool COMMUNICATION::hold() {
    std::lock_guard guard(mutex_);
    if (held_)
        return false;
    held_ = true;
    return true;
}

void COMMUNICATION::release_hold() {
    std::lock_guard guard(mutex_);
    held_ = false;
    settle_waiter_ = false;
}

bool COMMUNICATION::held() const {
    std::lock_guard guard(mutex_);
    return held_;
}

void COMMUNICATION::set_port_open(bool open) {
    std::lock_guard guard(mutex_);
    usart_.port_open = open ? 1 : 0;
    report(open ? FrameEvent::Kind::PortOpened : FrameEvent::Kind::PortClosed, {});
}

bool COMMUNICATION::port_open() const {
    std::lock_guard guard(mutex_);
    return usart_.port_open == 1;
}

bool COMMUNICATION::idle() const {
    std::lock_guard guard(mutex_);
    return waiting == 0 && write_lock == 0;
}

void COMMUNICATION::drop_received() {
    usart_.rx_count = 0;
}

void COMMUNICATION::start_request(std::span<const std::uint8_t> frame,
                                  std::uint16_t expected_bytes) {
    // Whatever the line brought before this request cannot answer it: start from nothing.
    drop_received();
    serial::SerialApi& api = usart_.api();
    std::array<std::uint8_t, 256> stale{};
    for (int round = 0; round < 64 && api.serial_input_count(usart_.port) > 0; ++round) {
        const int n = api.serial_read(usart_.port, stale.data(), static_cast<int>(stale.size()));
        if (n <= 0)
            break;
        report_discard(FrameEvent::Discard::Stale,
                       std::span<const std::uint8_t>(stale.data(), static_cast<std::size_t>(n)));
    }
    // The slave address field may change while the request waits: its answer still comes
    // from the board the frame went to.
    expect_address_ = frame[0];
    expect_function_ = frame[1];
    expect_bytes_ = expected_bytes;
    expect_echo_len_ = static_cast<std::uint8_t>(
        std::min({echo_length(expect_function_), expect_echo_.size(), frame.size() - 2}));
    std::copy_n(frame.begin() + 2, expect_echo_len_, expect_echo_.begin());
    expect_start_ = start_addr;
    send_result_.reset();
    timeout_ticks_ = reply_timeout_ticks_;
    quiet_ = LineTiming::of(usart_.baud_code, usart_.mode_word()).quiet_after_timeout();
    settle_ = false;
    settle_waiter_ = false;
    waiting = 1;
    tick = 0;
    sent_at_ = now_();
}

void COMMUNICATION::on_tick(Clock::time_point at) {
    bool raised = false;
    bool released = false;
    std::function<void()> wake;
    {
        std::lock_guard guard(mutex_);
        if (at <= sent_at_)
            return;
        const bool locked = write_lock == 1;
        if (tick < kTickCeiling)
            ++tick;
        if (broadcast() && tick >= kBroadcastPause) {
            waiting = 0;
            write_lock = 0;
        }
        if (write_lock == 1 && tick >= kWriteLockTicks)
            write_lock = 0;
        if (waiting == 1 && tick >= timeout_ticks_) {
            raised = timeout_flag == 0;
            if (raised)
                raised_at_ = at;
            timeout_flag = 1;
        }
        released = locked && write_lock == 0;
        if (settle_waiter_ && !line_settling(at)) {
            settle_waiter_ = false;
            released = true;
        }
        wake = hooks_.wake_worker;
    }
    if ((raised || released) && wake)
        wake();
}

std::optional<int> COMMUNICATION::ageing() const {
    std::lock_guard guard(mutex_);
    std::optional<int> next;
    auto consider = [&](bool applies, int threshold) {
        if (!applies)
            return;
        // A threshold already reached (a write lock raised by a command that then failed,
        // long after the last send) falls due at the next tick.
        const int ticks = std::max(1, threshold - static_cast<int>(tick));
        if (!next || ticks < *next)
            next = ticks;
    };
    consider(waiting == 1 && broadcast(), kBroadcastPause);
    consider(write_lock == 1, kWriteLockTicks);
    consider(waiting == 1 && timeout_flag == 0, timeout_ticks_);
    if (settle_waiter_) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(settled_at() - now_());
        const int ticks = std::max<int>(1, static_cast<int>((left.count() + 9) / 10));
        if (!next || ticks < *next)
            next = ticks;
    }
    return next;
}

std::optional<COMMUNICATION::Clock::time_point> COMMUNICATION::due_at() const {
    std::lock_guard guard(mutex_);
    std::optional<int> threshold;
    auto consider = [&](bool applies, int ticks) {
        if (applies && (!threshold || ticks < *threshold))
            threshold = ticks;
    };
    consider(waiting == 1 && broadcast(), kBroadcastPause);
    consider(write_lock == 1, kWriteLockTicks);
    consider(waiting == 1 && timeout_flag == 0, timeout_ticks_);
    std::optional<Clock::time_point> due;
    if (threshold)
        due = sent_at_ + *threshold * std::chrono::milliseconds(10);
    // Not on the tick grid: the quiet counts from the time-out and the last byte.
    if (settle_waiter_ && (!due || settled_at() < *due))
        due = settled_at();
    return due;
}

std::optional<COMMUNICATION::Clock::time_point> COMMUNICATION::write_lock_end() const {
    std::lock_guard guard(mutex_);
    if (write_lock != 1)
        return std::nullopt;
    return sent_at_ + kWriteLockTicks * std::chrono::milliseconds(10);
}

void COMMUNICATION::catch_up(Clock::time_point now) {
    std::lock_guard guard(mutex_);
    if (now <= sent_at_)
        return;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - sent_at_);
    const auto ticks = std::min<std::int64_t>(kTickCeiling, elapsed.count() / 10);
    tick = static_cast<std::uint16_t>(std::max<std::int64_t>(tick, ticks));
}

void COMMUNICATION::set_reply_timeout(std::chrono::milliseconds timeout) {
    std::lock_guard guard(mutex_);
    const auto ticks = std::clamp<std::int64_t>((timeout.count() + 9) / 10, 1, kMaxReplyTimeout);
    reply_timeout_ticks_ = static_cast<std::uint16_t>(ticks);
}

std::chrono::milliseconds COMMUNICATION::reply_timeout() const {
    std::lock_guard guard(mutex_);
    return std::chrono::milliseconds(10 * reply_timeout_ticks_);
}

void COMMUNICATION::send_failed(int result) {
    send_result_ = result;
    // Nothing reached the board: no acknowledgement will come, and nothing to wait out.
    write_lock = 0;
    timeout_flag = 1;
}

COMMUNICATION::Timeout COMMUNICATION::take_timeout() {
    std::lock_guard guard(mutex_);
    if (timeout_flag == 0)
        return {};
    timeout_flag = 0;
    waiting = 0;
    report(FrameEvent::Kind::Timeout,
           std::span<const std::uint8_t>(usart_.rx_buffer.data(),
                                         static_cast<std::size_t>(usart_.rx_count)));
    drop_received();
    Timeout t;
    t.taken = true;
    t.automatic = usart_.auto_refresh != 0;
    t.start_addr = expect_start_;
    t.function = expect_function_;
    t.slave = expect_address_;
    usart_.auto_refresh = 0;
    if (send_result_) {
        t.send_failure = send_failure_text(*send_result_);
        send_result_.reset();
        return t;
    }
    // A reply cut short must not be glued to the next one, and a late one must not be
    // taken for the next request's: the line has to fall quiet first. The quiet counts from
    // the moment the request was overdue, not from when the worker came to take it.
    settle_ = true;
    timeout_at_ = raised_at_ > sent_at_ ? std::min(raised_at_, now_()) : now_();
    return t;
}

std::optional<COMMUNICATION::Reply> COMMUNICATION::take_reply() {
    std::lock_guard guard(mutex_);
    if (reply_len == 0)
        return std::nullopt;
    Reply r{std::vector<std::uint8_t>(reply.begin(), reply.begin() + reply_len), reply_start_,
            reply_data_bytes_, reply_function_, reply_slave_};
    reply_len = 0;
    return r;
}

void COMMUNICATION::complete(std::size_t length, std::vector<ui::MessageBox>& boxes) {
    const std::uint8_t* rx = usart_.rx_buffer.data();
    std::copy(rx, rx + length, reply.begin());
    reply_len = static_cast<std::int32_t>(length);
    reply_start_ = expect_start_;
    reply_data_bytes_ = expect_bytes_;
    reply_function_ = expect_function_;
    reply_slave_ = expect_address_;
    const std::uint8_t function = rx[1];
    const std::span<const std::uint8_t> frame(rx, length);
    const bool intact = modbus::reply_intact(frame);
    const bool acknowledgement =
        function == modbus::kWriteSingle || function == modbus::kWriteMultiple;
    if (acknowledgement && write_lock == 1 && intact && confirm_write_) {
        boxes.push_back(ui::confirmation(kWriteConfirmed, english_ != 0));
    }
    report(!intact             ? FrameEvent::Kind::CrcError
           : (function & 0x80) ? FrameEvent::Kind::Exception
                               : FrameEvent::Kind::Reply,
           frame);
    drop_received();
    waiting = 0;
    usart_.auto_refresh = 0;
}

void COMMUNICATION::receive_handler(const std::string& port) {
    serial::SerialApi& api = usart_.api();
    const int available = api.serial_input_count(port);
    if (available < 0)
        return;

    std::vector<ui::MessageBox> boxes;
    bool completed = false;
    Hooks hooks;
    {
        std::lock_guard guard(mutex_);
        hooks = hooks_;
        // Never past the buffer: what does not fit stays queued for the next call. What the
        // buffer holds between calls is at most the start of one reply (260 bytes), so there
        // is always room.
        const int room = static_cast<int>(usart_.rx_buffer.size()) - usart_.rx_count;
        std::array<std::uint8_t, 512> fresh{};
        const int n = api.serial_read(port, fresh.data(), std::min(available, room));
        if (n > 0)
            last_byte_at_ = now_();
        const std::size_t got = n > 0 ? static_cast<std::size_t>(n) : 0;
        if (waiting != 1) {
            // Bytes that arrive while nothing is awaited answer nothing.
            drop_received();
            report_discard(settle_ ? FrameEvent::Discard::Late : FrameEvent::Discard::Stale,
                           std::span<const std::uint8_t>(fresh.data(), got));
        } else if (got > 0) {
            std::copy_n(fresh.begin(), got, usart_.rx_buffer.begin() + usart_.rx_count);
            usart_.rx_count = static_cast<std::uint16_t>(usart_.rx_count + got);
            completed = assemble(boxes);
        }
    }
    // Shown and woken outside the lock: the UI thread may be waiting for it.
    for (auto& box : boxes) {
        if (hooks.ui != nullptr)
            hooks.ui->show(std::move(box), false);
    }
    if (completed && hooks.wake_worker)
        hooks.wake_worker();
}

bool COMMUNICATION::header_could_start(std::span<const std::uint8_t> bytes) const {
    if (bytes.empty() || bytes[0] != expect_address_)
        return false;
    if (bytes.size() < 2)
        return true;
    if (!reply_length(expect_function_, bytes[1], expect_bytes_))
        return false;
    const bool counted = bytes[1] == modbus::kReadHolding || bytes[1] == modbus::kReadMemory;
    if (counted)
        return bytes.size() < 3 || bytes[2] == expect_bytes_;
    // An acknowledgement answers only the write that it repeats: one that names another
    // register, count or value is the answer to something else.
    if (bytes[1] != expect_function_)
        return true;
    const std::size_t echoed = std::min<std::size_t>(bytes.size() - 2, expect_echo_len_);
    return std::equal(bytes.begin() + 2, bytes.begin() + 2 + static_cast<std::ptrdiff_t>(echoed),
                      expect_echo_.begin());
}

bool COMMUNICATION::assemble(std::vector<ui::MessageBox>& boxes) {
    std::uint8_t* rx = usart_.rx_buffer.data();
    std::size_t count = usart_.rx_count;
    // Noise on the line (a driver turning around, another slave's frame, an answer to
    // something else) may come before the reply: hunt for the reply's header and drop what
    // comes before it. A position where only part of the header has arrived yet is kept, and
    // the next bytes continue the search from there.
    std::size_t start = 0;
    while (start < count && !header_could_start({rx + start, count - start}))
        ++start;
    if (start > 0) {
        report_discard(rx[0] == expect_address_ ? FrameEvent::Discard::Unexpected
                                                : FrameEvent::Discard::Foreign,
                       {rx, start});
        std::copy(rx + start, rx + count, rx);
        count -= start;
        usart_.rx_count = static_cast<std::uint16_t>(count);
    }
    if (count < 2)
        return false;
    const std::size_t length = *reply_length(expect_function_, rx[1], expect_bytes_);
    if (count < length)
        return false;
    complete(length, boxes);
    // Bytes beyond the reply that came with it are dropped with it.
    report_discard(FrameEvent::Discard::Trailing, {rx + length, count - length});
    return true;
}
