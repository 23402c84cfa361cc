/*
 * Checks how a register block read over the link turns into a StatusSample. answer() issues a read
 * command, feeds the matching reply and dispatches it in the calling thread, so the recorder and
 * the form can be examined straight afterwards without waiting. The tests cover scale and sign per
 * series, the block a read has to span before it makes a sample, and setting or removing the
 * listener.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "device/reply_dispatcher.h"
#include "device/status_sample.h"
#include "tests/support/link_rig.h"

// The sample hook: a status reply dispatched through the link, as the worker does it, reaches
// a listener with the quantities the live status group words.

namespace {

// Keeps every sample in order of arrival. It needs no lock, as dispatching happens in the test's
// own thread.
struct Recorder final : StatusListener {
    void on_status_sample(const StatusSample& sample) override { samples.push_back(sample); }
    std::vector<StatusSample> samples;
};

class SampleHook : public ::testing::Test, protected PageRig {
  protected:
    SampleHook() { comm.attach(&form); }

    // Plays one request and its reply. The requested count is taken from the words, so the reply
    // fits the request.
    void answer(std::uint16_t start, const std::vector<std::uint16_t>& words) {
        {
            // The inner scope ends the command object before the reply is fed and dispatched.
            auto c = comm.command();
            ASSERT_TRUE(c);
            c.read_registers(start, static_cast<std::uint16_t>(words.size()));
        }
        feed(words_reply(words));
        dispatcher.dispatch_reply();
    }
    // The status block 16..37 with the given registers set.
    static std::vector<std::uint16_t> status(
        std::initializer_list<std::pair<int, std::uint16_t>> set) {
        std::vector<std::uint16_t> words(22, 0);
        for (const auto& [reg, value] : set)
            words[static_cast<std::size_t>(reg - 16)] = value;
        return words;
    }

    ReplyDispatcher dispatcher{comm, image, form, english, state};
    Recorder recorder;
};

TEST_F(SampleHook, EachSeriesTakesItsRegistersScaleAndSign) {
    dispatcher.set_status_listener(&recorder);
    // Each case is checked twice from the same reply, as the number in the sample and as the text
    // in the live status field, so the two cannot drift apart.
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::uint16_t>> registers;
        StatusSeries series;
        double value;
        const char* label;  // the live status field that shows the same register
        const char* shown;
    };
    // Signed registers are two's complement: 0xFF9C is -100 and gives -1.00 at two decimals,
    // 0xFDA8 is -600, 0xFF38 is -200 and gives -20.0 at one. The position joins two words, high
    // one first, before the sign is applied: 0xFFFF and 0xFFFE make 0xFFFFFFFE, which is -2.
    const std::vector<Case> cases = {
        {"negative current", {{16, 0xFF9C}}, StatusSeries::Current, -1.00, "Label33", "-1.00"},
        {"current", {{16, 1234}}, StatusSeries::Current, 12.34, "Label33", "12.34"},
        {"negative speed", {{17, 0xFDA8}}, StatusSeries::Speed, -600, "Label34", "-600"},
        {"position from two words",
         {{19, 1}, {20, 0}},
         StatusSeries::Position,
         65536,
         "Label35",
         "65536"},
        {"negative position",
         {{19, 0xFFFF}, {20, 0xFFFE}},
         StatusSeries::Position,
         -2,
         "Label35",
         "-2"},
        {"negative load rate", {{31, 0xFF38}}, StatusSeries::Load, -20.0, "Label140", "-20.0"},
        {"load rate", {{31, 1000}}, StatusSeries::Load, 100.0, "Label140", "100.0"},
        {"supply is unsigned", {{36, 0xFFFF}}, StatusSeries::Supply, 65535, "Label153", "65535"},
    };
    for (const auto& c : cases) {
        // Leaves just this case's sample, so the size check and index 0 below hold for each round.
        recorder.samples.clear();
        std::vector<std::uint16_t> words(22, 0);
        for (const auto& [reg, value] : c.registers)
            words[static_cast<std::size_t>(reg - 16)] = value;
        answer(16, words);
        ASSERT_EQ(recorder.samples.size(), 1u) << c.what;
        EXPECT_DOUBLE_EQ(recorder.samples[0].value(c.series), c.value) << c.what;
        EXPECT_EQ(form.control(c.label).text, c.shown) << c.what;
    }
}

TEST_F(SampleHook, AllFiveComeFromOneReplyStampedWhenStored) {
    dispatcher.set_status_listener(&recorder);
    // The two clock readings enclose the dispatch, so the stamp can be checked without knowing its
    // exact value.
    const auto before = std::chrono::steady_clock::now();
    answer(16, status({{16, 50}, {17, 600}, {19, 0}, {20, 7}, {31, 125}, {36, 24}}));
    const auto after = std::chrono::steady_clock::now();
    ASSERT_EQ(recorder.samples.size(), 1u);
    const StatusSample& s = recorder.samples[0];
    // Series order differs from register order: speed from register 17 comes first, then current
    // from 16, where 50 becomes 0.5.
    EXPECT_EQ(s.values, (std::array<double, kStatusSeriesCount>{600, 0.5, 7, 12.5, 24}));
    EXPECT_GE(s.at, before);
    EXPECT_LE(s.at, after);
}

TEST_F(SampleHook, OnlyReadsThatBringEverySeriesMakeASample) {
    dispatcher.set_status_listener(&recorder);
    answer(0, {1, 2, 3, 4, 5});                     // device information
    answer(16, std::vector<std::uint16_t>(4, 0));   // 16..19: half of the position pair
    answer(17, std::vector<std::uint16_t>(21, 0));  // 17..37: no current
    EXPECT_TRUE(recorder.samples.empty());
    // 21 words from 16 end at 36, so register 37 is not needed. The count of one also confirms
    // that the shorter reads added nothing.
    answer(16, std::vector<std::uint16_t>(21, 0));  // 16..36: the last series register
    EXPECT_EQ(recorder.samples.size(), 1u);
}

// Three replies with distinct speeds, of which only the middle one arrives while a listener is
// set; the recorded 200 tells which one it was.
TEST_F(SampleHook, NoListenerNoSampleAndTakingItAwayStopsThem) {
    answer(16, status({{17, 100}}));
    dispatcher.set_status_listener(&recorder);
    answer(16, status({{17, 200}}));
    dispatcher.set_status_listener(nullptr);
    answer(16, status({{17, 300}}));
    ASSERT_EQ(recorder.samples.size(), 1u);
    EXPECT_EQ(recorder.samples[0].value(StatusSeries::Speed), 200);
    // The reply was stored either way.
    EXPECT_EQ(form.control("Label34").text, "300");
}

}  // namespace
