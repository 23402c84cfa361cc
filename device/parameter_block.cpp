/*
 * Ties each parameter page to one contiguous range of registers. A write runs the page's fields
 * through fill_block into the register image in a fixed order, then passes the whole range to
 * write_registers; a read asks for the same range. PageState tells whether the page holds changes,
 * which holds back the read in show() but not one made through read().
 */
#include "device/parameter_block.h"

#include <array>

#include "device/field_fill.h"
#include "device/register_map.h"

namespace {

// 78 and 79 have no entry of their own, yet the write covers 64 to 82 and so includes them.
constexpr std::array<std::uint8_t, 17> kMotorOrder = {64, 65, 66, 67, 68, 69, 70, 71, 72,
                                                      73, 74, 75, 76, 77, 80, 81, 82};
// The order decides which refusal is reported: with unusable values at both 105 and 112, the one
// at 112 is met first.
constexpr std::array<std::uint8_t, 18> kSystemOrder = {96,  97,  98,  99,  100, 101, 102, 103, 104,
                                                       108, 110, 111, 112, 109, 105, 106, 107, 113};
// One entry for each register pair: 12 entries cover the 24 registers 160 to 183.
constexpr std::array<std::uint8_t, 12> kPidOrder = {160, 162, 164, 166, 168, 170,
                                                    172, 174, 176, 178, 180, 182};
constexpr std::array<std::uint8_t, 12> kAdvancedOrder = {128, 129, 131, 132, 133, 134,
                                                         135, 136, 137, 138, 139, 140};

}  // namespace

const BlockDef kMotorBlock{kMotorRegisters.start, kMotorRegisters.count, kMotorOrder};
const BlockDef kSystemBlock{kSystemRegisters.start, kSystemRegisters.count, kSystemOrder};
const BlockDef kPidBlock{kPidRegisters.start, kPidRegisters.count, kPidOrder};
const BlockDef kAdvancedBlock{kAdvancedRegisters.start, kAdvancedRegisters.count, kAdvancedOrder};

namespace {
constexpr std::array<const BlockDef*, 4> kBlocks = {&kMotorBlock, &kSystemBlock, &kPidBlock,
                                                    &kAdvancedBlock};
}  // namespace

std::span<const BlockDef* const> parameter_blocks() {
    return kBlocks;
}

// Looks the page up by the block's first register; -1 when no field covers it.
int page_of_block(const BlockDef& block) {
    const PageField* field = page_field_at(block.start);
    return field != nullptr ? field->page : -1;
}

std::optional<FieldRefusal> fill_block(const BlockDef& block, const ui::FormView& form,
                                       const PageState& state, RegImage& image) {
    for (std::uint8_t address : block.fill_order) {
        const RegisterDef* row = find_register(address);
        // An address without a row is skipped, so nothing is filled for it here.
        if (row == nullptr)
            continue;
        if (auto error = fill_from_field(*row, form, state, image))
            return error;
    }
    return std::nullopt;
}

void ParameterBlockPage::read() {
    if (auto c = link_.command())
        c.read_registers(block_.start, block_.count);
}

void ParameterBlockPage::write() {
    // Asked before the command: no lock is held while a box is open.
    if (link_.port_open() && !link_.confirm_board(page_of_block(block_)))
        return;
    auto c = link_.command();
    if (!c)
        return;
    c.raise_write_lock();
    // Filling must come before write_registers, so that a refusal ends the command before the
    // block goes out.
    if (auto refusal = fill_block(block_, form_, link_.state(), c.image()))
        return c.fail(refusal->box(link_.english()));
    c.write_registers(block_.start, block_.count);
}

bool ParameterBlockPage::changed() const {
    const PageField* field = page_field_at(block_.start);
    return field != nullptr && link_.state().page_changed(field->page);
}

void ParameterBlockPage::show() {
    if (!form_.checked("CheckBox4") || changed())
        return;
    if (auto c = link_.command(false))
        c.read_registers(block_.start, block_.count);
}
