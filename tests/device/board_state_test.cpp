// What the pages hold, per board: the words each untouched field shows and the board they came
// from; and the one operation on the line. Qt-free, without a link.

#include <gtest/gtest.h>

#include <vector>

#include "device/page_state.h"
#include "link/line_operation.h"
#include "ui/memory_form.h"

namespace {

using Words = std::vector<std::uint16_t>;

// The two boards differ only in address. Their common last two numbers are what the source line
// shows as 9600 and none+1stop.
const BoardKey kBoard1{"ttyS0", 1, 12, 3};
const BoardKey kBoard5{"ttyS0", 5, 12, 3};

// The result is dereferenced without a check, so the name must be one that find_page_field knows.
const PageField& field(std::string_view name) {
    return *find_page_field(name);
}

// The motor block (64..82) with default speed (67) at `speed`.
Words motor_block(std::uint16_t speed) {
    // Index 3 is register 64 + 3 = 67. The other words are all 100, so a test can tell the default
    // speed from its neighbours.
    Words words(19, 100);
    words[3] = speed;
    return words;
}

// Each test starts with board 1 in use and nothing read or edited.
class BoardState : public ::testing::Test {
  protected:
    BoardState() { state.use_board(kBoard1); }
    PageState state;
    ui::MemoryForm form;
};

TEST_F(BoardState, AComparisonReadLeavesWhatThePageStandsFor) {
    // read_stored fills the page and the known words of the board; board_read changes only the
    // latter. A comparison can therefore show 3500 on the board while the page goes on sending
    // 2999.
    state.read_stored(kBoard1, 64, motor_block(2999));
    state.board_read(kBoard1, 64, motor_block(3500));
    // The page still sends what it shows; the board's word is known apart.
    EXPECT_EQ(state.words_to_send(field("Edit10")), Words{2999});
    EXPECT_EQ(state.board_words(field("Edit10")), Words{3500});
}

TEST_F(BoardState, BoardWordsAreKeptPerBoard) {
    state.read_stored(kBoard1, 64, motor_block(2999));
    state.use_board(kBoard5);
    // board_words answers for the board in use, so the switch to board 5 gives nothing, although
    // page 1 still shows what came from board 1.
    EXPECT_EQ(state.board_words(field("Edit10")), std::nullopt);
    EXPECT_EQ(state.page_from_other(1), std::vector<BoardKey>{kBoard1});
    EXPECT_TRUE(state.page_from_other(2).empty());  // nothing read there
    state.read_stored(kBoard5, 64, motor_block(1500));
    EXPECT_TRUE(state.page_from_other(1).empty());
    state.use_board(kBoard1);
    // Back on board 1 its own words are still known, while the pages now hold the values read from
    // board 5.
    EXPECT_EQ(state.board_words(field("Edit10")), Words{2999});
    EXPECT_EQ(state.pages_boards(), std::vector<BoardKey>{kBoard5});
}

TEST_F(BoardState, AnEditMadeWhileAReadIsOnItsWayIsKept) {
    // read_sent marks the moment the request for 19 registers from 64 leaves. An edit after it
    // wins over the reply; an edit before it gives way.
    state.read_sent(64, 19);
    form.set_text("Edit10", "1777");
    state.edited("Edit10", form);
    const auto kept = state.read_stored(kBoard1, 64, motor_block(2999));
    // The registers left out of the store are returned, here 67 alone. The rest of the block is
    // taken over as usual, so Edit6 sends 100.
    EXPECT_EQ(kept, std::vector<std::uint8_t>{67});
    EXPECT_EQ(state.origin("Edit10"), FieldOrigin::Edited);
    EXPECT_TRUE(state.page_changed(1));
    EXPECT_EQ(state.words_to_send(field("Edit6")), Words{100});
    // An edit made before the read left is the board's again.
    form.set_text("Edit6", "7");
    state.edited("Edit6", form);
    state.read_sent(64, 19);
    EXPECT_TRUE(state.read_stored(kBoard1, 64, motor_block(2999)).empty());
    EXPECT_EQ(state.origin("Edit6"), FieldOrigin::Board);
}

TEST_F(BoardState, TheStatusLineSaysWhoseValuesThePagesShow) {
    EXPECT_TRUE(state.source_marks(false).empty());
    state.read_stored(kBoard1, 64, motor_block(2999));
    // The argument picks the language: false gives the Chinese text, true the English one.
    auto marks = state.source_marks(false);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].text, "页面数值读自地址 1（9600，无+1停止位）");
    state.use_board(kBoard5);
    marks = state.source_marks(true);
    // A second mark appears once the pages show values from a board other than the one in use.
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].text,
              "Pages read from address 1 (9600, none+1stop), not the board in use, "
              "address 5 (9600, none+1stop)");
    EXPECT_EQ(marks[1].value, 1);  // marked
}

TEST(LineOperationTest, OneAtATimeAndTheLineFieldsFollowIt) {
    ui::MemoryForm form;
    int ended = 0;
    LineOperation line;
    line.attach(&form, [&ended] { ++ended; });
    // begin returns nothing when the operation starts, or the kind already running when it is
    // refused. The line fields are disabled meanwhile.
    EXPECT_EQ(line.begin(LineOperation::Kind::WriteAll), std::nullopt);
    EXPECT_FALSE(form.control("Edit52").enabled);
    EXPECT_EQ(line.begin(LineOperation::Kind::Download), LineOperation::Kind::WriteAll);
    line.end(LineOperation::Kind::Download);  // not the one running: nothing
    EXPECT_EQ(line.running(), LineOperation::Kind::WriteAll);
    line.end(LineOperation::Kind::WriteAll);
    // The callback ran once: neither the refused begin nor the end with the wrong kind triggered
    // it.
    EXPECT_EQ(ended, 1);
    for (const char* f : LineOperation::kLineFields)
        EXPECT_TRUE(form.control(f).enabled) << f;
    EXPECT_EQ(LineOperation::busy_warning(LineOperation::Kind::Download, true).text,
              "\"Program download\" is running: wait until it ends or stop it before starting "
              "another operation or changing the communication settings.");
}

}  // namespace
