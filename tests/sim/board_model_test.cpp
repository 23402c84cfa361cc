/*
 * Feeds request frames to a simulated Modbus slave and checks its replies, registers and program
 * memory without a serial line. handle() takes one whole frame and returns the reply, or nothing
 * where a slave keeps silent; the effects are then read through registers() and program(). Literal
 * hex frames pin the exact bytes including the CRC, while the build helpers supply requests too
 * long to write out. State stays in a board from one request to the next, so tests start from a
 * new one.
 */
#include "sim/board_model.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hex_frames.h"
#include "modbus/frames.h"
#include "modbus/hex_text.h"

namespace {

using sim_test::hex;

// Turns a missing reply into text as well, so one string comparison covers both outcomes and a
// failure prints readable bytes. hex_text puts a space after the last byte too, which expected
// strings written out by hand must include.
std::string reply_text(const std::optional<modbus::Frame>& reply) {
    return reply ? modbus::hex_text(*reply) : "(no reply)";
}

struct Case {
    const char* what;
    const char* request;
    const char* reply;  // empty: the slave stays silent
};

// Every function and every exception on literal frames, against a fresh board at address 1.
const Case kCases[] = {
    {"03 identity", "01 03 00 00 00 05 85 C9", "01 03 0A 03 E9 01 03 01 F4 00 00 00 00 35 E5"},
    {"03 last register", "01 03 00 FF 00 01 B4 3A", "01 03 02 00 00 B8 44"},
    {"03 count 0", "01 03 00 00 00 00 45 CA", "01 83 03 01 31"},
    {"03 count 126", "01 03 00 00 00 7E C5 EA", "01 83 03 01 31"},
    {"03 past register 255", "01 03 00 FA 00 0A E5 FC", "01 83 02 C0 F1"},
    {"06 write", "01 06 00 D0 12 34 85 44", "01 06 00 D0 12 34 85 44"},
    {"06 register 256", "01 06 01 00 00 01 49 F6", "01 86 02 C3 A1"},
    {"16 write", "01 10 00 D0 00 02 04 12 34 AB CD 04 E0", "01 10 00 D0 00 02 40 31"},
    {"16 past register 255", "01 10 00 FF 00 02 04 00 01 00 02 6C AA", "01 90 02 CD C1"},
    {"16 byte count not 2n", "01 10 00 D0 00 02 06 00 01 00 02 00 03 FF E4", "01 90 03 0C 01"},
    {"16 count 0", "01 10 00 D0 00 00 00 31 90", "01 90 03 0C 01"},
    {"40 header", "01 40 08 03 C0 00 00 04 B8 88",
     "01 40 10 00 00 00 02 00 00 00 64 00 00 00 00 00 00 00 00 9C 49"},
    {"40 last word", "01 40 08 03 DF FC 00 01 BF 6F", "01 40 04 FF FF FF FF F5 54"},
    {"40 count 0", "01 40 08 03 C0 00 00 00 B9 4B", "01 C0 03 30 01"},
    {"40 count 64", "01 40 08 03 C0 00 00 40 B8 BB", "01 C0 03 30 01"},
    {"40 not word aligned", "01 40 08 03 C0 02 00 01 D9 4B", "01 C0 02 F1 C1"},
    {"40 runs past the end", "01 40 08 03 DF FC 00 02 FF 6E", "01 C0 02 F1 C1"},
    {"40 below the start", "01 40 08 03 BF FC 00 01 A1 6F", "01 C0 02 F1 C1"},
    {"41 write", "01 41 08 03 C0 10 00 01 04 DE AD BE EF 1D 04", "01 41 08 03 C0 10 00 01 69 8E"},
    {"41 byte count not 4n", "01 41 08 03 C0 10 00 02 04 DE AD BE EF 1D 37", "01 C1 03 31 91"},
    {"41 outside memory", "01 41 08 03 E0 00 00 01 04 DE AD BE EF 85 C9", "01 C1 02 F0 51"},
    {"unknown function 07", "01 07 00 00 B0 19", "01 87 01 82 30"},
    {"unknown function 2B", "01 2B 0E 01 00 70 77", "01 AB 01 9E F0"},
    {"bad CRC", "01 03 00 00 00 05 85 C8", ""},
    {"CRC bytes swapped", "01 03 00 00 00 05 C9 85", ""},
    {"another slave", "02 03 00 00 00 05 85 FA", ""},
    {"broadcast read", "00 03 00 00 00 05 84 18", ""},
    {"broadcast unknown function", "00 07 00 00 B1 E5", ""},
    {"too short", "01 03 B8", ""},
    {"03 with a byte too many", "01 03 00 00 00 05 00 85 C9", ""},
};

TEST(BoardModel, AnswersLiteralFramesLikeASlave) {
    for (const Case& c : kCases) {
        // A new board for each row keeps one row's writes from changing what a later row reads.
        sim::BoardModel board(1);
        const auto reply = board.handle(hex(c.request));
        // The expected literal goes through hex and hex_text as well, so both sides have the same
        // spacing.
        const std::string want = *c.reply ? modbus::hex_text(hex(c.reply)) : "(no reply)";
        EXPECT_EQ(reply_text(reply), want) << c.what;
    }
}

TEST(BoardModel, WritesAreReadBack) {
    sim::BoardModel board(1);
    ASSERT_TRUE(board.handle(hex("01 06 00 D0 12 34 85 44")));
    ASSERT_TRUE(board.handle(hex("01 10 00 D0 00 02 04 12 34 AB CD 04 E0")));
    // The address bytes 00 D0 are register 208, and the two-register write goes on into 209.
    // Values travel high byte first, so 12 34 is stored as 0x1234.
    EXPECT_EQ(board.registers()[208], 0x1234);
    EXPECT_EQ(board.registers()[209], 0xABCD);

    ASSERT_TRUE(board.handle(hex("01 41 08 03 C0 10 00 01 04 DE AD BE EF 1D 04")));
    EXPECT_EQ(reply_text(board.handle(hex("01 40 08 03 C0 10 00 01 79 4E"))),
              modbus::hex_text(hex("01 40 04 DE AD BE EF 6F 25")));
}

TEST(BoardModel, RejectedWritesChangeNothing) {
    sim::BoardModel board(1);
    const sim::Registers before = board.registers();
    const sim::ProgramMemory memory = board.program();
    (void)board.handle(hex("01 10 00 FF 00 02 04 00 01 00 02 6C AA"));
    (void)board.handle(hex("01 10 00 D0 00 02 06 00 01 00 02 00 03 FF E4"));
    (void)board.handle(hex("01 41 08 03 C0 10 00 02 04 DE AD BE EF 1D 37"));
    // The first request covers registers 255 and 256. 255 exists, yet it must stay unchanged, so
    // the whole range has to be checked before anything is stored. The other two requests have a
    // byte count that does not match their item count.
    EXPECT_EQ(board.registers()[255], before[255]);
    EXPECT_EQ(board.registers()[208], before[208]);
    EXPECT_EQ(board.program(), memory);
}

TEST(BoardModel, BroadcastExecutesWritesWithoutReply) {
    sim::BoardModel board(1);
    EXPECT_FALSE(board.handle(hex("00 06 00 D1 00 2A 59 FD")));
    EXPECT_EQ(board.registers()[209], 42);
    EXPECT_FALSE(board.handle(hex("00 41 08 03 C0 20 00 01 04 01 02 03 04 26 7B")));
    // Program memory is an array of 32-bit words starting at 0x0803C000, so address 0x0803C020 is
    // word 0x20 / 4 = 8. The bytes 01 02 03 04 arrive with the highest first.
    EXPECT_EQ(board.program()[8], 0x01020304u);
}

TEST(BoardModel, LargestRequestsFit) {
    sim::BoardModel board(1);
    const auto read = board.handle(modbus::build_read_registers(1, 0, 125));
    ASSERT_TRUE(read);
    // 125 registers are 250 data bytes; address, function, byte count and the two CRC bytes add 5.
    EXPECT_EQ(read->size(), 255u);
    EXPECT_EQ((*read)[2], 250);

    const std::vector<std::uint16_t> values(123, 7);
    // 123 values from register 133 end exactly at 133 + 122 = 255, so this tests the largest count
    // and the last register together.
    EXPECT_EQ(reply_text(board.handle(*modbus::build_write_registers(1, 133, values))),
              modbus::hex_text(hex("01 10 00 85 00 7B 91 C3")));
    const std::vector<std::uint16_t> too_many(124, 7);
    EXPECT_EQ(reply_text(board.handle(*modbus::build_write_registers(1, 0, too_many))),
              "01 90 03 0C 01 ");

    const std::vector<std::uint32_t> words(63, 0x11223344);
    ASSERT_TRUE(board.handle(*modbus::build_write_memory(1, 0x0803DF04, words)));
    const auto back = board.handle(*modbus::build_read_memory(1, 0x0803DF04, 63));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), 4u * 63 + 5);
    // The start address 0x0803DF04 is word 0x1F04 / 4 = 1985, and 63 words from there end at 1985
    // + 62 = 2047, the last word.
    EXPECT_EQ(board.program()[2047], 0x11223344u);
}

TEST(BoardModel, AWeakFlashChunkIsAcknowledgedButStoredDamaged) {
    sim::BoardModel board(1);
    board.weaken_flash_at(0x0803C080);  // chunk 1
    // 32 words are 128 bytes, so each write fills exactly one chunk. Chunk 1 starts at 0x0803C080
    // and holds words 32 to 63.
    const std::vector<std::uint32_t> words(32, 0x11223344);
    for (std::uint32_t chunk = 0; chunk < 3; ++chunk) {
        const auto ack =
            board.handle(*modbus::build_write_memory(1, 0x0803C000 + 128 * chunk, words));
        ASSERT_TRUE(ack);
        // The plain function code 0x41 means success; an exception would come back as 0xC1. The
        // damage therefore shows only when the memory is read.
        EXPECT_EQ((*ack)[1], 0x41) << "chunk " << chunk;
    }
    EXPECT_EQ(board.program()[31], 0x11223344u);
    // Each word of the weak chunk is stored one too high, while words 31 and 64 on either side
    // stay as sent.
    EXPECT_EQ(board.program()[32], 0x11223345u);
    EXPECT_EQ(board.program()[63], 0x11223345u);
    EXPECT_EQ(board.program()[64], 0x11223344u);
    // A write that merely overlaps the chunk is stored as sent.
    ASSERT_TRUE(board.handle(*modbus::build_write_memory(1, 0x0803C07C, {words.data(), 2})));
    // The write at 0x0803C07C covers words 31 and 32. Word 32 lies in the weak chunk but now holds
    // the value sent, so the damage depends on how a write lines up with the chunk.
    EXPECT_EQ(board.program()[32], 0x11223344u);
}

TEST(BoardModel, AnswersOnlyItsOwnAddress) {
    sim::BoardModel board(255);
    EXPECT_EQ(reply_text(board.handle(hex("FF 03 00 01 00 01 C0 14"))),
              modbus::hex_text(hex("FF 03 02 01 03 D0 01")));
    EXPECT_FALSE(board.handle(hex("01 03 00 00 00 05 85 C9")));
    EXPECT_EQ(board.registers()[113], 255) << "the device address parameter";
}

// Following address writes, a write of register 113 moves the board to that slave address:
// the acknowledgement still comes from the old one, every later request must use the new one.
// A value no slave can have leaves the address as it is.
TEST(BoardModel, TakesTheSlaveAddressWrittenToRegister113) {
    const struct {
        const char* what;
        const char* write;
        const char* ack;
        const char* read;  // register 113 at the address the board answers to afterwards
        const char* reply;
    } cases[] = {
        {"06 to 7", "01 06 00 71 00 07 98 13", "01 06 00 71 00 07 98 13", "07 03 00 71 00 01 D4 77",
         "07 03 02 00 07 71 86"},
        {"16 of 112..113 to 12", "01 10 00 70 00 02 04 00 03 00 0C 04 8E",
         "01 10 00 70 00 02 40 13", "0C 03 00 71 00 01 D5 0C", "0C 03 02 00 0C 95 80"},
        {"06 to 0", "01 06 00 71 00 00 D9 D1", "01 06 00 71 00 00 D9 D1", "01 03 00 71 00 01 D4 11",
         "01 03 02 00 00 B8 44"},
        {"06 to 248", "01 06 00 71 00 F8 D8 53", "01 06 00 71 00 F8 D8 53",
         "01 03 00 71 00 01 D4 11", "01 03 02 00 F8 B9 C6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::BoardModel board(1);
        board.follow_address_writes(true);
        EXPECT_EQ(reply_text(board.handle(hex(c.write))), modbus::hex_text(hex(c.ack)));
        // For the values 0 and 248 the read still goes to address 1, and its reply shows that the
        // register stored the value although the address did not move.
        EXPECT_EQ(reply_text(board.handle(hex(c.read))), modbus::hex_text(hex(c.reply)));
        // Only where the board really moved must address 1 fall silent; in the two cases with an
        // unusable value it still answers there.
        if (board.address() != 1) {
            EXPECT_FALSE(board.handle(hex("01 03 00 71 00 01 D4 11"))) << "the old address";
        }
    }
    // Not following (the default), the board keeps the address it was started with.
    sim::BoardModel board(1);
    ASSERT_TRUE(board.handle(hex("01 06 00 71 00 07 98 13")));
    // The register does hold 7, but without following it is plain storage and address 1 goes on
    // answering.
    EXPECT_EQ(reply_text(board.handle(hex("01 03 00 71 00 01 D4 11"))),
              modbus::hex_text(hex("01 03 02 00 07 F9 86")));
}

TEST(BoardModel, DefaultsShowWellInTheTool) {
    sim::BoardModel board(1);
    const auto& r = board.registers();
    EXPECT_EQ(r[1], 0x0103);
    EXPECT_GT(r[2], 0);
    // Phase order digits 1..6, each once, two per register (first digit in the low byte).
    std::vector<int> digits;
    // Register 77 must hold 0x0201: its low byte gives digit 1 and its high byte digit 2.
    // Registers 78 and 79 go on the same way up to 6.
    for (int a = 77; a <= 79; ++a) {
        digits.push_back(r[a] & 0xFF);
        digits.push_back(r[a] >> 8);
    }
    EXPECT_EQ(digits, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // List indexes inside their lists.
    const std::pair<int, int> lists[] = {{76, 2},   {80, 2},  {96, 3},  {97, 4},
                                         {105, 5},  {106, 4}, {109, 9}, {110, 3},
                                         {111, 13}, {112, 2}, {128, 7}, {138, 2}};
    // The indexes count from 0, so the largest one allowed is one less than the number of items.
    for (auto [address, items] : lists) {
        EXPECT_LT(r[address], items) << "register " << address;
    }
    // Gains are nonzero where a controller needs them.
    EXPECT_NE((r[160] << 16) | r[161], 0);
    for (int a = 208; a <= 215; ++a) {
        EXPECT_EQ(r[a], 0);
    }
    EXPECT_EQ(r[30], 0);
    EXPECT_EQ(r[36], 24);
}

TEST(BoardModel, ForcedFaultCodeShowsInRegister30) {
    sim::BoardModel board(1);
    board.force_fault_code(13);
    board.step(0.1);
    EXPECT_EQ(board.registers()[30], 13);
    // 00 1E is register 30. The write of 0 is acknowledged as usual, but after the next step the
    // register must show 13 again.
    EXPECT_EQ(reply_text(board.handle(hex("01 06 00 1E 00 00 E9 CC"))), "01 06 00 1E 00 00 E9 CC ");
    board.step(0.02);
    EXPECT_EQ(board.registers()[30], 13) << "a write does not clear a forced fault";
}

}  // namespace
