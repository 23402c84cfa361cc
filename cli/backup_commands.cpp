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
#include "device/parameter_block.h"
#include "device/reg_image.h"
#include "device/write_all_plan.h"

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

std::string baud_text(std::uint16_t index) {
    const auto baud = baud_of_index(index);
    return baud ? std::to_string(*baud) + " baud" : "baud rate item " + std::to_string(index);
}

std::string parity_text(std::uint16_t index) {
    const auto parity = parity_of_index(index);
    return parity ? "parity " + std::string(*parity) : "framing item " + std::to_string(index);
}

std::string line_text(const LineInForce& line) {
    return "address " + std::to_string(line.address) + ", " + baud_text(line.baud_index) + ", " +
           parity_text(line.framing_index);
}

Json line_json(const LineInForce& line) {
    Json json = Json::object().set("address", static_cast<int>(line.address));
    if (const auto baud = baud_of_index(line.baud_index))
        json.set("baud", *baud);
    if (const auto parity = parity_of_index(line.framing_index))
        json.set("parity", std::string(*parity));
    json.set("baud_index", static_cast<int>(line.baud_index));
    json.set("framing_index", static_cast<int>(line.framing_index));
    return json;
}

// Said before the block that moves the board is written: a client cannot ask, so it tells
// where the board will answer from then on.
std::string moved_notice(const LineInForce& line, const Options& o) {
    std::string text = "the file moves the board from address " + std::to_string(o.address) +
                       " to " + line_text(line) +
                       ": its system block is written last and not read back";
    const auto baud = baud_of_index(line.baud_index);
    const auto parity = parity_of_index(line.framing_index);
    if (baud && parity && line.address >= 1 && line.address <= 255) {
        text += "; reach it with -a " + std::to_string(line.address) + " -b " +
                std::to_string(*baud) + " --parity " + std::string(*parity);
    } else {
        text += "; the client cannot reach it at that line";
    }
    return text;
}

// The blocks in the order they are written, and the line the board answers at after the last
// one when that one moves it.
struct WriteOrder {
    std::vector<const Block*> blocks;
    std::optional<LineInForce> line;
};

// Orders the blocks as the window's "write all" does (device/write_all_plan): a system block
// that changes the board's address, baud rate or framing from what the board holds (where it
// was not read, from the line the client talks to it at) goes last and is not read back. The
// words are those each page's write fills from the form.
std::variant<WriteOrder, Failure> plan_blocks(const std::vector<const Block*>& touched,
                                              const Options& o, BoardSession& s) {
    RegImage scratch;
    {
        auto lock = s.image().lock();
        for (std::size_t a = 0; a < RegImage::kSize; ++a) {
            const auto address = static_cast<std::uint8_t>(a);
            scratch.set_word(address, s.image().word(address));
        }
    }
    std::vector<BlockWrite> filled;
    for (const Block* b : touched) {
        if (auto refusal = fill_block(*b->page, s.form(), s.state(), scratch))
            return Failure{kFileError, refusal->en};
        BlockWrite write{b->page, {}};
        for (std::uint16_t i = 0; i < b->count; ++i)
            write.words.push_back(scratch.word(static_cast<std::uint8_t>(b->start + i)));
        filled.push_back(std::move(write));
    }
    const WriteAllPlan plan =
        plan_write_all(std::move(filled), s.state(),
                       {static_cast<std::uint16_t>(o.baud_code - 12),
                        static_cast<std::uint16_t>(o.framing_index), o.address});
    WriteOrder order;
    for (const BlockWrite& write : plan.blocks) {
        const auto b = std::find_if(touched.begin(), touched.end(),
                                    [&write](const Block* t) { return t->page == write.block; });
        order.blocks.push_back(*b);
    }
    if (plan.line_changes)
        order.line = plan.new_line;
    return order;
}

}  // namespace

int run_backup_save(const Options& o, BoardSession& s, Io& io) {
    const std::string& path = o.operands.at(0);
    for (const Block* b : parameter_blocks()) {
        if (auto failure = read_block(s, *b))
            return report(io, *failure);
    }
    if (auto refused = backup::save_backup(path, s.form(), s.state(), false))
        return report(io, {kFileError, refused->text});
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

    std::vector<const Block*> touched;
    for (const Block* b : parameter_blocks()) {
        const bool in_file = std::any_of(fields.begin(), fields.end(), [b](const PageField* f) {
            return f->first >= b->start && f->first < b->start + b->count;
        });
        if (in_file)
            touched.push_back(b);
    }
    auto planned = plan_blocks(touched, o, s);
    if (auto* failure = std::get_if<Failure>(&planned)) {
        failure->message = "cannot load " + path + ": " + failure->message;
        return report(io, *failure);
    }
    const WriteOrder& order = std::get<WriteOrder>(planned);
    const std::vector<const Block*>& chosen = order.blocks;
    // The blocks read back go first, each written then all read back; a system block that
    // moves the board goes last, when the board no longer answers here.
    const std::size_t checked = order.line ? chosen.size() - 1 : chosen.size();
    std::vector<std::vector<std::uint16_t>> sent(chosen.size());
    for (std::size_t i = 0; i < checked; ++i) {
        s.wait_until_free();
        if (auto failure = write_block(s, *chosen[i], sent[i])) {
            failure->message += "; " + holds_text(chosen, i, 0);
            return report(io, *failure);
        }
    }
    for (std::size_t i = 0; i < checked; ++i) {
        if (auto failure = read_back(s, *chosen[i], sent[i])) {
            failure->message += "; " + holds_text(chosen, checked, i);
            return report(io, *failure);
        }
    }
    if (order.line) {
        io.err << "servocfg-cli: " << printable(moved_notice(*order.line, o)) << '\n' << std::flush;
        s.wait_until_free();
        if (auto failure = write_block(s, *chosen.back(), sent.back())) {
            failure->message += "; " + holds_text(chosen, checked, checked);
            return report(io, *failure);
        }
    }
    const std::string names = names_of(
        std::vector<const Block*>(chosen.begin(), chosen.begin() + static_cast<long>(checked)));
    // What the written blocks came to, for people.
    std::string outcome = names + " written and read back";
    if (checked == 0)
        outcome = "nothing read back";
    if (order.line)
        outcome += "; " + std::string(chosen.back()->name) +
                   " written last, not read back: the board now answers at " +
                   line_text(*order.line);
    if (o.json) {
        Json blocks = Json::array();
        for (const Block* b : chosen)
            blocks.push(std::string(b->name));
        Json result = Json::object()
                          .set("file", path)
                          .set("address", static_cast<int>(o.address))
                          .set("blocks", std::move(blocks));
        if (order.line) {
            Json not_read_back = Json::array();
            not_read_back.push(std::string(chosen.back()->name));
            result.set("not_read_back", std::move(not_read_back));
            result.set("answers_at", line_json(*order.line));
        }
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
               << static_cast<int>(o.address) << " (" << outcome << ")\n";
    } else {
        io.out << "loaded " << printable(path) << " into address " << static_cast<int>(o.address)
               << ": " << outcome << "\n";
    }
    return kDone;
}

}  // namespace cli
