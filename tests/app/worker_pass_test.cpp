#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/tmainform.h"
#include "modbus/frames.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_serial.h"
#include "tests/support/program_files.h"
#include "ui/memory_form.h"

namespace {

using namespace std::chrono_literals;

// Hands everything on to the form. Armed with hold_at(control), the next update of that
// control holds the thread that makes it until release(): the test acts while the worker
// stands at a known point of its pass.
class GateSink final : public ui::UiSink {
  public:
    explicit GateSink(ui::UiSink& next) : next_(next) {}

    void update(ui::ControlUpdate change) override {
        pause_at(change.control);
        next_.update(std::move(change));
    }
    void update_all(std::vector<ui::ControlUpdate> changes) override {
        for (const auto& change : changes)
            pause_at(change.control);
        next_.update_all(std::move(changes));
    }
    void show(ui::MessageBox box, bool wait) override { next_.show(std::move(box), wait); }

    void hold_at(std::string control) {
        std::lock_guard lock(mutex_);
        control_ = std::move(control);
        held_ = false;
    }
    [[nodiscard]] bool wait_held() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 3s, [this] { return held_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        control_.reset();
        changed_.notify_all();
    }

  private:
    void pause_at(const std::string& control) {
        std::unique_lock lock(mutex_);
        if (control_ != control)
            return;
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !control_; });
    }

    ui::UiSink& next_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::string> control_;
    bool held_ = false;
};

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
        main = std::make_unique<Tmainform>(context, form, sink, form, folder);
        main->FormShow();
        context.usart.port = "ttyX";
        main->port_settings().Button5Click();
        ASSERT_EQ(context.usart.port_open, 1);
    }
    void TearDown() override {
        sink.release();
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
    std::vector<std::string> box_texts() {
        std::vector<std::string> texts;
        for (const auto& b : form.boxes())
            texts.push_back(b.text);
        return texts;
    }
    // Loads a program of `steps` steps into the user program page and presses "下  载".
    void start_download(std::size_t steps) {
        write_program(folder + "/p.uprg", sample_program(steps));
        form.answer_open(folder + "/p.uprg");
        main->user_program().Button21Click();
        main->user_program().Button22Click();
    }
    // The board's acknowledgement of a 0x41 chunk: its first eight bytes again.
    void acknowledge(const std::vector<std::uint8_t>& chunk) {
        std::vector<std::uint8_t> ack(chunk.begin(), chunk.begin() + 8);
        modbus::append_crc(ack);
        serial.queue(ack);
        context.communication.receive_handler("ttyX");
    }
    // Plays Timer1 until the condition holds: the worker may wait for a quiet line, which only
    // the clock ends, and then for the next second's flag to go on.
    template <typename Condition>
    bool ticking_until(Condition condition) {
        return eventually([&] {
            ticks(10);
            return condition();
        });
    }

    std::string folder;
    FakeSerial serial;
    AppContext context{serial};
    ui::MemoryForm form;
    GateSink sink{form};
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

// An operator's read that goes out between two chunks and times out is not the download's:
// the warning comes, and the download goes on to the end. Only its own chunk ends it (above).
TEST_F(WorkerPass, AnotherRequestTimingOutBetweenTwoChunksLeavesTheDownloadRunning) {
    start_download(20);
    ASSERT_TRUE(eventually([&] { return serial.frames().size() == 1; }));
    // The worker stops where the first acknowledgement moves the bar on: the next chunk has not
    // gone out, and once the write lock ends the operator's read takes the link.
    sink.hold_at("ProgressBar1");
    acknowledge(serial.frames()[0]);
    ASSERT_TRUE(sink.wait_held());
    ticks(50);
    main->live_status().Button8Click();
    sink.release();
    ASSERT_EQ(serial.frames().size(), 2u);
    EXPECT_EQ(serial.frames()[1],
              (std::vector<std::uint8_t>{0x01, 0x03, 0x00, 0x10, 0x00, 0x16, 0xC5, 0xC1}));
    ticks(100);  // the read gets no reply
    ASSERT_TRUE(form.wait_for_boxes(1, 3000));
    EXPECT_EQ(form.boxes()[0], (ui::MessageBox{ui::BoxKind::Warning, "警告：", "通信超时！"}));

    // The rest of the chunks go out and are acknowledged.
    for (std::size_t chunk = 3; chunk <= 4; ++chunk) {
        ASSERT_TRUE(ticking_until([&] { return serial.frames().size() == chunk; })) << chunk;
        EXPECT_EQ(serial.frames().back()[1], 0x41);
        acknowledge(serial.frames().back());
    }
    ASSERT_TRUE(form.wait_for_boxes(2, 3000));
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"通信超时！", "程序下载成功！"}));
    EXPECT_EQ(context.pro_load.ended(), PRO_LOAD::Ended::Downloaded);
    EXPECT_EQ(context.pro_load.chunks_acknowledged(), 3u);
}

// A frame the port does not take ends its request at once, without waiting out the time-out:
// the warning names the cause in the language in force, and the link is free again.
TEST_F(WorkerPass, AFrameThePortDoesNotTakeEndsItsRequestAtOnce) {
    const struct {
        const char* what;
        bool english;
        const char* text;
    } cases[] = {
        {"Chinese", false, "串口发送失败：设备已断开（适配器是否已拔出？）！"},
        {"English", true,
         "Serial port send failed: the device is gone (is the adapter unplugged?)!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form.clear_boxes();
        context.english_ui = c.english ? 1 : 0;
        serial.fail_writes(-EIO);
        main->live_status().Button8Click();  // no tick: nothing ages the request
        ASSERT_TRUE(form.wait_for_boxes(1, 3000));
        EXPECT_EQ(form.boxes()[0].kind, ui::BoxKind::Warning);
        EXPECT_EQ(form.boxes()[0].text, c.text);
        EXPECT_TRUE(eventually([&] { return context.communication.idle(); }));
        EXPECT_TRUE(serial.frames().empty());
        serial.fail_writes(std::nullopt);
    }
    // The next request goes out as usual.
    main->live_status().Button8Click();
    EXPECT_EQ(serial.frames().size(), 1u);
}

// A chunk the port does not take ends the download at once, as a chunk without a reply does.
TEST_F(WorkerPass, AChunkThePortDoesNotTakeEndsTheDownloadAtOnce) {
    serial.fail_writes(-EIO);
    start_download(20);
    ASSERT_TRUE(eventually([&] { return context.pro_load.state().active == 0; }));
    ASSERT_TRUE(form.wait_for_boxes(1, 3000));
    EXPECT_EQ(form.boxes()[0].text, "串口发送失败：设备已断开（适配器是否已拔出？）！");
    EXPECT_FALSE(form.control("Form1").visible);
    EXPECT_TRUE(serial.frames().empty());
}

// A probe the port does not take ends the search with the cause, instead of counting every
// address as empty; the line fields are enabled again.
TEST_F(WorkerPass, AProbeThePortDoesNotTakeEndsTheSearch) {
    serial.fail_writes(-EIO);
    ASSERT_TRUE(main->start_board_scan(app::ScanPlan(1, 20, {0, 0}, false), nullptr));
    ASSERT_TRUE(eventually([&] { return !main->board_scan().running(); }));
    ASSERT_TRUE(form.wait_for_boxes(1, 3000));
    EXPECT_EQ(box_texts(),
              std::vector<std::string>{"串口发送失败：设备已断开（适配器是否已拔出？）！"});
    EXPECT_FALSE(context.line_operation.running());
    EXPECT_TRUE(form.control("Edit52").enabled);
}

}  // namespace
