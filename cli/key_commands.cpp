// keys: every key a command line can name, with what a person needs to write it (the caption
// carries the unit, as "额定电流(A)").
#include <ostream>

#include "cli/blocks.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "device/field_captions.h"
#include "ui/language_tables.h"

namespace cli {
namespace {

// "64", "65-66" for a pair, "77" for a phase key's own register.
std::string registers_text(const FieldKey& k) {
    // A negative phase_part marks a key that is not part of a phase row. Otherwise it is the
    // offset from the row's first register: address 76 with part 1 gives 77.
    const int first = k.row->address + (k.phase_part >= 0 ? k.phase_part : 0);
    if (k.row->is_pair())
        return std::to_string(first) + "-" + std::to_string(first + 1);
    return std::to_string(first);
}

// The field's name away from its page; the general registers by their captions
// ("寄存器1", "Register1").
std::string caption_text(const FieldKey& k, const Block& b, bool english) {
    // A caption found for the field wins, even in a block without a page.
    if (const FieldCaption* caption = find_field_caption(k.row->field))
        return caption->caption.pick(english);
    if (b.page == nullptr) {
        // Keys without a page or caption must be named "register" plus an index, as "register12",
        // which gives "12". A name shorter than that prefix makes substr throw.
        const std::string index = k.name.substr(std::string("register").size());
        return (english ? "Register" : "寄存器") + index;
    }
    return k.name;
}

// Puts each item's position, counted from 0, before it: {"off", "on"} becomes "0 off, 1 on".
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i > 0 ? ", " : "") + std::to_string(i) + " " + items[i];
    return text;
}

}  // namespace

int run_keys(const Options& o, Io& io) {
    const std::string wanted = o.operands.empty() ? std::string("all") : o.operands[0];
    // These point into what blocks() returns, so that must outlive the loop below; a container
    // returned by value would be gone before the keys are read.
    std::vector<const Block*> chosen;
    for (const Block& b : blocks()) {
        if (wanted == "all" || wanted == b.name)
            chosen.push_back(&b);
    }
    // Names are compared exactly, so another spelling or case also ends here.
    if (chosen.empty()) {
        return report(io, {kUsage, "no block '" + wanted +
                                       "': motor, system, pid, advanced, general or all"});
    }
    std::vector<std::vector<std::string>> rows{
        {"block", "key", "register", "caption", "caption (zh)", "values"}};
    Json list = Json::array();
    for (const Block* b : chosen) {
        for (const FieldKey& k : b->keys) {
            std::string en = caption_text(k, *b, true);
            std::string zh = caption_text(k, *b, false);
            // The caption is looked up by the row's field, so keys of one row share it and this
            // suffix tells them apart. Part 0 adds "1,2", part 1 "3,4", part 2 "5,6".
            if (k.phase_part >= 0) {
                const std::string pair = std::to_string(2 * k.phase_part + 1) + "," +
                                         std::to_string(2 * k.phase_part + 2);
                en += " " + pair;
                zh += " " + pair;
            }
            const std::string range = range_text(k);
            const auto en_items = list_item_texts(k, true);
            const auto zh_items = list_item_texts(k, false);
            // The table shows list items in place of the range, while the JSON below has the range
            // in any case and adds the items when there are some.
            rows.push_back({std::string(b->name), k.name, registers_text(k), en, zh,
                            en_items.empty() ? range : joined(en_items)});
            Json key = Json::object()
                           .set("block", std::string(b->name))
                           .set("key", k.name)
                           .set("register", registers_text(k))
                           .set("caption_en", en)
                           .set("caption_zh", zh)
                           .set("range", range);
            if (!en_items.empty()) {
                Json items_en = Json::array();
                Json items_zh = Json::array();
                for (const auto& t : en_items)
                    items_en.push(t);
                for (const auto& t : zh_items)
                    items_zh.push(t);
                key.set("items_en", std::move(items_en)).set("items_zh", std::move(items_zh));
            }
            list.push(std::move(key));
        }
    }
    if (o.json)
        io.out << Json::object().set("keys", std::move(list)).dump() << '\n';
    else
        io.out << format_table(rows);
    return kDone;
}

}  // namespace cli
