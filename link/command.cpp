/*
 * Carries one request to the serial line under the link's transaction lock. The request methods
 * record the start address, build a frame and hand it to send(), which starts the request on the
 * link, writes the bytes and gives up the lock. Owning the lock therefore also means that the
 * command may still send, and a request made after that does nothing. What there is to show is
 * kept in the object until the destructor passes it to the link's hooks.
 */
#include "link/command.h"

#include <algorithm>
#include <utility>

#include "link/communication.h"
#include "modbus/frames.h"
#include "modbus/hex_text.h"

Command::Command(COMMUNICATION& link, std::unique_lock<std::mutex> lock)
    : link_(&link), lock_(std::move(lock)) {}

// The source is left without link or lock, so its destructor returns early and nothing is shown or
// signalled twice.
Command::Command(Command&& other) noexcept
    : link_(std::exchange(other.link_, nullptr)),
      lock_(std::move(other.lock_)),
      sent_hex_(std::move(other.sent_hex_)),
      error_(std::exchange(other.error_, std::nullopt)),
      slave_(other.slave_),
      quiet_(other.quiet_),
      send_failed_(std::exchange(other.send_failed_, false)),
      timeout_(other.timeout_) {}

Command::~Command() {
    if (lock_.owns_lock())
        lock_.unlock();
    if (link_ == nullptr)
        return;
    // The hooks are read under the lock: the window may detach them at exit.
    COMMUNICATION::Hooks hooks;
    {
        auto guard = link_->lock();
        // The hooks are copied and called after the guard is gone, so a hook that takes the link's
        // lock itself is not blocked by this one.
        hooks = link_->hooks_;
    }
    if (hooks.ui != nullptr) {
        if (error_)
            hooks.ui->show(*error_, true);
        if (!sent_hex_.empty())
            hooks.ui->update(ui::ControlUpdate::set_text("Edit1", sent_hex_));
    }
    if ((!sent_hex_.empty() || send_failed_) && hooks.sent)
        hooks.sent();
    // The request's end is raised already: the worker takes it as it takes a time-out.
    if (send_failed_ && hooks.wake_worker)
        hooks.wake_worker();
}

// The caller must own the lock. The request's state is complete before the first byte is written.
void Command::send(const std::vector<std::uint8_t>& frame, std::uint16_t expected_bytes) {
    COMMUNICATION& c = *link_;
    c.start_request(frame, expected_bytes);
    c.confirm_write_ = !quiet_;
    if (timeout_) {
        // Rounds up to 10 ms ticks: 25 ms gives (25 + 9) / 10 = 3. Zero becomes one tick, and 6000
        // ticks, a minute, is the most.
        const auto ticks = std::clamp<std::int64_t>((timeout_->first.count() + 9) / 10, 1, 6000);
        c.timeout_ticks_ = static_cast<std::uint16_t>(ticks);
        c.quiet_ = timeout_->second;
    }
    c.report(c.expect_address_ == 0 ? FrameEvent::Kind::Broadcast : FrameEvent::Kind::Request,
             frame);
    const int size = static_cast<int>(frame.size());
    const int written = c.usart_.api().serial_write(c.usart_.port, frame.data(), size);
    // A partly written frame counts as failed, just like one that was refused.
    if (written == size)
        sent_hex_ = modbus::hex_text(frame);
    else {
        // Not shown as sent, and not left to wait for a reply that cannot come.
        c.send_failed(written);
        send_failed_ = true;
    }
    // One request per command: the link is busy now.
    lock_.unlock();
}

std::uint8_t Command::slave() const {
    return slave_.value_or(link_->address);
}

// The expected count covers the register data alone, two bytes each: 10 registers make 20.
void Command::read_registers(std::uint16_t start, std::uint16_t count) {
    if (!lock_.owns_lock())
        return;
    link_->start_addr = start;
    send(modbus::build_read_registers(slave_.value_or(link_->address), start, count),
         static_cast<std::uint16_t>(2 * count));
}

void Command::write_register(std::uint16_t address, std::uint16_t value) {
    if (!lock_.owns_lock())
        return;
    link_->start_addr = address;
    send(modbus::build_write_register(slave_.value_or(link_->address), address, value), 0);
}

void Command::write_registers(std::uint16_t start, std::span<const std::uint16_t> values) {
    if (!lock_.owns_lock())
        return;
    link_->start_addr = start;
    auto frame = modbus::build_write_registers(slave_.value_or(link_->address), start, values);
    // Without a frame nothing is sent and the lock stays held, so the command still tests true.
    if (!frame)
        return;
    send(*frame, 0);
}

void Command::read_memory(std::uint32_t address, std::uint16_t count) {
    if (!lock_.owns_lock())
        return;
    link_->start_addr = address;
    auto frame = modbus::build_read_memory(slave_.value_or(link_->address), address, count);
    if (!frame)
        return;
    send(*frame, static_cast<std::uint16_t>(4 * count));
}

void Command::write_memory(std::uint32_t address, std::span<const std::uint32_t> words) {
    if (!lock_.owns_lock())
        return;
    link_->start_addr = address;
    auto frame = modbus::build_write_memory(slave_.value_or(link_->address), address, words);
    if (!frame)
        return;
    send(*frame, 0);
}

void Command::reply_timeout(std::chrono::milliseconds timeout, std::chrono::milliseconds quiet) {
    timeout_ = std::pair{timeout, quiet};
}

void Command::raise_write_lock() {
    // Works only before the request, since send() gives up the lock.
    if (lock_.owns_lock())
        link_->write_lock = 1;
}

void Command::mark_auto_refresh() {
    if (lock_.owns_lock())
        link_->usart_.auto_refresh = 1;
}

void Command::fail(std::string message) {
    fail(ui::error_report(std::move(message)));
}

// The box waits for the destructor, and a second call replaces it. After a send the lock is
// already free, but the box is still kept and shown.
void Command::fail(ui::MessageBox box) {
    error_ = std::move(box);
    if (lock_.owns_lock())
        lock_.unlock();
}
