#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include "device/page_command.h"
#include "device/page_state.h"
#include "link/communication.h"
#include "modbus/frames.h"
#include "tests/support/fake_serial.h"
#include "ui/memory_form.h"

using Bytes = std::vector<std::uint8_t>;

inline Bytes with_crc(Bytes frame) {
    modbus::append_crc(frame);
    return frame;
}

// A function 03 reply from a slave carrying the given register values.
inline Bytes words_reply(const std::vector<std::uint16_t>& words, std::uint8_t slave = 1) {
    Bytes f{slave, 0x03, static_cast<std::uint8_t>(2 * words.size())};
    for (auto w : words) {
        f.push_back(static_cast<std::uint8_t>(w >> 8));
        f.push_back(static_cast<std::uint8_t>(w));
    }
    return with_crc(f);
}

// A clock a test moves by hand.
class ManualClock {
  public:
    [[nodiscard]] COMMUNICATION::Clock::time_point now() const { return now_; }
    void advance(std::chrono::milliseconds d) { now_ += d; }

  private:
    COMMUNICATION::Clock::time_point now_ = COMMUNICATION::Clock::now();
};

// The link's objects over an in-memory serial layer and form, the port open at address 1.
struct LinkRig {
    LinkRig() {
        usart.port = "ttyX";
        usart.port_open = 1;
    }

    // Bytes arriving from the board, handed to reply assembly as the reader would.
    void feed(const Bytes& bytes) {
        serial.queue(bytes);
        comm.receive_handler("ttyX");
    }

    // The link reads the time from `clock`; age() moves it on by whole ticks.
    void use_manual_clock() {
        comm.set_clock([this] { return clock.now(); });
    }
    void age(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            clock.advance(std::chrono::milliseconds(10));
            comm.on_tick(clock.now());
        }
    }

    ManualClock clock;
    FakeSerial serial;
    USART usart{serial};
    RegImage image;
    std::atomic<std::uint8_t> english{0};
    COMMUNICATION comm{usart, english};
    ui::MemoryForm form;
};

// The link rig with the pages' state and link, for tests of the pages and the dispatcher.
struct PageRig : LinkRig {
    PageState state;
    PageLink page_link{comm, image, state};
};
