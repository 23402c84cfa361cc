/*
 * Tracks where the value of each page field comes from (a board, an edit or a load) and remembers,
 * per board, the words read or acknowledged. A send notes the generations of the fields in its
 * range; a change to a field raises its generation, so a mismatch when the reply arrives shows
 * that the field changed meanwhile and must be kept. Fields that did not change take the board's
 * words. The mark methods compare the state with what they last returned and give just the
 * differences. mutex_ guards all of this, and the methods ending in _locked expect it to be held.
 */
#include "device/page_state.h"

#include <algorithm>
#include <string>

#include "device/field_rule.h"
#include "ui/language_tables.h"

namespace {

constexpr int kPages = 8;

// The page of the block that holds an address, or -1.
int page_of(std::uint8_t address) {
    for (const RegisterBlock& block : register_blocks()) {
        if (block.holds(address))
            return block.page;
    }
    return -1;
}

// Lists the map rows that are fields of a page, leaving out rows without a page or a display and
// those whose field is a label. The order matters: a field's position here is its index in
// PageState's fields_.
std::vector<PageField> build_fields() {
    std::vector<PageField> fields;
    for (const RegisterDef& row : register_map()) {
        const int page = page_of(row.address);
        if (page < 0 || row.display == ShowAs::None || row.field.starts_with("Label"))
            continue;
        if (row.display == ShowAs::Phase) {
            // The phase registers share one edit, so the first row gives a single field over all
            // the phase words and the other phase rows add none.
            if (row.address == kPhaseOrderFirst)
                fields.push_back({row.field, kPhaseOrderFirst, kPhaseOrderCount, &row, page});
            continue;
        }
        fields.push_back(
            {row.field, row.address, static_cast<std::uint8_t>(row.is_pair() ? 2 : 1), &row, page});
    }
    return fields;
}

std::string tab_of(int page) {
    return "TabSheet" + std::to_string(page + 1);
}

}  // namespace

std::span<const PageField> page_fields() {
    // Built at the first call and never changed, so pointers into it and the indexes taken from
    // them hold for the rest of the run.
    static const std::vector<PageField> fields = build_fields();
    return fields;
}

const PageField* find_page_field(std::string_view field) {
    for (const PageField& f : page_fields()) {
        if (f.field == field)
            return &f;
    }
    return nullptr;
}

const PageField* page_field_at(std::uint8_t address) {
    for (const PageField& f : page_fields()) {
        // Matches any word of a field: one that starts at 30 with two words is found at 30 and 31,
        // but not at 32.
        if (address >= f.first && address < f.first + f.words)
            return &f;
    }
    return nullptr;
}

PageState::PageState() : fields_(page_fields().size()) {}

namespace {

// The reference must be to an element of page_fields() itself. The index is a pointer difference,
// which means nothing for a copy of a PageField.
std::size_t index_of(const PageField& field) {
    return static_cast<std::size_t>(&field - page_fields().data());
}

}  // namespace

void PageState::use_board(BoardKey board) {
    std::lock_guard lock(mutex_);
    in_use_ = std::move(board);
}

BoardKey PageState::board_in_use() const {
    std::lock_guard lock(mutex_);
    return in_use_;
}

BoardKey PageState::board_at(std::uint8_t slave) const {
    std::lock_guard lock(mutex_);
    // Takes the key of the board in use and changes just the slave address, so a command sent to
    // another slave is recorded under that board.
    BoardKey key = in_use_;
    key.slave = slave;
    return key;
}

PageState::Generations PageState::generations_locked(std::size_t start, std::size_t end) const {
    Generations generations;
    for (const PageField& f : page_fields()) {
        // Takes fields that lie whole in the range, with end exclusive: a two-word field at 30 is
        // left out when end is 31, as half a pair cannot be shown.
        if (f.first >= start && f.first + f.words <= end)
            generations.emplace_back(index_of(f), fields_[index_of(f)].generation);
    }
    return generations;
}

void PageState::store_locked(const BoardKey& board, std::size_t start,
                             std::span<const std::uint16_t> words) {
    Board& memory = boards_[board];
    // Words that would run past the board's memory are dropped; known is set just for those
    // stored, so board_words can tell a read 0 from a register never read.
    const std::size_t end = std::min<std::size_t>(start + words.size(), memory.words.size());
    for (std::size_t a = start; a < end; ++a) {
        memory.words[a] = words[a - start];
        memory.known.set(a);
    }
}

// Shows what the board's memory holds, so store_locked must have run for these words first. The
// generation goes up, which makes requests still on their way miss this field. differs is cleared
// but marked is kept, so that field_marks notices the change and takes the mark off.
void PageState::show_board_locked(std::size_t index, const BoardKey& board) {
    const PageField& f = page_fields()[index];
    const Board& memory = boards_[board];
    Words shown;
    for (std::uint8_t k = 0; k < f.words; ++k)
        shown.push_back(memory.words[f.first + k]);
    Field& state = fields_[index];
    state = Field{FieldOrigin::Board, std::nullopt, state.generation + 1, false, state.marked,
                  std::move(shown),   board};
}

void PageState::read_sent(std::uint8_t start, std::uint16_t count) {
    std::lock_guard lock(mutex_);
    // One read is remembered at a time: a newer one replaces it, and the reply to the older then
    // matches only if it has the same start and count.
    pending_read_ = PendingRead{start, count, generations_locked(start, start + count)};
}

std::vector<std::uint8_t> PageState::read_stored(const BoardKey& board, std::uint8_t start,
                                                 std::span<const std::uint16_t> words) {
    std::lock_guard lock(mutex_);
    store_locked(board, start, words);
    const std::size_t end = std::min<std::size_t>(start + words.size(), 256);
    // The generations of the fields when this read left, if it is the read recorded.
    Generations sent;
    // Without a match sent stays empty, and each field whole in the range takes the board's words,
    // edited or not.
    if (pending_read_ && pending_read_->start == start && pending_read_->count == words.size()) {
        sent = std::move(pending_read_->generations);
        pending_read_.reset();
    }
    std::vector<std::uint8_t> kept;
    for (const PageField& f : page_fields()) {
        if (f.first < start || f.first + f.words > end)
            continue;
        const std::size_t index = index_of(f);
        const auto at = std::find_if(sent.begin(), sent.end(),
                                     [index](const auto& entry) { return entry.first == index; });
        // A field at generation 4 when the read left and at 5 now was changed in between. Its
        // addresses go to the caller in kept and its state is not touched, though the board's
        // memory already has the new words.
        if (at != sent.end() && at->second != fields_[index].generation) {
            // Edited while the read was on its way: the operator's value stays.
            for (std::uint8_t k = 0; k < f.words; ++k)
                kept.push_back(static_cast<std::uint8_t>(f.first + k));
            continue;
        }
        show_board_locked(index, board);
    }
    return kept;
}

// Updates the board's memory alone: the fields keep what they show, and a recorded read stays
// pending.
void PageState::board_read(const BoardKey& board, std::uint8_t start,
                           std::span<const std::uint16_t> words) {
    std::lock_guard lock(mutex_);
    store_locked(board, start, words);
}

void PageState::set_differs(const PageField& field, bool differs) {
    std::lock_guard lock(mutex_);
    fields_[index_of(field)].differs = differs;
}

bool PageState::differs(const PageField& field) const {
    std::lock_guard lock(mutex_);
    return fields_[index_of(field)].differs;
}

std::vector<ui::ControlUpdate> PageState::field_marks() {
    std::vector<ui::ControlUpdate> updates;
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        Field& state = fields_[i];
        // marked is what the window was last told, so a second call without a change of differs
        // gives nothing.
        if (state.differs == state.marked)
            continue;
        state.marked = state.differs;
        updates.push_back(
            ui::ControlUpdate::mark(std::string(page_fields()[i].field), state.marked));
    }
    return updates;
}

void PageState::write_sent(const BoardKey& board, std::uint8_t start,
                           std::span<const std::uint16_t> words) {
    std::lock_guard lock(mutex_);
    // The words are copied because the acknowledgement is matched by start and count alone; what
    // the board now holds is taken from here. A newer write replaces this record.
    pending_ = Pending{board, start, Words(words.begin(), words.end()),
                       generations_locked(start, start + words.size())};
}

std::vector<PageState::Register> PageState::write_acknowledged(std::uint8_t start,
                                                               std::uint16_t count) {
    std::lock_guard lock(mutex_);
    std::vector<Register> shown;
    // An acknowledgement that does not fit the recorded write changes nothing and gives an empty
    // list.
    if (!pending_ || pending_->start != start || pending_->words.size() != count)
        return shown;
    const Pending pending = std::move(*pending_);
    pending_.reset();
    store_locked(pending.board, start, pending.words);
    const Board& memory = boards_[pending.board];
    // A field the operator changed while the write was on its way keeps the change.
    for (const auto& [index, generation] : pending.generations) {
        Field& state = fields_[index];
        // Written: the board holds what the field showed when it left.
        state.differs = false;
        // The board's memory has the written words either way; a mismatch only keeps them from
        // replacing the newer value in the field, which is then missing from the returned list.
        if (state.generation != generation)
            continue;
        show_board_locked(index, pending.board);
        const PageField& f = page_fields()[index];
        for (std::uint8_t k = 0; k < f.words; ++k) {
            const auto address = static_cast<std::uint8_t>(f.first + k);
            shown.push_back({address, memory.words[address]});
        }
    }
    // The fields come in the order of the register map, so the list is sorted to give the caller
    // ascending addresses.
    std::sort(shown.begin(), shown.end(),
              [](const Register& a, const Register& b) { return a.address < b.address; });
    return shown;
}

std::optional<PageState::Words> PageState::board_words(const PageField& field) const {
    std::lock_guard lock(mutex_);
    // Looked up with find, so that asking about a board does not create an entry for it.
    const auto board = boards_.find(in_use_);
    if (board == boards_.end())
        return std::nullopt;
    Words words;
    for (std::uint8_t k = 0; k < field.words; ++k) {
        const std::size_t a = field.first + k;
        // One unknown word makes the whole field unknown: a pair of which only the first half was
        // read gives nullopt.
        if (!board->second.known.test(a))
            return std::nullopt;
        words.push_back(board->second.words[a]);
    }
    return words;
}

void PageState::set_origin(std::string_view field, FieldOrigin origin, std::optional<Words> words) {
    const PageField* f = find_page_field(field);
    if (f == nullptr)
        return;
    // The lock is taken here, so edited and load call this without holding it.
    std::lock_guard lock(mutex_);
    Field& state = fields_[index_of(*f)];
    // Clears shown and source, so the field no longer counts as coming from a board, and raises
    // the generation, so that a read or write on its way leaves the new value alone. differs and
    // marked carry over.
    state = Field{origin,       std::move(words), state.generation + 1, state.differs,
                  state.marked, std::nullopt,     std::nullopt};
}

void PageState::edited(std::string_view field, const ui::FormView& form) {
    const PageField* f = find_page_field(field);
    if (f == nullptr)
        return;
    // A pick is taken by the field's rule, as a write takes it.
    switch (f->row->display) {
        case ShowAs::List:
            set_origin(field, FieldOrigin::Edited,
                       FieldRule(*f).from_index(form.selected_index(field)));
            break;
        case ShowAs::Check:
            set_origin(field, FieldOrigin::Edited, FieldRule::from_check(form.checked(field)));
            break;
        default:
            // A typed text is not parsed here. The field gets no words, and words_to_send gives
            // nullopt for it until it is loaded or shows a board's words again.
            set_origin(field, FieldOrigin::Edited, std::nullopt);
            break;
    }
}

void PageState::load(std::string_view field, Words words) {
    set_origin(field, FieldOrigin::Loaded, std::move(words));
}

FieldOrigin PageState::origin(std::string_view field) const {
    const PageField* f = find_page_field(field);
    if (f == nullptr)
        return FieldOrigin::Board;
    std::lock_guard lock(mutex_);
    return fields_[index_of(*f)].origin;
}

std::optional<PageState::Words> PageState::words_to_send(const PageField& field) const {
    std::lock_guard lock(mutex_);
    const Field& state = fields_[index_of(field)];
    // A board field sends back the words it was shown with, not the board's latest memory, which
    // board_read may have changed since. The result is nullopt when nothing was shown yet.
    return state.origin != FieldOrigin::Board ? state.words : state.shown;
}

bool PageState::changed_locked(int page) const {
    for (const PageField& f : page_fields()) {
        if (f.page == page && fields_[index_of(f)].origin != FieldOrigin::Board)
            return true;
    }
    return false;
}

bool PageState::page_changed(int page) const {
    std::lock_guard lock(mutex_);
    return changed_locked(page);
}

std::vector<ui::ControlUpdate> PageState::tab_marks(bool english, bool after_switch) {
    std::vector<ui::ControlUpdate> updates;
    std::lock_guard lock(mutex_);
    // Stays set after the first switch. Later calls, made just because a star came or went, then
    // keep using the caption of the chosen language and not the form's text.
    switched_ = switched_ || after_switch;
    for (int page = 0; page < kPages; ++page) {
        const std::string tab = tab_of(page);
        const ui::Caption* caption = ui::find_caption(tab);
        const bool has_fields = std::any_of(page_fields().begin(), page_fields().end(),
                                            [page](const PageField& f) { return f.page == page; });
        if (caption == nullptr || !has_fields)
            continue;
        const bool changed = changed_locked(page);
        // After a switch the text of each tab with fields must go out again, changed or not;
        // otherwise just those whose star differs from the last call.
        if (!after_switch && changed == marked_[static_cast<std::size_t>(page)])
            continue;
        marked_[static_cast<std::size_t>(page)] = changed;
        std::string text = switched_ ? caption->pick(english) : caption->form_text();
        if (changed)
            text += " *";
        updates.push_back(ui::ControlUpdate::set_text(tab, std::move(text)));
    }
    return updates;
}

void PageState::identity_read(const BoardKey& board, std::uint16_t device_id) {
    std::lock_guard guard(mutex_);
    // Creates the board's entry if it has none; its words stay unknown, so board_words still gives
    // nullopt.
    boards_[board].device_id = device_id;
}

std::vector<BoardKey> PageState::boards_of_locked(int first_page, int last_page) const {
    std::vector<BoardKey> boards;
    for (const PageField& f : page_fields()) {
        const Field& state = fields_[index_of(f)];
        // An edited or loaded field names no board, and neither does one that was never shown, so
        // neither counts here. Both page bounds are inclusive.
        if (f.page < first_page || f.page > last_page || state.origin != FieldOrigin::Board ||
            !state.source)
            continue;
        if (std::find(boards.begin(), boards.end(), *state.source) == boards.end())
            boards.push_back(*state.source);
    }
    // A fixed order keeps the text of source_marks the same for the same set of boards, whichever
    // field names a board first.
    std::sort(boards.begin(), boards.end());
    return boards;
}

std::vector<BoardKey> PageState::pages_boards() const {
    std::lock_guard guard(mutex_);
    return boards_of_locked(1, 4);
}

std::vector<BoardKey> PageState::page_from_other(int page) const {
    std::lock_guard guard(mutex_);
    auto boards = boards_of_locked(page, page);
    // What is left are the boards other than the one in use; an empty list means that a write
    // needs no question.
    std::erase(boards, in_use_);
    return boards;
}

std::vector<ui::ControlUpdate> PageState::source_marks(bool english, bool after_switch) {
    std::lock_guard guard(mutex_);
    const auto boards = boards_of_locked(1, 4);
    std::string text;
    bool other = false;
    // The port is named only when it is not the one in use: the line stays short.
    for (const BoardKey& board : boards) {
        text += (text.empty() ? "" : (english ? "; " : "；")) +
                board_text(board, english, board.port != in_use_.port);
        other = other || board != in_use_;
    }
    if (!text.empty()) {
        text = (english ? "Pages read from " : "页面数值读自") + text;
        if (other) {
            text += (english ? ", not the board in use, " : "，不是当前设备") +
                    board_text(in_use_, english, false);
        }
    }
    std::vector<ui::ControlUpdate> updates;
    // Text and mark are compared apart, so a longer board list with the same mark sends one
    // update. When no board is left the empty text clears the line.
    if (after_switch || text != source_text_)
        updates.push_back(ui::ControlUpdate::set_text("pages_board", text));
    if (after_switch || other != source_marked_)
        updates.push_back(ui::ControlUpdate::mark("pages_board", other));
    source_text_ = std::move(text);
    source_marked_ = other;
    return updates;
}

std::optional<PageState::Identity> PageState::identity() const {
    std::lock_guard guard(mutex_);
    const auto boards = boards_of_locked(1, 4);
    // Values from two boards have no single identity, so none is given.
    if (boards.size() > 1)
        return std::nullopt;
    // Pages that show no board's values (nothing read, or only typed and loaded) are the
    // board in use's to save.
    const BoardKey& key = boards.empty() ? in_use_ : boards.front();
    const auto board = boards_.find(key);
    // A board can be known by its registers alone; without an identity_read for it there is no
    // device id to give.
    if (board == boards_.end() || !board->second.device_id)
        return std::nullopt;
    return Identity{key.slave, *board->second.device_id};
}
