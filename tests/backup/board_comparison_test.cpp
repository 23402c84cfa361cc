// The comparison with the board and the pieces of a write of every page, on in-memory pages:
// values shown as their pages show them, rows that differ by their words, the order of the
// blocks and the closing box.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup/board_comparison.h"
#include "device/field_display.h"
#include "device/read_back_check.h"
#include "device/write_all_plan.h"
#include "device/write_all_report.h"
#include "ui/memory_form.h"

namespace {

using Words = std::vector<std::uint16_t>;

// The name has to be that of a page field: the caller gets a reference to the entry found, and a
// failed lookup is reported with the name that was asked for.
const PageField& field(const char* name) {
    const PageField* f = find_page_field(name);
    EXPECT_NE(f, nullptr) << name;
    return *f;
}

TEST(FieldText, ShowsAValueAsItsPageShowsIt) {
    struct Case {
        const char* field;
        Words words;
        bool english;
        const char* shown;
    };
    // Words stand in register order, so a pair comes high word first: {0, 16384} gives 16384 /
    // 32768 = 0.500 and {1, 0} gives 65536 / 32768 = 2.000, while 0xFFFF, 0xFFFE join to
    // 0xFFFFFFFE, which is -2 as a signed 32-bit number.
    const Case cases[] = {
        {"Edit6", {150}, false, "1.50"},                             // hundredths
        {"Edit18", {35}, true, "3.5"},                               // tenths
        {"Edit10", {65535}, false, "65535"},                         // unsigned 16
        {"Edit29", {0, 16384}, false, "0.500"},                      // gain, Q15
        {"Edit29", {1, 0}, false, "2.000"},                          // gain's high word
        {"Edit41", {0xFFFF, 0xFFFE}, false, "-2"},                   // signed pair
        {"Edit37", {0x0201, 0x0403, 0x0605}, false, "1,2,3,4,5,6"},  // phases, low byte first
        {"ComboBox17", {2}, false, "位置闭环"},
        {"ComboBox17", {2}, true, "Position closed-loop"},
        {"ComboBox17", {5}, false, "行程学习"},            // in the Chinese list only
        {"ComboBox17", {5}, true, "5 (not in the list)"},  // beyond the English list
        {"ComboBox17", {9}, false, "9（不在列表中）"},
        {"ComboBox11", {4}, true, "115200"},  // a list kept untranslated
        {"ComboBox9", {9}, false, "9（不在列表中）"},
        {"CheckBox9", {1}, false, "勾选"},
        {"CheckBox9", {7}, true, "checked"},
        {"CheckBox9", {0}, true, "unchecked"},
    };
    for (const auto& c : cases) {
        // Several cases share a field, so a failure is labelled with the expected text as well as
        // the field's name.
        SCOPED_TRACE(std::string(c.field) + " " + c.shown);
        EXPECT_EQ(field_text(field(c.field), c.words, c.english), c.shown);
    }
}

// Pages whose every field has been read from a board holding `board` (by register).
struct Pages {
    // Registers not listed hold 0. A listed register reaches the state only if it lies in one of
    // the four blocks read below: 64 to 82, 96 to 113, 128 to 140 or 160 to 183.
    explicit Pages(const std::vector<std::pair<std::uint8_t, std::uint16_t>>& board = {}) {
        // One slot for each value of an 8-bit address, so a register number is its own index.
        Words words(256, 0);
        for (const auto& [a, w] : board)
            words[a] = w;
        for (const auto& [start, count] : {std::pair{64, 19}, {96, 18}, {128, 13}, {160, 24}})
            state.read_stored(static_cast<std::uint8_t>(start),
                              std::span(words).subspan(static_cast<std::size_t>(start),
                                                       static_cast<std::size_t>(count)));
    }
    // Keeps the order in which the comparison gives its rows; the tests pick rows by index and
    // rely on it.
    [[nodiscard]] std::vector<backup::ComparisonRow> differing(bool english = false) const {
        std::vector<backup::ComparisonRow> out;
        for (auto& row : backup::compare_with_board(form, state, english)) {
            if (row.differs)
                out.push_back(row);
        }
        return out;
    }
    PageState state;
    // Reading the board fills only the state, so this form stays empty except for what a test
    // types into it.
    ui::MemoryForm form;
};

TEST(BoardComparison, EveryKeyOnceAndOnlyTheChangedFieldsDiffer) {
    // Register 67 belongs to Edit10, and 163 is the low word of the gain in Edit30, whose high
    // word stays 0.
    Pages pages({{67, 1000}, {110, 1}, {163, 16384}});
    const auto rows = backup::compare_with_board(pages.form, pages.state, false);
    std::size_t keys = 0;
    for (const auto& row : rows)
        keys += row.keys.size();
    // One key for each register of the four blocks: 19 + 18 + 13 + 24 = 74. A field made of
    // several registers carries all their keys in a single row.
    EXPECT_EQ(keys, 74u);
    EXPECT_TRUE(pages.differing().empty());

    // A loaded value is held as words in the state, so the form needs no text for it. A typed one
    // takes two steps, the text first and then edited(), which is handed the form that holds it.
    pages.state.load("Edit10", {1234});      // loaded
    pages.state.load("Edit30", {0, 16385});  // a gain's low word
    pages.form.set_text("Edit6", "2.5");     // typed
    pages.state.edited("Edit6", pages.form);
    pages.form.set_text("Edit7", "0");  // typed, the board's own value
    pages.state.edited("Edit7", pages.form);
    const auto differing = pages.differing(true);
    // Four fields were touched but three differ: the 0 typed into Edit7 is the word the board
    // already holds. The rows follow the pages, not the order of the changes, so Edit6 comes first
    // although it was typed after the two loads.
    ASSERT_EQ(differing.size(), 3u);
    EXPECT_EQ(differing[0].caption, "Rate current(A)");
    // The typed 2.5 appears as 2.50 because the row shows the value in the page's own format, not
    // the text as entered.
    EXPECT_EQ(differing[0].page_text, "2.50");
    EXPECT_EQ(differing[0].board_text, "0.00");
    EXPECT_EQ(differing[1].keys, (std::vector<std::string_view>{"default_speed"}));
    EXPECT_EQ(differing[1].page_text, "1234");
    EXPECT_EQ(differing[1].board_text, "1000");
    EXPECT_EQ(differing[2].keys, (std::vector<std::string_view>{"speed_pi_i_h", "speed_pi_i_l"}));
    // 16385 / 32768 is 0.50003, which rounds to the same 0.500 as 16384 / 32768; without the raw
    // words the row would show two equal texts and still claim a difference.
    EXPECT_EQ(differing[2].page_text, "0.500 [16385]");  // alike to three places: raw added
    EXPECT_EQ(differing[2].board_text, "0.500 [16384]");
    // The summary counts the rows it is given. Only differing rows are passed here, so both
    // numbers are 3 and not the total for the pages.
    EXPECT_EQ(backup::comparison_summary(pages.differing(), true), "3 rows, 3 differ");
}

TEST(BoardComparison, ATextThatIsNoNumberShowsAsTypedAndDiffers) {
    Pages pages;
    pages.form.set_text("Edit12", "12a");
    pages.state.edited("Edit12", pages.form);
    // The form has no text for the other fields, yet they do not differ: they still stand for the
    // words read from the board, and only an edited field is taken from its text.
    const auto differing = pages.differing();
    ASSERT_EQ(differing.size(), 1u);
    EXPECT_EQ(differing[0].page_text, "12a");
    EXPECT_EQ(differing[0].board_text, "0");
}

TEST(BoardComparison, PhaseOrderAndListsBeyondTheirItems) {
    Pages pages({{77, 0x0201}, {78, 0x0403}, {79, 0x0605}, {110, 5}});
    // The low byte is the first digit of each word, so 0x0102 reads 2,1 where the board's 0x0201
    // reads 1,2. The three registers make one row.
    pages.state.load("Edit37", {0x0102, 0x0304, 0x0506});
    pages.state.load("ComboBox17", {7});
    const auto differing = pages.differing(true);
    ASSERT_EQ(differing.size(), 2u);
    EXPECT_EQ(differing[0].keys,
              (std::vector<std::string_view>{"phase_1_2", "phase_3_4", "phase_5_6"}));
    EXPECT_EQ(differing[0].page_text, "2,1,4,3,6,5");
    EXPECT_EQ(differing[0].board_text, "1,2,3,4,5,6");
    // Neither 7 nor 5 is an item of the English list, so the number in the text is what tells the
    // two sides apart; the row differs because the words do.
    EXPECT_EQ(differing[1].page_text, "7 (not in the list)");
    EXPECT_EQ(differing[1].board_text, "5 (not in the list)");
}

// field_marks() hands out the marks that changed since the last call, so each call here also
// clears the way for the next check, and the order of the calls matters.
TEST(FieldMarks, ComeFromTheComparisonAndGoWhenReadOrWritten) {
    Pages pages;
    const PageField& speed = field("Edit10");
    const PageField& ratio = field("Edit18");
    pages.state.set_differs(speed, true);
    pages.state.set_differs(ratio, true);
    auto marks = pages.state.field_marks();
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].kind, ui::ControlUpdate::Kind::Marked);
    EXPECT_TRUE(pages.state.field_marks().empty());  // only changes

    const Words motor(19, 0);
    pages.state.board_read(64, motor);  // learning the board's values leaves the marks
    EXPECT_TRUE(pages.state.field_marks().empty());
    // The acknowledgement names only a start register and a count, so the write has to be recorded
    // as sent before it. Register 67 is Edit10's alone, which leaves the mark on Edit18 standing.
    pages.state.write_sent(67, Words{5});
    (void)pages.state.write_acknowledged(67, 1);
    marks = pages.state.field_marks();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].control, "Edit10");
    EXPECT_EQ(marks[0].value, 0);
    // This read covers both fields, but Edit10 lost its mark with the write, so Edit18 is the one
    // change left to report.
    pages.state.read_stored(64, motor);
    marks = pages.state.field_marks();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].control, "Edit18");
}

TEST(WriteAllPlan, BlocksInPageOrderAndNewLineSettingsLast) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint8_t, std::uint16_t>> system_changes;  // register, word
        bool line_changes;
    };
    // The pages were read from a board of zeros, so any nonzero word is a change. Registers 105,
    // 106 and 113 set the line; 110 lies in the same block but does not.
    const Case cases[] = {
        {"no line setting", {{110, 2}}, false},
        {"the address", {{113, 7}}, true},
        {"the baud rate", {{105, 2}}, true},
        {"the framing", {{106, 1}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pages pages;
        Words system(18, 0);
        // The block starts at register 96, so register 113 is index 17, the last of its 18 words.
        for (const auto& [a, w] : c.system_changes)
            system[a - 96] = w;
        // The blocks go in out of page order, so the order expected below has to come from the
        // plan itself.
        std::vector<BlockWrite> filled = {{&kAdvancedBlock, Words(13, 0)},
                                          {&kSystemBlock, system},
                                          {&kPidBlock, Words(24, 0)},
                                          {&kMotorBlock, Words(19, 0)}};
        const auto plan = plan_write_all(filled, pages.state);
        EXPECT_EQ(plan.line_changes, c.line_changes);
        std::vector<const BlockDef*> order;
        for (const auto& b : plan.blocks)
            order.push_back(b.block);
        // Page order is not register order: the PID block at 160 goes before the advanced block at
        // 128. With new line settings the system block moves to the end, since the blocks after it
        // would otherwise be sent to a board that answers at another line.
        const std::vector<const BlockDef*> expected =
            c.line_changes ? std::vector<const BlockDef*>{&kMotorBlock, &kPidBlock, &kAdvancedBlock,
                                                          &kSystemBlock}
                           : std::vector<const BlockDef*>{&kMotorBlock, &kSystemBlock, &kPidBlock,
                                                          &kAdvancedBlock};
        EXPECT_EQ(order, expected);
        // A last block that moves the line is not marked for reading back; in the other case the
        // last block is the advanced one and is.
        EXPECT_EQ(plan.blocks.back().read_back, !c.line_changes);
    }
}

// A board not read yet answers at the line the window talks to it at: the system block moves
// it only when it holds another line.
TEST(WriteAllPlan, AnUnreadBoardHoldsTheLineInForce) {
    const LineInForce line{4, 1, 3};  // 115200, even parity, address 3
    // The three settings sit at indexes 9, 10 and 17 and repeat the line in force, so writing this
    // block moves nothing.
    Words system(18, 0);
    system[105 - 96] = 4;
    system[106 - 96] = 1;
    system[113 - 96] = 3;
    PageState unread;
    EXPECT_FALSE(plan_write_all({{&kSystemBlock, system}}, unread, line).line_changes);
    // A new address alone, 4 in place of 3, is enough to count as a change of line.
    system[113 - 96] = 4;
    const auto moved = plan_write_all({{&kSystemBlock, system}}, unread, line);
    EXPECT_TRUE(moved.line_changes);
    EXPECT_FALSE(moved.blocks.back().read_back);
    // Where the board answers once the block is written: what the block gives it.
    EXPECT_EQ(moved.new_line.baud_index, 4);
    EXPECT_EQ(moved.new_line.framing_index, 1);
    EXPECT_EQ(moved.new_line.address, 4);
}

TEST(ReadBack, NamesEveryRegisterThatDiffersWithItsKey) {
    const Words sent = {1, 2, 3, 4};
    EXPECT_TRUE(read_back_differences(128, sent, sent).empty());
    // Each entry gives the register, its key, the word sent and the word read. The register is the
    // start plus the index: 128 + 1 = 129 and 128 + 3 = 131.
    EXPECT_EQ(read_back_differences(128, sent, Words{1, 9, 3, 8}),
              (std::vector<ReadBackDifference>{{129, "position_rang_h", 2, 9},
                                               {131, "position_reset_speed", 4, 8}}));
    // The pair's low word has a key of its own; a word the reply lacks differs.
    EXPECT_EQ(read_back_differences(129, Words{0, 5}, Words{0}),
              (std::vector<ReadBackDifference>{{130, "position_rang_l", 5, 0}}));
}

TEST(WriteAllReport, ListsTheBlocksAndTheRegistersThatDiffer) {
    // No slave is set, and the text below names address 1, the outcome's default.
    WriteAllOutcome done;
    done.written = {&kMotorBlock, &kPidBlock};
    auto box = write_all_report(done, false);
    EXPECT_EQ(box.kind, ui::BoxKind::Confirmation);
    EXPECT_EQ(box.text, "全部参数写入成功，回读一致！\n已写入地址 1 的设备：电机参数、PI 参数");

    // A differing register turns the box into a warning even though every block was written and
    // nothing stopped the run.
    done.differences = {{64, "rate_current", 150, 100}};
    box = write_all_report(done, true);
    EXPECT_EQ(box.kind, ui::BoxKind::Warning);
    EXPECT_EQ(box.text,
              "Parameters written, but the read-back differs!\nWritten to the board at address 1: "
              "Motor para, PI para\n"
              "Register 64 (rate_current): expected 150, read 100");

    WriteAllOutcome stopped;
    stopped.slave = 5;
    // The system block is in neither list: its write left but was not confirmed, so the report can
    // call it neither written nor unsent.
    stopped.written = {&kMotorBlock};
    stopped.stopped_at = &kSystemBlock;
    stopped.not_sent = {&kPidBlock};
    box = write_all_report(stopped, false);
    EXPECT_EQ(box.kind, ui::BoxKind::Warning);
    EXPECT_EQ(box.text,
              "写入全部参数中止于“系统参数”：设备未确认写入，可能已部分写入。\n"
              "已写入地址 5 的设备：电机参数\n未写入：PI 参数");
    // Here the write itself went through and only the read-back failed, so the system block joins
    // the written ones, and the text says reached where it said written before.
    stopped.stopped_in_read_back = true;
    stopped.written.push_back(&kSystemBlock);
    box = write_all_report(stopped, true);
    EXPECT_EQ(box.text,
              "Writing all parameters stopped at \"Systerm para\": written, the read-back "
              "failed.\nReached the board at address 5: Motor para, Systerm para\nNot written: "
              "PI para");

    // Stopped by the operator before the system block's write left.
    WriteAllOutcome halted;
    halted.slave = 5;
    halted.written = {&kMotorBlock};
    halted.stopped_at = &kSystemBlock;
    halted.stopped_by_operator = true;
    // Unlike a write left unconfirmed, the block stopped at was never sent, so it is listed here
    // as well and the report names it among those not written.
    halted.not_sent = {&kSystemBlock, &kPidBlock};
    EXPECT_EQ(write_all_report(halted, false).text,
              "写入全部参数中止于“系统参数”：操作员停止，此项未发送。\n"
              "已写入地址 5 的设备：电机参数\n未写入：系统参数、PI 参数");
}

}  // namespace
