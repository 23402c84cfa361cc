#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/parameter_block.h"
#include "device/read_back_check.h"
#include "ui/message_box.h"

// How a write of every page ended, for its closing box.
struct WriteAllOutcome {
    // The board written: every request of the run went to this slave address.
    std::uint8_t slave = 1;
    // The blocks the board acknowledged, in the order written.
    std::vector<const BlockDef*> written;
    // The block at which it stopped (nullptr: it went to the end) and whether its write had
    // been acknowledged (the read-back failed) or not.
    const BlockDef* stopped_at = nullptr;
    bool stopped_in_read_back = false;
    // The operator stopped it before the step at stopped_at was sent.
    bool stopped_by_operator = false;
    // The blocks not sent because it stopped.
    std::vector<const BlockDef*> not_sent;
    // The system block moved the board to other line settings and was not read back.
    bool line_changed = false;
    std::vector<ReadBackDifference> differences;
};

// A block's name: its page's tab caption.
[[nodiscard]] std::string block_name(const BlockDef& block, bool english);

// The closing box: a confirmation when every block was written and read back the same, a
// warning otherwise. It lists the blocks written, every register that reads back different
// (register, key, expected, read) and, after a failure, which blocks reached the board.
[[nodiscard]] ui::MessageBox write_all_report(const WriteAllOutcome& outcome, bool english);

// The warning of a comparison that could not read a block.
[[nodiscard]] ui::MessageBox compare_failed(const BlockDef& block, bool english);
