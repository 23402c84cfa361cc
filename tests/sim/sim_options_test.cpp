/*
 * Feeds command lines straight to sim::parse_options and checks both outcomes: options with the
 * expected fields, or no options and a reason in the error. The first test covers defaults,
 * spellings and framings, the second the identifiers, and the third the refusals. The last two are
 * driven by tables, so a new case there is a new row.
 */
#include "sim/sim_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The list holds the arguments alone, with no program name in front, so parse({}) stands for a run
// without arguments.
sim::ParsedOptions parse(std::vector<std::string> args) {
    return sim::parse_options(args);
}

TEST(SimOptions, DefaultsAndEveryOption) {
    const auto plain = parse({});
    // ASSERT leaves the test here when parsing failed; the lines below dereference the optional,
    // which must not happen while it is empty.
    ASSERT_TRUE(plain.options);
    EXPECT_EQ(plain.options->address, 1);
    EXPECT_EQ(plain.options->name, "ttySIM0");
    EXPECT_EQ(plain.options->baud, 9600u);
    EXPECT_FALSE(plain.options->faults.any());
    EXPECT_FALSE(plain.options->follow_address);

    // Mixes both spellings, the value as the next argument and the value after "=". --device is
    // left out because it is refused together with --name, and --wire and --framing are left out
    // so that their defaults can be checked below.
    const auto all = parse({"--address",
                            "17",
                            "--name=bench2",
                            "--state",
                            "/tmp/s",
                            "--fault-code",
                            "5",
                            "--seed=42",
                            "--drop",
                            "0.1",
                            "--corrupt",
                            "0.2",
                            "--delay-ms",
                            "30",
                            "--foreign",
                            "0.3",
                            "--split",
                            "0.4",
                            "--garbage",
                            "0.5",
                            "--exception",
                            "1",
                            "--verbose",
                            "--baud",
                            "19200",
                            "--also-address",
                            "3",
                            "--weak-chunk",
                            "63",
                            "--follow-address"});
    ASSERT_TRUE(all.options) << all.error;
    const sim::SimOptions& o = *all.options;
    EXPECT_EQ(o.address, 17);
    EXPECT_EQ(o.name, "bench2");
    EXPECT_EQ(o.state_file, "/tmp/s");
    EXPECT_EQ(o.fault_code, 5);
    EXPECT_EQ(o.faults.seed, 42u);
    // Kept apart from the seed's value, so that a seed from the command line can be told from a
    // default one.
    EXPECT_TRUE(o.seed_given);
    EXPECT_DOUBLE_EQ(o.faults.drop, 0.1);
    EXPECT_DOUBLE_EQ(o.faults.corrupt, 0.2);
    EXPECT_EQ(o.faults.delay, 30ms);
    EXPECT_DOUBLE_EQ(o.faults.foreign, 0.3);
    EXPECT_DOUBLE_EQ(o.faults.split, 0.4);
    EXPECT_DOUBLE_EQ(o.faults.garbage, 0.5);
    // 1 is still a valid rate, while 1.5 is refused in the table of bad values.
    EXPECT_DOUBLE_EQ(o.faults.exception, 1.0);
    EXPECT_TRUE(o.verbose);
    EXPECT_TRUE(o.follow_address);
    EXPECT_EQ(o.baud, 19200u);
    EXPECT_EQ(o.also_address, 3);
    // Chunks count from 0, so 63 is the last of the 64; the table of bad values holds 64.
    EXPECT_EQ(o.weak_chunk, 63);
    // The earlier parse without arguments shows that both options stay empty, not 0, when they
    // aren't given.
    EXPECT_FALSE(plain.options->also_address);
    EXPECT_FALSE(plain.options->weak_chunk);

    EXPECT_FALSE(o.wire);
    // With no --framing the count is that of 8N1: 1 start bit, 8 data bits and 1 stop bit make 10.
    EXPECT_EQ(sim::bits_per_character(o), 10u);

    // The line's framing sets the character time of --wire.
    const std::pair<const char*, unsigned> framings[] = {
        {"8N1", 10}, {"8E1", 11}, {"8O1", 11}, {"8N2", 11}};
    // Parity or a second stop bit adds one bit: 8E1 is 1 + 8 + 1 + 1 = 11, and 8N2 is 1 + 8 + 2 =
    // 11.
    for (const auto& [framing, bits] : framings) {
        const auto wire = parse({"--wire", "--framing", framing, "--baud", "115200"});
        ASSERT_TRUE(wire.options) << wire.error;
        EXPECT_TRUE(wire.options->wire);
        EXPECT_EQ(sim::bits_per_character(*wire.options), bits) << framing;
    }

    const auto device = parse({"--device", "/dev/ttyUSB0"});
    ASSERT_TRUE(device.options);
    EXPECT_EQ(device.options->device, "/dev/ttyUSB0");
    EXPECT_TRUE(parse({"--help"}).options->help);
    EXPECT_TRUE(parse({"--version"}).options->version);
}

TEST(SimOptions, DeviceIdentifiersOfBothBoards) {
    struct Case {
        std::vector<std::string> args;
        // Empty means that no identifier was given, which has to stay distinct from a given
        // identifier of 0.
        std::optional<std::uint16_t> id;
        std::optional<std::uint8_t> also_address;
        std::optional<std::uint16_t> also_id;
    };
    // 0 and 65535 are the ends of the 16-bit range. "5:1002" splits at the colon into address 5
    // and identifier 1002, while a plain "5" leaves also_id empty.
    const Case cases[] = {
        {{}, std::nullopt, std::nullopt, std::nullopt},
        {{"--id", "4711"}, 4711, std::nullopt, std::nullopt},
        {{"--id", "0"}, 0, std::nullopt, std::nullopt},
        {{"--id=65535", "--also-address", "5"}, 65535, 5, std::nullopt},
        {{"--also-address", "5:1002"}, std::nullopt, 5, 1002},
        {{"--also-address=7:0"}, std::nullopt, 7, 0},
        // The last --also-address counts, identifier and all.
        {{"--also-address", "5:1002", "--also-address", "6"}, std::nullopt, 6, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto r = parse(c.args);
        ASSERT_TRUE(r.options) << r.error;
        // Optionals compare equal only when both are empty or both hold the same value, so a 0 in
        // place of an empty identifier fails here.
        EXPECT_EQ(r.options->id, c.id);
        EXPECT_EQ(r.options->also_address, c.also_address);
        EXPECT_EQ(r.options->also_id, c.also_id);
    }
    EXPECT_NE(sim::usage_text().find("--id ID"), std::string::npos);
    EXPECT_NE(sim::usage_text().find("--also-address N[:ID]"), std::string::npos);
}

TEST(SimOptions, BadValuesAreRefusedWithAReason) {
    // 256, 65536 and 4294967296 are one more than 8, 16 and 32 bits can hold. "nan" needs its own
    // row because every ordered comparison with it is false, so a plain test for below 0 or above
    // 1 would let it through. The rows with two options hold values that are valid alone and clash
    // only as a pair. Each row needs at least one argument, since the failure messages read
    // args[0].
    const std::vector<std::vector<std::string>> bad = {
        {"--address", "0"},
        {"--address", "256"},
        {"--address", "x"},
        {"--address", "-1"},
        {"--address"},
        {"--drop", "1.5"},
        {"--drop", "-0.1"},
        {"--drop", "nan"},
        {"--corrupt", "abc"},
        {"--delay-ms", "-5"},
        {"--delay-ms", "60001"},
        {"--seed", "4294967296"},
        {"--fault-code", "65536"},
        {"--baud", "12345"},
        {"--name", "a/b"},
        {"--name", ".."},
        {"--name", ""},
        {"--bogus"},
        {"stray"},
        {"--verbose=1"},
        {"--device", "/dev/ttyUSB0", "--name", "x"},
        {"--also-address", "0"},
        {"--also-address", "1"},  // the board's own address
        {"--address", "4", "--also-address", "4"},
        {"--address", "4", "--also-address", "4:1002"},
        {"--id", "65536"},
        {"--id", "-1"},
        {"--id", "0x10"},
        {"--id"},
        {"--also-address", "5:"},
        {"--also-address", ":1002"},
        {"--also-address", "5:65536"},
        {"--also-address", "5:1:2"},
        {"--also-address", "5:abc"},
        {"--weak-chunk", "64"},  // past the 64 chunks of the program memory
        {"--framing", "7E1"},
        {"--framing", "8n1"},
        {"--wire=1"},
    };
    for (const auto& args : bad) {
        const auto r = parse(args);
        EXPECT_FALSE(r.options) << args[0];
        EXPECT_FALSE(r.error.empty()) << args[0];
    }
    // The reason has to name the option at fault, not just say that something was wrong.
    EXPECT_NE(parse({"--drop", "2"}).error.find("--drop"), std::string::npos);
}

}  // namespace
