#pragma once

#include <atomic>
#include <cstdint>

// The tick divider: driven every 10 ms by Timer1 on the UI thread, it raises a flag each
// second, minute and hour. A raised flag stays up for one 100 ms step unless its consumer
// lowers it first. The flags are atomic because the worker tests and lowers flag_1s.
class SYS_TIMER {
  public:
    std::uint16_t tick_count = 0;  // 10 ms ticks since the last 100 ms step, 0..9
    std::atomic<std::uint8_t> flag_1s{0};
    std::atomic<std::uint8_t> flag_1min{0};
    std::atomic<std::uint8_t> flag_1h{0};
    std::uint16_t count_100ms = 0;  // 100 ms steps since the last full second, 0..9
    std::uint16_t count_1s = 0;     // seconds since the last full minute, 0..59
    std::uint16_t count_1min = 0;   // minutes since the last full hour, 0..59

    // The 100 ms step.
    void step();

    // One 10 ms tick: counts tick_count and runs step() every tenth tick. Returns true when
    // that step raised flag_1s.
    bool tick();

    // The worker's test-and-lower of flag_1s, as one atomic step.
    [[nodiscard]] bool take_flag_1s() { return flag_1s.exchange(0) != 0; }
};
