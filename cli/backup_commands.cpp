// backup save and backup load (with --partial and --dry-run): the backup file's own reading and
// checking, the parameter pages' fill and write, run over the session's form.
#include <algorithm>
#include <ostream>
#include <variant>

#include "backup/parameter_backup.h"
#include "cli/block_io.h"
#include "cli/blocks.h"
#include "cli/commands.h"
#include "cli/output.h"

namespace cli {
namespace {

std::string names_of(const std::vector<const Block*>& chosen) {
    std::string names;
    for (const Block* b : chosen)
        names += (names.empty() ? "" : ", ") + std::string(b->name);
    return names.empty() ? std::string("none") : names;
}

// What the board holds after a load that stopped: the blocks the board acknowledged, those it
// also read back as written, and those not written.
std::string holds_text(const std::vector<const Block*>& chosen, std::size_t written,
                       std::size_t read_back) {
    const auto part = [&](std::size_t from, std::size_t to) {
        return names_of(std::vector<const Block*>(chosen.begin() + static_cast<long>(from),
                                                  chosen.begin() + static_cast<long>(to)));
    };
    std::string text = "the board holds the file's values in ";
    if (read_back > 0)
        text += part(0, read_back) + " (written and read back)";
    if (written > read_back)
        text += std::string(read_back > 0 ? ", " : "") + part(read_back, written) +
                " (written, not read back)";
    if (written == 0)
        text += "no block";
    if (written < chosen.size())
        text += "; not written: " + part(written, chosen.size());
    return text;
}

// Whether the file gives a value to any register of the block, and to every one of them.
bool touches(const Block& b, const backup::FileValues& values) {
    for (std::uint16_t i = 0; i < b.count; ++i) {
        if (values.words[b.start + i])
            return true;
    }
    return false;
}
bool whole_in(const Block& b, const backup::FileValues& values) {
    for (std::uint16_t i = 0; i < b.count; ++i) {
        if (!values.words[b.start + i])
            return false;
    }
    return true;
}

// The key's words in the file and on the board differ.
bool key_differs(const FieldKey& key, const PageState& state) {
    const PageField* field = find_page_field(key.row->field);
    if (field == nullptr || state.origin(field->field) != FieldOrigin::Loaded)
        return false;
    const auto file = state.words_to_send(*field);
    const auto board = state.board_words(*field);
    if (!file || !board)
        return false;
    if (key.phase_part >= 0) {
        const auto k = static_cast<std::size_t>(key.phase_part);
        return file->at(k) != board->at(k);
    }
    return *file != *board;
}

}  // namespace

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
               << printable(path) << '\n';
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

    // What the board holds first: every register the file leaves out goes back as it is. A
    // file that fills every block it touches leaves nothing out, and then only a comparison
    // (--dry-run) needs the board's values.
    const auto blocks = parameter_blocks();
    const bool file_whole = std::all_of(blocks.begin(), blocks.end(), [&values](const Block* b) {
        return !touches(*b, values) || whole_in(*b, values);
    });
    std::vector<std::pair<const FieldKey*, std::string>> board_shown;
    if (o.dry_run || !file_whole) {
        for (const Block* b : blocks) {
            if (auto failure = read_block(s, *b))
                return report(io, *failure);
        }
        // The board's values as the pages show them, before the file's replace them.
        for (const Block* b : blocks) {
            for (const FieldKey& k : b->keys)
                board_shown.emplace_back(&k, shown_value(k, s.form()));
        }
    }
    auto loaded = backup::load_values(values, s.state(), s.form(), true);
    if (const auto* refusal = std::get_if<backup::Refusal>(&loaded))
        return report(io, {kFileError, "cannot load " + path + ": " + refusal->en});
    const auto& fields = std::get<std::vector<const PageField*>>(loaded);

    if (o.dry_run) {
        std::vector<std::vector<std::string>> rows{{"block", "key", "file", "board"}};
        Json differences = Json::array();
        for (const Block* b : parameter_blocks()) {
            for (const FieldKey& k : b->keys) {
                if (!key_differs(k, s.state()))
                    continue;
                const auto board = std::find_if(board_shown.begin(), board_shown.end(),
                                                [&k](const auto& p) { return p.first == &k; });
                const std::string file_value = shown_value(k, s.form());
                rows.push_back({std::string(b->name), k.name, file_value, board->second});
                differences.push(Json::object()
                                     .set("block", std::string(b->name))
                                     .set("key", k.name)
                                     .set("file", file_value)
                                     .set("board", board->second));
            }
        }
        const std::size_t count = rows.size() - 1;
        if (o.json) {
            io.out << Json::object()
                          .set("file", path)
                          .set("address", static_cast<int>(o.address))
                          .set("differences", std::move(differences))
                          .dump()
                   << '\n';
        } else if (count == 0) {
            io.out << "address " << static_cast<int>(o.address) << " holds every value of "
                   << printable(path) << "; nothing would be written\n";
        } else {
            io.out << format_table(rows);
        }
        return count == 0 ? kDone : kDiffers;
    }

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
        if (auto failure = write_block(s, *chosen[i], sent[i])) {
            failure->message += "; " + holds_text(chosen, i, 0);
            return report(io, *failure);
        }
    }
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        if (auto failure = read_back(s, *chosen[i], sent[i])) {
            failure->message += "; " + holds_text(chosen, chosen.size(), i);
            return report(io, *failure);
        }
    }
    const std::string names = names_of(chosen);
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
        io.out << "applied " << keys << " from " << printable(path) << " to address "
               << static_cast<int>(o.address) << " (" << names << " written and read back)\n";
    } else {
        io.out << "loaded " << printable(path) << " into address " << static_cast<int>(o.address)
               << ": " << names << " written and read back\n";
    }
    return kDone;
}

}  // namespace cli
