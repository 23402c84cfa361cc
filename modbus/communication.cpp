/*
 * Carries one request at a time to a slave and assembles its reply byte by byte. command() passes
 * the transaction lock to a Command, whose request methods build a frame and hand it to send,
 * which notes what reply to expect and starts the wait. The wait ends when receive_handler
 * completes a frame or meets another address, when take_timeout takes the time-out that on_tick
 * raised, or when the broadcast pause is over. The worker is woken outside the lock and collects
 * the outcome with take_reply or take_timeout.
 */
#include "modbus/communication.h"

#include <algorithm>

#include "modbus/frames.h"
#include "modbus/hex_text.h"

namespace {

constexpr ui::Text kPortNotOpen{"串口未打开！", "Serial port not open！"};
constexpr ui::Text kWriteConfirmed{"设置成功！", "Loading successfully！"};

// The transaction thresholds, in 10 ms ticks.
constexpr std::uint16_t kBroadcastPause = 30;
// Counted from the send, like the other thresholds: 50 ticks are 500 ms, and the 100 of
// kReplyTimeout are 1 s.
constexpr std::uint16_t kWriteLockTicks = 50;
constexpr std::uint16_t kReplyTimeout = 100;
// Stops tick from wrapping round its 16 bits; it lies above every threshold, so a tick held here
// still passes them all.
constexpr std::uint16_t kTickCeiling = 6000;

}  // namespace

// ---- Command ----

Command::Command(COMMUNICATION& link, std::unique_lock<std::mutex> lock)
    : link_(&link), lock_(std::move(lock)) {}

// The lock lasts as long as the Command unless fail gives it up. Meanwhile receive_handler and
// on_tick wait on other threads, so a Command should be short-lived.
Command::~Command() {
    if (lock_.owns_lock()) {
        lock_.unlock();
    }
    if (link_ == nullptr || link_->ui_ == nullptr) {
        return;
    }
    if (error_) {
        link_->ui_->show(ui::error_report(*error_), true);
    }
    if (!sent_hex_.empty()) {
        link_->ui_->update(ui::ControlUpdate::set_text("Edit1", sent_hex_));
    }
}

// Needs the transaction lock, which the callers check. Only here does waiting become 1, so a
// request method that returns early starts no wait.
void Command::send(std::vector<std::uint8_t> frame, std::uint8_t function,
                   std::uint16_t expected_bytes) {
    COMMUNICATION& c = *link_;
    c.expect_function_ = function;
    c.expect_bytes_ = expected_bytes;
    c.waiting = 1;
    c.tick = 0;
    // Taken before the write, so that on_tick can ignore ticks that fell due before this request.
    // The result of the write is not looked at: a frame that did not go out ends like one that got
    // no reply.
    c.sent_at_ = COMMUNICATION::Clock::now();
    (void)c.usart_.api().serial_write(c.usart_.port, frame.data(), static_cast<int>(frame.size()));
    sent_hex_ = modbus::hex_text(frame);
}

void Command::read_registers(std::uint16_t start, std::uint16_t count) {
    if (!lock_.owns_lock())
        return;
    link_->start_addr = start;
    // receive_handler compares this with the reply's byte count: 5 registers must bring 10 bytes.
    send(modbus::build_read_registers(link_->address, start, count), modbus::kReadHolding,
         static_cast<std::uint16_t>(2 * count));
}

void Command::write_register(std::uint16_t address) {
    if (!lock_.owns_lock())
        return;
    link_->start_addr = address;
    const std::uint16_t value = link_->image_.word(static_cast<std::uint8_t>(address));
    // The expected count of 0 goes unused, as only the replies to the two read functions have
    // theirs compared.
    send(modbus::build_write_register(link_->address, address, value), modbus::kWriteSingle, 0);
}

void Command::write_registers(std::uint16_t start, std::uint16_t count) {
    if (!lock_.owns_lock())
        return;
    link_->start_addr = start;
    // The sum is worked out as int, so a start near 65535 cannot wrap round and pass the test.
    if (start + count > RegImage::kSize)
        return;  // nothing past the image goes out
    std::vector<std::uint16_t> values(count);
    {
        // Held over the whole loop, so the values sent belong to one state of the image.
        auto image_lock = link_->image_.lock();
        for (std::uint16_t i = 0; i < count; ++i) {
            values[i] = link_->image_.word(static_cast<std::uint8_t>(start + i));
        }
    }
    auto frame = modbus::build_write_registers(link_->address, start, values);
    if (!frame)
        return;
    send(std::move(*frame), modbus::kWriteMultiple, 0);
}

void Command::read_memory(std::uint32_t address, std::uint16_t count) {
    if (!lock_.owns_lock())
        return;
    link_->start_addr = address;
    auto frame = modbus::build_read_memory(link_->address, address, count);
    if (!frame)
        return;
    send(std::move(*frame), modbus::kReadMemory, static_cast<std::uint16_t>(4 * count));
}

void Command::write_memory(std::uint32_t address, std::uint16_t count) {
    if (!lock_.owns_lock())
        return;
    link_->start_addr = address;
    // The data comes from the program image: a request reaching outside it is dropped.
    if (address < kProgramBase || (address - kProgramBase) % 4 != 0)
        return;
    // The test above has ruled out addresses below the base, where the unsigned subtraction would
    // wrap. An address of kProgramBase + 8 gives word 2.
    const std::size_t first = (address - kProgramBase) / 4;
    if (first + count > kProgramWords)
        return;
    std::span<const std::uint32_t> words(link_->program_.data() + first, count);
    auto frame = modbus::build_write_memory(link_->address, address, words);
    if (!frame)
        return;
    send(std::move(*frame), modbus::kWriteMemory, 0);
}

// Keeps command() refusing even after the acknowledgement, until on_tick clears the lock. The
// acknowledgement brings up the confirmation box only while the lock is still raised.
void Command::raise_write_lock() {
    if (lock_.owns_lock())
        link_->write_lock = 1;
}

// The mark lasts until the request ends; take_timeout reports it as automatic.
void Command::mark_auto_refresh() {
    if (lock_.owns_lock())
        link_->usart_.auto_refresh = 1;
}

// Giving up the lock at once makes the Command test false and turns any later request on it into a
// no-op; the destructor shows the message.
void Command::fail(std::string message) {
    error_ = std::move(message);
    if (lock_.owns_lock())
        lock_.unlock();
}

// ---- COMMUNICATION ----

COMMUNICATION::COMMUNICATION(USART& usart, RegImage& image, const ProgramImage& program,
                             const std::atomic<std::uint8_t>& english)
    : usart_(usart), image_(image), program_(program), english_(english) {}

void COMMUNICATION::attach(ui::UiSink* sink, std::function<void()> wake_worker) {
    std::lock_guard guard(mutex_);
    ui_ = sink;
    wake_ = std::move(wake_worker);
}

Command COMMUNICATION::command(bool warn_closed) {
    std::unique_lock guard(mutex_);
    if (usart_.port_open != 1) {
        guard.unlock();
        if (warn_closed && ui_ != nullptr) {
            ui_->show(ui::warning(kPortNotOpen, english_ != 0), true);
        }
        return Command(*this, std::unique_lock<std::mutex>());
    }
    // A busy link is refused without a box, whatever warn_closed says. The Command returned holds
    // no lock, so it tests false and its requests do nothing.
    if (waiting != 0 || write_lock != 0) {
        guard.unlock();
        return Command(*this, std::unique_lock<std::mutex>());
    }
    return Command(*this, std::move(guard));
}

void COMMUNICATION::set_port_open(bool open) {
    std::lock_guard guard(mutex_);
    usart_.port_open = open ? 1 : 0;
}

bool COMMUNICATION::port_open() const {
    std::lock_guard guard(mutex_);
    return usart_.port_open == 1;
}

bool COMMUNICATION::idle() const {
    std::lock_guard guard(mutex_);
    return waiting == 0 && write_lock == 0;
}

void COMMUNICATION::on_tick(Clock::time_point at) {
    bool raised = false;
    std::function<void()> wake;
    {
        std::lock_guard guard(mutex_);
        if (at <= sent_at_)
            return;
        if (tick < kTickCeiling)
            ++tick;
        // No slave answers address 0, so the wait simply ends after 30 ticks, or 300 ms. This is
        // well before kReplyTimeout, so a broadcast raises no time-out.
        if (address == 0 && tick >= kBroadcastPause) {
            waiting = 0;
            write_lock = 0;
        }
        if (write_lock == 1 && tick >= kWriteLockTicks)
            write_lock = 0;
        if (waiting == 1 && tick >= kReplyTimeout) {
            // Only the tick that raises the flag wakes the worker. waiting stays 1 until
            // take_timeout, so no new request starts in between.
            raised = timeout_flag == 0;
            timeout_flag = 1;
        }
        wake = wake_;
    }
    if (raised && wake)
        wake();
}

COMMUNICATION::Timeout COMMUNICATION::take_timeout() {
    std::lock_guard guard(mutex_);
    if (timeout_flag == 0)
        return {};
    timeout_flag = 0;
    waiting = 0;
    // A reply cut short must not be glued to the next one.
    discard_rx_ = true;
    // Read before the next line clears it, or the caller could not tell an automatic read from an
    // operator's request.
    const bool automatic = usart_.auto_refresh != 0;
    usart_.auto_refresh = 0;
    return {true, automatic};
}

std::optional<COMMUNICATION::Reply> COMMUNICATION::take_reply() {
    std::lock_guard guard(mutex_);
    if (reply_len == 0)
        return std::nullopt;
    // reply_start_ is used because start_addr may already belong to the next request: the link is
    // free again once a reply is complete.
    Reply r{std::vector<std::uint8_t>(reply.begin(), reply.begin() + reply_len), reply_start_};
    reply_len = 0;
    return r;
}

// Call with the transaction lock held. Clearing waiting frees the link for the next command unless
// write_lock still holds it.
void COMMUNICATION::end_frame() {
    usart_.rx_count = 0;
    waiting = 0;
    usart_.auto_refresh = 0;
}

void COMMUNICATION::complete(std::size_t length, std::vector<ui::MessageBox>& boxes) {
    const std::uint8_t* rx = usart_.rx_buffer.data();
    // A frame that completes while nothing is awaited is dropped here and leaves a reply not yet
    // taken untouched.
    const bool answers = waiting == 1;
    if (answers) {
        // The longest frame is 255 + 5 = 260 bytes, which fits the 512 of reply. The bytes are
        // handed on whatever their CRC; it is checked here only for the confirmation box.
        std::copy(rx, rx + length, reply.begin());
        reply_len = static_cast<std::int32_t>(length);
        reply_start_ = start_addr;
        const std::uint8_t function = rx[1];
        const bool acknowledgement =
            function == modbus::kWriteSingle || function == modbus::kWriteMultiple;
        if (acknowledgement && write_lock == 1 &&
            modbus::reply_intact(std::span<const std::uint8_t>(rx, length))) {
            boxes.push_back(ui::confirmation(kWriteConfirmed, english_ != 0));
        }
    }
    end_frame();
}

namespace {

// Length of a reply frame by its function code; 0 = not known yet (byte count pending),
// nullopt = a code without a rule.
std::optional<std::size_t> frame_length(const std::uint8_t* rx, std::size_t count) {
    // The caller must have at least two bytes in rx.
    const std::uint8_t function = rx[1];
    switch (function) {
        case modbus::kWriteSingle:
        case modbus::kWriteMultiple:
            return 8;
        case modbus::kReadHolding:
        case modbus::kReadMemory:
            // Address, function, byte count and two CRC bytes surround the data: 10 data bytes
            // make a frame of 15.
            return count >= 3 ? rx[2] + 5u : 0u;
        case modbus::kWriteMemory:
            return 10;
        default:
            break;
    }
    // An exception reply is address, function with the top bit set, exception code and two CRC
    // bytes.
    if (function & 0x80)
        return 5;
    return std::nullopt;
}

}  // namespace

void COMMUNICATION::receive_handler(const std::string& port) {
    serial::SerialApi& api = usart_.api();
    const int waiting_bytes = api.serial_input_count(port);
    if (waiting_bytes < 0)
        return;

    std::vector<ui::MessageBox> boxes;
    bool completed = false;
    ui::UiSink* ui = nullptr;
    std::function<void()> wake;
    {
        std::lock_guard guard(mutex_);
        ui = ui_;
        wake = wake_;
        // take_timeout leaves this request behind; it is carried out before new bytes are added,
        // so the remains of the old frame do not become the start of the next.
        if (discard_rx_) {
            usart_.rx_count = 0;
            skip_ = 0;
            discard_rx_ = false;
        }
        // Never past the buffer: what does not fit stays queued for the next call.
        const int room = static_cast<int>(usart_.rx_buffer.size()) - usart_.rx_count;
        std::array<std::uint8_t, 512> fresh{};
        // A failed read gives a negative n and the loop does not run.
        const int n = api.serial_read(port, fresh.data(), std::min(waiting_bytes, room));
        for (int i = 0; i < n; ++i) {
            // The count carries over from call to call, since the frame being swallowed may arrive
            // in several reads.
            if (skip_ > 0) {
                --skip_;
                continue;
            }
            std::uint8_t* rx = usart_.rx_buffer.data();
            rx[usart_.rx_count++] = fresh[i];
            const std::size_t count = usart_.rx_count;
            if (rx[0] != address) {
                end_frame();  // another slave's frame ends the request
                break;
            }
            if (count < 2)
                continue;
            const std::uint8_t function = rx[1];
            // An exception answers with the request's function plus the top bit, for example 0x83
            // for 0x03.
            const bool expected =
                function == expect_function_ || function == (expect_function_ | 0x80);
            const auto length = frame_length(rx, count);
            if (length && *length == 0)
                continue;  // byte count still to come
            bool matches = expected && length.has_value();
            if (matches && function == expect_function_ &&
                (function == modbus::kReadHolding || function == modbus::kReadMemory)) {
                // Tells a late reply to an earlier read from the one awaited when their sizes
                // differ. rx[2] is there, since a read's length is known only from the third byte
                // on.
                matches = rx[2] == expect_bytes_;
            }
            // The verdict falls at the second or third byte, before the shortest frame of 5 is
            // complete, so the subtraction cannot go below zero. If 4 data bytes are expected and
            // a reply with 10 comes, its length is 15 and 12 bytes remain to skip.
            if (!matches) {
                // Not an answer to the request in flight (a late reply to an earlier one, or
                // a code without a rule): swallow the frame and keep waiting.
                skip_ = length ? *length - count : 0;
                usart_.rx_count = 0;
                continue;
            }
            if (count < *length)
                continue;
            complete(*length, boxes);
            completed = true;
            break;  // bytes beyond the reply in this read are dropped with it
        }
    }
    // Shown and woken outside the lock: the UI thread may be waiting for it.
    for (auto& box : boxes) {
        if (ui != nullptr)
            ui->show(std::move(box), false);
    }
    // Also wakes the worker for a complete frame that nothing awaited; take_reply then has nothing
    // new to give.
    if (completed && wake)
        wake();
}
