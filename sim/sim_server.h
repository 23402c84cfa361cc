#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "sim/board_model.h"
#include "sim/fault_injector.h"
#include "sim/line_timing.h"
#include "sim/request_framer.h"

namespace sim {

// The simulator's loop: requests from the line into the model, replies through the fault
// injector back onto the line, and the model's clock. It sleeps in ppoll(); the clock ticks
// only while the motor moves, so an idle simulator wakes for nothing but traffic and signals.
// With a wire, the bytes take the time of a real line: each byte read counts as arrived one
// character time after the one before it, and each reply byte leaves one character time
// after the one before it.
class SimServer {
  public:
    static constexpr std::chrono::milliseconds kTick{20};  // 50 steps a second

    // bits: bits per character of the line (10 for 8N1, 11 for 8E1, 8O1, 8N2).
    SimServer(int port_fd, BoardModel& model, FaultInjector& faults, unsigned baud, unsigned bits,
              bool wire, bool verbose);

    // Another board on the same line: it answers its own address, takes broadcasts and runs
    // its own motor. The model must outlive the server.
    void add_board(BoardModel& model) { boards_.push_back(&model); }

    // Serves until a signal arrives on signal_fd (0) or the line fails (1).
    [[nodiscard]] int run(int signal_fd);

  private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        Clock::time_point due;
        modbus::Frame bytes;
    };

    void serve(const modbus::Frame& request, Clock::time_point now);
    [[nodiscard]] bool read_line(Clock::time_point now);
    // Hands the bytes that have arrived by `now` to the framer and serves what they complete.
    void take_arrived(Clock::time_point now);
    void send_due(Clock::time_point now);
    void log(const char* direction, const modbus::Frame& bytes) const;

    int port_fd_;
    std::vector<BoardModel*> boards_;
    FaultInjector& faults_;
    RequestFramer framer_;
    std::optional<LineTiming> wire_;
    bool verbose_;
    // With a wire: bytes read but still on their way, with the moment each arrives.
    std::deque<std::pair<Clock::time_point, std::uint8_t>> arriving_;
    std::deque<Pending> outgoing_;
    Clock::time_point last_step_ = Clock::now();
};

}  // namespace sim
