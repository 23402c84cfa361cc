#pragma once

// The link of the window's core on a serial layer in memory, attached to a form in memory:
// the fixture of the link's tests.

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "link/communication.h"
#include "tests/support/link_rig.h"

// A read reply of count registers holding 0, 1, 2, ...
inline Bytes read_reply(std::uint8_t slave, std::uint8_t count) {
    std::vector<std::uint16_t> words(count);
    std::iota(words.begin(), words.end(), 0);
    return words_reply(words, slave);
}

// The acknowledgement of a write of register 48 (function 06) by slave 1.
inline const Bytes kAck06 = with_crc({0x01, 0x06, 0x00, 0x30, 0x00, 0x01});

class Link : public ::testing::Test, protected LinkRig {
  protected:
    Link() {
        comm.attach(&form, [this] { ++wakes; });
    }

    void feed_one_by_one(const Bytes& bytes) {
        for (std::uint8_t b : bytes)
            feed({b});
    }
    void read(std::uint16_t start, std::uint16_t count) {
        auto c = comm.command();
        ASSERT_TRUE(c);
        c.read_registers(start, count);
    }

    int wakes = 0;
};
