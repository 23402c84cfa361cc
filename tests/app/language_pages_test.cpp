#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/language_switch.h"
#include "device/parameter_pages.h"
#include "device/reply_dispatcher.h"
#include "tests/support/link_rig.h"
#include "ui/language_tables.h"

// A page read, a language switch, a page write: the board's block goes back as it was, also
// where the new list is shorter or longer than the one the value was shown in.

namespace {

using Words = std::vector<std::uint16_t>;

class LanguagePages : public ::testing::Test, protected LinkRig {
  protected:
    LanguagePages() {
        comm.attach(&form);
        use_manual_clock();
        // The lists as the form fills them; the untranslated ones keep their items.
        for (const auto& list : ui::list_table()) {
            const auto items = list.form_items();
            form.set_items(list.control, {items.begin(), items.end()}, -1);
        }
        form.set_items("ComboBox11", std::vector<std::string>(5, "item"), -1);
        form.set_items("ComboBox9", std::vector<std::string>(9, "item"), -1);
        form.set_items("ComboBox21", std::vector<std::string>(2, "item"), -1);
    }

    void next() {
        clock.advance(std::chrono::seconds(2));
        comm.waiting = 0;
        comm.write_lock = 0;
    }
    void answer_read(const std::function<void()>& read, const Words& words) {
        next();
        const auto before = serial.written.size();
        read();
        ASSERT_EQ(serial.written.size(), before + 1) << "no read went out";
        feed(words_reply(words));
        dispatcher.dispatch_reply();
    }
    std::optional<Words> written_by(const std::function<void()>& write) {
        next();
        const auto before = serial.written.size();
        write();
        if (serial.written.size() == before)
            return std::nullopt;
        const Bytes& f = serial.written.back();
        Words w;
        for (std::size_t i = 7; i + 2 < f.size(); i += 2)
            w.push_back(static_cast<std::uint16_t>(f[i] << 8 | f[i + 1]));
        return w;
    }
    void switch_to(bool english) {
        app::write_language(english, true, form, form);
        this->english = english ? 1 : 0;
    }

    ReplyDispatcher dispatcher{comm, image, form, english, memory};
    ParameterPages pages{page_link, form, memory};
};

TEST_F(LanguagePages, ReadSwitchWriteLeavesEveryBlockUnchanged) {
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
    std::mt19937 random(13);
    for (const auto& page : all) {
        for (const auto& run : runs) {
            for (int round = 0; round < 40; ++round) {
                SCOPED_TRACE(testing::Message() << page.name << " round " << round << " read in "
                                                << (run[0] ? "English" : "Chinese"));
                switch_to(run[0]);
                Words words(page.count);
                for (auto& w : words)
                    w = static_cast<std::uint16_t>(round % 2 ? random() : random() % 8);
                for (const auto& [address, values] : edges) {
                    if (address >= page.start && address < page.start + page.count)
                        words[address - page.start] = values[round % values.size()];
                }
                answer_read(page.read, words);
                for (std::size_t i = 1; i < run.size(); ++i)
                    switch_to(run[i]);
                const auto sent = written_by(page.write);
                ASSERT_TRUE(sent) << form.boxes().back().text;
                ASSERT_EQ(*sent, words);
            }
        }
    }
    EXPECT_TRUE(form.boxes().empty());
}

// The operator's pick goes out; a pick the new language cannot show leaves the board's value.
TEST_F(LanguagePages, APickedItemGoesOutAndOneBeyondTheNewListLeavesTheBoardsValue) {
    Words words(18, 0);
    words[110 - 96] = 1;
    answer_read([&] { pages.system.Button11Click(); }, words);
    switch_to(true);
    switch_to(false);
    form.update(ui::ControlUpdate::select("ComboBox17", 3));
    switch_to(true);
    auto sent = written_by([&] { pages.system.Button12Click(); });
    ASSERT_TRUE(sent);
    EXPECT_EQ((*sent)[110 - 96], 3);

    form.update(ui::ControlUpdate::select("ComboBox17", 3));
    switch_to(false);
    form.update(ui::ControlUpdate::select("ComboBox17", 5));
    switch_to(true);
    sent = written_by([&] { pages.system.Button12Click(); });
    ASSERT_TRUE(sent);
    EXPECT_EQ((*sent)[110 - 96], 1);
}

}  // namespace
