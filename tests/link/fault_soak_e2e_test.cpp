// servocfg's core on the real serial layer against servosim injecting faults: every read
// ends in exactly one of the right values stored, a reported error or a reported time-out,
// and no value ever lands at another register.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/tmainform.h"
#include "serial/termios_serial.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "ui/memory_form.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kFirst = 64;  // the motor parameter block: stable values
constexpr std::uint8_t kCount = 19;
constexpr std::uint16_t kUntouched = 0xA5A5;

enum class Outcome { Stored, CrcWarning, DeviceError, Timeout };

const char* name_of(Outcome o) {
    switch (o) {
        case Outcome::Stored:
            return "stored";
        case Outcome::CrcWarning:
            return "CRC warning";
        case Outcome::DeviceError:
            return "device error";
        case Outcome::Timeout:
            return "time-out";
    }
    return "?";
}

// servocfg's core as main() puts it together, over the real serial layer, with the test's
// thread playing the UI thread: it presses the buttons and drives Timer1 by the clock.
class CoreOnSimulator {
  public:
    explicit CoreOnSimulator(const std::vector<std::string>& sim_args) : sim_(sim_args) {
        if (!sim_.ready())
            return;
        form_.set_items("ComboBox2", {"9600"}, 0);
        form_.set_items("ComboBox5", {"none"}, 0);
        form_.set_checked("CheckBox4", false);
        main_ = std::make_unique<Tmainform>(context_, form_, form_, form_, dir_.path());
        main_->FormShow();
        context_.usart.port = sim_.path();
        main_->port_settings().Button5Click();
    }
    ~CoreOnSimulator() { main_.reset(); }

    [[nodiscard]] bool ready() const { return main_ && context_.usart.port_open == 1; }
    [[nodiscard]] const SimProcess& sim() const { return sim_; }

    // Reads the block and waits for its end; nullopt when the read never ended.
    std::optional<Outcome> read_block() {
        fill_image(kUntouched);
        form_.clear_boxes();
        form_.clear_updates();
        // After a time-out the link waits for a quiet line before it sends again.
        const auto give_up = Clock::now() + 3s;
        while (context_.communication.idle()) {
            if (Clock::now() > give_up)
                return std::nullopt;
            main_->parameter_pages().motor.Button9Click();
            if (context_.communication.idle())
                run_for(10ms);
        }
        const auto deadline = Clock::now() + 3s;
        while (Clock::now() < deadline) {
            run_for(10ms);
            if (!form_.boxes().empty() || edit2_changed())
                break;
        }
        // Let the pass that showed it finish (the frame follows an error box).
        run_for(50ms);
        const auto boxes = form_.boxes();
        if (boxes.size() > 1) {
            ADD_FAILURE() << "more than one box for one read";
            return std::nullopt;
        }
        if (boxes.empty())
            return edit2_changed() ? std::optional(Outcome::Stored) : std::nullopt;
        if (boxes[0].text == "通信数据检测错误！")
            return Outcome::CrcWarning;
        if (boxes[0].text == "设备回复错误！")
            return Outcome::DeviceError;
        if (boxes[0].text == "通信超时！")
            return Outcome::Timeout;
        ADD_FAILURE() << "unexpected box: " << boxes[0].text;
        return std::nullopt;
    }

    // Plays Timer1 for this long: every 10 ms tick that falls due, in order.
    void run_for(Clock::duration span) {
        const auto end = Clock::now() + span;
        while (Clock::now() < end) {
            next_tick_ += 10ms;
            std::this_thread::sleep_until(next_tick_);
            main_->Timer1Timer(next_tick_);
        }
    }

    [[nodiscard]] std::vector<std::uint16_t> image() const {
        std::vector<std::uint16_t> words(256);
        auto lock = context_.reg_image.lock();
        for (int a = 0; a < 256; ++a)
            words[a] = context_.reg_image.word(static_cast<std::uint8_t>(a));
        return words;
    }
    [[nodiscard]] std::size_t boxes() const { return form_.boxes().size(); }

  private:
    bool edit2_changed() const {
        for (const auto& u : form_.updates()) {
            if (u.control == "Edit2")
                return true;
        }
        return false;
    }
    void fill_image(std::uint16_t value) {
        auto lock = context_.reg_image.lock();
        for (int a = 0; a < 256; ++a)
            context_.reg_image.set_word(static_cast<std::uint8_t>(a), value);
    }

    SimProcess sim_;
    TempDir dir_;
    serial::TermiosSerial serial_;
    AppContext context_{serial_};
    ui::MemoryForm form_;
    std::unique_ptr<Tmainform> main_;
    Clock::time_point next_tick_ = Clock::now();
};

// The block as an undisturbed board answers it.
std::vector<std::uint16_t> reference_block() {
    CoreOnSimulator clean({});
    EXPECT_TRUE(clean.ready());
    const auto outcome = clean.read_block();
    EXPECT_EQ(outcome, Outcome::Stored);
    const auto image = clean.image();
    return {image.begin() + kFirst, image.begin() + kFirst + kCount};
}

struct Faults {
    const char* name;
    std::vector<std::string> args;
};

class FaultSoak : public ::testing::TestWithParam<Faults> {
  protected:
    static void SetUpTestSuite() { reference_ = new std::vector<std::uint16_t>(reference_block()); }
    static void TearDownTestSuite() {
        delete reference_;
        reference_ = nullptr;
    }
    static std::vector<std::uint16_t>* reference_;
};

std::vector<std::uint16_t>* FaultSoak::reference_ = nullptr;

TEST_P(FaultSoak, EveryReadEndsInOneReportedOutcomeAndNothingLandsElsewhere) {
    auto args = GetParam().args;
    args.insert(args.begin(), {"--seed", "11"});
    CoreOnSimulator rig(args);
    ASSERT_TRUE(rig.ready()) << rig.sim().stderr_text();
    ASSERT_EQ(reference_->size(), kCount);

    constexpr int kReads = 8;
    std::map<Outcome, int> seen;
    for (int i = 0; i < kReads; ++i) {
        SCOPED_TRACE(testing::Message() << GetParam().name << ", read " << i);
        const auto outcome = rig.read_block();
        ASSERT_TRUE(outcome) << "the read ended in silence";
        ++seen[*outcome];
        const auto image = rig.image();
        for (int a = 0; a < 256; ++a) {
            const bool in_block = a >= kFirst && a < kFirst + kCount;
            if (*outcome == Outcome::Stored && in_block) {
                ASSERT_EQ(image[a], (*reference_)[a - kFirst]) << "register " << a;
            } else {
                ASSERT_EQ(image[a], kUntouched)
                    << "register " << a << " after " << name_of(*outcome);
            }
        }
    }
    // Nothing is reported late for a read that had already ended.
    const auto boxes = rig.boxes();
    rig.run_for(1200ms);
    EXPECT_EQ(rig.boxes(), boxes);

    std::string summary;
    for (const auto& [outcome, n] : seen)
        summary += std::string(name_of(outcome)) + " " + std::to_string(n) + "  ";
    std::printf("[ %s ] %s\n", GetParam().name, summary.c_str());
}

const std::vector<std::string> kMixed = {"--drop",      "0.01", "--corrupt", "0.01",
                                         "--foreign",   "0.01", "--garbage", "0.01",
                                         "--exception", "0.01", "--split",   "0.01"};

std::vector<std::string> with_split(std::vector<std::string> args) {
    args.insert(args.end(), {"--split", "1"});
    return args;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultSoak,
    ::testing::Values(Faults{"drop", {"--drop", "0.5"}}, Faults{"corrupt", {"--corrupt", "0.7"}},
                      Faults{"foreign", {"--foreign", "0.5"}},
                      Faults{"garbage", {"--garbage", "0.5"}},
                      Faults{"exception", {"--exception", "0.5"}},
                      Faults{"slow", {"--delay-ms", "300"}}, Faults{"mixed", kMixed},
                      Faults{"drop_split", with_split({"--drop", "0.5"})},
                      Faults{"corrupt_split", with_split({"--corrupt", "0.7"})},
                      Faults{"foreign_split", with_split({"--foreign", "0.5"})},
                      Faults{"garbage_split", with_split({"--garbage", "0.5"})},
                      Faults{"exception_split", with_split({"--exception", "0.5"})}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
