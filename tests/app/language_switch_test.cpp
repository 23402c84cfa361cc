#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/tmainform.h"
#include "tests/support/fake_serial.h"
#include "tests/support/program_files.h"
#include "tests/support/temp_dir.h"
#include "ui/language_tables.h"
#include "ui/memory_form.h"

// The two language switches of the main window's core, against an in-memory form that holds
// what the window's form holds at start.

namespace {

using Items = std::vector<std::string>;

Items items_of(std::span<const char* const> items) {
    return {items.begin(), items.end()};
}

// Every translated control with its form text, every list with its form items: the command
// lists of the motor control page and the framing with their first item selected, the
// parameter lists without a selection. The start mode's fields as the form enables them.
void preset_form(ui::MemoryForm& form) {
    for (const auto& row : ui::caption_table())
        form.set_text(row.control, row.form_text());
    form.set_text("Button5", "打开串口");
    for (const auto& list : ui::list_table()) {
        const bool selected = std::string_view(list.area) == "TabSheet1" ||
                              std::string_view(list.control) == "ComboBox5";
        form.set_items(list.control, items_of(list.form_items()), selected ? 0 : -1);
    }
    form.set_items("ComboBox2", {"9600", "19200", "38400", "57600", "115200"}, 0);
    form.set_text("Edit3", "200");
    form.set_text("Edit4", "10");
    form.set_text("Edit5", "10000");
}

class LanguageSwitch : public ::testing::Test {
  protected:
    void SetUp() override { preset_form(form); }

    Tmainform& start() {
        main.reset();
        main = std::make_unique<Tmainform>(context, form, form, form, dir.path().string());
        main->FormShow();
        return *main;
    }
    [[nodiscard]] std::string text(const std::string& control) const {
        return form.control(control).text;
    }
    [[nodiscard]] int index(const std::string& control) const {
        return form.control(control).index;
    }

    TempDir dir;
    FakeSerial serial;
    AppContext context{serial};
    ui::MemoryForm form;
    std::unique_ptr<Tmainform> main;
};

TEST_F(LanguageSwitch, ChineseRightAfterStartChangesNothing) {
    auto& m = start();
    form.clear_updates();
    m.N6Click();
    EXPECT_TRUE(form.updates().empty());
    EXPECT_EQ(text("mainform"), "TKVD-40RQ无刷电机伺服控制板配置软件V1.3");
    EXPECT_EQ(form.control("ComboBox17").items.size(), 3u);
    EXPECT_EQ(context.english_ui, 0);
}

TEST_F(LanguageSwitch, EnglishThenChineseWritesTheChineseColumnNotTheForm) {
    auto& m = start();
    m.English1Click();
    EXPECT_EQ(text("mainform"), "Configuration for FOC controller of BLDCM");
    EXPECT_EQ(text("Label11"), "Torque reached：");
    EXPECT_EQ(form.control("ComboBox17").items, (Items{"Speed closed-loop", "Torque closed-loop",
                                                       "Position closed-loop", "User program"}));
    EXPECT_EQ(context.english_ui, 1);

    m.N6Click();
    EXPECT_EQ(text("mainform"), "电刷电机矢量控制器配置");
    EXPECT_EQ(text("TabSheet6"), "自定义过程");
    EXPECT_EQ(text("Button9"), "读 取");
    EXPECT_EQ(text("Label11"), "扭矩达到：");
    EXPECT_EQ(form.control("ComboBox17").items,
              (Items{"速度闭环", "力矩闭环", "位置闭环", "用户程序", "相序学习", "行程学习"}));
    EXPECT_EQ(context.english_ui, 0);
}

TEST_F(LanguageSwitch, TheSecondEnglishKeepsTheOperatorsChoices) {
    auto& m = start();
    m.English1Click();
    form.update(ui::ControlUpdate::select("RadioGroup2", 2));
    form.update(ui::ControlUpdate::select("ComboBox3", 1));
    form.update(ui::ControlUpdate::select("ComboBox17", 3));
    form.clear_updates();
    m.English1Click();
    EXPECT_TRUE(form.updates().empty());
    EXPECT_EQ(index("RadioGroup2"), 2);
    EXPECT_EQ(index("ComboBox3"), 1);
    EXPECT_EQ(index("ComboBox17"), 3);
}

// Settings in force keep their index, shown in the new language, and show nothing where the
// new list is shorter; the motor control page's commands go back to their first item.
TEST_F(LanguageSwitch, SettingsKeepTheirIndexCommandsShowTheirFirstItem) {
    struct Case {
        const char* list;
        int before;
        int after_english;
        int after_chinese;
    };
    const Case cases[] = {
        {"ComboBox5", 2, 2, 2},
        {"ComboBox4", 1, 1, 1},
        {"ComboBox8", 1, 1, 1},
        {"ComboBox6", 2, 2, 2},
        {"ComboBox7", 3, 3, 3},
        {"ComboBox12", 3, 3, 3},
        {"ComboBox16", 1, 1, 1},
        {"ComboBox17", 2, 2, 2},
        {"ComboBox18", 11, 11, 11},
        {"ComboBox13", 4, 4, 4},
        {"ComboBox3", 1, 0, 0},
        {"RadioGroup1", 2, 0, 0},
        {"RadioGroup2", 1, 0, 0},
        {"RadioGroup3", 3, 0, 0},
        // Beyond the new list: no selection, and none again when the list grows back.
        {"ComboBox18", 12, -1, -1},
        {"ComboBox13", 6, -1, -1},
        {"ComboBox8", -1, -1, -1},
        {"ComboBox5", -1, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        context.english_ui = 0;
        preset_form(form);
        auto& m = start();
        form.update(ui::ControlUpdate::select(c.list, c.before));
        m.English1Click();
        EXPECT_EQ(index(c.list), c.after_english);
        m.N6Click();
        EXPECT_EQ(index(c.list), c.after_chinese);
        m.exit();
    }

    // The run mode read in Chinese as "行程学习" has no English item: it shows nothing in
    // English, then nothing in Chinese either (the write sends the board's value, see the
    // page tests).
    context.english_ui = 0;
    auto& m = start();
    m.English1Click();
    m.N6Click();
    form.update(ui::ControlUpdate::select("ComboBox17", 5));
    m.English1Click();
    EXPECT_EQ(index("ComboBox17"), -1);
    m.N6Click();
    EXPECT_EQ(index("ComboBox17"), -1);
}

TEST_F(LanguageSwitch, TheFirstStartModesFieldsFollow) {
    auto& m = start();
    // Position mode picked: all its fields enabled, the torque field not.
    form.update(ui::ControlUpdate::select("RadioGroup1", 2));
    m.motor_control().RadioGroup1Click();
    ASSERT_TRUE(form.control("Edit5").enabled);
    for (const auto& english : {true, false}) {
        form.update(ui::ControlUpdate::select("RadioGroup1", 2));
        m.motor_control().RadioGroup1Click();
        english ? m.English1Click() : m.N6Click();
        EXPECT_EQ(index("RadioGroup1"), 0);
        EXPECT_TRUE(form.control("Edit3").enabled);
        EXPECT_FALSE(form.control("Edit4").enabled);
        EXPECT_FALSE(form.control("Edit5").enabled);
        EXPECT_FALSE(form.control("ComboBox3").enabled);
    }
}

// A switch writes captions and lists and nothing else: no field, no value, no port setting,
// no register.
TEST_F(LanguageSwitch, NoFieldValuePortSettingOrRegisterChanges) {
    auto& m = start();
    form.set_text("Edit6", "1.20");
    form.set_text("Label47", "无");
    form.set_text("Edit52", "7");
    for (int a = 0; a < 256; ++a)
        context.reg_image.set_word(static_cast<std::uint8_t>(a), static_cast<std::uint16_t>(a * 7));
    form.update(ui::ControlUpdate::select("ComboBox5", 1));
    m.ComboBox5Change();
    const int baud_code = context.usart.baud_code;
    const int mode_word = context.usart.mode_word();

    std::set<std::string> allowed;
    for (const auto& row : ui::caption_table())
        allowed.insert(row.control);
    for (const auto& list : ui::list_table())
        allowed.insert(list.control);
    allowed.insert(ui::kPortButton.control);
    allowed.insert("pages_board");  // the status line says whose values the pages show
    const std::set<std::string> start_mode_fields = {"Edit3", "Edit4", "Edit5", "ComboBox3"};

    for (int round = 0; round < 2; ++round) {
        form.clear_updates();
        round == 0 ? m.English1Click() : m.N6Click();
        for (const auto& change : form.updates()) {
            const bool enable = change.kind == ui::ControlUpdate::Kind::Enabled;
            EXPECT_TRUE(enable ? start_mode_fields.count(change.control) != 0
                               : allowed.count(change.control) != 0)
                << change.control;
        }
        EXPECT_EQ(text("Edit6"), "1.20");
        EXPECT_EQ(text("Label47"), "无");
        EXPECT_EQ(text("Edit52"), "7");
        EXPECT_EQ(context.usart.baud_code, baud_code);
        EXPECT_EQ(context.usart.mode_word(), mode_word);
        for (int a = 0; a < 256; ++a)
            ASSERT_EQ(context.reg_image.word(static_cast<std::uint8_t>(a)), a * 7 % 65536) << a;
    }
}

TEST_F(LanguageSwitch, ThePortButtonReadsByThePortsState) {
    auto& m = start();
    m.English1Click();
    EXPECT_EQ(text("Button5"), "Open serial port");
    m.N6Click();
    EXPECT_EQ(text("Button5"), "打开串口");

    context.usart.port = "ttyX";
    m.port_settings().Button5Click();
    ASSERT_EQ(context.usart.port_open, 1);
    m.English1Click();
    EXPECT_EQ(text("Button5"), "Close serial port");
    m.N6Click();
    EXPECT_EQ(text("Button5"), "关闭串口");
}

TEST_F(LanguageSwitch, OddParityGoesThroughBothSwitchesAndIsSaved) {
    write_file(dir.file("paraset.ini"), "[USART_PARA]\nbaudrate=1\ncheck=2\n");
    auto& m = start();
    ASSERT_EQ(context.usart.mode_word(), 11);
    m.English1Click();
    EXPECT_EQ(index("ComboBox5"), 2);
    EXPECT_EQ(form.control("ComboBox5").items[2], "odd+1stop");
    m.N6Click();
    EXPECT_EQ(index("ComboBox5"), 2);
    EXPECT_EQ(form.control("ComboBox5").items[2], "奇+1停止位");
    EXPECT_EQ(context.usart.mode_word(), 11);
    m.FormDestroy();
    EXPECT_EQ(read_file(dir.file("paraset.ini")),
              "[USART_PARA]\nbaudrate=1\ncheck=2\n[SYSTERM]\nenglish=0\n");
}

TEST_F(LanguageSwitch, StartsInEnglishWhenTheSettingsSaySo) {
    write_file(dir.file("paraset.ini"), "[USART_PARA]\ncheck=3\n[SYSTERM]\nenglish=1\n");
    auto& m = start();
    EXPECT_EQ(context.english_ui, 1);
    EXPECT_EQ(text("mainform"), "Configuration for FOC controller of BLDCM");
    EXPECT_EQ(text("N3"), "About");
    // The framing was restored before the switch and stays.
    EXPECT_EQ(index("ComboBox5"), 3);
    EXPECT_EQ(form.control("ComboBox5").items[3], "none+2stop");
    EXPECT_EQ(context.usart.mode_word(), 7);
    m.FormDestroy();
    EXPECT_EQ(read_file(dir.file("paraset.ini")),
              "[USART_PARA]\ncheck=3\nbaudrate=0\n[SYSTERM]\nenglish=1\n");
}

// Texts written at run time take the language in force when they are written: a box after a
// switch is in the new language, the program info lines loaded before it keep theirs.
TEST_F(LanguageSwitch, RunTimeTextsTakeTheLanguageOfTheirMoment) {
    auto& m = start();
    const std::string program = dir.file("demo.uprg");
    write_program(program, sample_program(2, 150));
    form.answer_open(program);
    m.user_program().Button21Click();
    const std::string info = text("Memo1");
    ASSERT_NE(info.find("程序文件名称：demo.uprg"), std::string::npos) << info;

    m.English1Click();
    EXPECT_EQ(text("Memo1"), info);
    form.clear_boxes();
    m.motor_control().Button1Click();
    ASSERT_EQ(form.boxes().size(), 1u);
    EXPECT_EQ(form.boxes()[0],
              (ui::MessageBox{ui::BoxKind::Warning, "warning：", "Serial port not open！"}));

    m.N6Click();
    form.clear_boxes();
    m.user_program().Button22Click();
    ASSERT_EQ(form.boxes().size(), 1u);
    EXPECT_EQ(form.boxes()[0], (ui::MessageBox{ui::BoxKind::Warning, "警告：", "串口未打开！"}));
}

}  // namespace
