/*
 * Runs Tmainform against a form held in memory, a fake serial port and a temporary settings
 * folder. Values travel from paraset.ini to the list selections, from there to the line codes in
 * context.usart, and back to the file in FormDestroy. A test therefore writes the file before
 * start(), changes a selection before calling its change handler, and reads the file only after
 * FormDestroy. exit() is a separate step that ends the worker.
 */
#include "app/tmainform.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/fake_serial.h"
#include "tests/support/temp_dir.h"
#include "ui/memory_form.h"

namespace {

// The form as the designer made it: the two lists with their entries, entry 0 selected.
void preset_form(ui::MemoryForm& form) {
    // The position in the list is what gets stored and coded: entries 0 to 4 give baud codes 12 to
    // 16, so 38400 at index 2 becomes 14.
    form.set_items("ComboBox2", {"9600", "19200", "38400", "57600", "115200"}, 0);
    form.set_items("ComboBox5", {"无+1停止位", "偶+1停止位", "奇+1停止位", "无+2停止位"}, 0);
}

class TmainformTest : public ::testing::Test {
  protected:
    void SetUp() override { preset_form(form); }

    // Builds the core for settings_folder (the temp folder unless given).
    Tmainform& start(const std::string& folder = {}) {
        // One MemoryForm stands in for all three form arguments, so the lists and message boxes
        // are found in a single place.
        main = std::make_unique<Tmainform>(context, form, form, form,
                                           folder.empty() ? dir.path().string() : folder);
        main->FormShow();
        return *main;
    }
    std::string ini_path() const { return dir.file("paraset.ini"); }

    TempDir dir;
    FakeSerial serial;
    AppContext context{serial};
    ui::MemoryForm form;
    // Declared last so that it is destroyed first, while the context, form and folder it was built
    // with still exist.
    std::unique_ptr<Tmainform> main;
};

TEST_F(TmainformTest, FirstStartWithoutFileUsesDefaultsAndSaveCreatesTheFile) {
    // A port name is set beforehand so that the check below proves that starting clears it, not
    // that it was empty anyway.
    context.usart.port = "ttyUSB0";
    auto& m = start();
    EXPECT_EQ(context.usart.port, "");
    EXPECT_EQ(form.control("ComboBox2").index, 0);
    EXPECT_EQ(form.control("ComboBox5").index, 0);
    EXPECT_EQ(context.usart.baud_code, 12);
    EXPECT_EQ(context.usart.mode_word(), 3);
    EXPECT_EQ(context.english_ui, 0);
    EXPECT_TRUE(m.worker_running());
    EXPECT_TRUE(form.boxes().empty());
    // The port is closed at start: nothing is applied to it.
    EXPECT_EQ(serial.opens, 0);
    EXPECT_EQ(serial.last_baud, 0);

    m.FormDestroy();
    // No list was touched, so these are the defaults, written out in full because the file did not
    // exist.
    EXPECT_EQ(read_file(ini_path()), "[USART_PARA]\nbaudrate=0\ncheck=0\n[SYSTERM]\nenglish=0\n");
    EXPECT_TRUE(form.boxes().empty());
}

TEST_F(TmainformTest, StoredValuesAreRestoredAndSavedBack) {
    struct Case {
        const char* file;
        int baud_index;
        int baud_code;
        int framing_index;
        int mode_word;
        int english;
        const char* saved;
    };
    // Each row is a file, the state expected after loading it, and the file expected after saving.
    // 0x3 and $1 are both read as hexadecimal and come back as plain decimals, and english=5 is
    // reduced to 1. In the third row names match regardless of case, and since no value changes,
    // the text keeps its own spelling and spacing.
    const Case cases[] = {
        {"[USART_PARA]\nbaudrate=0x3\ncheck=$1\n[SYSTERM]\nenglish=5\n", 3, 15, 1, 27, 1,
         "[USART_PARA]\nbaudrate=3\ncheck=1\n[SYSTERM]\nenglish=1\n"},
        {"[USART_PARA]\nbaudrate=4\ncheck=2\n", 4, 16, 2, 11, 0,
         "[USART_PARA]\nbaudrate=4\ncheck=2\n[SYSTERM]\nenglish=0\n"},
        {"[usart_para]\nBAUDRATE = 1\nCheck=3\n[systerm]\nEnglish=1\n", 1, 13, 3, 7, 1,
         "[usart_para]\nBAUDRATE = 1\nCheck=3\n[systerm]\nEnglish=1\n"},
        // Outside the lists: no selection; baud code 11, framing as for no selection; the
        // next save writes -1.
        {"[USART_PARA]\nbaudrate=7\ncheck=-1\n", -1, 11, -1, 3, 0,
         "[USART_PARA]\nbaudrate=-1\ncheck=-1\n[SYSTERM]\nenglish=0\n"},
        // Not an integer: 0.
        {"[USART_PARA]\nbaudrate=fast\ncheck=\n[SYSTERM]\nenglish=yes\n", 0, 12, 0, 3, 0,
         "[USART_PARA]\nbaudrate=0\ncheck=0\n[SYSTERM]\nenglish=0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Each row gets its own folder, form and context, so neither a saved file nor a selection
        // can leak into the next one.
        TempDir folder;
        write_file(folder.file("paraset.ini"), c.file);
        ui::MemoryForm case_form;
        preset_form(case_form);
        AppContext case_context{serial};
        Tmainform m(case_context, case_form, case_form, case_form, folder.path());
        m.FormShow();
        EXPECT_EQ(case_form.control("ComboBox2").index, c.baud_index);
        EXPECT_EQ(case_context.usart.baud_code, c.baud_code);
        EXPECT_EQ(case_form.control("ComboBox5").index, c.framing_index);
        EXPECT_EQ(case_context.usart.mode_word(), c.mode_word);
        EXPECT_EQ(case_context.english_ui, c.english);
        m.FormDestroy();
        m.exit();
        EXPECT_EQ(read_file(folder.file("paraset.ini")), c.saved);
    }
}

TEST_F(TmainformTest, OtherSectionsAndCommentsSurviveASave) {
    // Three traps in one file: baudrate is missing from its section, [SYSTERM] is missing
    // altogether, and [Extra] holds an english key that must not be mistaken for the program's
    // own. The save has to add baudrate at the end of [USART_PARA], append [SYSTERM] at the end of
    // the file, and use the CRLF endings already there.
    const std::string before =
        "; operator notes\r\n"
        "[Window]\r\n"
        "left=10\r\n"
        "\r\n"
        "[USART_PARA]\r\n"
        "check=2\r\n"
        "port=COM3\r\n"
        "[Extra]\r\n"
        "english=1\r\n";
    write_file(ini_path(), before);
    auto& m = start();
    // The handler takes the selection from the form, so the form has to be updated first.
    form.update(ui::ControlUpdate::select("ComboBox2", 2));
    m.ComboBox2Change();
    EXPECT_EQ(context.usart.baud_code, 14);
    m.FormDestroy();
    EXPECT_EQ(read_file(ini_path()),
              "; operator notes\r\n"
              "[Window]\r\n"
              "left=10\r\n"
              "\r\n"
              "[USART_PARA]\r\n"
              "check=2\r\n"
              "port=COM3\r\n"
              "baudrate=2\r\n"
              "[Extra]\r\n"
              "english=1\r\n"
              "[SYSTERM]\r\n"
              "english=0\r\n");
}

TEST_F(TmainformTest, LanguageChosenDuringTheRunIsSaved) {
    auto& m = start();
    m.English1Click();
    EXPECT_EQ(context.english_ui, 1);
    // A second click must leave the value at 1; the menu item selects a language and does not
    // toggle it.
    m.English1Click();
    EXPECT_EQ(context.english_ui, 1);
    m.FormDestroy();
    EXPECT_NE(read_file(ini_path()).find("english=1"), std::string::npos);
    m.N6Click();
    EXPECT_EQ(context.english_ui, 0);
    // Saving again in the same run has to replace the english=1 written by the first save.
    m.FormDestroy();
    EXPECT_NE(read_file(ini_path()).find("english=0"), std::string::npos);
}

TEST_F(TmainformTest, FramingChangeSetsLineCodes) {
    struct Case {
        int index;
        int parity;
        int stop;
        int mode;
    };
    // The mode word is the sum of the three codes: index 1 gives 3 + 24 + 0 = 27, index 3 gives 3
    // + 0 + 4 = 7. No selection and an index past the list both fall back to the codes of entry 0.
    const Case cases[] = {{0, 0, 0, 3}, {1, 24, 0, 27}, {2, 8, 0, 11},
                          {3, 0, 4, 7}, {-1, 0, 0, 3},  {9, 0, 0, 3}};
    auto& m = start();
    for (const auto& c : cases) {
        // Cleared in each round so that the 3 checked below must come from this call of the
        // handler and not from an earlier one.
        context.usart.data_bits_code = 0;
        form.update(ui::ControlUpdate::select("ComboBox5", c.index));
        m.ComboBox5Change();
        EXPECT_EQ(context.usart.parity_code, c.parity) << c.index;
        EXPECT_EQ(context.usart.stop_bits_code, c.stop) << c.index;
        EXPECT_EQ(context.usart.data_bits_code, 3) << c.index;
        EXPECT_EQ(context.usart.mode_word(), c.mode) << c.index;
    }
    form.update(ui::ControlUpdate::select("ComboBox2", -1));
    m.ComboBox2Change();
    EXPECT_EQ(context.usart.baud_code, 11);
}

TEST_F(TmainformTest, UnwritableSettingsFileIsReportedAndTheProgramGoesOn) {
    // The folder goes through a regular file, so writing fails with ENOTDIR even as root.
    write_file(dir.file("afile"), "x");
    // The folder already ends in a slash, and the message expected below shows that no second one
    // is inserted before the file name.
    const std::string folder = dir.file("afile") + "/";
    auto& m = start(folder);
    EXPECT_EQ(context.usart.baud_code, 12);
    m.FormDestroy();
    const auto boxes = form.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, ui::BoxKind::ErrorReport);
    EXPECT_EQ(boxes[0].title, "");
    EXPECT_EQ(boxes[0].text, "Unable to write to " + folder + "paraset.ini.");
    EXPECT_EQ(read_file(dir.file("afile")), "x");
    // The program still ends normally.
    m.exit();
    EXPECT_FALSE(m.worker_running());
}

TEST_F(TmainformTest, TimerDrivesTheTickDivider) {
    auto& m = start();
    // Ten timer calls make one 100 ms step: nine only raise tick_count, and the tenth returns it
    // to 0 and carries into count_100ms.
    for (int i = 0; i < 9; ++i)
        m.Timer1Timer();
    EXPECT_EQ(context.sys_timer.tick_count, 9);
    EXPECT_EQ(context.sys_timer.count_100ms, 0);
    m.Timer1Timer();
    EXPECT_EQ(context.sys_timer.tick_count, 0);
    EXPECT_EQ(context.sys_timer.count_100ms, 1);
}

TEST_F(TmainformTest, ExitStopsTheWorkerAndIsIdempotent) {
    auto& m = start();
    EXPECT_TRUE(m.worker_running());
    m.exit();
    EXPECT_FALSE(m.worker_running());
    // Nothing is left to stop here; returning normally is the whole check.
    m.exit();
}

}  // namespace
