// servocfg's core on the real serial layer against servosim injecting faults: every read
// ends in exactly one of the right values stored, a reported error or a reported time-out,
// and no value ever lands at another register.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/link/core_on_simulator.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kFirst = 64;  // the motor parameter block: stable values
constexpr std::uint8_t kCount = 19;
// Marks a register that a read has not stored into. The checks below expect it again after a
// failed read that follows a stored one, so they count on the image being refilled before each
// read.
constexpr std::uint16_t kUntouched = CoreOnSimulator::kUntouched;

// The block as an undisturbed board answers it.
std::vector<std::uint16_t> reference_block() {
    CoreOnSimulator clean({});
    // EXPECT, not ASSERT: googletest's ASSERT macros return without a value, which a function
    // returning a vector cannot do.
    EXPECT_TRUE(clean.ready());
    const auto outcome = clean.read_block();
    EXPECT_EQ(outcome, Outcome::Stored);
    const auto image = clean.image();
    // Half-open slice: registers 64 to 82, with register 64 at index 0.
    return {image.begin() + kFirst, image.begin() + kFirst + kCount};
}

struct Faults {
    // Becomes the end of the test's name, so it must be unique and hold just letters, digits and
    // underscores.
    const char* name;
    std::vector<std::string> args;
};

class FaultSoak : public ::testing::TestWithParam<Faults> {
  protected:
    // Runs once before the suite's first case, so the undisturbed read is made a single time and
    // shared by the cases.
    static void SetUpTestSuite() { reference_ = new std::vector<std::uint16_t>(reference_block()); }
    static void TearDownTestSuite() {
        delete reference_;
        reference_ = nullptr;
    }
    static std::vector<std::uint16_t>* reference_;
};

std::vector<std::uint16_t>* FaultSoak::reference_ = nullptr;

TEST_P(FaultSoak, EveryReadEndsInOneReportedOutcomeAndNothingLandsElsewhere) {
    auto args = GetParam().args;
    // Added to a copy, as the parameter is const. A fixed seed makes the injector draw the same
    // values in each run.
    args.insert(args.begin(), {"--seed", "11"});
    CoreOnSimulator rig(args);
    ASSERT_TRUE(rig.ready()) << rig.sim().stderr_text();
    // Guards the indexing below, where register a is compared with element a - 64: register 70
    // with element 6.
    ASSERT_EQ(reference_->size(), kCount);

    constexpr int kReads = 8;
    std::map<Outcome, int> seen;
    for (int i = 0; i < kReads; ++i) {
        SCOPED_TRACE(testing::Message() << GetParam().name << ", read " << i);
        const auto outcome = rig.read_block();
        // An empty outcome means the read was neither stored nor reported.
        ASSERT_TRUE(outcome) << "the read ended in silence";
        ++seen[*outcome];
        const auto image = rig.image();
        // The whole image is checked, not just the block, so that a value stored under a wrong
        // address shows up.
        for (int a = 0; a < 256; ++a) {
            const bool in_block = a >= kFirst && a < kFirst + kCount;
            if (*outcome == Outcome::Stored && in_block) {
                ASSERT_EQ(image[a], (*reference_)[a - kFirst]) << "register " << a;
            } else {
                // Reached for registers outside the block, and for the block itself after an error
                // or time-out: a failed read must not leave part of its values behind.
                ASSERT_EQ(image[a], kUntouched)
                    << "register " << a << " after " << name_of(*outcome);
            }
        }
    }
    // Nothing is reported late for a read that had already ended.
    const auto boxes = rig.boxes();
    // Time for a leftover reply or timer to act; a second report of the last read would raise the
    // count.
    rig.run_for(1200ms);
    EXPECT_EQ(rig.boxes(), boxes);

    std::string summary;
    // Printed, not checked: how the eight reads divide among the outcomes depends on the fault and
    // the seed.
    for (const auto& [outcome, n] : seen)
        summary += std::string(name_of(outcome)) + " " + std::to_string(n) + "  ";
    std::printf("[ %s ] %s\n", GetParam().name, summary.c_str());
}

// Noise before every reply, as when a driver turns the line around: every read and every
// write is answered, byte by byte too.
TEST(NoiseBeforeEveryReply, EveryReadAndWriteIsAnswered) {
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "split" : "at once");
        // A rate of 1 puts noise before each reply, so success cannot come from a reply that
        // happened to be undisturbed.
        std::vector<std::string> args{"--seed", "5", "--garbage", "1"};
        if (split)
            args.insert(args.end(), {"--split", "1"});
        CoreOnSimulator rig(args);
        ASSERT_TRUE(rig.ready()) << rig.sim().stderr_text();
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(testing::Message() << "exchange " << i);
            const auto read = rig.read_block();
            ASSERT_TRUE(read);
            EXPECT_STREQ(name_of(*read), name_of(Outcome::Stored));
            // Registers 208 and 209 lie outside the block read above, so the writes leave its
            // values alone.
            const auto write = rig.write_registers(208, {static_cast<std::uint16_t>(i), 7});
            ASSERT_TRUE(write);
            EXPECT_STREQ(name_of(*write), name_of(Outcome::Stored));
        }
        EXPECT_EQ(rig.boxes(), 0u);
    }
}

const std::vector<std::string> kMixed = {"--drop",      "0.01", "--corrupt", "0.01",
                                         "--foreign",   "0.01", "--garbage", "0.01",
                                         "--exception", "0.01", "--split",   "0.01"};

// Taken by value, so the caller's list stays as it is. Rate 1 splits each reply, so the same fault
// also arrives in pieces.
std::vector<std::string> with_split(std::vector<std::string> args) {
    args.insert(args.end(), {"--split", "1"});
    return args;
}

// Twelve cases of eight reads each; five of the faults run a second time with split replies.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultSoak,
    ::testing::Values(Faults{"drop", {"--drop", "0.5"}}, Faults{"corrupt", {"--corrupt", "0.7"}},
                      Faults{"foreign", {"--foreign", "0.5"}},
                      Faults{"garbage", {"--garbage", "0.5"}},
                      Faults{"exception", {"--exception", "0.5"}},
                      Faults{"slow", {"--delay-ms", "300"}}, Faults{"mixed", kMixed},
                      Faults{"drop_split", with_split({"--drop", "0.5"})},
                      Faults{"corrupt_split", with_split({"--corrupt", "0.7"})},
                      Faults{"foreign_split", with_split({"--foreign", "0.5"})},
                      Faults{"garbage_split", with_split({"--garbage", "0.5"})},
                      Faults{"exception_split", with_split({"--exception", "0.5"})}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
