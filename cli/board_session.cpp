#include "cli/board_session.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "link/gateway_open_failure.h"
#include "modbus/exception_names.h"
#include "modbus/frames.h"
#include "serial/device_group.h"
#include "serial/tcp_port_name.h"

namespace cli {
namespace {

using namespace std::chrono_literals;

constexpr auto kTick = 10ms;
// A command refused while nothing ages in the link is tried again after one tick. (The quiet
// line after a time-out shows in due_at() once a command has found the line settling.)
constexpr auto kRetry = kTick;
// The reader's timeouts the window sets on open.
constexpr int kTimeoutMs = 600;

// Why a port did not open, from the errno of the open, in words that say what to do.
std::string open_error_text(int error) {
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return "no such device (is the adapter plugged in? 'servocfg-cli ports' lists the "
                   "ports there are)";
        case EBUSY:
            return "busy: another program holds it (close the other program, or the window "
                   "that has the port open)";
        case ENOTTY:
            return "not a serial device";
        default:
            return std::strerror(error);
    }
}

}  // namespace

std::string exception_text(std::uint8_t code) {
    const char* meaning = modbus::exception_name(code);
    char text[80];
    std::snprintf(text, sizeof text, "exception %02X (%s)", code,
                  meaning != nullptr ? meaning : "unknown exception");
    return text;
}

BoardSession::BoardSession(serial::SerialApi& api)
    : api_(api),
      english_(1),
      usart_(api),
      link_(usart_, english_),
      program_page_(link_, program_image_, download_, form_, form_, english_, {}),
      dispatcher_(link_, image_, form_, english_, state_) {
    dispatcher_.set_download_hooks(&program_page_);
    link_.attach(
        &form_, [this] { wake(); },
        [this] {
            sent_ = true;
            wake();
        });
}

BoardSession::~BoardSession() {
    // The reader calls the link: end it before the link goes.
    (void)api_.serial_close(usart_.port);
    link_.detach();
}

std::optional<Failure> BoardSession::open(const std::string& port, int baud_code, int mode) {
    usart_.port = port;
    usart_.baud_code = static_cast<std::uint16_t>(baud_code);
    usart_.parity_code = static_cast<std::uint16_t>(mode & 0x18);
    usart_.stop_bits_code = static_cast<std::uint16_t>(mode & 0x04);
    usart_.data_bits_code = static_cast<std::uint16_t>(mode & 0x03);
    if (const int error = api_.serial_open(port); error != 0) {
        if (serial::is_tcp_port(port))
            return Failure{
                kNoReply, "cannot open port " + port + ": " + gateway_open_failure(port, error).en};
        if (error == EACCES) {
            // A fresh install: the user is not yet in the group that may open the device.
            const std::string path = serial::port_device_path(port);
            const std::string group = serial::device_group(path);
            return Failure{kNoReply, "cannot open port " + port + ": permission denied on " + path +
                                         "; only members of the group " + group +
                                         " may open it. Add your user to the group (" +
                                         serial::join_group_command(group) +
                                         "), then log out and log in again"};
        }
        return Failure{kNoReply, "cannot open port " + port + ": " + open_error_text(error)};
    }
    const char* failed = nullptr;
    if (api_.serial_set_line(port, usart_.baud_code, usart_.mode_word()) != 0)
        failed = "cannot set the line of port ";
    else if (api_.serial_set_timeouts(port, kTimeoutMs, kTimeoutMs) != 0)
        failed = "cannot set the time-outs of port ";
    else if (api_.serial_on_receive(
                 port, [this](const std::string& p) { link_.receive_handler(p); }, 1) != 0)
        failed = "cannot receive on port ";
    if (failed != nullptr) {
        (void)api_.serial_close(port);
        return Failure{kNoReply, failed + port};
    }
    link_.set_port_open(true);
    device_ = serial::port_device_path(port);
    return std::nullopt;
}

void BoardSession::set_address(std::uint8_t address) {
    auto lock = link_.lock();
    link_.address = address;
}

std::uint8_t BoardSession::address() const {
    auto lock = link_.lock();
    return link_.address;
}

void BoardSession::wake() {
    {
        std::lock_guard guard(wake_mutex_);
        woken_ = true;
    }
    woken_cv_.notify_one();
}

void BoardSession::wait_for_link() {
    // The thresholds count from the send, as Timer1 counts them in the window: a reply that
    // woke this thread early does not move them on.
    const std::optional<Clock::time_point> due = link_.due_at();
    const auto until = due ? *due : Clock::now() + kRetry;
    bool timed_out = false;
    {
        std::unique_lock guard(wake_mutex_);
        timed_out = !woken_cv_.wait_until(guard, until, [this] { return woken_; });
        woken_ = false;
    }
    if (timed_out && due) {
        // The ticks slept through count as if Timer1 had run; the last one is handled now.
        const auto now = Clock::now();
        link_.catch_up(now - kTick);
        link_.on_tick(now);
    }
}

std::string duration_text(std::chrono::milliseconds span) {
    const auto ms = span.count();
    if (ms < 1000)
        return std::to_string(ms) + " ms";
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
        while (fraction.back() == '0')
            fraction.pop_back();
        text += "." + fraction;
    }
    return text + " s";
}

std::string BoardSession::timeout_text(const std::string& what) const {
    return "no reply from address " + std::to_string(address()) + " within " +
           duration_text(link_.reply_timeout()) + " to " + what;
}

std::string BoardSession::no_reply_text(const COMMUNICATION::Timeout& timeout,
                                        const std::string& what) const {
    if (timeout.send_failure)
        return "cannot send the " + what + " on port " + usart_.port + ": " +
               timeout.send_failure->en;
    return timeout_text(what);
}

std::optional<Failure> BoardSession::check(const COMMUNICATION::Reply& reply,
                                           const std::string& what) const {
    const auto& bytes = reply.bytes;
    if (!modbus::reply_intact(bytes)) {
        return Failure{kNoReply, "damaged reply (CRC error) from address " +
                                     std::to_string(bytes.empty() ? 0 : bytes[0]) + " for " + what};
    }
    if (bytes.size() >= 3 && (bytes[1] & 0x80) != 0)
        return Failure{kNoReply, exception_text(bytes[2]) + " for " + what};
    return std::nullopt;
}

std::optional<Failure> BoardSession::exchange(const std::function<void()>& send,
                                              const std::string& what) {
    // The form keeps each control's state; its log of what was shown is not needed.
    form_.clear_boxes();
    form_.clear_updates();
    // Until the link takes the command: it may still be locked by the previous write.
    // The quiet line after a time-out holds the link for at most 1 s; a command that an idle
    // link takes but that sends nothing would wait forever.
    int idle_refusals = 0;
    for (;;) {
        if (stop_requested())
            return Failure{kInterrupted, "interrupted before " + what};
        sent_ = false;
        send();
        if (sent_)
            break;
        if (!link_.port_open())
            return Failure{kNoReply, "the port is not open"};
        // A page that refused a value said why in its box.
        const auto boxes = form_.boxes();
        const auto refused = std::find_if(boxes.begin(), boxes.end(), [](const ui::MessageBox& b) {
            return b.kind == ui::BoxKind::ErrorReport || b.kind == ui::BoxKind::Warning;
        });
        if (refused != boxes.end())
            return Failure{kUsage, refused->text};
        if (link_.idle() && ++idle_refusals > 200)
            return Failure{kNoReply, "the link sent nothing for " + what};
        wait_for_link();
    }
    for (;;) {
        if (auto reply = link_.take_reply()) {
            if (auto failure = check(*reply, what))
                return failure;
            last_reply_ = reply->bytes;
            dispatcher_.dispatch(*reply);
            return std::nullopt;
        }
        if (const auto timeout = link_.take_timeout(); timeout.taken)
            return Failure{kNoReply, no_reply_text(timeout, what)};
        wait_for_link();
    }
}

void BoardSession::wait_until_free() {
    while (!link_.idle() || !link_.command(false))
        wait_for_link();
}

std::optional<Failure> BoardSession::run_download(
    const std::function<void(std::uint32_t, std::uint32_t, bool)>& on_progress) {
    const std::uint32_t total = download_.records();
    int idle_refusals = 0;
    for (;;) {
        const auto before = download_.state();
        if (before.active == 0)
            return std::nullopt;
        if (stop_requested()) {
            (void)download_.stop(form_);
            return Failure{kInterrupted, "interrupted"};
        }
        sent_ = false;
        download_.pump(link_, form_, false);
        if (!sent_) {
            if (download_.state().active == 0)
                return Failure{kNoReply, "the port closed during the download"};
            if (link_.idle() && ++idle_refusals > 200) {
                (void)download_.stop(form_);
                return Failure{kNoReply, "the download sent nothing more"};
            }
            wait_for_link();
            continue;
        }
        idle_refusals = 0;
        const std::string what =
            std::string(before.reading_back != 0 ? "read-back" : "download") + " of records " +
            std::to_string(before.next_record) + ".." +
            std::to_string(
                std::min<std::uint32_t>(before.next_record + PRO_LOAD::kChunkRecords, total) - 1);
        for (;;) {
            if (auto reply = link_.take_reply()) {
                if (auto failure = check(*reply, what)) {
                    (void)download_.stop(form_);
                    return failure;
                }
                dispatcher_.dispatch(*reply);
                break;
            }
            if (const auto timeout = link_.take_timeout(); timeout.taken) {
                (void)download_.stop(form_);
                return Failure{kNoReply, no_reply_text(timeout, what)};
            }
            wait_for_link();
        }
        const auto after = download_.state();
        // A read-back that found a difference ended there: the chunk counts for nothing.
        if (on_progress && !(after.active == 0 && download_.ended() == PRO_LOAD::Ended::Differs)) {
            const bool reading = before.reading_back != 0;
            const std::uint32_t done =
                after.active != 0 && after.reading_back == before.reading_back
                    ? std::min<std::uint32_t>(after.next_record, total)
                    : total;
            on_progress(done, total, reading);
        }
    }
}

}  // namespace cli
