#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "backup/backup_commands.h"
#include "tests/backup/backup_form.h"

namespace {

using ui::BoxKind;

ui::MessageBox no_icon(BoxKind kind, const char* title, const char* text) {
    ui::MessageBox box{kind, title, text};
    box.icon = false;
    return box;
}

class BackupCommandsTest : public ::testing::Test, protected BackupRig {
  protected:
    BackupCommandsTest() { set_fixed_fields(); }

    std::atomic<std::uint8_t> english_ui{0};
    backup::BackupCommands commands{form, form, form, state, english_ui};
};

TEST_F(BackupCommandsTest, OutcomeBoxes) {
    const auto saved = dir.file("saved.ini");
    const auto other = dir.file("other.ini");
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
    EXPECT_EQ(form.file_dialogs().size(), std::size(cases));
    EXPECT_TRUE(form.file_dialogs()[0].save);
    EXPECT_FALSE(form.file_dialogs()[4].save);
}

TEST_F(BackupCommandsTest, CancelTouchesNeitherFieldsNorFiles) {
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
    set_field(form, "Edit20", "1.5");
    form.answer_save(unwritable);
    commands.N5Click();

    const auto boxes = form.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], (ui::MessageBox{BoxKind::ErrorReport, "",
                                        "'1,5' is not a valid floating point value."}));
    EXPECT_EQ(boxes[1],
              (ui::MessageBox{BoxKind::ErrorReport, "", "Unable to write to " + unwritable + "."}));
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
