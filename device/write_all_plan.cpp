/*
 * Puts the filled blocks in the order of parameter_blocks() and finds out whether writing the
 * system block would change the line the board answers at. Such a block is held aside during the
 * pass, marked as not read back and appended last. The other blocks are thus written and read back
 * while the board still answers at the old line.
 */
#include "device/write_all_plan.h"

#include <algorithm>
#include <array>

namespace {

// The board's own line: baud rate, framing, slave address.
constexpr std::array<std::uint8_t, 3> kLineRegisters = {kBoardBaudRegister, kBoardFramingRegister,
                                                        kBoardAddressRegister};

bool changes_line(const BlockWrite& write, const PageState& state, const LineInForce& line) {
    // Kept in the order of kLineRegisters, because one index k walks both arrays.
    const std::array<std::uint16_t, 3> in_force = {line.baud_index, line.framing_index,
                                                   line.address};
    for (std::size_t k = 0; k < kLineRegisters.size(); ++k) {
        const std::uint8_t address = kLineRegisters[k];
        const PageField* field = page_field_at(address);
        // A register below the block's start wraps to a huge index, so the single upper bound
        // check rejects registers on either side of the block.
        const std::size_t at = address - write.block->start;
        if (field == nullptr || at >= write.words.size())
            continue;
        // The board answers at the line in force; what it holds, where it was read, is the same
        // unless it was written without a power cycle since.
        const auto board = state.board_words(*field);
        const std::uint16_t holds = board ? board->front() : in_force[k];
        if (holds != write.words[at])
            return true;
    }
    return false;
}

// The line that the block's words give the board.
LineInForce line_of(const BlockWrite& write, const LineInForce& in_force) {
    // Starts from the line in force, so a register that the block's words do not reach keeps its
    // present value.
    std::array<std::uint16_t, 3> line = {in_force.baud_index, in_force.framing_index,
                                         in_force.address};
    for (std::size_t k = 0; k < kLineRegisters.size(); ++k) {
        const std::size_t at = kLineRegisters[k] - write.block->start;
        if (at < write.words.size())
            line[k] = write.words[at];
    }
    return {line[0], line[1], line[2]};
}

// A block that is not in the list ranks after all listed ones, as find then returns the end.
int order_of(const BlockDef* block) {
    const auto blocks = parameter_blocks();
    return static_cast<int>(std::find(blocks.begin(), blocks.end(), block) - blocks.begin());
}

}  // namespace

WriteAllPlan plan_write_all(std::vector<BlockWrite> filled, const PageState& state,
                            const LineInForce& line) {
    WriteAllPlan plan;
    // The stable sort keeps blocks of equal rank in the order they were passed.
    std::stable_sort(filled.begin(), filled.end(), [](const BlockWrite& a, const BlockWrite& b) {
        return order_of(a.block) < order_of(b.block);
    });
    std::optional<BlockWrite> last;
    for (BlockWrite& write : filled) {
        write.read_back = true;
        if (write.block == &kSystemBlock && changes_line(write, state, line)) {
            plan.line_changes = true;
            plan.new_line = line_of(write, line);
            write.read_back = false;
            last = std::move(write);
            continue;
        }
        plan.blocks.push_back(std::move(write));
    }
    if (last)
        plan.blocks.push_back(std::move(*last));
    return plan;
}
