// servocfg's core writing and reading the motor parameter block of servosim while the
// simulator damages a few percent of its replies. Every value written encodes its own
// register, so a value that lands at another register cannot hide. Whatever the faults, no
// request ends in silence, a read never shows a value that was not written there, and the
// board's state file at the end holds what was acknowledged (or a write whose answer was lost).

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <random>
#include <set>

#include "sim/board_model.h"
#include "sim/state_file.h"
#include "tests/link/core_on_simulator.h"

namespace {

constexpr std::uint16_t kFirst = 64;
constexpr std::uint16_t kCount = 19;

struct Faults {
    const char* name;
    std::vector<std::string> args;
};

class Soak : public ::testing::TestWithParam<Faults> {};

TEST_P(Soak, TheBoardHoldsWhatWasAcknowledged) {
    TempDir dir;
    const std::string state = (dir.path() / "board.state").string();
    auto args = GetParam().args;
    args.insert(args.end(), {"--seed", "23", "--state", state});
    CoreOnSimulator rig(args);
    ASSERT_TRUE(rig.ready()) << rig.sim().stderr_text();

    // What each register may hold: the value last acknowledged, plus writes whose answer was
    // damaged or lost (the board may have taken them).
    std::array<std::set<std::uint16_t>, kCount> possible;
    std::optional<Outcome> first;
    for (int tries = 0; tries < 20 && first != Outcome::Stored; ++tries)
        first = rig.read_registers(kFirst, kCount);
    ASSERT_EQ(first, Outcome::Stored);
    {
        const auto image = rig.image();
        for (std::uint16_t i = 0; i < kCount; ++i)
            possible[i] = {image[kFirst + i]};
    }

    std::mt19937 random(7);
    std::map<std::string, int> seen;
    int misplaced = 0, unexpected = 0, silent = 0;
    std::uint8_t round = 0;
    for (int i = 0; i < 25; ++i) {
        const auto start = static_cast<std::uint16_t>(kFirst + random() % kCount);
        const auto count = static_cast<std::uint16_t>(
            1 + random() % std::min<unsigned>(4, kFirst + kCount - start));
        const bool write = random() % 2 == 0;
        std::vector<std::uint16_t> words;
        for (std::uint16_t k = 0; k < count; ++k)
            words.push_back(static_cast<std::uint16_t>((start + k) << 8 | ++round));
        const auto outcome =
            write ? rig.write_registers(start, words) : rig.read_registers(start, count);
        if (!outcome) {
            ++silent;
            continue;
        }
        ++seen[std::string(write ? "write " : "read ") + name_of(*outcome)];
        const auto image = rig.image();
        for (int a = 0; a < 256; ++a) {
            const bool in_range = a >= start && a < start + count;
            if (write || *outcome != Outcome::Stored || !in_range) {
                misplaced += image[a] != CoreOnSimulator::kUntouched;
                continue;
            }
            const std::uint16_t value = image[a];
            auto& may = possible[a - kFirst];
            if (!may.contains(value)) {
                ++unexpected;
                ADD_FAILURE() << "register " << a << " read " << value;
            }
            may = {value};
        }
        if (write) {
            for (std::uint16_t k = 0; k < count; ++k) {
                auto& may = possible[start + k - kFirst];
                if (*outcome == Outcome::Stored)
                    may = {words[k]};
                else
                    may.insert(words[k]);
            }
        }
    }

    // The board saves its flash when it ends.
    ASSERT_EQ(rig.sim().stop(), 0);
    sim::BoardModel saved;
    sim::StateFile file(state);
    ASSERT_EQ(file.load(saved), sim::StateFile::Load::loaded) << file.error();
    int lost = 0;
    for (std::uint16_t i = 0; i < kCount; ++i) {
        const auto value = saved.registers()[kFirst + i];
        if (!possible[i].contains(value)) {
            ++lost;
            ADD_FAILURE() << "register " << kFirst + i << " saved as " << value;
        }
    }

    std::string summary;
    for (const auto& [what, n] : seen)
        summary += what + " " + std::to_string(n) + ", ";
    std::printf("[ %s ] %snever: misplaced %d, unexpected %d, silent %d, lost %d\n",
                GetParam().name, summary.c_str(), misplaced, unexpected, silent, lost);
    EXPECT_EQ(misplaced, 0);
    EXPECT_EQ(unexpected, 0);
    EXPECT_EQ(silent, 0);
}

std::vector<std::string> with_split(std::vector<std::string> args) {
    args.insert(args.end(), {"--split", "0.5"});
    return args;
}

const std::vector<std::string> kMixed = {
    "--drop", "0.01",        "--corrupt", "0.01",       "--foreign", "0.01",    "--garbage",
    "0.01",   "--exception", "0.01",      "--delay-ms", "5",         "--split", "0.01"};

INSTANTIATE_TEST_SUITE_P(
    Faults, Soak,
    ::testing::Values(Faults{"drop", {"--drop", "0.05"}}, Faults{"corrupt", {"--corrupt", "0.05"}},
                      Faults{"foreign", {"--foreign", "0.05"}},
                      Faults{"garbage", {"--garbage", "0.05"}},
                      Faults{"exception", {"--exception", "0.05"}}, Faults{"mixed", kMixed},
                      Faults{"drop_split", with_split({"--drop", "0.05"})},
                      Faults{"corrupt_split", with_split({"--corrupt", "0.05"})},
                      Faults{"foreign_split", with_split({"--foreign", "0.05"})},
                      Faults{"garbage_split", with_split({"--garbage", "0.05"})},
                      Faults{"exception_split", with_split({"--exception", "0.05"})}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
