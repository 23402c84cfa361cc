#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "device/field_rule.h"
#include "device/page_command.h"
#include "ui/form_view.h"

// A parameter page's block of registers and the order in which a write fills it from the
// page's fields (the rows of the register map at these addresses).
struct BlockDef {
    std::uint8_t start;
    std::uint16_t count;
    std::span<const std::uint8_t> fill_order;
};

extern const BlockDef kMotorBlock;     // 64..82
extern const BlockDef kSystemBlock;    // 96..113, not filled in address order
extern const BlockDef kPidBlock;       // 160..183
extern const BlockDef kAdvancedBlock;  // 128..140

// The blocks in the order their pages stand in the page control (indices 1 to 4).
[[nodiscard]] std::span<const BlockDef* const> parameter_blocks();
// The page control index of a block's page.
[[nodiscard]] int page_of_block(const BlockDef& block);

// Fills the block into the image field by field in its fill order, as the page's write does.
// Returns the refusal of the first field whose value cannot be sent (the image then holds the
// fields before it).
[[nodiscard]] std::optional<FieldRefusal> fill_block(const BlockDef& block,
                                                     const ui::FormView& form,
                                                     const PageState& state, RegImage& image);

// What the four parameter pages have in common: read the block, write it from the fields,
// read it when the page comes to the front unless it holds changes.
class ParameterBlockPage {
  public:
    ParameterBlockPage(const BlockDef& block, PageLink& link, const ui::FormView& form)
        : block_(block), link_(link), form_(form) {}

    // Reads the block.
    void read();
    // Raises the write lock, fills the block field by field in its order and writes it; a
    // field that is not a number ends the command at that field with nothing sent. When the
    // page's untouched values came from another board, the operator is asked first.
    void write();
    // The page came to the front (or the port opened with it in front): reads the block when
    // "自动更新参数" is ticked, the port is open, the link idle and the page holds no edited or
    // loaded field; otherwise nothing, without a message.
    void show();
    // The page holds edited or loaded fields.
    [[nodiscard]] bool changed() const;

  private:
    const BlockDef& block_;
    PageLink& link_;
    const ui::FormView& form_;
};
