// The simulator's request framer and board model under arbitrary bytes and pauses: every
// reply has its function's length, a valid CRC and the board's address, a read returns the
// registers or memory the board holds, and a write's acknowledgement echoes the request.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "modbus/frames.h"
#include "sim/board_model.h"
#include "sim/request_framer.h"

namespace {

// Reads four bytes, high byte first: 08 00 40 00 gives 0x08004000. The top byte is widened to
// unsigned 32 bits before its shift, since a byte of 0x80 or more would not fit a signed int
// there. The caller makes sure that at + 3 lies inside f.
std::uint32_t be32(const std::vector<std::uint8_t>& f, std::size_t at) {
    return static_cast<std::uint32_t>(f[at]) << 24 | f[at + 1] << 16 | f[at + 2] << 8 | f[at + 3];
}

// Read data is compared with `before`, the copy taken ahead of the request. The size checks come
// first because the later lines index into the frames.
void check_reply(const sim::BoardModel& before, const sim::BoardModel& board,
                 const modbus::Frame& request, const modbus::Frame& reply) {
    FUZZ_CHECK(reply.size() >= 5);
    FUZZ_CHECK(modbus::reply_intact(reply));
    FUZZ_CHECK(reply[0] == board.address());
    FUZZ_CHECK(request.size() >= 2 && request[0] == board.address());
    const std::uint8_t function = request[1];
    // An exception reply sets the top bit of the function, so 0x03 is refused as 0x83, and nothing
    // past its length is compared.
    if (reply[1] == (function | 0x80)) {
        FUZZ_CHECK(reply.size() == 5);
        return;
    }
    FUZZ_CHECK(reply[1] == function);
    switch (function) {
        case 0x03: {
            const std::size_t start = request[2] << 8 | request[3];
            const std::size_t count = request[4] << 8 | request[5];
            // Two registers make 9 bytes: three in front, four of data and two of CRC.
            FUZZ_CHECK(reply.size() == 5 + 2 * count && reply[2] == 2 * count);
            for (std::size_t i = 0; i < count; ++i) {
                const auto value =
                    static_cast<std::uint16_t>(reply[3 + 2 * i] << 8 | reply[4 + 2 * i]);
                FUZZ_CHECK(value == before.registers()[start + i]);
            }
            break;
        }
        case 0x06:
            FUZZ_CHECK(reply == request);
            break;
        case 0x10:
            FUZZ_CHECK(reply.size() == 8);
            // The CRC is left out of the comparison, because the request's covers its data as
            // well.
            FUZZ_CHECK(std::equal(reply.begin(), reply.begin() + 6, request.begin()));
            break;
        case 0x40: {
            const std::uint32_t address = be32(request, 2);
            const std::size_t count = request[6] << 8 | request[7];
            FUZZ_CHECK(reply.size() == 5 + 4 * count && reply[2] == 4 * count);
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t word = (address - sim::kProgramBase) / 4 + i;
                // The word index is checked before it is used on program().
                FUZZ_CHECK(word < sim::kProgramWords);
                FUZZ_CHECK(be32(reply, 3 + 4 * i) == before.program()[word]);
            }
            break;
        }
        case 0x41:
            FUZZ_CHECK(reply.size() == 10);
            FUZZ_CHECK(std::equal(reply.begin(), reply.begin() + 8, request.begin()));
            break;
        default:
            FUZZ_CHECK(false);  // only exceptions answer other functions
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    sim::BoardModel board(static_cast<std::uint8_t>(in.byte() % 3 + 1));
    sim::RequestFramer framer(std::chrono::milliseconds(2));
    // Time is simulated and moves only by what the input says, so the same input always replays
    // the same way.
    auto now = sim::RequestFramer::Clock::time_point{} + std::chrono::hours(1);
    std::vector<modbus::Frame> requests;
    while (!in.empty()) {
        const auto chunk = in.bytes(in.byte() % 40);
        // Pauses run from 0 to 10.2 ms around the framer's 2 ms: a byte of 50 gives exactly 2 ms.
        now += std::chrono::microseconds(in.byte() * 40);
        // A frame that the pause has ended is taken out before the new bytes are fed.
        if (auto deadline = framer.deadline(); deadline && now >= *deadline) {
            if (auto frame = framer.expire(now))
                requests.push_back(*frame);
        }
        for (auto& frame : framer.feed(chunk, now))
            requests.push_back(std::move(frame));
        for (const auto& request : requests) {
            const sim::BoardModel before = board;
            if (auto reply = board.handle(request))
                check_reply(before, board, request, *reply);
        }
        requests.clear();
    }
    return 0;
}
