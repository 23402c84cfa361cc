#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "device/general_register_page.h"
#include "device/parameter_pages.h"
#include "device/reply_dispatcher.h"
#include "tests/support/link_rig.h"

namespace {

using Words = std::vector<std::uint16_t>;

// The lists of the pages with as many items as the window gives them at start.
const std::map<std::string, int> kListItems = {
    {"ComboBox4", 2},   {"ComboBox8", 2},  {"ComboBox6", 3},  {"ComboBox7", 4},
    {"ComboBox11", 5},  {"ComboBox12", 4}, {"ComboBox9", 9},  {"ComboBox17", 3},
    {"ComboBox18", 13}, {"ComboBox16", 2}, {"ComboBox13", 7}, {"ComboBox21", 2},
};

// The pages over the link rig, their fields in an in-memory form; replies are fed through
// reply assembly and dispatched as the worker does.
class Pages : public ::testing::Test, protected PageRig {
  protected:
    Pages() {
        comm.attach(&form);
        use_manual_clock();
        for (const auto& [name, count] : kListItems)
            form.set_items(name, std::vector<std::string>(count, "item"), -1);
        form.set_checked("CheckBox4", true);
        for (int k = 0; k < 8; ++k)
            form.set_text("Edit" + std::to_string(44 + k), "0");
        form.set_items("ComboBox14", {"1", "2", "3", "4", "5", "6", "7", "8"}, 0);
        form.set_items("ComboBox15", {"1", "2", "3", "4", "5", "6", "7", "8"}, 0);
    }

    // Lets the link go: the reply came and the write lock has run out.
    void next() {
        clock.advance(std::chrono::seconds(2));
        comm.waiting = 0;
        comm.write_lock = 0;
    }
    // The page's read goes out and the board answers with these words.
    void answer_read(const std::function<void()>& read, const Words& words) {
        next();
        read();
        ASSERT_EQ(serial.written.size(), sent_before_ + 1) << "no read went out";
        sent_before_ = serial.written.size();
        feed(words_reply(words));
        dispatcher.dispatch_reply();
    }
    // Runs a write; the words of the function 16 frame, or nothing when none went out.
    std::optional<Words> written_by(const std::function<void()>& write) {
        next();
        write();
        if (serial.written.size() == sent_before_)
            return std::nullopt;
        sent_before_ = serial.written.size();
        const Bytes& f = serial.written.back();
        Words w;
        const std::size_t first = f[1] == 0x06 ? 4 : 7;
        for (std::size_t i = first; i + 2 < f.size(); i += 2)
            w.push_back(static_cast<std::uint16_t>(f[i] << 8 | f[i + 1]));
        return w;
    }
    // The operator types into a field.
    void type(const std::string& field, const std::string& text) {
        form.set_text(field, text);
        state.edited(field, form);
    }
    std::string shown(const std::string& field) { return form.control(field).text; }

    ReplyDispatcher dispatcher{comm, image, form, english, state};
    ParameterPages pages{page_link, form};
    GeneralRegisterPage general{page_link, form, form};
    std::size_t sent_before_ = 0;
};

Words block(std::uint16_t count, std::uint16_t fill = 0) {
    return Words(count, fill);
}

TEST_F(Pages, RegistersShowInTheirFields) {
    struct Case {
        const char* name;
        std::uint8_t start;
        std::map<std::uint8_t, std::uint16_t> registers;
        std::map<std::string, std::string> texts;
        std::map<std::string, int> selected;
        std::map<std::string, bool> checked;
    };
    const Case cases[] = {
        {"phase order",
         64,
         {{77, 513}, {78, 1027}, {79, 1541}},
         {{"Edit37", "1,2,3,4,5,6"}},
         {},
         {}},
        {"motor decimals",
         64,
         {{64, 120}, {66, 35}, {82, 65535}},
         {{"Edit6", "1.20"}, {"Edit18", "3.5"}, {"Edit9", "655.35"}},
         {},
         {}},
        {"motor lists and flag",
         64,
         {{74, 5}, {76, 1}, {80, 2}},
         {},
         {{"ComboBox4", 1}, {"ComboBox8", -1}},
         {{"CheckBox9", true}}},
        {"system",
         96,
         {{102, 150}, {103, 65436}, {113, 65535}, {105, 4}, {106, 7}},
         {{"Edit24", "1.50"}, {"Edit25", "65436"}, {"Edit53", "65535"}},
         {{"ComboBox11", 4}, {"ComboBox12", -1}},
         {}},
        {"gains",
         160,
         {{160, 1}, {161, 0}, {162, 65535}, {163, 32768}, {164, 0}, {165, 3}},
         {{"Edit29", "2.000"}, {"Edit30", "131071.000"}, {"Edit57", "0.000"}},
         {},
         {}},
        {"advanced",
         128,
         {{128, 6}, {129, 65535}, {130, 65534}, {133, 125}, {135, 1}},
         {{"Edit41", "-2"}, {"Edit43", "12.5"}},
         {{"ComboBox13", 6}},
         {{"CheckBox2", true}, {"CheckBox10", false}}},
    };
    const std::map<std::uint8_t, std::function<void()>> reads = {
        {64, [&] { pages.motor.Button9Click(); }},
        {96, [&] { pages.system.Button11Click(); }},
        {160, [&] { pages.pid.Button13Clickk(); }},
        {128, [&] { pages.advanced.Button18Click(); }},
    };
    const std::map<std::uint8_t, std::uint16_t> counts = {{64, 19}, {96, 18}, {160, 24}, {128, 13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Words words = block(counts.at(c.start));
        for (const auto& [address, value] : c.registers)
            words[address - c.start] = value;
        answer_read(reads.at(c.start), words);
        for (const auto& [field, text] : c.texts)
            EXPECT_EQ(shown(field), text) << field;
        for (const auto& [field, index] : c.selected)
            EXPECT_EQ(form.control(field).index, index) << field;
        for (const auto& [field, on] : c.checked)
            EXPECT_EQ(form.control(field).checked, on) << field;
    }
}

TEST_F(Pages, TypedTextsGoOutConvertedAndUntouchedFieldsUnchanged) {
    struct Case {
        const char* field;
        const char* text;
        std::uint8_t first;  // first register the field fills
        Words expected;      // what goes out there
    };
    // Each case starts from a block read with distinctive values, changes one field, writes.
    const Case cases[] = {
        {"Edit37", "1,2,3,4,5,6", 77, {513, 1027, 1541}},
        {"Edit37", "0,6,1,5,2,4", 77, {0x0600, 0x0501, 0x0402}},
        {"Edit37", "1a2b3c4d5e6", 77, {513, 1027, 1541}},
        {"Edit37", "1，2，3，4，5，6", 77, {513, 1027, 1541}},
        {"Edit18", "3.5", 66, {35}},
        {"Edit6", "1.2", 64, {120}},
        {"Edit6", "1.05", 64, {105}},
        {"Edit6", "1.057", 64, {105}},
        {"Edit9", "653.86", 82, {65386}},
        {"Edit6", " 655.35 ", 64, {65535}},  // blanks around are no part of the number
        {"Edit6", "655.359", 64, {65535}},   // truncated to the step, as always
        {"Edit24", "1.5", 102, {150}},
        {"Edit25", "65436", 103, {65436}},
        {"Edit53", "65535", 113, {65535}},
        {"Edit10", "$FFFF", 67, {65535}},
        {"Edit10", "+0x10", 67, {16}},
        {"Edit29", "1", 160, {0, 32768}},
        {"Edit29", "2.5", 160, {1, 16384}},
        {"Edit29", "0.0001", 160, {0, 3}},
        {"Edit29", "131071", 160, {65535, 32768}},
        {"Edit41", "100000", 129, {1, 34464}},
        {"Edit41", "-2", 129, {65535, 65534}},
        {"Edit43", "12.5", 133, {125}},
    };
    struct Page {
        std::uint8_t start;
        std::uint16_t count;
        std::function<void()> read, write;
    };
    const Page page_of[] = {
        {64, 19, [&] { pages.motor.Button9Click(); }, [&] { pages.motor.Button10Click(); }},
        {96, 18, [&] { pages.system.Button11Click(); }, [&] { pages.system.Button12Click(); }},
        {128, 13, [&] { pages.advanced.Button18Click(); }, [&] { pages.advanced.Button19Click(); }},
        {160, 24, [&] { pages.pid.Button13Clickk(); }, [&] { pages.pid.Button14Click(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << " = " << c.text);
        const Page* page = nullptr;
        for (const auto& p : page_of) {
            if (c.first >= p.start && c.first < p.start + p.count)
                page = &p;
        }
        ASSERT_NE(page, nullptr);
        Words read(page->count);
        for (std::size_t i = 0; i < read.size(); ++i)
            read[i] = static_cast<std::uint16_t>(0x1111 * (i % 3 + 1));
        answer_read(page->read, read);
        type(c.field, c.text);
        const auto sent = written_by(page->write);
        ASSERT_TRUE(sent);
        Words expected = read;
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            expected[c.first - page->start + i] = c.expected[i];
        EXPECT_EQ(*sent, expected);
        EXPECT_EQ(comm.write_lock, 1);
    }
}

TEST_F(Pages, AWriteAcknowledgedIsConfirmed) {
    answer_read([&] { pages.pid.Button13Clickk(); }, block(24, 7));
    ASSERT_TRUE(written_by([&] { pages.pid.Button14Click(); }));
    form.clear_boxes();
    feed(with_crc({0x01, 0x10, 0x00, 0xA0, 0x00, 0x18}));
    ASSERT_EQ(form.boxes().size(), 1u);
    EXPECT_EQ(form.boxes()[0], (ui::MessageBox{ui::BoxKind::Confirmation, "提示：", "设置成功！"}));
}

// A text that is no number, a value its register cannot hold and phase digits that are no order
// end the write at that field, in the error report or a warning that names the field and what
// it takes.
TEST_F(Pages, AFieldThatCannotBeSentEndsTheWriteThere) {
    const auto report = [](const char* text) {
        return ui::MessageBox{ui::BoxKind::ErrorReport, "", text};
    };
    const auto warning = [](const char* text) {
        return ui::MessageBox{ui::BoxKind::Warning, "警告：", text};
    };
    const std::map<std::string, std::string> motor_fields = {
        {"Edit6", "1"},  {"Edit7", "1"},  {"Edit18", "1"}, {"Edit10", "1"},
        {"Edit12", "1"}, {"Edit11", "1"}, {"Edit13", "1"}, {"Edit14", "1"},
        {"Edit15", "1"}, {"Edit16", "1"}, {"Edit17", "1"}, {"Edit37", "1,2,3,4,5,6"},
        {"Edit8", "1"},  {"Edit9", "1"}};
    const auto with = [&](const char* field, const char* text) {
        auto typed = motor_fields;
        typed[field] = text;
        return typed;
    };
    struct Case {
        const char* name;
        std::function<void()> write;
        std::map<std::string, std::string> typed;
        ui::MessageBox box;
        std::map<std::uint8_t, std::uint16_t> filled;    // registers filled before the field
        std::map<std::uint8_t, std::uint16_t> unfilled;  // registers after it keep their value
    };
    const Case cases[] = {
        // Right after start: the lists without a selection give 65535, then the first empty
        // edit of the system page's order stops it.
        {"system at start",
         [&] { pages.system.Button12Click(); },
         {},
         report("'' is not a valid floating point value."),
         {{96, 65535}, {97, 65535}},
         {{98, 0}}},
        // The system page fills 108 before 110..112 and 109, 105..107 and 113 last.
        {"system order",
         [&] { pages.system.Button12Click(); },
         {{"Edit20", "1"},
          {"Edit22", "2"},
          {"Edit23", "3"},
          {"Edit21", "4"},
          {"Edit24", "5"},
          {"Edit25", "6"},
          {"Edit26", "7"},
          {"Edit28", "x"}},
         report("'x' is not a valid integer value."),
         {{98, 100}, {104, 7}},
         {{110, 0}, {107, 0}}},
        {"motor phase too short",
         [&] { pages.motor.Button10Click(); },
         with("Edit37", "1,2,3,4,5"),
         warning("电机相序数据：“1,2,3,4,5”不是六个互不相同的 0～6 数字，如 1,2,3,4,5,6"),
         {{64, 100}, {76, 65535}},
         {{77, 0}, {80, 0}}},
        {"motor phase repeat",
         [&] { pages.motor.Button10Click(); },
         with("Edit37", "1,2,3,4,5,5"),
         warning("电机相序数据：“1,2,3,4,5,5”不是六个互不相同的 0～6 数字，如 1,2,3,4,5,6"),
         {{75, 1}},
         {{77, 0}, {80, 0}}},
        // Not a digit: its code less '0' must not wrap into one ("串" would be 2).
        {"motor phase no digit",
         [&] { pages.motor.Button10Click(); },
         with("Edit37", "串,1,3,4,5,6"),
         warning("电机相序数据：“串,1,3,4,5,6”不是六个互不相同的 0～6 数字，如 1,2,3,4,5,6"),
         {{75, 1}},
         {{77, 0}}},
        {"below zero",
         [&] { pages.motor.Button10Click(); },
         with("Edit9", "-1"),
         warning("过流关闭电流(A)：“-1”超出取值范围 0.00～655.35"),
         {{81, 1}},
         {{82, 0}}},
        {"above the register",
         [&] { pages.motor.Button10Click(); },
         with("Edit12", "65536"),
         warning("最大转速(RPM)：“65536”超出取值范围 0～65535"),
         {{67, 1}},
         {{68, 0}}},
        {"gain",
         [&] { pages.pid.Button14Click(); },
         {{"Edit29", "1.5x"}},
         report("'1.5x' is not a valid floating point value."),
         {},
         {{160, 0}}},
        {"range",
         [&] { pages.advanced.Button19Click(); },
         {{"Edit41", "99999999999"}},
         warning("总行程(脉冲)：“99999999999”超出取值范围 -2147483648～2147483647"),
         {{128, 65535}},
         {{129, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int a = 0; a < 256; ++a)
            image.set_word(static_cast<std::uint8_t>(a), 0);
        for (const auto& [field, text] : c.typed)
            type(field, text);
        form.clear_boxes();
        EXPECT_FALSE(written_by(c.write));
        ASSERT_EQ(form.boxes().size(), 1u);
        EXPECT_EQ(form.boxes()[0], c.box);
        for (const auto& [address, value] : c.filled)
            EXPECT_EQ(image.word(address), value) << int(address);
        for (const auto& [address, value] : c.unfilled)
            EXPECT_EQ(image.word(address), value) << int(address);
        // The write lock was raised; the tick timer lets it go.
        EXPECT_EQ(comm.write_lock, 1);
        age(50);
        EXPECT_TRUE(comm.idle());
        for (const auto& [field, text] : c.typed)
            type(field, "");
    }
}

// Reading a page and writing it straight back leaves every register as it was, whatever
// the board holds: values outside a list, flags other than 1, gains that show alike.
TEST_F(Pages, ReadThenWriteIsTheIdentityForEveryBlock) {
    struct Page {
        std::uint16_t count;
        std::function<void()> read, write;
    };
    const Page all[] = {
        {19, [&] { pages.motor.Button9Click(); }, [&] { pages.motor.Button10Click(); }},
        {18, [&] { pages.system.Button11Click(); }, [&] { pages.system.Button12Click(); }},
        {24, [&] { pages.pid.Button13Clickk(); }, [&] { pages.pid.Button14Click(); }},
        {13, [&] { pages.advanced.Button18Click(); }, [&] { pages.advanced.Button19Click(); }},
    };
    std::mt19937 random(5);
    for (const auto& page : all) {
        for (int round = 0; round < 300; ++round) {
            Words words(page.count);
            for (auto& w : words) {
                // Small values too, so that lists and flags see values inside their range.
                w = static_cast<std::uint16_t>(round % 2 ? random() : random() % 8);
            }
            answer_read(page.read, words);
            const auto sent = written_by(page.write);
            ASSERT_TRUE(sent) << form.boxes().back().text;
            ASSERT_EQ(*sent, words) << "round " << round;
        }
    }
    EXPECT_TRUE(form.boxes().empty());
}

TEST_F(Pages, EveryGainValueGoesBackAsRead) {
    // All 65,536 low words of a gain: its text stands for many raw values, the write sends
    // the one it was shown from.
    Words words = block(24);
    for (std::uint32_t low = 0; low <= 0xFFFF; low += 1) {
        words[1] = static_cast<std::uint16_t>(low);
        words[0] = static_cast<std::uint16_t>(low * 7);
        answer_read([&] { pages.pid.Button13Clickk(); }, words);
        const auto sent = written_by([&] { pages.pid.Button14Click(); });
        ASSERT_TRUE(sent);
        ASSERT_EQ((*sent)[0], words[0]) << low;
        ASSERT_EQ((*sent)[1], words[1]) << low;
    }
}

TEST_F(Pages, ShowingAPageReadsItOnlyWhenItMay) {
    struct Case {
        const char* name;
        bool port_open, auto_read, busy;
        bool reads;
    };
    const Case cases[] = {
        {"reads", true, true, false, true},
        {"port closed", false, true, false, false},
        {"automatic reading off", true, false, false, false},
        {"link busy", true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        next();
        usart.port_open = c.port_open;
        form.set_checked("CheckBox4", c.auto_read);
        comm.write_lock = c.busy;
        const auto before = serial.written.size();
        pages.show_page(3);
        EXPECT_EQ(serial.written.size(), before + (c.reads ? 1 : 0));
        if (c.reads) {
            EXPECT_EQ(serial.written.back(),
                      (Bytes{0x01, 0x03, 0x00, 0xA0, 0x00, 0x18, 0x45, 0xE2}));
        }
        EXPECT_TRUE(form.boxes().empty());
    }
    // The other pages read nothing.
    next();
    const auto before = serial.written.size();
    for (int page : {0, 5, 6})
        pages.show_page(page);
    EXPECT_EQ(serial.written.size(), before);
}

// A page that holds a change is not read behind the operator's back, neither when it comes to
// the front nor when the port opens with it in front; its own read button still reads, and
// the read (or a write the board acknowledged) makes it the board's again.
TEST_F(Pages, APageHoldingChangesIsReadOnlyWhenTheOperatorAsks) {
    usart.port_open = 1;
    answer_read([&] { pages.pid.Button13Clickk(); }, block(24, 7));
    type("Edit30", "0.5");
    EXPECT_TRUE(state.page_changed(3));
    for (const auto& automatic : {std::function<void()>([&] { pages.show_page(3); }),
                                  std::function<void()>([&] { pages.read_page(3); })}) {
        next();
        const auto before = serial.written.size();
        automatic();
        EXPECT_EQ(serial.written.size(), before);
    }
    // Other pages still read.
    next();
    auto before = serial.written.size();
    pages.show_page(1);
    EXPECT_EQ(serial.written.size(), before + 1);
    sent_before_ = serial.written.size();

    answer_read([&] { pages.pid.Button13Clickk(); }, block(24, 9));
    EXPECT_FALSE(state.page_changed(3));
    EXPECT_EQ(shown("Edit30"), "18.000");

    // An acknowledged write: every field of it shows the board's value again, as it now is.
    type("Edit30", "1.5");
    type("Edit29", "abc");
    type("Edit29", "2");
    const auto sent = written_by([&] { pages.pid.Button14Click(); });
    ASSERT_TRUE(sent);
    // The operator types into another field while the write is on its way: that one stays.
    type("Edit31", "3");
    feed(with_crc({0x01, 0x10, 0x00, 0xA0, 0x00, 0x18}));
    dispatcher.dispatch_reply();
    EXPECT_EQ(state.origin("Edit30"), FieldOrigin::Board);
    EXPECT_EQ(state.origin("Edit31"), FieldOrigin::Edited);
    EXPECT_EQ(shown("Edit30"), "1.500");
    EXPECT_EQ(shown("Edit29"), "2.000");
    EXPECT_EQ(shown("Edit31"), "3");
    EXPECT_TRUE(state.page_changed(3));
    EXPECT_EQ(state.board_words(*find_page_field("Edit30")), (Words{0, 49152}));
}

TEST_F(Pages, GeneralRegistersReadAndWriteTheChosenRange) {
    // Start "3", count "4": registers 210..213 only.
    form.set_index("ComboBox14", 2);
    general.ComboBox14Change();
    EXPECT_EQ(form.control("ComboBox15").items.size(), 6u);
    EXPECT_EQ(form.control("ComboBox15").index, 0);
    form.set_index("ComboBox15", 3);
    answer_read([&] { general.Button2Click(); }, {65535, 40000, 5, 6});
    EXPECT_EQ(serial.written.back(), (Bytes{0x01, 0x03, 0x00, 0xD2, 0x00, 0x04, 0xE4, 0x30}));
    const std::vector<std::string> shown_texts = {"0", "0", "-1", "-25536", "5", "6", "0", "0"};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(shown("Edit" + std::to_string(44 + k)), shown_texts[k]) << k;

    // Start "8" offers only the count "1".
    form.set_index("ComboBox14", 7);
    general.ComboBox14Change();
    EXPECT_EQ(form.control("ComboBox15").items, (std::vector<std::string>{"1"}));

    // One register: function 06 without the write lock; several: 16 with it.
    form.set_index("ComboBox14", 0);
    general.ComboBox14Change();
    type("Edit44", "-1");
    EXPECT_EQ(written_by([&] { general.Button3Click(); }), (Words{65535}));
    EXPECT_EQ(serial.written.back()[1], 0x06);
    EXPECT_EQ(comm.write_lock, 0);
    form.set_index("ComboBox15", 1);
    // A signed register: 40000 is no value of it, however it is spelled.
    for (const char* text : {"40000", "0x9C40", "+40000", "$9C40"}) {
        type("Edit45", text);
        form.clear_boxes();
        EXPECT_FALSE(written_by([&] { general.Button3Click(); })) << text;
        ASSERT_EQ(form.boxes().size(), 1u);
        EXPECT_EQ(form.boxes()[0].text,
                  std::string("寄存器2：“") + text + "”超出取值范围 -32768～32767");
        age(50);
    }
    type("Edit45", "-25536");
    EXPECT_EQ(written_by([&] { general.Button3Click(); }), (Words{65535, 40000}));
    EXPECT_EQ(serial.written.back()[1], 0x10);
    EXPECT_EQ(comm.write_lock, 1);

    // An empty Edit51 fails every write, also one of register 208 alone.
    form.set_index("ComboBox15", 0);
    type("Edit51", "");
    form.clear_boxes();
    EXPECT_FALSE(written_by([&] { general.Button3Click(); }));
    ASSERT_EQ(form.boxes().size(), 1u);
    EXPECT_EQ(form.boxes()[0].text, "'' is not a valid integer value.");
    EXPECT_EQ(comm.write_lock, 0);
}

}  // namespace
