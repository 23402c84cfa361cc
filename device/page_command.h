#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "device/page_state.h"
#include "device/reg_image.h"
#include "link/communication.h"
#include "ui/message_box.h"

class PageCommand;

// What a group or a page talks to the board through. It hands out commands only, so a page
// reaches the register image just inside a command, which holds the image's lock from the
// first register it fills until the request frame is built: a reply stored meanwhile can
// never go out in place of what the page filled.
class PageLink {
  public:
    PageLink(COMMUNICATION& link, RegImage& image, PageState& state)
        : link_(link), image_(image), state_(state) {}

    // The guard of every command. With warn_closed, a closed port shows "串口未打开！".
    [[nodiscard]] PageCommand command(bool warn_closed = true);

    [[nodiscard]] bool port_open() const { return link_.port_open(); }
    // The interface language of the boxes the pages show.
    [[nodiscard]] bool english() const { return link_.english(); }

    // What the board holds and what the operator changed, for the pages' fills.
    [[nodiscard]] const PageState& state() const { return state_; }

    // How the operator is asked (a yes/no box; true: go on). The window sets it.
    void set_ask(std::function<bool(const ui::MessageBox&)> ask) { ask_ = std::move(ask); }
    // Before a page's write: when its untouched values came from a board other than the one in
    // use, the operator is asked whether they go to this board. True: write.
    [[nodiscard]] bool confirm_board(int page) const;

  private:
    COMMUNICATION& link_;
    RegImage& image_;
    PageState& state_;
    std::function<bool(const ui::MessageBox&)> ask_;
};

// One guarded command of a page: the transaction lock and then the image's lock, held until
// the request has been sent or the command has failed.
class PageCommand {
  public:
    PageCommand(PageCommand&&) noexcept = default;
    PageCommand& operator=(PageCommand&&) = delete;
    ~PageCommand() = default;

    // True when the guard passed and the command has neither sent nor failed yet.
    explicit operator bool() const { return static_cast<bool>(command_); }

    // The image, to fill before a write. Only while the command is live.
    [[nodiscard]] RegImage& image() { return *image_; }

    void read_registers(std::uint16_t start, std::uint16_t count);
    // Sends the word the image holds at the address.
    void write_register(std::uint8_t address);
    // Sends the words the image holds from start on.
    void write_registers(std::uint8_t start, std::uint16_t count);

    // Sends to slave instead of the link's address: a run keeps the board it started with.
    void to(std::uint8_t slave) { command_.to(slave); }
    void raise_write_lock() { command_.raise_write_lock(); }
    void quiet() { command_.quiet(); }
    void mark_auto_refresh() { command_.mark_auto_refresh(); }
    // Ends the command without sending; the error report follows once unlocked.
    void fail(std::string message);
    void fail(ui::MessageBox box);

  private:
    friend class PageLink;
    PageCommand(Command command, RegImage& image, PageState& state);
    void release_image();

    // Declared first, destroyed last: the image's lock is released before the link's.
    Command command_;
    RegImage* image_;
    PageState* state_;
    std::unique_lock<std::recursive_mutex> image_lock_;
};
