#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "modbus/communication.h"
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

    FakeSerial serial;
    USART usart{serial};
    RegImage image;
    ProgramImage program{};
    std::atomic<std::uint8_t> english{0};
    COMMUNICATION comm{usart, image, program, english};
    ui::MemoryForm form;
};
