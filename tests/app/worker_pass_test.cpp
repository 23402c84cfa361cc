#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <variant>

#include "app/tmainform.h"
#include "modbus/frames.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_serial.h"
#include "tests/support/program_files.h"
#include "ui/memory_form.h"

namespace {

using namespace std::chrono_literals;

// The core with its worker running over an in-memory serial layer and form; the test plays
// Timer1 by calling Timer1Timer.
class WorkerPass : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/worker-pass-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        form.set_items("ComboBox2", {"9600"}, 0);
        form.set_items("ComboBox5", {"无+1停止位"}, 0);
        form.set_checked("CheckBox4", false);
        main = std::make_unique<Tmainform>(context, form, form, form, folder);
        main->FormShow();
        context.usart.port = "ttyX";
        main->port_settings().Button5Click();
        ASSERT_EQ(context.usart.port_open, 1);
    }
    void TearDown() override {
        main.reset();
        std::filesystem::remove_all(folder);
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i)
            main->Timer1Timer();
    }
    std::size_t boxes_titled(const char* text) {
        std::size_t n = 0;
        for (const auto& b : form.boxes())
            n += b.text == text;
        return n;
    }

    std::string folder;
    FakeSerial serial;
    AppContext context{serial};
    ui::MemoryForm form;
    std::unique_ptr<Tmainform> main;
};

TEST_F(WorkerPass, AutomaticReadTimesOutIntoLabel47WithoutABox) {
    form.set_checked("CheckBox1", true);
    main->CheckBox1Click();
    ticks(100);  // one second: the flag wakes the worker, which sends the status read
    ASSERT_TRUE(eventually([&] { return serial.frames().size() == 1; }));
    EXPECT_EQ(serial.frames()[0],
              (std::vector<std::uint8_t>{0x01, 0x03, 0x00, 0x10, 0x00, 0x16, 0xC5, 0xC1}));
    ticks(100);  // no reply within a second
    ASSERT_TRUE(eventually([&] { return form.control("Label47").text == "通信中断"; }));
    EXPECT_TRUE(form.boxes().empty());
    // the next second, once the line has been quiet for a while, sends the next read
    const auto later = std::chrono::steady_clock::now() + 200ms;
    context.communication.set_clock([later] { return later; });
    ticks(100);
    EXPECT_TRUE(eventually([&] { return serial.frames().size() >= 2; }));
}

TEST_F(WorkerPass, ManualReadTimesOutWithOneWarning) {
    main->live_status().Button8Click();
    ticks(99);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(boxes_titled("通信超时！"), 0u);
    ticks(1);
    ASSERT_TRUE(form.wait_for_boxes(1, 3000));
    EXPECT_EQ(form.boxes()[0], (ui::MessageBox{ui::BoxKind::Warning, "警告：", "通信超时！"}));
    ticks(300);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(boxes_titled("通信超时！"), 1u);
    // the link is free again
    EXPECT_TRUE(context.communication.idle());
}

TEST_F(WorkerPass, AReplyIsDispatchedByTheWorker) {
    main->device_info().Button7Click();
    std::vector<std::uint8_t> reply{0x01, 0x03, 0x0A, 0x04, 0xD2, 0x01, 0x03,
                                    0x01, 0x5E, 0x00, 0x00, 0x00, 0x00};
    modbus::append_crc(reply);
    serial.queue(reply);
    context.communication.receive_handler("ttyX");
    ASSERT_TRUE(eventually([&] { return form.control("Label29").text == "V1.3"; }));
    EXPECT_EQ(form.control("Label28").text, "1234");
    EXPECT_EQ(form.control("Label30").text, "3.50");
}

TEST_F(WorkerPass, AChunkWithoutReplyEndsTheDownloadOnceTheWarningIsDismissed) {
    write_program(folder + "/p.uprg", sample_program(20));
    form.answer_open(folder + "/p.uprg");
    main->user_program().Button21Click();
    main->user_program().Button22Click();
    // The start wakes the worker, whose pump sends the first chunk.
    ASSERT_TRUE(eventually([&] { return serial.frames().size() == 1; }));
    EXPECT_EQ(serial.frames()[0][1], 0x41);
    EXPECT_TRUE(form.control("Form1").visible);
    ticks(100);
    // The warning first, then the window closes, then the word that the board holds a
    // partial program.
    const auto events = [&] {
        std::vector<std::string> seen;
        for (const auto& event : form.log()) {
            if (const auto* box = std::get_if<ui::MessageBox>(&event))
                seen.push_back(box->text);
            else if (std::get<ui::ControlUpdate>(event).control == "Form1")
                seen.push_back(std::get<ui::ControlUpdate>(event).value ? "shown" : "closed");
        }
        return seen;
    };
    ASSERT_TRUE(eventually([&] { return events().size() >= 4; }));
    EXPECT_EQ(context.pro_load.state().active, 0);
    EXPECT_EQ(events(), (std::vector<std::string>{"shown", "通信超时！", "closed",
                                                  "程序下载未完成：板上程序不完整，请重新下载！"}));
}

}  // namespace
