#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "app/tmainform.h"
#include "modbus/frames.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_serial.h"
#include "ui/memory_form.h"

// The plot's sampling in the core: the worker reads the status at every interval in place of
// the once-a-second read, skips a moment that finds the link busy, and Timer1 is asked to
// wake for the moments only while sampling on an open port.

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

const Bytes kStatusRead{0x01, 0x03, 0x00, 0x10, 0x00, 0x16, 0xC5, 0xC1};

struct Counter final : StatusListener {
    void on_status_sample(const StatusSample&) override {
        std::lock_guard lock(mutex);
        ++count;
    }
    std::size_t seen() {
        std::lock_guard lock(mutex);
        return count;
    }
    std::mutex mutex;
    std::size_t count = 0;
};

class Sampling : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/plot-sampling-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        form.set_items("ComboBox2", {"9600", "19200", "38400", "57600", "115200"}, 0);
        form.set_items("ComboBox5", {"无+1停止位"}, 0);
        form.set_checked("CheckBox4", false);
        main = std::make_unique<Tmainform>(context, form, form, form, folder);
        main->FormShow();
        main->set_status_listener(&samples);
        context.usart.port = "ttyX";
        main->port_settings().Button5Click();
        ASSERT_EQ(context.usart.port_open, 1);
    }
    void TearDown() override {
        main.reset();
        std::filesystem::remove_all(folder);
    }
    void tick() { main->Timer1Timer(); }
    std::size_t status_reads() {
        std::size_t n = 0;
        for (const auto& frame : serial.frames())
            n += frame == kStatusRead;
        return n;
    }
    // Answers the status read in flight and waits until the worker stored it.
    void answer() {
        const std::size_t before = samples.seen();
        Bytes reply{0x01, 0x03, 44};
        reply.resize(3 + 44, 0);
        modbus::append_crc(reply);
        serial.queue(reply);
        context.communication.receive_handler("ttyX");
        ASSERT_TRUE(eventually([&] { return samples.seen() == before + 1; }));
    }
    // Plays `ticks` ticks, answering each read; returns the ticks (1-based) that sent one.
    std::vector<int> run(int ticks) {
        std::vector<int> sent_at;
        for (int t = 1; t <= ticks; ++t) {
            const std::size_t before = status_reads();
            tick();
            // A moment is due when Timer1 would have been asked to wake for this tick.
            if (!expect_read_at(t))
                continue;
            EXPECT_TRUE(eventually([&] { return status_reads() == before + 1; })) << t;
            sent_at.push_back(t);
            answer();
        }
        return sent_at;
    }
    std::function<bool(int)> expect_read_at;

    std::string folder;
    FakeSerial serial;
    AppContext context{serial};
    ui::MemoryForm form;
    Counter samples;
    std::unique_ptr<Tmainform> main;
};

TEST_F(Sampling, ReadsAtItsIntervalInPlaceOfTheSecondThenTheSecondReturns) {
    form.set_checked("CheckBox1", true);
    main->CheckBox1Click();
    main->start_sampling(100ms);
    ASSERT_TRUE(main->sampling());
    EXPECT_EQ(main->next_due(), 1);  // the first sample on the next tick
    expect_read_at = [](int t) { return t % 10 == 1; };
    EXPECT_EQ(run(200), (std::vector<int>{1,   11,  21,  31,  41,  51,  61,  71,  81,  91,
                                          101, 111, 121, 131, 141, 151, 161, 171, 181, 191}));
    EXPECT_EQ(status_reads(), 20u);  // no once-a-second read beside them
    // The last tick raised the second's flag: the worker has passed it over while sampling.
    ASSERT_TRUE(eventually([&] { return context.sys_timer.flag_1s.load() == 0; }));
    EXPECT_EQ(status_reads(), 20u);

    main->stop_sampling();
    EXPECT_FALSE(main->sampling());
    // Back to one read a second, on the second's tick of SYS_TIMER.
    expect_read_at = [](int t) { return t % 100 == 0; };
    const auto seconds = run(200);
    EXPECT_EQ(seconds, (std::vector<int>{100, 200}));
    EXPECT_EQ(status_reads(), 22u);
}

TEST_F(Sampling, AMomentThatFindsTheLinkBusyIsSkippedNotQueued) {
    main->start_sampling(100ms);
    tick();
    ASSERT_TRUE(eventually([&] { return status_reads() == 1; }));
    // Three moments pass while the first read waits for its reply; the worker takes each.
    for (int t = 2; t <= 35; ++t) {
        tick();
        ASSERT_TRUE(eventually([&] { return !main->sample_waiting(); })) << t;
    }
    answer();
    // Nothing was kept for later: the next read waits for the next moment.
    for (int t = 36; t <= 40; ++t)
        tick();
    EXPECT_EQ(status_reads(), 1u);
    tick();  // 41
    ASSERT_TRUE(eventually([&] { return status_reads() == 2; }));
    answer();
    EXPECT_EQ(serial.frames().size(), 2u);
    EXPECT_EQ(samples.seen(), 2u);
}

TEST_F(Sampling, IntervalsShorterThanTheLineCarriesAreRaised) {
    EXPECT_EQ(main->offered_sample_intervals(),
              (std::vector<std::chrono::milliseconds>{1000ms, 500ms, 200ms, 100ms}));
    main->start_sampling(50ms);
    EXPECT_EQ(main->sample_interval(), 100ms);
    main->start_sampling(300ms);
    EXPECT_EQ(main->sample_interval(), 500ms);

    form.update(ui::ControlUpdate::select("ComboBox2", 1));  // 19200
    main->ComboBox2Change();
    EXPECT_EQ(main->offered_sample_intervals().back(), 50ms);
    main->start_sampling(50ms);
    EXPECT_EQ(main->sample_interval(), 50ms);
}

TEST_F(Sampling, Timer1IsAskedToWakeForTheMomentsOnlyWhileSamplingOnAnOpenPort) {
    EXPECT_EQ(main->next_due(), std::nullopt);
    main->start_sampling(200ms);
    EXPECT_EQ(main->next_due(), 1);
    tick();
    ASSERT_TRUE(eventually([&] { return status_reads() == 1; }));
    answer();
    EXPECT_EQ(main->next_due(), 20);
    tick();
    EXPECT_EQ(main->next_due(), 19);

    main->port_settings().Button5Click();  // closes the port
    ASSERT_EQ(context.usart.port_open, 0);
    EXPECT_EQ(main->next_due(), std::nullopt);
    main->port_settings().Button5Click();
    ASSERT_EQ(context.usart.port_open, 1);
    EXPECT_EQ(main->next_due(), 19);
    main->stop_sampling();
    EXPECT_EQ(main->next_due(), std::nullopt);
}

}  // namespace
