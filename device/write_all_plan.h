#pragma once

#include <cstdint>
#include <vector>

#include "device/page_state.h"
#include "device/parameter_block.h"

// One block of a write of every page: the words its page's write fills.
struct BlockWrite {
    const BlockDef* block = nullptr;
    std::vector<std::uint16_t> words;
    // Read back and compared once written. Not the system block when it moves the board to
    // other line settings: the board no longer answers at the ones in force.
    bool read_back = true;
};

// The line the window talks to the board at, as the system block's registers hold it: the
// index of the baud rate list (9600 .. 115200), of the framing list, and the slave address.
struct LineInForce {
    std::uint16_t baud_index = 0;
    std::uint16_t framing_index = 0;
    std::uint16_t address = 1;
};

struct WriteAllPlan {
    std::vector<BlockWrite> blocks;
    // The system block changes the board's address, baud rate or framing.
    bool line_changes = false;
    // With line_changes: the line the board answers at once the system block is written.
    LineInForce new_line;
};

// Orders the blocks of the pages to write (motor, system, PID, advanced). When the system
// block's address, baud rate or framing differ from what the board is known to hold (where
// the board was not read, from the line the window talks to it at), that block goes last and
// is not read back.
[[nodiscard]] WriteAllPlan plan_write_all(std::vector<BlockWrite> filled, const PageState& state,
                                          const LineInForce& line = {});
