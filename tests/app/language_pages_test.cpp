/*
 * Drives the parameter pages through their button handlers, with request frames caught in
 * serial.written and replies fed back through ReplyDispatcher. LanguagePages hands each read a
 * chosen block and decodes the write that follows, while BoardRig keeps 256 registers that
 * requests really read and change. In both, form holds what is shown and state is told of each
 * edit, so a value can outlast a list that has no item for it. The helpers move time on before
 * each request, since an earlier one may still hold comm back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "app/language_switch.h"
#include "backup/backup_layout.h"
#include "backup/parameter_backup.h"
#include "device/parameter_pages.h"
#include "device/reply_dispatcher.h"
#include "tests/support/link_rig.h"
#include "tests/support/temp_dir.h"
#include "ui/language_tables.h"

// A page read, a language switch, a page write: the board's block goes back as it was, also
// where the new list is shorter or longer than the one the value was shown in.

namespace {

using Words = std::vector<std::uint16_t>;

// Each test gets a fresh rig. The base PageRig is built before the members below, so the
// dispatcher and the pages can be handed its objects.
class LanguagePages : public ::testing::Test, protected PageRig {
  protected:
    LanguagePages() {
        comm.attach(&form);
        use_manual_clock();
        // The lists as the form fills them; the untranslated ones keep their items.
        for (const auto& list : ui::list_table()) {
            const auto items = list.form_items();
            form.set_items(list.control, {items.begin(), items.end()}, -1);
        }
        // These three lists get placeholder items because the loop over the table does not fill
        // them. An index needs an item to select: five items take 0 to 4.
        form.set_items("ComboBox11", std::vector<std::string>(5, "item"), -1);
        form.set_items("ComboBox9", std::vector<std::string>(9, "item"), -1);
        form.set_items("ComboBox21", std::vector<std::string>(2, "item"), -1);
    }

    // Makes comm ready for another request. written_by never answers its write, so without this
    // reset the next request would meet the waiting and lock state of the last one.
    void next() {
        clock.advance(std::chrono::seconds(2));
        comm.waiting = 0;
        comm.write_lock = 0;
    }
    // Presses a read button and plays the board's answer. The frame count is checked before
    // feeding, so a refused read fails here and not later as a puzzling difference in the words.
    void answer_read(const std::function<void()>& read, const Words& words) {
        next();
        const auto before = serial.written.size();
        read();
        ASSERT_EQ(serial.written.size(), before + 1) << "no read went out";
        feed(words_reply(words));
        dispatcher.dispatch_reply();
    }
    // Presses a write button and returns the register words of the frame it sent, or nullopt when
    // no frame went out, so that the caller can tell a refusal from an empty block.
    std::optional<Words> written_by(const std::function<void()>& write) {
        next();
        const auto before = serial.written.size();
        write();
        if (serial.written.size() == before)
            return std::nullopt;
        const Bytes& f = serial.written.back();
        Words w;
        // Data starts at byte 7, after address, function, start, count and byte count, and the
        // last two bytes are the CRC. For 18 words the frame has 45 bytes: i runs from 7 to 41 and
        // stops at 43, where i + 2 is no longer below 45.
        for (std::size_t i = 7; i + 2 < f.size(); i += 2)
            w.push_back(static_cast<std::uint16_t>(f[i] << 8 | f[i + 1]));
        return w;
    }
    void switch_to(bool english) {
        app::write_language(english, true, form, state, form);
        // The parameter hides the inherited member, which has to follow the switch because the
        // dispatcher was built with it.
        this->english = english ? 1 : 0;
    }
    // The operator picks an item of a list.
    void pick(const std::string& list, int index) {
        // The form changes first, as edited is given the form along with the control's name.
        form.update(ui::ControlUpdate::select(list, index));
        state.edited(list, form);
    }

    ReplyDispatcher dispatcher{comm, image, form, english, state};
    ParameterPages pages{page_link, form};
};

// The pages over a board that keeps what it is sent and answers every request at once.
struct BoardRig : PageRig {
    BoardRig() {
        comm.attach(&form);
        use_manual_clock();
        for (const auto& list : ui::list_table()) {
            const auto items = list.form_items();
            form.set_items(list.control, {items.begin(), items.end()}, -1);
        }
        form.set_items("ComboBox11", std::vector<std::string>(5, "item"), -1);
        form.set_items("ComboBox9", std::vector<std::string>(9, "item"), -1);
        form.set_items("ComboBox21", std::vector<std::string>(2, "item"), -1);
        form.set_checked("CheckBox4", true);
        usart.port_open = 1;
    }

    // Page buttons by the page's index in the page control.
    void read(int page) {
        begin();
        run([&] {
            switch (page) {
                case 1:
                    return pages.motor.Button9Click();
                case 2:
                    return pages.system.Button11Click();
                case 3:
                    return pages.pid.Button13Clickk();
                default:
                    return pages.advanced.Button18Click();
            }
        });
    }
    void write(int page) {
        begin();
        run([&] {
            switch (page) {
                case 1:
                    return pages.motor.Button10Click();
                case 2:
                    return pages.system.Button12Click();
                case 3:
                    return pages.pid.Button14Click();
                default:
                    return pages.advanced.Button19Click();
            }
        });
    }
    // Goes through run because showing a page may itself send a request, which then needs its
    // answer.
    void bring_to_front(int page) {
        begin();
        run([&] { pages.show_page(page); });
    }
    void pick(const std::string& list, int index) {
        begin();
        form.update(ui::ControlUpdate::select(list, index));
        state.edited(list, form);
    }
    void type(const std::string& field, const std::string& text) {
        begin();
        form.set_text(field, text);
        state.edited(field, form);
    }
    // Does not call begin, so a switch alone never fixes the starting picture of the board.
    void switch_to(bool on) {
        app::write_language(on, true, form, state, form);
        english = on ? 1 : 0;
    }
    // Loads a whole backup file saved from this board, but for the keys given.
    void load(const std::map<std::string, std::string>& keys) {
        begin();
        std::string text;
        std::string section;
        // The file is built from the key table itself, so it has every key. A header is written
        // only when the section changes, which gives one header per section as long as its keys
        // stand together.
        for (const auto& key : backup::backup_keys()) {
            if (key.section != section) {
                section = key.section;
                text += "[" + section + "]\n";
            }
            // Phase words have their two bytes swapped in the file: register value 0x0201 becomes
            // 0x0102 and is written as 258. A value given in keys goes in as it stands, without
            // the swap.
            std::uint16_t word = board[key.address];
            if (key.phase())
                word = static_cast<std::uint16_t>(word << 8 | word >> 8);
            const auto it = keys.find(std::string(key.name));
            text += std::string(key.name) + "=" +
                    (it != keys.end() ? it->second : std::to_string(word)) + "\n";
        }
        const auto path = dir.file("machine.ini");
        write_file(path, text);
        auto read = backup::read_backup(path);
        // The variant's type tells success from failure. ASSERT leaves only this function, so the
        // loop over the steps checks for a fatal failure after each one.
        ASSERT_TRUE(std::holds_alternative<backup::FileValues>(read));
        ASSERT_TRUE(std::holds_alternative<std::vector<const PageField*>>(
            backup::load_values(std::get<backup::FileValues>(read), state, form, english != 0)));
    }

    // Runs a command; a request it sends is answered as the board does.
    void run(const std::function<void()>& command) {
        age(60);  // past the write lock of the last write
        // A command may send nothing, for example when it is refused; then there is no frame to
        // answer and the board stays as it is.
        const auto before = serial.written.size();
        command();
        if (serial.written.size() == before)
            return;
        const Bytes f = serial.written.back();
        // Start and count are sent high byte first. Their sum must stay within the 256 registers,
        // as the copies below do not check it.
        const auto start = static_cast<std::uint16_t>(f[2] << 8 | f[3]);
        const auto count = static_cast<std::uint16_t>(f[4] << 8 | f[5]);
        // Function 0x03 is the Modbus read of holding registers. Whatever else arrives is handled
        // as a write of several registers.
        if (f[1] == 0x03) {
            Words words(board.begin() + start, board.begin() + start + count);
            feed(words_reply(words));
        } else {
            // Word i sits in bytes 7 + 2i and 8 + 2i, so the second word of a write starting at
            // 128 comes from bytes 9 and 10 and lands in register 129.
            for (std::uint16_t i = 0; i < count; ++i)
                board[start + i] = static_cast<std::uint16_t>(f[7 + 2 * i] << 8 | f[8 + 2 * i]);
            // The reply to such a write repeats address, function, start and count under a new
            // CRC, without the data.
            feed(with_crc({f[0], f[1], f[2], f[3], f[4], f[5]}));
        }
        dispatcher.dispatch_reply();
    }
    // The board as it was before the operator's first step.
    void begin() {
        // Only the first call copies the board. Later ones must not, or registers already written
        // would count as the starting state and a wrong write would go unseen.
        if (!started_)
            start = board;
        started_ = true;
    }

    std::array<std::uint16_t, 256> board{};
    std::array<std::uint16_t, 256> start{};
    TempDir dir;
    ReplyDispatcher dispatcher{comm, image, form, english, state};
    ParameterPages pages{page_link, form};

  private:
    bool started_ = false;
};

TEST_F(LanguagePages, ReadSwitchWriteLeavesEveryBlockUnchanged) {
    // start and count name the registers a page reads and writes: system covers 96 to 113, so
    // register 110 is word 14 of its block.
    struct Page {
        const char* name;
        std::uint8_t start;
        std::uint16_t count;
        std::function<void()> read, write;
    };
    const Page all[] = {
        {"motor", 64, 19, [&] { pages.motor.Button9Click(); },
         [&] { pages.motor.Button10Click(); }},
        {"system", 96, 18, [&] { pages.system.Button11Click(); },
         [&] { pages.system.Button12Click(); }},
        {"pid", 160, 24, [&] { pages.pid.Button13Clickk(); }, [&] { pages.pid.Button14Click(); }},
        {"advanced", 128, 13, [&] { pages.advanced.Button18Click(); },
         [&] { pages.advanced.Button19Click(); }},
    };
    // Read in the first language, then the switches.
    const std::vector<bool> runs[] = {
        {false, true}, {true, false}, {false, true, false}, {true, false, true}};
    // Run mode (register 110) 4 and 5 exist in the Chinese list only, control style (111) 12
    // and homing (128) 5 and 6 in the form's lists only.
    const std::map<std::uint8_t, std::vector<std::uint16_t>> edges = {
        {110, {3, 4, 5, 6}}, {111, {11, 12, 13}}, {128, {4, 5, 6, 7}}};
    // The fixed seed gives the same words on every run, so a failing round can be repeated.
    std::mt19937 random(13);
    for (const auto& page : all) {
        for (const auto& run : runs) {
            // Even rounds use words from 0 to 7, which often match a list item, and odd rounds use
            // the full 16 bits, which mostly match none.
            for (int round = 0; round < 40; ++round) {
                SCOPED_TRACE(testing::Message() << page.name << " round " << round << " read in "
                                                << (run[0] ? "English" : "Chinese"));
                switch_to(run[0]);
                Words words(page.count);
                for (auto& w : words)
                    w = static_cast<std::uint16_t>(round % 2 ? random() : random() % 8);
                // Replaces the random word where the page covers an edge register, cycling through
                // its values: round 6 puts values[6 % 4], which is 5, into register 110.
                for (const auto& [address, values] : edges) {
                    if (address >= page.start && address < page.start + page.count)
                        words[address - page.start] = values[round % values.size()];
                }
                answer_read(page.read, words);
                for (std::size_t i = 1; i < run.size(); ++i)
                    switch_to(run[i]);
                const auto sent = written_by(page.write);
                // The text of the last box is read only when the assertion fails, and then tells
                // why the page refused to write.
                ASSERT_TRUE(sent) << form.boxes().back().text;
                ASSERT_EQ(*sent, words);
            }
        }
    }
    EXPECT_TRUE(form.boxes().empty());
}

// The operator's pick goes out, also when a language switch leaves the list without it.
TEST_F(LanguagePages, APickedItemGoesOutAlsoWhereTheNewListCannotShowIt) {
    Words words(18, 0);
    words[110 - 96] = 1;
    answer_read([&] { pages.system.Button11Click(); }, words);
    // Going to English and back replaces the form's own items with the Chinese column, which is
    // longer and has the items 3 and 5 picked here.
    switch_to(true);
    switch_to(false);
    pick("ComboBox17", 3);
    switch_to(true);
    // The English list has four items, so index 3 is its last and stays selected.
    EXPECT_EQ(form.control("ComboBox17").index, 3);
    auto sent = written_by([&] { pages.system.Button12Click(); });
    ASSERT_TRUE(sent);
    EXPECT_EQ((*sent)[110 - 96], 3);

    switch_to(false);
    pick("ComboBox17", 5);
    switch_to(true);
    // Index 5 has no English item, so nothing is selected, yet the write below must still send 5.
    // A write that took its value from the list's index alone would fail here.
    EXPECT_EQ(form.control("ComboBox17").index, -1);
    sent = written_by([&] { pages.system.Button12Click(); });
    ASSERT_TRUE(sent);
    EXPECT_EQ((*sent)[110 - 96], 5);
}

// What the operator does, step by step, against a board that keeps what it is sent: at the
// end the board holds what the operator chose or the file held, and nothing else changed.
TEST(OneOwner, SequencesLeaveTheBoardHoldingWhatTheOperatorChose) {
    using Step = std::function<void(BoardRig&)>;
    // These helpers only build steps, which run later against the rig of their case. Arguments are
    // captured by value because the helper has returned by then.
    const auto read = [](int page) { return Step([page](BoardRig& r) { r.read(page); }); };
    const auto write = [](int page) { return Step([page](BoardRig& r) { r.write(page); }); };
    const auto pick = [](const char* list, int index) {
        return Step([=](BoardRig& r) { r.pick(list, index); });
    };
    const auto type = [](const char* field, const char* text) {
        return Step([=](BoardRig& r) { r.type(field, text); });
    };
    const auto english = [](bool on) { return Step([on](BoardRig& r) { r.switch_to(on); }); };
    const auto front = [](int page) {
        return Step([page](BoardRig& r) { r.bring_to_front(page); });
    };
    const auto load = [](std::map<std::string, std::string> keys) {
        return Step([keys](BoardRig& r) { r.load(keys); });
    };
    // Sets a register behind the pages' back and without begin. Placed before the first operator
    // step it belongs to the starting state, so holds need not list it.
    const auto board = [](std::uint8_t address, std::uint16_t word) {
        return Step([=](BoardRig& r) { r.board[address] = word; });
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::map<std::uint8_t, std::uint16_t> holds;  // registers that differ from the start
        std::map<std::string, int> selected;          // lists' selection at the end
    };
    // In the first case 5 is written to register 128, English then shows no selection, and the
    // second write must send 5 again beside the typed 400. In the last, the board's 330 already
    // reads 0.010, but typing that same text counts as an edit and writes 327.
    const Case cases[] = {
        {"a pick, written, then a switch and an edit of another field",
         {read(4), pick("ComboBox13", 5), write(4), english(true), type("Edit39", "400"), write(4)},
         {{128, 5}, {131, 400}},
         {{"ComboBox13", -1}}},
        {"a pick beyond the English list, not yet written, then a switch",
         {read(2), english(true), english(false), pick("ComboBox17", 5), english(true),
          type("Edit27", "9"), write(2)},
         {{110, 5}, {107, 9}},
         {{"ComboBox17", -1}}},
        {"the last control style through both switches",
         {read(2), pick("ComboBox18", 12), write(2), english(true), english(false), write(2)},
         {{111, 12}},
         {{"ComboBox18", -1}}},
        {"a loaded file survives bringing its page to the front",
         {load({{"default_speed", "1234"}, {"run_mode", "2"}}), front(1), write(1), front(2),
          write(2)},
         {{67, 1234}, {110, 2}},
         {}},
        {"a value the new language can show is shown",
         {board(110, 3), read(2), english(true), write(2)},
         {},
         {{"ComboBox17", 3}}},
        {"a read replaces the changes as asked",
         {read(1), type("Edit10", "2000"), read(1), write(1)},
         {},
         {}},
        {"a gain shown as the board's text but typed is converted",
         {board(163, 330), read(3), type("Edit30", "0.010"), write(3)},
         {{163, 327}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, so no edit, selection or box carries over.
        BoardRig rig;
        for (std::size_t a = 0; a < rig.board.size(); ++a)
            rig.board[a] = static_cast<std::uint16_t>(a % 3);
        // The phase registers hold an order, as a board's do: a backup of no order is refused.
        std::copy_n(std::array<std::uint16_t, 3>{0x0201, 0x0403, 0x0605}.begin(), 3,
                    rig.board.begin() + 77);
        // Ends with a board as set by the steps that set it.
        for (const auto& step : c.steps) {
            step(rig);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
        }
        // Checks the whole board, so a write that spills into another page's registers is caught
        // too. A register missing from holds must equal its value in start.
        for (std::size_t a = 0; a < rig.board.size(); ++a) {
            const auto it = c.holds.find(static_cast<std::uint8_t>(a));
            std::uint16_t expected = it != c.holds.end() ? it->second : rig.start[a];
            EXPECT_EQ(rig.board[a], expected) << "register " << a;
        }
        for (const auto& [list, index] : c.selected)
            EXPECT_EQ(rig.form.control(list).index, index) << list;
        // Boxes of other kinds are allowed here, but the last one shown must not be an error
        // report.
        EXPECT_TRUE(rig.form.boxes().empty() ||
                    rig.form.boxes().back().kind != ui::BoxKind::ErrorReport);
    }
}

}  // namespace
