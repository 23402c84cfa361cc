#pragma once

#include <cstdint>
#include <span>

#include "device/field_memory.h"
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

// What the four parameter pages have in common: read the block, write it from the fields,
// read it when the page comes to the front.
class ParameterBlockPage {
  public:
    ParameterBlockPage(const BlockDef& block, PageLink& link, const ui::FormView& form,
                       const FieldMemory& memory)
        : block_(block), link_(link), form_(form), memory_(memory) {}

    // Reads the block.
    void read();
    // Raises the write lock, fills the block field by field in its order and writes it; a
    // field that is not a number ends the command at that field with nothing sent.
    void write();
    // The page came to the front: reads the block when "自动更新参数" is ticked, the port is
    // open and the link idle; otherwise nothing, without a message.
    void show();

  private:
    const BlockDef& block_;
    PageLink& link_;
    const ui::FormView& form_;
    const FieldMemory& memory_;
};
