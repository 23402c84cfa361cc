#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "link/command.h"
#include "link/frame_event.h"
#include "link/line_timing.h"
#include "serial/usart.h"
#include "ui/system_error_text.h"
#include "ui/ui_sink.h"

// The one Modbus transaction in flight and the reply assembly. Every field is guarded by the
// transaction lock, which is taken before the register image's mutex.
//
// A reply is only ever the answer to the request in flight: bytes that arrive while nothing
// is awaited are dropped. While a request waits, the received bytes are searched for the
// start of its reply (the request's address, its function or the exception form, the byte
// count of a read, and what the acknowledgement of a write repeats of it); whatever comes
// before that start, noise or another slave's frame or an answer to something else, is
// thrown away while the request keeps waiting. So every request ends in a stored reply, a
// reported error or a reported time-out.
//
// A request whose frame the serial layer did not take (serial_write failed) ends at once, the
// same way as a time-out: take_timeout() hands it over, with the cause in send_failure.
class COMMUNICATION {
  public:
    using Clock = std::chrono::steady_clock;

    // After a time-out the next request waits until the line has been quiet for a while, so
    // that a late reply to the overdue request cannot be taken for the next one's: the
    // quiet of LineTiming::quiet_after_timeout() at the port's line (a scan's probe names its
    // own, at the line it probes) ...
    // ... but a line that never falls quiet does not hold the link for longer than this.
    static constexpr std::chrono::milliseconds kQuietWaitLimit{1000};

    COMMUNICATION(USART& usart, const std::atomic<std::uint8_t>& english);

    std::uint8_t waiting = 0;
    std::uint8_t timeout_flag = 0;
    std::uint8_t write_lock = 0;
    std::uint16_t tick = 0;
    std::uint8_t address = 1;
    std::array<std::uint8_t, 512> reply{};
    std::int32_t reply_len = 0;
    std::uint32_t start_addr = 0;

    // ui: where frames sent and confirmations are shown; wake_worker: a reply completed, a
    // time-out was raised (a failed send raises one too) or the write lock was released; sent:
    // a request was handed to the serial layer, so something ages now (or, when the layer did
    // not take it, its end is raised already).
    // settling: a command found the line settling after a time-out and waits for it to be
    // quiet (something ages now, though no request left).
    void attach(ui::UiSink* ui, std::function<void()> wake_worker = {},
                std::function<void()> sent = {}, std::function<void()> settling = {});
    void detach() { attach(nullptr); }

    // Where every frame event goes; nullptr (the default) reports nothing and costs nothing.
    // The listener must outlive its registration.
    void set_frame_listener(FrameListener* listener);

    // Where the link reads the time; tests move it by hand.
    void set_clock(std::function<Clock::time_point()> clock);

    [[nodiscard]] std::unique_lock<std::mutex> lock() const { return std::unique_lock(mutex_); }

    // The guard of every command. With warn_closed, a closed port shows "串口未打开！".
    // While the link is held, every command finds it busy.
    [[nodiscard]] Command command(bool warn_closed = true);

    // A sequence of requests (a scan of the line) holds the link: from then on only its own
    // commands pass the guard, so nothing else goes out between them. A request already in
    // flight is still answered. False when the link is held already.
    [[nodiscard]] bool hold();
    void release_hold();
    [[nodiscard]] bool held() const;
    // The guard for the holder: the same as command() otherwise. A command of either kind that
    // finds the line still settling after a time-out has the worker woken once it is quiet.
    [[nodiscard]] Command held_command();

    // Called by the serial layer's reader whenever bytes wait.
    void receive_handler(const std::string& port);

    // The transaction part of the 10 ms tick that fell due at `at`. A tick from before the
    // request in flight was sent does not age it (ticks may be handled late, in a burst).
    // Wakes the worker when it raises the time-out or releases the write lock: the worker
    // sleeps until woken, and a download's next chunk waits for exactly that release.
    void on_tick(Clock::time_point at = Clock::now());

    // Ticks until the next threshold of the transaction (broadcast pause, write lock,
    // time-out) is reached, at least 1; nullopt when nothing ages.
    [[nodiscard]] std::optional<int> ageing() const;

    // How long a request waits for its reply: 1 s unless a caller that probes many addresses
    // (a scan) shortens it; rounded up to whole ticks, at least one, at most 10 s.
    void set_reply_timeout(std::chrono::milliseconds timeout);
    [[nodiscard]] std::chrono::milliseconds reply_timeout() const;

    // When the next threshold of the transaction falls due, counted from the send of the
    // request in flight (not from its reply), or the moment the line will be quiet for a
    // command that found it settling: a caller that sleeps instead of ticking wakes then.
    // nullopt when nothing ages; a threshold already passed is due at once.
    [[nodiscard]] std::optional<Clock::time_point> due_at() const;
    // When the write lock of the last write ends (0.5 s from its send); nullopt when none holds.
    [[nodiscard]] std::optional<Clock::time_point> write_lock_end() const;

    // Timer1 slept through the ticks up to `now` while nothing aged: the count since the last
    // send moves on by them, as if it had been counting all along.
    void catch_up(Clock::time_point now);

    struct Timeout {
        bool taken = false;
        bool automatic = false;  // the overdue request was the automatic status read
        // The overdue request: its first register (or memory address), its function and the
        // slave address it was sent to.
        std::uint32_t start_addr = 0;
        std::uint8_t function = 0;
        std::uint8_t slave = 0;
        // Set when the request never left because the serial layer did not take its frame:
        // the cause, in plain words of both languages ("设备已断开（…）" / "the device is gone
        // (…)"), for the operator to see in place of the time-out. Empty for a real time-out.
        std::optional<ui::SystemErrorText> send_failure;
    };
    // Takes a raised time-out, or the end of a request whose frame was not sent: lowers the
    // flag, ends the wait and drops the bytes received. After a real time-out the next request
    // waits for a quiet line; after a failed send nothing can come late, so it need not.
    [[nodiscard]] Timeout take_timeout();

    struct Reply {
        std::vector<std::uint8_t> bytes;
        std::uint32_t start_addr = 0;
        // The data bytes the request asked for (03: 2 per register, 0x40: 4 per word), so
        // that nothing beyond the request's range is ever taken from a reply.
        std::uint16_t data_bytes = 0;
        // The function of the request it answers: a damaged reply cannot be trusted to say.
        std::uint8_t function = 0;
        // The slave address the request was sent to.
        std::uint8_t slave = 0;
    };
    // Takes the waiting reply with the start of the request it answers, as one unit.
    [[nodiscard]] std::optional<Reply> take_reply();

    // Sets the port-open flag under the transaction lock.
    void set_port_open(bool open);
    [[nodiscard]] bool port_open() const;
    [[nodiscard]] bool idle() const;
    // The interface language, for the texts of the layers above.
    [[nodiscard]] bool english() const { return english_.load() != 0; }

  private:
    friend class Command;

    [[nodiscard]] Command guard(bool warn_closed, bool holder);
    [[nodiscard]] bool line_settling(Clock::time_point now) const;
    [[nodiscard]] Clock::time_point settled_at() const;
    // The request in flight went to address 0 (or, with none in flight, the address is 0).
    [[nodiscard]] bool broadcast() const;
    void drop_received();
    // The request in flight is now this frame, to the address and with the function it
    // carries.
    void start_request(std::span<const std::uint8_t> frame, std::uint16_t expected_bytes);
    // The serial layer did not take the request's frame (`result`: what serial_write
    // returned): the request ends at once, as a time-out would, with the cause.
    void send_failed(int result);
    // Whether the awaited reply's header (address, function or its exception form, the byte
    // count of a read, what a write's acknowledgement repeats) could start with these bytes,
    // as far as they go.
    [[nodiscard]] bool header_could_start(std::span<const std::uint8_t> bytes) const;
    // Looks for the reply in the bytes received; true when it is complete and handed on.
    [[nodiscard]] bool assemble(std::vector<ui::MessageBox>& boxes);
    void complete(std::size_t length, std::vector<ui::MessageBox>& boxes);
    // The reports to the frame listener; each does nothing without one.
    void report(FrameEvent::Kind kind, std::span<const std::uint8_t> bytes);
    void report_discard(FrameEvent::Discard why, std::span<const std::uint8_t> first,
                        std::span<const std::uint8_t> rest = {});

    struct Hooks {
        ui::UiSink* ui = nullptr;
        std::function<void()> wake_worker;
        std::function<void()> sent;
        std::function<void()> settling;
    };

    USART& usart_;
    const std::atomic<std::uint8_t>& english_;
    Hooks hooks_;
    std::function<Clock::time_point()> now_ = Clock::now;
    mutable std::mutex mutex_;
    FrameListener* listener_ = nullptr;

    // The request in flight, to match its reply.
    std::uint8_t expect_address_ = 0;
    std::uint8_t expect_function_ = 0;
    std::uint16_t expect_bytes_ = 0;  // byte count of a 03 or 0x40 reply
    // What the acknowledgement of a write repeats of its request after the function code:
    // register and value (06), start and count (16), memory address and count (0x41).
    std::array<std::uint8_t, 6> expect_echo_{};
    std::uint8_t expect_echo_len_ = 0;
    std::uint32_t expect_start_ = 0;
    std::uint32_t reply_start_ = 0;
    std::uint8_t reply_slave_ = 0;
    // serial_write's result for the request in flight when it failed; nullopt when it left.
    std::optional<int> send_result_;
    // The request in flight is a page's own write, whose acknowledgement is confirmed.
    bool confirm_write_ = true;
    std::uint16_t reply_data_bytes_ = 0;
    std::uint8_t reply_function_ = 0;
    Clock::time_point sent_at_{};
    // The time-out of a request unless its command sets its own (a scan's).
    std::uint16_t reply_timeout_ticks_ = 100;
    // The request in flight's time-out in ticks and the quiet the line needs after it.
    std::uint16_t timeout_ticks_ = 100;
    std::chrono::milliseconds quiet_ = LineTiming{}.quiet_after_timeout();
    bool held_ = false;
    // A command found the line settling: wake the worker when it is quiet.
    bool settle_waiter_ = false;
    // After a time-out: when it fell due (the tick that raised it, or when it was taken if
    // no tick did), and when a byte last arrived.
    bool settle_ = false;
    Clock::time_point raised_at_{};
    Clock::time_point timeout_at_{};
    Clock::time_point last_byte_at_{};
};
