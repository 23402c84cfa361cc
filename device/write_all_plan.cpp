#include "device/write_all_plan.h"

#include <algorithm>
#include <array>

namespace {

// The board's own line: baud rate, framing, slave address.
constexpr std::array<std::uint8_t, 3> kLineRegisters = {105, 106, 113};

bool changes_line(const BlockWrite& write, const PageState& state) {
    for (const std::uint8_t address : kLineRegisters) {
        const PageField* field = page_field_at(address);
        const std::size_t at = address - write.block->start;
        if (field == nullptr || at >= write.words.size())
            continue;
        const auto board = state.board_words(*field);
        if (!board || board->front() != write.words[at])
            return true;
    }
    return false;
}

int order_of(const BlockDef* block) {
    const auto blocks = parameter_blocks();
    return static_cast<int>(std::find(blocks.begin(), blocks.end(), block) - blocks.begin());
}

}  // namespace

WriteAllPlan plan_write_all(std::vector<BlockWrite> filled, const PageState& state) {
    WriteAllPlan plan;
    std::stable_sort(filled.begin(), filled.end(), [](const BlockWrite& a, const BlockWrite& b) {
        return order_of(a.block) < order_of(b.block);
    });
    std::optional<BlockWrite> last;
    for (BlockWrite& write : filled) {
        write.read_back = true;
        if (write.block == &kSystemBlock && changes_line(write, state)) {
            plan.line_changes = true;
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
