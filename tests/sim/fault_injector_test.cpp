/*
 * Passes one fixed reply through FaultInjector and inspects the chunks that come back, each made
 * of bytes and the gap before them. A rate of 1 in a single setting forces that fault, so its
 * effect can be checked exactly; the seed test mixes six faults at 0.2 and compares whole
 * sequences. Where a fault has a random part, a fresh injector is built for each of 50 seeds.
 */
#include "sim/fault_injector.h"

#include <gtest/gtest.h>

#include <bit>

#include "hex_frames.h"
#include "modbus/frames.h"
#include "modbus/hex_text.h"

namespace {

using namespace std::chrono_literals;
using sim::FaultInjector;
using sim::FaultSettings;
using sim_test::hex;

const modbus::Frame kReply = hex("01 03 02 00 2A 39 9B");

// Drops the gaps and chunk borders, so a check on content holds however the reply was cut up.
modbus::Frame joined(const std::vector<sim::ReplyChunk>& chunks) {
    modbus::Frame all;
    for (const auto& c : chunks) {
        all.insert(all.end(), c.bytes.begin(), c.bytes.end());
    }
    return all;
}

TEST(FaultInjector, NoFaultsPassesTheReplyAsItIs) {
    FaultInjector faults(FaultSettings{});
    const auto chunks = faults.apply(kReply);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].bytes, kReply);
    EXPECT_EQ(chunks[0].gap, 0ms);
}

TEST(FaultInjector, SameSeedSameRunOtherSeedOtherRun) {
    FaultSettings s;
    s.drop = s.corrupt = s.foreign = s.split = s.garbage = s.exception = 0.2;
    s.seed = 77;
    FaultInjector a(s), b(s);
    s.seed = 78;
    FaultInjector c(s);
    bool differs = false;
    for (int i = 0; i < 300; ++i) {
        const auto from_a = a.apply(kReply);
        EXPECT_EQ(from_a, b.apply(kReply)) << "reply " << i;
        // Once a difference is found the short circuit stops calling c; a and b still advance
        // together.
        differs = differs || from_a != c.apply(kReply);
    }
    EXPECT_TRUE(differs);
}

TEST(FaultInjector, EachFaultDoesWhatItSays) {
    FaultSettings s;
    s.drop = 1;
    EXPECT_TRUE(FaultInjector(s).apply(kReply).empty());

    s = {};
    s.exception = 1;
    // 0x83 is function 0x03 with the top bit set, followed by exception code 04.
    EXPECT_EQ(joined(FaultInjector(s).apply(kReply)), hex("01 83 04 40 F3"));

    s = {};
    s.foreign = 1;
    for (std::uint32_t seed = 0; seed < 50; ++seed) {
        s.seed = seed;
        const auto f = joined(FaultInjector(s).apply(kReply));
        EXPECT_NE(f[0], 0x01);
        EXPECT_NE(f[0], 0x00);
        EXPECT_TRUE(modbus::reply_intact(f)) << "a real other slave's reply";
        // Without the address and the two CRC bytes, 03 02 00 2A must remain; the CRC has to
        // differ because it covers the address.
        EXPECT_EQ(modbus::Frame(f.begin() + 1, f.end() - 2),
                  modbus::Frame(kReply.begin() + 1, kReply.end() - 2));
    }

    s = {};
    s.corrupt = 1;
    for (std::uint32_t seed = 0; seed < 50; ++seed) {
        s.seed = seed;
        const auto f = joined(FaultInjector(s).apply(kReply));
        ASSERT_EQ(f.size(), kReply.size());
        int flipped = 0;
        for (std::size_t i = 0; i < f.size(); ++i) {
            // XOR leaves a 1 for each changed bit; the cast is needed because XOR yields int and
            // popcount takes unsigned types.
            flipped += std::popcount(static_cast<unsigned>(f[i] ^ kReply[i]));
        }
        EXPECT_EQ(flipped, 1);
        EXPECT_FALSE(modbus::reply_intact(f));
    }

    s = {};
    s.garbage = 1;
    const auto g = joined(FaultInjector(s).apply(kReply));
    ASSERT_GT(g.size(), kReply.size());
    EXPECT_LE(g.size(), kReply.size() + 8);
    // The garbage, one to eight bytes, comes before the reply.
    EXPECT_EQ(modbus::Frame(g.end() - kReply.size(), g.end()), kReply);

    s = {};
    s.split = 1;
    s.delay = 30ms;
    const auto pieces = FaultInjector(s).apply(kReply);
    // Seven bytes give seven chunks, and the delay sits on the first alone.
    ASSERT_EQ(pieces.size(), kReply.size());
    EXPECT_EQ(pieces[0].gap, 30ms);
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i].bytes.size(), 1u);
        EXPECT_EQ(pieces[i].gap, FaultInjector::kSplitGap);
    }
    EXPECT_EQ(joined(pieces), kReply);
}

TEST(FaultInjector, DelayAppliesToEveryReply) {
    FaultSettings s;
    s.delay = 250ms;
    FaultInjector faults(s);
    for (int i = 0; i < 5; ++i) {
        const auto chunks = faults.apply(kReply);
        ASSERT_EQ(chunks.size(), 1u);
        EXPECT_EQ(chunks[0].gap, 250ms);
    }
}

}  // namespace
