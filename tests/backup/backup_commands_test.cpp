/*
 * Drives the backup commands from click to message box, with a form that plays the operator and
 * records what it is shown. Each step queues an answer for the coming dialog, calls N4Click to
 * load or N5Click to save, then reads back the recorded boxes, dialogs or field updates. The form
 * and the board state are shared by the commands and the tests, so what is queued or cleared
 * before a click decides what the checks see. The other tests cover the file name proposed for a
 * save: how it is built and which board it names.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "backup/backup_commands.h"
#include "backup/backup_file_name.h"
#include "tests/backup/backup_form.h"

namespace {

using ui::BoxKind;

// Error reports further down are built without this helper and keep the icon flag's default.
ui::MessageBox no_icon(BoxKind kind, const char* title, const char* text) {
    ui::MessageBox box{kind, title, text};
    box.icon = false;
    return box;
}

class BackupCommandsTest : public ::testing::Test, protected BackupRig {
  protected:
    BackupCommandsTest() { set_fixed_fields(); }

    // The tests switch language by storing here between clicks; the same commands object follows
    // the change.
    std::atomic<std::uint8_t> english_ui{0};
    // Must be built after the rig's form and state and after english_ui, which it is handed.
    backup::BackupCommands commands{form, form, form, state, english_ui};
};

TEST_F(BackupCommandsTest, OutcomeBoxes) {
    // Not on disk yet: the third case writes it, the fourth saves over it and the last two load
    // it, so the order of the cases matters.
    const auto saved = dir.file("saved.ini");
    const auto other = dir.file("other.ini");
    // The right key under the wrong section: the load must look in [MOTOR_PARA] and refuse the
    // file.
    write_file(other, "[OTHER]\nrate_current=150\n");
    enum class Command { Load, Save };
    struct Case {
        Command command;
        bool english;
        std::optional<std::string> path;  // nullopt: the operator cancels the dialog
        ui::MessageBox box;
    };
    const Case cases[] = {
        {Command::Save, false, std::nullopt, no_icon(BoxKind::Warning, "警告：", "参数备份失败！")},
        {Command::Save, true, std::nullopt,
         no_icon(BoxKind::Warning, "warning：", "Parameter backup failed!")},
        {Command::Save, false, saved, no_icon(BoxKind::Confirmation, "提示：", "参数备份成功！")},
        {Command::Save, true, saved,
         no_icon(BoxKind::Confirmation, "Tips：", "Parameters backup successfully!")},
        {Command::Load, false, std::nullopt, no_icon(BoxKind::Warning, "警告：", "参数加载失败！")},
        {Command::Load, true, std::nullopt,
         no_icon(BoxKind::Warning, "warning：", "Parameter loading failed!")},
        // A file that is refused says why on a second line.
        {Command::Load, false, other,
         no_icon(BoxKind::Warning, "警告：", "参数加载失败！\n缺少参数 [MOTOR_PARA] rate_current")},
        {Command::Load, true, other,
         no_icon(BoxKind::Warning, "warning：",
                 "Parameter loading failed!\nMissing key [MOTOR_PARA] rate_current")},
        {Command::Load, false, dir.file("missing.ini"),
         no_icon(
             BoxKind::Warning, "警告：",
             ("参数加载失败！\n无法读取文件 " + dir.file("missing.ini") + "：文件或文件夹不存在")
                 .c_str())},
        {Command::Load, false, saved, no_icon(BoxKind::Confirmation, "提示：", "参数加载成功！")},
        {Command::Load, true, saved,
         no_icon(BoxKind::Confirmation, "Tips：", "Parameters loaded successfully!")},
    };
    for (const auto& c : cases) {
        // Without this the boxes of earlier cases would add up and the count of one below would
        // fail.
        form.clear_boxes();
        english_ui = c.english ? 1 : 0;
        if (c.command == Command::Save) {
            form.answer_save(c.path);
            commands.N5Click();
        } else {
            form.answer_open(c.path);
            commands.N4Click();
        }
        ASSERT_EQ(form.boxes().size(), 1u) << c.box.text;
        EXPECT_EQ(form.boxes()[0], c.box);
    }
    // Both dialogs every time with the filter that gives them their default extension.
    for (const auto& asked : form.file_dialogs())
        EXPECT_EQ(asked.filter, "ini files (*.ini)|*.ini");
    // Dialogs are not cleared between cases, so this counts one per case; index 0 is the first
    // save and index 4 the first load.
    EXPECT_EQ(form.file_dialogs().size(), std::size(cases));
    EXPECT_TRUE(form.file_dialogs()[0].save);
    EXPECT_FALSE(form.file_dialogs()[4].save);
}

TEST_F(BackupCommandsTest, CancelTouchesNeitherFieldsNorFiles) {
    // Drops the updates recorded so far, so that an empty list below speaks for the two cancelled
    // clicks alone.
    form.clear_updates();
    form.answer_open(std::nullopt);
    commands.N4Click();
    form.answer_save(std::nullopt);
    commands.N5Click();
    EXPECT_TRUE(form.updates().empty());
    EXPECT_EQ(state.origin("Edit6"), FieldOrigin::Board);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(BackupCommandsTest, SaveErrorsGoToTheErrorReportAlone) {
    const auto path = dir.file("backup.ini");
    set_field(form, "Edit20", "1,5");
    form.answer_save(path);
    commands.N5Click();
    const auto unwritable = dir.file("no such folder/backup.ini");
    // The field converts again, which leaves the missing folder as the only cause of the second
    // failure.
    set_field(form, "Edit20", "1.5");
    form.answer_save(unwritable);
    commands.N5Click();

    const auto boxes = form.boxes();
    // Exactly one box per failed save: the general "参数备份失败！" does not come on top of the report.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], (ui::MessageBox{BoxKind::ErrorReport, "",
                                        "'1,5' is not a valid floating point value."}));
    EXPECT_EQ(boxes[1],
              (ui::MessageBox{BoxKind::ErrorReport, "", "Unable to write to " + unwritable + "."}));
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace

namespace {

using namespace std::chrono;

TEST(BackupFileName, ProposedFromIdentifierAddressAndDate) {
    struct Case {
        std::string id;
        int address;
        year_month_day date;
        std::string name;
    };
    // The pattern is identifier, "_addr" and address, then the date as eight digits, with month
    // and day padded to two. A run of unsafe characters at the end still gives its own '_', hence
    // the double one in "A_B_C_D__addr3". An identifier with nothing usable in it, such as "...",
    // falls back to "board" just as an empty one does.
    const Case cases[] = {
        {"1001", 1, 2024y / March / 5, "1001_addr1_20240305.ini"},
        {"65535", 247, 1999y / December / 31, "65535_addr247_19991231.ini"},
        {"0", 0, 2030y / January / 1, "0_addr0_20300101.ini"},
        // Path separators, dots and spaces cannot make the name climb out of the folder or
        // hide it; each run of them becomes one '_'.
        {"../etc/passwd", 3, 2024y / May / 1, "_etc_passwd_addr3_20240501.ini"},
        {"A B\\C:D*?\"<>|", 3, 2024y / May / 1, "A_B_C_D__addr3_20240501.ini"},
        {"轴1", 2, 2024y / May / 1, "_1_addr2_20240501.ini"},
        {"", 2, 2024y / May / 1, "board_addr2_20240501.ini"},
        {"...", 2, 2024y / May / 1, "board_addr2_20240501.ini"},
        {"ok-id_7", 9, 2024y / May / 1, "ok-id_7_addr9_20240501.ini"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(backup::backup_file_name(c.id, c.address, c.date), c.name) << c.id;
    // Long identifiers are cut, here from 200 characters to 64.
    EXPECT_EQ(backup::file_name_safe(std::string(200, 'x')).size(), 64u);
}

}  // namespace

TEST_F(BackupCommandsTest, TheSaveDialogProposesTheNameOfTheBoardWhosValuesThePagesShow) {
    // Fixes the date, so the expected names do not depend on the day the test runs.
    commands.set_today([] { return year_month_day{2024y / June / 7}; });
    const BoardKey board4{"ttyS0", 4, 12, 3};
    const BoardKey board5{"ttyS0", 5, 12, 3};
    state.use_board(board4);
    const std::vector<std::uint16_t> motor(19, 100);
    // The pages now show values of board 4, but its identifier is still unknown.
    state.read_stored(board4, 64, motor);

    // No identity read yet: today's dialog, without a name.
    form.answer_save(std::nullopt);
    commands.N5Click();
    // Only dialogs opened with a name are listed here, so the list stays empty although a dialog
    // did open.
    EXPECT_TRUE(form.proposed_names().empty());
    EXPECT_EQ(form.file_dialogs().size(), 1u);

    state.identity_read(board4, 1002);
    form.answer_save(std::nullopt);
    commands.N5Click();
    ASSERT_EQ(form.proposed_names().size(), 1u);
    EXPECT_EQ(form.proposed_names()[0], "1002_addr4_20240607.ini");

    // Another board in use, its identity read: the pages still hold board 4's values.
    state.use_board(board5);
    // Knowing board 5's identifier is not enough: the name follows the values shown, and those
    // change only with the next read_stored.
    state.identity_read(board5, 7);
    EXPECT_EQ(commands.proposed_name(), "1002_addr4_20240607.ini");
    // Read from board 5 now: its name.
    state.read_stored(board5, 64, motor);
    EXPECT_EQ(commands.proposed_name(), "7_addr5_20240607.ini");

    // Values of two boards on the pages: no name, and the operator is asked before saving.
    const std::vector<std::uint16_t> pid(24, 1);
    // Replaces one block only. The block at 64 remains board 5's, so the pages are now mixed.
    state.read_stored(board4, 160, pid);
    EXPECT_EQ(commands.proposed_name(), "");
    // The operator will answer no to the question that comes before the save dialog.
    form.answer_ask(false);
    const auto dialogs = form.file_dialogs().size();
    commands.N5Click();
    ASSERT_FALSE(form.boxes().empty());
    // The question names both boards, with the line settings in words, so the operator can tell
    // them apart.
    EXPECT_NE(form.boxes().back().text.find("地址 4（ttyS0，9600，无+1停止位）"),
              std::string::npos);
    EXPECT_NE(form.boxes().back().text.find("地址 5"), std::string::npos);
    EXPECT_EQ(form.file_dialogs().size(), dialogs);  // not saved
}
