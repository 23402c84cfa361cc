/*
 * Runs single requests against a simulator child process and reduces what the form displayed to
 * one Outcome. The constructor sets up the form and clicks the port open; after that exchange()
 * does the work, and the read and write methods only hand it a different send. Nothing advances by
 * itself: Timer1 ticks only inside run_for(), on the caller's thread, so each wait here goes
 * through it.
 */
#include "tests/link/core_on_simulator.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

const char* name_of(Outcome o) {
    switch (o) {
        case Outcome::Stored:
            return "stored";
        case Outcome::CrcWarning:
            return "CRC warning";
        case Outcome::DeviceError:
            return "device error";
        case Outcome::Timeout:
            return "time-out";
    }
    return "?";
}

CoreOnSimulator::CoreOnSimulator(const std::vector<std::string>& sim_args) : sim_(sim_args) {
    // main_ stays null here and ready() returns false; check it first, since the other calls
    // dereference main_.
    if (!sim_.ready())
        return;
    form_.set_items("ComboBox2", {"9600"}, 0);
    form_.set_items("ComboBox5", {"none"}, 0);
    form_.set_checked("CheckBox4", false);
    main_ = std::make_unique<Tmainform>(context_, form_, form_, form_, dir_.path());
    main_->FormShow();
    context_.usart.port = sim_.path();
    main_->port_settings().Button5Click();
}

CoreOnSimulator::~CoreOnSimulator() {
    main_.reset();
}

std::optional<Outcome> CoreOnSimulator::exchange(const std::function<void()>& send) {
    fill_image(kUntouched);
    form_.clear_boxes();
    form_.clear_updates();
    // After a time-out the link waits for a quiet line before it sends again. A request went
    // out when its frame is shown: the link may already be idle again by then, the answer
    // having come at once.
    const auto give_up = Clock::now() + 3s;
    // A refused send leaves Edit1 unshown, so send() is repeated after each 10 ms of ticks and
    // must be harmless to call again.
    while (!shown("Edit1")) {
        if (Clock::now() > give_up)
            return std::nullopt;
        send();
        if (!shown("Edit1"))
            run_for(10ms);
    }
    const auto deadline = Clock::now() + 3s;
    while (Clock::now() < deadline) {
        run_for(10ms);
        if (!form_.boxes().empty() || shown("Edit2"))
            break;
    }
    // Let the pass that showed it finish (the frame follows an error box).
    run_for(50ms);
    const auto boxes = form_.boxes();
    if (boxes.size() > 1) {
        ADD_FAILURE() << "more than one box for one request";
        return std::nullopt;
    }
    // Boxes are judged before Edit2, because a failed exchange can show its frame too; Edit2
    // counts as success only without a box.
    if (boxes.empty())
        return shown("Edit2") ? std::optional(Outcome::Stored) : std::nullopt;
    // Only the Chinese wording is matched; any other text ends in the failure below.
    if (boxes[0].text == "通信数据检测错误！")
        return Outcome::CrcWarning;
    if (boxes[0].text == "设备回复错误！")
        return Outcome::DeviceError;
    if (boxes[0].text == "通信超时！")
        return Outcome::Timeout;
    ADD_FAILURE() << "unexpected box: " << boxes[0].text;
    return std::nullopt;
}

std::optional<Outcome> CoreOnSimulator::read_block() {
    return exchange([this] { main_->parameter_pages().motor.Button9Click(); });
}

std::optional<Outcome> CoreOnSimulator::read_registers(std::uint16_t start, std::uint16_t count) {
    return exchange([&] {
        if (auto c = context_.communication.command())
            c.read_registers(start, count);
    });
}

std::optional<Outcome> CoreOnSimulator::write_registers(std::uint16_t start,
                                                        std::vector<std::uint16_t> words) {
    return exchange([&] {
        if (auto c = context_.communication.command())
            c.write_registers(start, words);
    });
}

void CoreOnSimulator::run_for(Clock::duration span) {
    const auto end = Clock::now() + span;
    while (Clock::now() < end) {
        // The schedule carries over between calls, so ticks missed in between are caught up
        // without sleeping. With the next tick due in 4 ms, a 10 ms span runs those at 4 and 14
        // ms, ending slightly late.
        next_tick_ += 10ms;
        std::this_thread::sleep_until(next_tick_);
        main_->Timer1Timer(next_tick_);
    }
}

std::vector<std::uint16_t> CoreOnSimulator::image() const {
    std::vector<std::uint16_t> words(256);
    // Held across the whole loop, so the copy is one consistent state.
    auto lock = context_.reg_image.lock();
    for (int a = 0; a < 256; ++a)
        words[a] = context_.reg_image.word(static_cast<std::uint8_t>(a));
    return words;
}

bool CoreOnSimulator::shown(const char* control) const {
    for (const auto& u : form_.updates()) {
        if (u.control == control)
            return true;
    }
    return false;
}

void CoreOnSimulator::fill_image(std::uint16_t value) {
    auto lock = context_.reg_image.lock();
    // An int counter, as a std::uint8_t would wrap from 255 to 0 and never end the loop.
    for (int a = 0; a < 256; ++a)
        context_.reg_image.set_word(static_cast<std::uint8_t>(a), value);
}
