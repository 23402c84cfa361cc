#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "device/register_map.h"
#include "ui/control_update.h"
#include "ui/form_view.h"

// One field of the register pages that a write fills and a read shows: an edit, a list or a
// check box over one register, a pair, or (the phase order) three registers.
struct PageField {
    std::string_view field;
    std::uint8_t first;      // its first register
    std::uint8_t words;      // 1, 2 for a pair, 3 for the phase order
    const RegisterDef* row;  // the row that fills and shows it (77 for the phase order)
    int page;                // its page's index in the page control
};

// Every field of the four parameter pages and the general registers page, in address order.
[[nodiscard]] std::span<const PageField> page_fields();
[[nodiscard]] const PageField* find_page_field(std::string_view field);
// The field that covers a register, or nullptr.
[[nodiscard]] const PageField* page_field_at(std::uint8_t address);

// Where a field's value comes from.
enum class FieldOrigin : std::uint8_t {
    Board,   // untouched: shows what the board holds (or the form's own text before any read)
    Edited,  // changed by the operator
    Loaded,  // from a backup file
};

// What the board holds and what the operator changed, the one place both are kept. The board
// side is what the last read brought and what the last acknowledged write sent, word by word;
// the field side is each field's origin with the words it stands for. A write sends a loaded
// field's words, an untouched field's board words and converts only an edited field from
// what it shows; so a setting nobody touched never changes on the board, whatever text or
// list item it is shown as. Used from the UI thread and the worker; the innermost lock, under
// the transaction lock and the register image's.
class PageState {
  public:
    using Words = std::vector<std::uint16_t>;

    PageState();

    // A read reply stored these words from `start` on: the board holds them, and every field
    // they cover shows the board again.
    void read_stored(std::uint8_t start, std::span<const std::uint16_t> words);
    // A read made only to learn what the board holds (a comparison): the fields keep their
    // values and origins, and their marks until they are compared again.
    void board_read(std::uint8_t start, std::span<const std::uint16_t> words);
    // A write request left with these words.
    void write_sent(std::uint8_t start, std::span<const std::uint16_t> words);
    // The board acknowledged the write of `count` registers from `start`: it holds the words
    // sent. Every field of the write that nobody changed since it left shows the board again;
    // the registers of those fields are returned with their words, to be shown. Nothing for
    // an acknowledgement that does not answer the last write sent.
    struct Register {
        std::uint8_t address;
        std::uint16_t word;
    };
    [[nodiscard]] std::vector<Register> write_acknowledged(std::uint8_t start, std::uint16_t count);
    // The words the board is known to hold for a field; nullopt before a read or write.
    [[nodiscard]] std::optional<Words> board_words(const PageField& field) const;

    // The operator changed a field (typed into an edit, picked a list item, clicked a check
    // box), as the form now shows it. A list or a check box keeps the value picked, which a
    // language switch that shortens the list cannot take away; an edit is converted from what
    // it shows when it is written. Fields of no register page are ignored.
    void edited(std::string_view field, const ui::FormView& form);
    // A backup file gave the field these words.
    void load(std::string_view field, Words words);

    // The board at this slave address told its device identifier (register 0).
    void identity_read(std::uint8_t slave, std::uint16_t device_id);
    struct Identity {
        std::uint8_t slave = 0;
        std::uint16_t device_id = 0;
        bool operator==(const Identity&) const = default;
    };
    // The last identity read; nullopt before any.
    [[nodiscard]] std::optional<Identity> identity() const;

    [[nodiscard]] FieldOrigin origin(std::string_view field) const;
    // What a write sends for the field unless it converts the field's text: the picked or
    // loaded words, or the board's for an untouched field. nullopt: convert what it shows.
    [[nodiscard]] std::optional<Words> words_to_send(const PageField& field) const;

    // A comparison found that the field's value differs from the board's (or no longer does).
    // The mark goes when the field is read or its write acknowledged.
    void set_differs(const PageField& field, bool differs);
    [[nodiscard]] bool differs(const PageField& field) const;
    // The fields whose mark changed since the last call, as frames to draw or take away.
    [[nodiscard]] std::vector<ui::ControlUpdate> field_marks();

    // A page holds edited or loaded fields: it is not read behind the operator's back.
    [[nodiscard]] bool page_changed(int page) const;
    // The captions of the page tabs whose mark ("电机参数 *") changed since the last call, or
    // of every page tab after a language switch wrote the plain captions. Until the first
    // switch a tab reads as the form has it.
    [[nodiscard]] std::vector<ui::ControlUpdate> tab_marks(bool english, bool after_switch = false);

  private:
    struct Field {
        FieldOrigin origin = FieldOrigin::Board;
        std::optional<Words> words;  // picked or loaded; nullopt for the board's or a text
        std::uint32_t generation = 0;
        bool differs = false;
        bool marked = false;  // what the window shows
    };
    struct Pending {
        std::uint8_t start = 0;
        Words words;
        std::vector<std::pair<std::size_t, std::uint32_t>> generations;  // field, generation
    };

    void set_origin(std::string_view field, FieldOrigin origin, std::optional<Words> words);
    [[nodiscard]] bool changed_locked(int page) const;

    mutable std::mutex mutex_;
    std::array<std::uint16_t, 256> board_{};
    std::bitset<256> known_;
    std::vector<Field> fields_;  // parallel to page_fields()
    std::optional<Pending> pending_;
    std::array<bool, 8> marked_{};
    std::optional<Identity> identity_;
    bool switched_ = false;
};
