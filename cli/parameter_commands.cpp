// read, write, backup save and backup load: the parameter pages' own read, fill and write,
// run over the session's form.
#include <algorithm>
#include <array>
#include <ostream>
#include <variant>

#include "backup/parameter_backup.h"
#include "cli/blocks.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "device/field_fill.h"
#include "device/general_register_page.h"
#include "device/parameter_block.h"

namespace cli {
namespace {

std::string range_text(const Block& b) {
    return std::to_string(b.start) + ".." + std::to_string(b.start + b.count - 1);
}

// The general registers page reads and writes the range its two lists choose: all eight.
void choose_all_general_registers(ui::MemoryForm& form) {
    form.set_index("ComboBox14", 0);
    form.set_index("ComboBox15", 7);
}

std::optional<Failure> read_block(BoardSession& s, const Block& b) {
    if (b.page == nullptr) {
        choose_all_general_registers(s.form());
        GeneralRegisterPage page(s.pages(), s.form(), s.form());
        return s.exchange([&] { page.Button2Click(); }, "read " + range_text(b));
    }
    ParameterBlockPage page(*b.page, s.pages(), s.form());
    return s.exchange([&] { page.read(); }, "read " + range_text(b));
}

// Writes the block from the form as its page's "设    置" does; returns the words sent.
std::optional<Failure> write_block(BoardSession& s, const Block& b,
                                   std::vector<std::uint16_t>& sent) {
    std::optional<Failure> failure;
    if (b.page == nullptr) {
        choose_all_general_registers(s.form());
        GeneralRegisterPage page(s.pages(), s.form(), s.form());
        failure = s.exchange([&] { page.Button3Click(); }, "write " + range_text(b));
    } else {
        ParameterBlockPage page(*b.page, s.pages(), s.form());
        failure = s.exchange([&] { page.write(); }, "write " + range_text(b));
    }
    if (failure)
        return failure;
    // The page filled the image right before the frame was built; the acknowledgement did
    // not touch it.
    sent.clear();
    auto lock = s.image().lock();
    for (std::uint16_t i = 0; i < b.count; ++i)
        sent.push_back(s.image().word(static_cast<std::uint8_t>(b.start + i)));
    return std::nullopt;
}

std::string key_of_register(const Block& b, std::uint8_t address) {
    for (const FieldKey& k : b.keys) {
        const std::uint8_t first = k.row->address;
        if (k.phase_part >= 0 ? address == first + k.phase_part
                              : address == first || (k.row->is_pair() && address == first + 1))
            return k.name;
    }
    return "?";
}

// Reads the block back and compares it with the words sent.
std::optional<Failure> read_back(BoardSession& s, const Block& b,
                                 const std::vector<std::uint16_t>& sent) {
    s.wait_until_free();
    if (auto failure = read_block(s, b))
        return failure;
    auto lock = s.image().lock();
    for (std::uint16_t i = 0; i < b.count; ++i) {
        const auto address = static_cast<std::uint8_t>(b.start + i);
        const std::uint16_t read = s.image().word(address);
        if (read != sent[i]) {
            return Failure{kDiffers, "read-back differs at register " + std::to_string(address) +
                                         " (" + key_of_register(b, address) + ", block " +
                                         std::string(b.name) + "): wrote " +
                                         std::to_string(sent[i]) + ", read " +
                                         std::to_string(read)};
        }
    }
    return std::nullopt;
}

Json block_values(const Block& b, const ui::FormView& form) {
    Json values = Json::object();
    for (const FieldKey& k : b.keys)
        values.set(k.name, shown_value(k, form));
    return values;
}

void add_rows(const Block& b, const ui::FormView& form, std::vector<std::vector<std::string>>& rows,
              bool with_block) {
    for (const FieldKey& k : b.keys) {
        if (with_block)
            rows.push_back({std::string(b.name), k.name, shown_value(k, form)});
        else
            rows.push_back({k.name, shown_value(k, form)});
    }
}

std::vector<const Block*> selected_blocks(const std::string& name) {
    std::vector<const Block*> chosen;
    for (const Block& b : blocks()) {
        if (name == "all" || name == b.name)
            chosen.push_back(&b);
    }
    return chosen;
}

// The four parameter blocks, the backup file's sections.
std::vector<const Block*> parameter_blocks() {
    std::vector<const Block*> chosen;
    for (const Block& b : blocks()) {
        if (b.page != nullptr)
            chosen.push_back(&b);
    }
    return chosen;
}

}  // namespace

int run_read(const Options& o, BoardSession& s, Io& io) {
    const auto chosen = selected_blocks(o.operands.at(0));
    if (chosen.empty()) {
        return report(io, {kUsage, "no block '" + o.operands[0] +
                                       "': motor, system, pid, advanced, general or all"});
    }
    Json all = Json::object();
    std::vector<std::vector<std::string>> rows;
    for (const Block* b : chosen) {
        if (auto failure = read_block(s, *b))
            return report(io, *failure);
        all.set(std::string(b->name), block_values(*b, s.form()));
        add_rows(*b, s.form(), rows, chosen.size() > 1);
    }
    if (o.json)
        io.out << all.dump() << '\n';
    else
        io.out << format_table(rows);
    return kDone;
}

int run_write(const Options& o, BoardSession& s, Io& io) {
    const Block* b = find_block(o.operands.at(0));
    if (b == nullptr) {
        return report(io, {kUsage, "no block '" + o.operands[0] +
                                       "': motor, system, pid, advanced or general"});
    }
    const auto assignments =
        parse_assignments(*b, std::span<const std::string>(o.operands).subspan(1));
    if (!assignments.error.empty())
        return report(io, {kUsage, assignments.error});

    if (auto failure = read_block(s, *b))
        return report(io, *failure);
    bool phase = false;
    for (const auto& [key, value] : assignments.values) {
        if (auto error = enter_value(*key, value, s.form(), s.state()))
            return report(io, {kUsage, "bad value for " + key->name + ": " + *error});
        phase = phase || key->phase_part >= 0;
    }
    if (phase && !parse_phase_order(s.form().text("Edit37")).digits) {
        return report(io, {kUsage,
                           "the phase keys do not make an order of six different digits "
                           "0 to 6: " +
                               s.form().text("Edit37")});
    }
    std::vector<std::uint16_t> sent;
    if (auto failure = write_block(s, *b, sent))
        return report(io, *failure);
    if (auto failure = read_back(s, *b, sent))
        return report(io, *failure);

    if (o.json) {
        Json written = Json::object();
        for (const auto& [key, value] : assignments.values)
            written.set(key->name, shown_value(*key, s.form()));
        io.out << Json::object()
                      .set("block", std::string(b->name))
                      .set("written", std::move(written))
                      .set("values", block_values(*b, s.form()))
                      .dump()
               << '\n';
        return kDone;
    }
    std::vector<std::vector<std::string>> rows;
    for (const FieldKey& k : b->keys) {
        bool named = false;
        for (const auto& [key, value] : assignments.values)
            named = named || key == &k;
        rows.push_back({k.name, shown_value(k, s.form()), named ? "(written)" : ""});
    }
    io.out << format_table(rows);
    return kDone;
}

int run_backup_save(const Options& o, BoardSession& s, Io& io) {
    const std::string& path = o.operands.at(0);
    for (const Block* b : parameter_blocks()) {
        if (auto failure = read_block(s, *b))
            return report(io, *failure);
    }
    if (auto error = backup::save_backup(path, s.form(), s.state()))
        return report(io, {kFileError, *error});
    if (o.json) {
        io.out
            << Json::object().set("file", path).set("address", static_cast<int>(o.address)).dump()
            << '\n';
    } else {
        io.out << "saved the parameters of address " << static_cast<int>(o.address) << " to "
               << path << '\n';
    }
    return kDone;
}

int run_backup_load(const Options& o, BoardSession& s, Io& io) {
    const std::string& path = o.operands.at(0);
    // The whole file is read and checked before anything is sent.
    auto read = backup::read_backup(path, o.partial);
    if (const auto* refusal = std::get_if<backup::Refusal>(&read))
        return report(io, {kFileError, "cannot load " + path + ": " + refusal->en});
    const auto& values = std::get<backup::FileValues>(read);
    if (values.keys.empty())
        return report(io, {kFileError, "cannot load " + path + ": it holds no backup key"});

    // What the board holds first: every register the file leaves out goes back as it is.
    for (const Block* b : parameter_blocks()) {
        if (auto failure = read_block(s, *b))
            return report(io, *failure);
    }
    auto loaded = backup::load_values(values, s.state(), s.form(), true);
    if (const auto* refusal = std::get_if<backup::Refusal>(&loaded))
        return report(io, {kFileError, "cannot load " + path + ": " + refusal->en});
    const auto& fields = std::get<std::vector<const PageField*>>(loaded);

    std::vector<const Block*> chosen;
    for (const Block* b : parameter_blocks()) {
        const bool touched = std::any_of(fields.begin(), fields.end(), [b](const PageField* f) {
            return f->first >= b->start && f->first < b->start + b->count;
        });
        if (touched)
            chosen.push_back(b);
    }
    std::vector<std::vector<std::uint16_t>> sent(chosen.size());
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        s.wait_until_free();
        if (auto failure = write_block(s, *chosen[i], sent[i]))
            return report(io, *failure);
    }
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        if (auto failure = read_back(s, *chosen[i], sent[i]))
            return report(io, *failure);
    }
    std::string names;
    for (const Block* b : chosen)
        names += (names.empty() ? "" : ", ") + std::string(b->name);
    if (o.json) {
        Json blocks = Json::array();
        for (const Block* b : chosen)
            blocks.push(std::string(b->name));
        Json result = Json::object()
                          .set("file", path)
                          .set("address", static_cast<int>(o.address))
                          .set("blocks", std::move(blocks));
        if (o.partial) {
            Json keys = Json::array();
            for (const std::string_view key : values.keys)
                keys.push(std::string(key));
            result.set("keys", std::move(keys));
        }
        io.out << result.dump() << '\n';
    } else if (o.partial) {
        std::string keys;
        for (const std::string_view key : values.keys)
            keys += (keys.empty() ? "" : ", ") + std::string(key);
        io.out << "applied " << keys << " from " << path << " to address "
               << static_cast<int>(o.address) << " (" << names << " written and read back)\n";
    } else {
        io.out << "loaded " << path << " into address " << static_cast<int>(o.address) << ": "
               << names << " written and read back\n";
    }
    return kDone;
}

}  // namespace cli
