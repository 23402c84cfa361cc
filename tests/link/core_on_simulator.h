#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/tmainform.h"
#include "serial/termios_serial.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "ui/memory_form.h"

// How one request ended, as the operator sees it.
enum class Outcome { Stored, CrcWarning, DeviceError, Timeout };
[[nodiscard]] const char* name_of(Outcome o);

// servocfg's core as main() puts it together, over the real serial layer, beside a servosim
// child; the test's thread plays the UI thread: it sends and drives Timer1 by the clock.
class CoreOnSimulator {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::uint16_t kUntouched = 0xA5A5;

    explicit CoreOnSimulator(const std::vector<std::string>& sim_args);
    ~CoreOnSimulator();

    [[nodiscard]] bool ready() const { return main_ && context_.usart.port_open == 1; }
    [[nodiscard]] SimProcess& sim() { return sim_; }
    [[nodiscard]] Tmainform& main() { return *main_; }
    [[nodiscard]] AppContext& context() { return context_; }
    [[nodiscard]] ui::MemoryForm& form() { return form_; }

    // Fills the register image with kUntouched, sends what `send` sends once the link takes
    // it, and waits for the request's end; nullopt when it never ended (or never went out).
    std::optional<Outcome> exchange(const std::function<void()>& send);
    // The motor parameter page's read (64..82).
    std::optional<Outcome> read_block();
    // A read or write of registers straight through the link, no page involved.
    std::optional<Outcome> read_registers(std::uint16_t start, std::uint16_t count);
    std::optional<Outcome> write_registers(std::uint16_t start, std::vector<std::uint16_t> words);

    // Plays Timer1 for this long: every 10 ms tick that falls due, in order.
    void run_for(Clock::duration span);

    [[nodiscard]] std::vector<std::uint16_t> image() const;
    [[nodiscard]] std::size_t boxes() const { return form_.boxes().size(); }

  private:
    // Something was shown in the control since the request began.
    [[nodiscard]] bool shown(const char* control) const;
    void fill_image(std::uint16_t value);

    SimProcess sim_;
    TempDir dir_;
    serial::TermiosSerial serial_;
    AppContext context_{serial_};
    ui::MemoryForm form_;
    std::unique_ptr<Tmainform> main_;
    Clock::time_point next_tick_ = Clock::now();
};
