#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/board_key.h"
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
// side is kept per board (BoardKey): what the last read brought and what the last acknowledged
// write sent, word by word, with the identity once read. The field side is each field's origin
// with the words it stands for, and for an untouched field the board its words were read from.
// A write sends a loaded field's words, an untouched field's shown words and converts only an
// edited field from what it shows; so a setting nobody touched never changes on the board,
// whatever text or list item it is shown as, and no value goes out that its page does not show.
//
// The board in use is the one the window talks to now; the methods without a board key are
// about it. A page whose untouched values came from another board says so (page_from_other).
// Used from the UI thread and the worker; the innermost lock, under the transaction lock and
// the register image's.
class PageState {
  public:
    using Words = std::vector<std::uint16_t>;

    PageState();

    // The window talks to this board from now on (a port, line setting or address changed).
    void use_board(BoardKey board);
    [[nodiscard]] BoardKey board_in_use() const;
    // The board in use with another slave address: where a request to that address goes.
    [[nodiscard]] BoardKey board_at(std::uint8_t slave) const;

    // A read request of count registers from start left: a field the operator edits after
    // this keeps the edit when the reply comes.
    void read_sent(std::uint8_t start, std::uint16_t count);
    // A read reply from the board stored these words from `start` on: the board holds them,
    // and every field they cover shows the board again, but for a field edited since its read
    // left. Returns the registers of such fields, which keep what the operator typed.
    std::vector<std::uint8_t> read_stored(const BoardKey& board, std::uint8_t start,
                                          std::span<const std::uint16_t> words);
    // The same for the board in use.
    void read_stored(std::uint8_t start, std::span<const std::uint16_t> words) {
        (void)read_stored(board_in_use(), start, words);
    }
    // A read made only to learn what the board holds (a comparison): the fields keep their
    // values, origins and shown words, and their marks until they are compared again.
    void board_read(const BoardKey& board, std::uint8_t start,
                    std::span<const std::uint16_t> words);
    void board_read(std::uint8_t start, std::span<const std::uint16_t> words) {
        board_read(board_in_use(), start, words);
    }
    // A write request left for the board with these words.
    void write_sent(const BoardKey& board, std::uint8_t start,
                    std::span<const std::uint16_t> words);
    void write_sent(std::uint8_t start, std::span<const std::uint16_t> words) {
        write_sent(board_in_use(), start, words);
    }
    // The board acknowledged the write of `count` registers from `start`: it holds the words
    // sent. Every field of the write that nobody changed since it left shows the board again;
    // the registers of those fields are returned with their words, to be shown. Nothing for
    // an acknowledgement that does not answer the last write sent.
    struct Register {
        std::uint8_t address;
        std::uint16_t word;
    };
    [[nodiscard]] std::vector<Register> write_acknowledged(std::uint8_t start, std::uint16_t count);
    // The words the board in use is known to hold for a field; nullopt before a read or write
    // of that board.
    [[nodiscard]] std::optional<Words> board_words(const PageField& field) const;

    // The operator changed a field (typed into an edit, picked a list item, clicked a check
    // box), as the form now shows it. A list or a check box keeps the value picked, which a
    // language switch that shortens the list cannot take away; an edit is converted from what
    // it shows when it is written. Fields of no register page are ignored.
    void edited(std::string_view field, const ui::FormView& form);
    // A backup file gave the field these words.
    void load(std::string_view field, Words words);

    // The board told its device identifier (register 0).
    void identity_read(const BoardKey& board, std::uint16_t device_id);
    struct Identity {
        std::uint8_t slave = 0;
        std::uint16_t device_id = 0;
        bool operator==(const Identity&) const = default;
    };
    // The identity of the board whose values the parameter pages show (the board in use when
    // they show no board's values); nullopt when it was not read, or when the pages show
    // values of more than one board.
    [[nodiscard]] std::optional<Identity> identity() const;

    // The boards the untouched fields of the parameter pages were read from (or written to),
    // in key order; empty before any read.
    [[nodiscard]] std::vector<BoardKey> pages_boards() const;
    // The boards other than the one in use that the untouched fields of the page show
    // values of: its write would send another board's values.
    [[nodiscard]] std::vector<BoardKey> page_from_other(int page) const;
    // The line "pages_board" that says which board the parameter pages show values of, marked
    // when that is not the board in use; as updates when it changed since the last call (or
    // always, after a language switch).
    [[nodiscard]] std::vector<ui::ControlUpdate> source_marks(bool english,
                                                              bool after_switch = false);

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
        // An untouched field's: the words it shows and the board they came from.
        std::optional<Words> shown;
        std::optional<BoardKey> source;
    };
    // What one board is known to hold.
    struct Board {
        std::array<std::uint16_t, 256> words{};
        std::bitset<256> known;
        std::optional<std::uint16_t> device_id;
    };
    using Generations = std::vector<std::pair<std::size_t, std::uint32_t>>;  // field, generation
    struct Pending {
        BoardKey board;
        std::uint8_t start = 0;
        Words words;
        Generations generations;
    };
    struct PendingRead {
        std::uint8_t start = 0;
        std::uint16_t count = 0;
        Generations generations;
    };

    void set_origin(std::string_view field, FieldOrigin origin, std::optional<Words> words);
    [[nodiscard]] bool changed_locked(int page) const;
    [[nodiscard]] Generations generations_locked(std::size_t start, std::size_t end) const;
    void store_locked(const BoardKey& board, std::size_t start,
                      std::span<const std::uint16_t> words);
    // The field shows these words of the board now.
    void show_board_locked(std::size_t index, const BoardKey& board);
    [[nodiscard]] std::vector<BoardKey> boards_of_locked(int first_page, int last_page) const;

    mutable std::mutex mutex_;
    BoardKey in_use_;
    std::map<BoardKey, Board> boards_;
    std::vector<Field> fields_;  // parallel to page_fields()
    std::optional<Pending> pending_;
    std::optional<PendingRead> pending_read_;
    std::array<bool, 8> marked_{};
    bool switched_ = false;
    std::string source_text_;
    bool source_marked_ = false;
};
