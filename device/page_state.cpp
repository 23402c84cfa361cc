#include "device/page_state.h"

#include <algorithm>
#include <string>

#include "ui/language_tables.h"

namespace {

constexpr std::uint8_t kPhaseFirst = 77;
constexpr int kPages = 8;

// The register pages by their index in the page control; the tab of page i is TabSheet<i+1>.
int page_of(std::uint8_t address) {
    if (address >= 64 && address <= 82)
        return 1;
    if (address >= 96 && address <= 113)
        return 2;
    if (address >= 160 && address <= 183)
        return 3;
    if (address >= 128 && address <= 140)
        return 4;
    if (address >= 208 && address <= 215)
        return 6;
    return -1;
}

std::vector<PageField> build_fields() {
    std::vector<PageField> fields;
    for (const RegisterDef& row : register_map()) {
        const int page = page_of(row.address);
        if (page < 0 || row.display == ShowAs::None || row.field.starts_with("Label"))
            continue;
        if (row.display == ShowAs::Phase) {
            if (row.address == kPhaseFirst)
                fields.push_back({row.field, kPhaseFirst, 3, &row, page});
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
        if (address >= f.first && address < f.first + f.words)
            return &f;
    }
    return nullptr;
}

PageState::PageState() : fields_(page_fields().size()) {}

namespace {

std::size_t index_of(const PageField& field) {
    return static_cast<std::size_t>(&field - page_fields().data());
}

}  // namespace

void PageState::read_stored(std::uint8_t start, std::span<const std::uint16_t> words) {
    std::lock_guard lock(mutex_);
    const std::size_t end = std::min<std::size_t>(start + words.size(), board_.size());
    for (std::size_t a = start; a < end; ++a) {
        board_[a] = words[a - start];
        known_.set(a);
    }
    for (const PageField& f : page_fields()) {
        if (f.first >= start && f.first + f.words <= end) {
            Field& state = fields_[index_of(f)];
            state =
                Field{FieldOrigin::Board, std::nullopt, state.generation + 1, false, state.marked};
        }
    }
}

void PageState::board_read(std::uint8_t start, std::span<const std::uint16_t> words) {
    std::lock_guard lock(mutex_);
    const std::size_t end = std::min<std::size_t>(start + words.size(), board_.size());
    for (std::size_t a = start; a < end; ++a) {
        board_[a] = words[a - start];
        known_.set(a);
    }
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
        if (state.differs == state.marked)
            continue;
        state.marked = state.differs;
        updates.push_back(
            ui::ControlUpdate::mark(std::string(page_fields()[i].field), state.marked));
    }
    return updates;
}

void PageState::write_sent(std::uint8_t start, std::span<const std::uint16_t> words) {
    std::lock_guard lock(mutex_);
    Pending pending{start, Words(words.begin(), words.end()), {}};
    const std::size_t end = start + words.size();
    for (const PageField& f : page_fields()) {
        if (f.first >= start && f.first + f.words <= end)
            pending.generations.emplace_back(index_of(f), fields_[index_of(f)].generation);
    }
    pending_ = std::move(pending);
}

std::vector<PageState::Register> PageState::write_acknowledged(std::uint8_t start,
                                                               std::uint16_t count) {
    std::lock_guard lock(mutex_);
    std::vector<Register> shown;
    if (!pending_ || pending_->start != start || pending_->words.size() != count)
        return shown;
    const Pending pending = std::move(*pending_);
    pending_.reset();
    for (std::size_t i = 0; i < pending.words.size() && start + i < board_.size(); ++i) {
        board_[start + i] = pending.words[i];
        known_.set(start + i);
    }
    // A field the operator changed while the write was on its way keeps the change.
    for (const auto& [index, generation] : pending.generations) {
        Field& state = fields_[index];
        // Written: the board holds what the field showed when it left.
        state.differs = false;
        if (state.generation != generation)
            continue;
        state = Field{FieldOrigin::Board, std::nullopt, state.generation + 1, false, state.marked};
        const PageField& f = page_fields()[index];
        for (std::uint8_t k = 0; k < f.words; ++k) {
            const auto address = static_cast<std::uint8_t>(f.first + k);
            shown.push_back({address, board_[address]});
        }
    }
    std::sort(shown.begin(), shown.end(),
              [](const Register& a, const Register& b) { return a.address < b.address; });
    return shown;
}

std::optional<PageState::Words> PageState::board_words(const PageField& field) const {
    std::lock_guard lock(mutex_);
    Words words;
    for (std::uint8_t k = 0; k < field.words; ++k) {
        const std::size_t a = field.first + k;
        if (!known_.test(a))
            return std::nullopt;
        words.push_back(board_[a]);
    }
    return words;
}

void PageState::set_origin(std::string_view field, FieldOrigin origin, std::optional<Words> words) {
    const PageField* f = find_page_field(field);
    if (f == nullptr)
        return;
    std::lock_guard lock(mutex_);
    Field& state = fields_[index_of(*f)];
    state = Field{origin, std::move(words), state.generation + 1, state.differs, state.marked};
}

void PageState::edited(std::string_view field, const ui::FormView& form) {
    const PageField* f = find_page_field(field);
    if (f == nullptr)
        return;
    switch (f->row->display) {
        case ShowAs::List:
            set_origin(field, FieldOrigin::Edited,
                       Words{static_cast<std::uint16_t>(form.selected_index(field))});
            break;
        case ShowAs::Check:
            set_origin(field, FieldOrigin::Edited,
                       Words{static_cast<std::uint16_t>(form.checked(field) ? 1 : 0)});
            break;
        default:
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
    {
        std::lock_guard lock(mutex_);
        const Field& state = fields_[index_of(field)];
        if (state.origin != FieldOrigin::Board)
            return state.words;
    }
    return board_words(field);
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
    switched_ = switched_ || after_switch;
    for (int page = 0; page < kPages; ++page) {
        const std::string tab = tab_of(page);
        const ui::Caption* caption = ui::find_caption(tab);
        const bool has_fields = std::any_of(page_fields().begin(), page_fields().end(),
                                            [page](const PageField& f) { return f.page == page; });
        if (caption == nullptr || !has_fields)
            continue;
        const bool changed = changed_locked(page);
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

void PageState::identity_read(std::uint8_t slave, std::uint16_t device_id) {
    std::lock_guard guard(mutex_);
    identity_ = Identity{slave, device_id};
}

std::optional<PageState::Identity> PageState::identity() const {
    std::lock_guard guard(mutex_);
    return identity_;
}
