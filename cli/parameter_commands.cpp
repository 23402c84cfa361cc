// read and write: the parameter pages' own read, fill and write, run over the session's form.
#include <algorithm>
#include <array>
#include <ostream>
#include <variant>

#include "cli/block_io.h"
#include "cli/blocks.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "device/field_fill.h"
#include "device/general_register_page.h"
#include "device/parameter_block.h"

namespace cli {
namespace {

// The texts come from the form, so they are the board's only once read_block has filled it. Json
// keeps the order of the block's keys, the same order the table uses.
Json block_values(const Block& b, const ui::FormView& form) {
    Json values = Json::object();
    for (const FieldKey& k : b.keys)
        values.set(k.name, shown_value(k, form));
    return values;
}

// Appends to rows so that run_read can gather several blocks into one table. with_block has to
// stay the same for a whole table, or its columns would not line up.
void add_rows(const Block& b, const ui::FormView& form, std::vector<std::vector<std::string>>& rows,
              bool with_block) {
    for (const FieldKey& k : b.keys) {
        if (with_block)
            rows.push_back({std::string(b.name), k.name, shown_value(k, form)});
        else
            rows.push_back({k.name, shown_value(k, form)});
    }
}

// "all" takes each block in the order of blocks(), while another name must match exactly. An
// unknown name gives an empty list, which run_read turns into a usage error.
std::vector<const Block*> selected_blocks(const std::string& name) {
    std::vector<const Block*> chosen;
    for (const Block& b : blocks()) {
        if (name == "all" || name == b.name)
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
    // Both forms of the result are gathered first and printed after the last block, so a read that
    // fails halfway leaves no partial result on stdout.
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

    // The --raw words go through the same parser one at a time, so that each can be compared by
    // key with those already taken. A key may be named once across both lists; a repeat is refused
    // before the board is asked anything.
    std::vector<std::pair<const FieldKey*, std::string>> raw;
    for (const std::string& operand : o.raw) {
        const auto one = parse_assignments(*b, std::span<const std::string>(&operand, 1));
        if (!one.error.empty())
            return report(io, {kUsage, one.error});
        const FieldKey* key = one.values[0].first;
        const auto same = [key](const auto& taken) { return taken.first == key; };
        if (std::any_of(assignments.values.begin(), assignments.values.end(), same) ||
            std::any_of(raw.begin(), raw.end(), same))
            return report(io, {kUsage, "key '" + key->name + "' given twice"});
        raw.push_back(one.values[0]);
    }

    // The read has to come before the entries: it fills the form with the board's values, and
    // would overwrite whatever had been entered already.
    if (auto failure = read_block(s, *b))
        return report(io, *failure);
    bool phase = false;
    for (const auto& [key, value] : assignments.values) {
        if (auto error = enter_value(*key, value, s.state()))
            return report(io, {kUsage, "bad value for " + key->name + ": " + *error});
        phase = phase || key->phase_part >= 0;
    }
    for (const auto& [key, word] : raw) {
        if (auto error = enter_raw(*key, word, s.state()))
            return report(io, {kUsage, "bad --raw word for " + key->name + ": " + *error});
    }
    // The phase order is checked once, after the last entry, because it depends on several fields
    // together: halfway through the entries the form may show an order that nobody asked for.
    if (phase) {
        if (auto refusal = phase_order_refusal(s.form(), s.state()))
            return report(io, {kUsage, *refusal});
    }
    // write_block and read_back share this list, so the read-back is compared with the words that
    // went out and not with the texts typed.
    std::vector<std::uint16_t> sent;
    if (auto failure = write_block(s, *b, sent)) {
        if (failure->code == kInterrupted)
            failure->message += ": nothing was written";
        return report(io, *failure);
    }
    if (auto failure = read_back(s, *b, sent)) {
        // By now the write has been acknowledged, so the message is replaced, not extended: the
        // user must learn that the block did change.
        if (failure->code == kInterrupted)
            failure->message = "interrupted: block " + std::string(b->name) +
                               " was written (acknowledged) but not read back";
        return report(io, *failure);
    }
    // The keys named, each shown as the read-back displays it.
    std::vector<const FieldKey*> named = {};
    for (const auto& [key, value] : assignments.values)
        named.push_back(key);
    for (const auto& [key, word] : raw)
        named.push_back(key);

    if (o.json) {
        Json written = Json::object();
        for (const FieldKey* key : named)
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
        // Compares addresses, not names: the pointers in named have to point into this same
        // b->keys for the mark to appear.
        const bool written = std::find(named.begin(), named.end(), &k) != named.end();
        rows.push_back({k.name, shown_value(k, s.form()), written ? "(written)" : ""});
    }
    io.out << format_table(rows);
    return kDone;
}

}  // namespace cli
