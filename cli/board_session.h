#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/stop_request.h"
#include "device/page_command.h"
#include "device/page_state.h"
#include "device/program_image.h"
#include "device/reg_image.h"
#include "device/reply_dispatcher.h"
#include "download/pro_load.h"
#include "download/user_program_page.h"
#include "link/communication.h"
#include "serial/serial_api.h"
#include "serial/usart.h"
#include "ui/memory_form.h"

namespace cli {

// Exit codes of the program.
enum Exit : int {
    kDone = 0,
    kUsage = 1,
    kNoReply = 2,
    kFileError = 3,
    kDiffers = 4,
    kInterrupted = 5,  // Ctrl-C or SIGTERM: stopped between two requests
};

// Why a command could not go on: the exit code and the message for stderr.
struct Failure {
    int code = kNoReply;
    std::string message;
};

// The window's core without the window: the link, the register image, the page state, the
// reply dispatcher and the user program page, over a form kept in memory. The calling thread
// plays both the worker and Timer1: it sends, then sleeps on a condition variable until the
// link wakes it (a reply came) or the link's next threshold falls due (time-out, write lock,
// broadcast pause), and only then ticks the link. Nothing polls.
class BoardSession {
  public:
    using Clock = COMMUNICATION::Clock;

    explicit BoardSession(serial::SerialApi& api);
    ~BoardSession();
    BoardSession(const BoardSession&) = delete;
    BoardSession& operator=(const BoardSession&) = delete;

    // Opens the port exclusively with the window's line settings and receive handler.
    [[nodiscard]] std::optional<Failure> open(const std::string& port, int baud_code, int mode);
    void set_address(std::uint8_t address);
    [[nodiscard]] std::uint8_t address() const;
    // The device the port opened is (a virtual port's pseudo-terminal, not its name).
    [[nodiscard]] const std::string& device() const { return device_; }
    // A stop request (Ctrl-C) lets the request in flight end and sends no other: exchange()
    // and run_download() then end with kInterrupted.
    void set_stop(const StopRequest* stop) { stop_ = stop; }
    [[nodiscard]] bool stop_requested() const { return stop_ != nullptr && stop_->requested(); }

    // Runs `send` once the link takes a command (it must send exactly one request through
    // the link or a page), then waits for the request's end. The reply, intact and no
    // exception, has then been stored and shown into the form like the window's worker does.
    // `what` names the request in messages ("read 64..82"). A conversion error of a page's
    // fill ends the command unsent: Failure with code kUsage.
    [[nodiscard]] std::optional<Failure> exchange(const std::function<void()>& send,
                                                  const std::string& what);

    // The bytes of the reply the last successful exchange() took.
    [[nodiscard]] const std::vector<std::uint8_t>& last_reply() const { return last_reply_; }

    // Waits until the link is free again (write lock, broadcast pause, quiet line after a
    // time-out), so that the next command goes out at once.
    void wait_until_free();

    // Runs a download started with program().start(...) until it ends; on_progress after
    // each acknowledged or read-back chunk with (records done, records in all, reading back).
    [[nodiscard]] std::optional<Failure> run_download(
        const std::function<void(std::uint32_t, std::uint32_t, bool)>& on_progress);

    [[nodiscard]] COMMUNICATION& link() { return link_; }
    [[nodiscard]] PageLink& pages() { return page_link_; }
    [[nodiscard]] RegImage& image() { return image_; }
    [[nodiscard]] ui::MemoryForm& form() { return form_; }
    [[nodiscard]] PageState& state() { return state_; }
    [[nodiscard]] UserProgramPage& program() { return program_page_; }
    [[nodiscard]] PRO_LOAD& download() { return download_; }
    [[nodiscard]] ProgramImage& program_image() { return program_image_; }

  private:
    // Sleeps until woken or until the link's next threshold, then ticks the link if due.
    void wait_for_link();
    void wake();
    // The taken reply, checked: nullopt when intact and no exception.
    [[nodiscard]] std::optional<Failure> check(const COMMUNICATION::Reply& reply,
                                               const std::string& what) const;
    [[nodiscard]] std::string timeout_text(const std::string& what) const;
    // Why a request ended without a reply: the time-out, or the port that did not take it.
    [[nodiscard]] std::string no_reply_text(const COMMUNICATION::Timeout& timeout,
                                            const std::string& what) const;

    serial::SerialApi& api_;
    std::atomic<std::uint8_t> english_{0};
    USART usart_;
    COMMUNICATION link_;
    RegImage image_;
    PageState state_;
    PageLink page_link_{link_, image_, state_};
    ui::MemoryForm form_;
    ProgramImage program_image_{};
    PRO_LOAD download_;
    UserProgramPage program_page_;
    ReplyDispatcher dispatcher_;

    std::mutex wake_mutex_;
    std::condition_variable woken_cv_;
    bool woken_ = false;
    std::atomic<bool> sent_{false};
    const StopRequest* stop_ = nullptr;
    std::vector<std::uint8_t> last_reply_;
    std::string device_;
};

// "1 s", "100 ms", "1.5 s".
[[nodiscard]] std::string duration_text(std::chrono::milliseconds span);

// "exception 02 (illegal data address)".
[[nodiscard]] std::string exception_text(std::uint8_t code);

}  // namespace cli
