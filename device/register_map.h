#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// How a register's raw bits are read.
enum class RegType : std::uint8_t {
    Unsigned16,
    Signed16,
    Flag,       // 0 off, anything else on
    ItemIndex,  // index of an item of a list control
    TwoBytes,   // two independent 8-bit values
    Signed32,   // pair: high word at the lower address
    Unsigned32,
};

// Scale between the raw value and the shown value.
enum class Step : std::uint8_t { One, Hundredth, Tenth, Q15 };

// What the display step of a register does with its field.
enum class ShowAs : std::uint8_t {
    None,     // never shown
    Number,   // "%d" / "%.1f" / "%.2f" / "%.3f" by step
    Version,  // "V%d.%d" of high byte, low byte
    Status,   // a text of the live status group
    Check,    // check box: checked when nonzero
    List,     // list control: the item whose index equals the value
    Phase,    // phase-order digits
};

struct RegisterDef {
    std::uint8_t address;   // the pair's high word for 32-bit types
    std::string_view key;   // backup key; empty when not backed up
    std::string_view key2;  // backup key of a pair's low word
    RegType type;
    Step step;
    std::string_view field;  // form name of the control
    ShowAs display;

    [[nodiscard]] bool is_pair() const {
        return type == RegType::Signed32 || type == RegType::Unsigned32;
    }
    // The address whose display step shows this row (a pair is shown from its second word).
    [[nodiscard]] std::uint8_t shown_at() const {
        return is_pair() ? static_cast<std::uint8_t>(address + 1) : address;
    }
};

// A block of registers that a page reads and writes whole, and the index of that page in the
// page control.
struct RegisterBlock {
    std::uint8_t start;
    std::uint16_t count;
    int page;
    [[nodiscard]] bool holds(std::uint8_t address) const {
        return address >= start && address < start + count;
    }
};
inline constexpr RegisterBlock kMotorRegisters{64, 19, 1};
inline constexpr RegisterBlock kSystemRegisters{96, 18, 2};
inline constexpr RegisterBlock kPidRegisters{160, 24, 3};
inline constexpr RegisterBlock kAdvancedRegisters{128, 13, 4};
inline constexpr RegisterBlock kGeneralRegisters{208, 8, 6};
// The five, in the order of their pages.
[[nodiscard]] std::span<const RegisterBlock> register_blocks();

// The phase order's three registers (two digits each, the first in the low byte) from here.
inline constexpr std::uint8_t kPhaseOrderFirst = 77;
inline constexpr std::uint8_t kPhaseOrderCount = 3;
// The board's own line, as the system block holds it: its baud rate (an index of the baud
// rate list), its framing (an index of the framing list) and its slave address.
inline constexpr std::uint8_t kBoardBaudRegister = 105;
inline constexpr std::uint8_t kBoardFramingRegister = 106;
inline constexpr std::uint8_t kBoardAddressRegister = 113;

// Every register the tool reads or writes, in address order.
[[nodiscard]] std::span<const RegisterDef> register_map();

// The row that covers an address (a pair covers both of its words).
[[nodiscard]] const RegisterDef* find_register(std::uint8_t address);

// The row whose display step runs at an address.
[[nodiscard]] const RegisterDef* register_shown_at(std::uint8_t address);

// The row whose field is the named control (first match).
[[nodiscard]] const RegisterDef* register_for_field(std::string_view field);
