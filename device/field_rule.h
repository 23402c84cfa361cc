#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "device/page_state.h"
#include "ui/message_box.h"

// What a field of the register pages can hold, and how what the operator gives becomes the
// words its registers get: the one rule that the window's fields, the client's keys, the
// backup file and the comparison with the board all follow.
//
// Numbers are spelled one way everywhere. Blanks (spaces, tabs) around the text are ignored,
// then comes an optional sign. An integer field takes decimal digits, or hexadecimal digits
// after "$" or "0x", which spell the number itself ($FFFF is 65535, never -1). A decimal field
// takes digits with an optional "." fraction and an optional exponent ("1.5", ".5", "2e-3"),
// with "." in every locale. The value, truncated toward zero to the field's step (0.01, 0.1,
// 2^-15), must be one the register's type holds: 0..65535 unsigned, -32768..32767 signed,
// the signed or unsigned 32-bit range for a pair; an unsigned field takes nothing below zero.
// Nothing is ever cut to its low bits.
//
// A list takes the index of one of its items, a check box 0 or 1, and the phase order six
// digits 0..6 of which no two are equal, at the text's positions 0, 2, 4, 6, 8 and 10 (the
// characters between are not looked at).

// Why a value is refused, in the operator's two languages.
struct FieldRefusal {
    enum class Why : std::uint8_t { NotNumber, OutOfRange, NotItem, NotPhaseOrder };
    Why why = Why::NotNumber;
    std::string zh;
    std::string en;

    [[nodiscard]] const std::string& pick(bool english) const { return english ? en : zh; }
    // How the window says it: a text that is no number in the platform's error report, any
    // other refusal in a warning box.
    [[nodiscard]] ui::MessageBox box(bool english) const;
};

// Six phase digits, in the order the text shows them.
using PhaseDigits = std::array<std::uint8_t, 6>;

class FieldRule {
  public:
    using Words = std::vector<std::uint16_t>;
    using Result = std::variant<Words, FieldRefusal>;

    explicit FieldRule(const PageField& field) : field_(field) {}
    // The rule of the page field named; nullopt for a control of no register page.
    [[nodiscard]] static std::optional<FieldRule> of(std::string_view field);

    [[nodiscard]] const PageField& field() const { return field_; }

    // What an edit's text gives: a number field's words, or the phase order's three.
    [[nodiscard]] Result from_text(std::string_view text) const;
    // A list's selected index as its word; a list without a selection (-1) goes out as 65535,
    // as the page has always sent it.
    [[nodiscard]] Words from_index(int index) const;
    [[nodiscard]] static Words from_check(bool checked);
    // A value given by name, as the client takes it: a number field's or the phase order's
    // text, a list's item index, 0 or 1 for a check box.
    [[nodiscard]] Result from_value(std::string_view value) const;

    // Whether the words a backup file gives can be this field's: an order of 1 to 6 for the
    // phase keys, as the save keeps it; any word for every other field. A list takes any word
    // from a file, as a board's list register holds one that no item of this window stands
    // for (a newer firmware's mode, say): its backup must load back whole.
    [[nodiscard]] bool file_can_hold(std::span<const std::uint16_t> words) const;

    // The items of a list field: the longest of its lists (Chinese, English, the form's), so
    // that a value that either language's window shows is one; 0 for any other field.
    [[nodiscard]] std::size_t items() const;
    // The values the field takes, for people: "0.00 to 655.35" ("0.00～655.35"), "0 to 4",
    // "0 or 1".
    [[nodiscard]] std::string range_text(bool english) const;
    // The field's name away from its page, with its unit: "额定电流(A)", "寄存器1".
    [[nodiscard]] std::string caption(bool english) const;

  private:
    [[nodiscard]] Result number_words(std::string_view text) const;
    [[nodiscard]] FieldRefusal out_of_range(std::string_view text) const;

    const PageField& field_;
};

// The six digits of the phase words (registers 77 to 79, each low byte first).
[[nodiscard]] PhaseDigits phase_digits(std::span<const std::uint16_t> words);
// The three phase words of six digits.
[[nodiscard]] FieldRule::Words phase_words(const PhaseDigits& digits);
// Whether six digits are a phase order: each `lowest`..6 and no two equal. The page takes 0
// too; the backup file keeps only an order of 1 to 6.
[[nodiscard]] bool is_phase_order(const PhaseDigits& digits, std::uint8_t lowest = 0);

// The phase digits of a text: the characters at positions 0, 2, 4, 6, 8 and 10, each an ASCII
// digit. too_short: fewer than eleven characters; digits: nullopt when one is no digit.
struct PhaseText {
    bool too_short = false;
    std::optional<PhaseDigits> digits;
};
[[nodiscard]] PhaseText parse_phase_text(std::string_view text);
