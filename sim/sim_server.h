#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/board_model.h"
#include "sim/fault_injector.h"
#include "sim/line_timing.h"
#include "sim/request_framer.h"
#include "sim/tcp_listener.h"
#include "sim/unique_fd.h"

namespace sim {

// The simulator's loop: requests from the line into the model, replies through the fault
// injector back onto the line, and the model's clock. It sleeps in ppoll(); the clock ticks
// only while the motor moves, so an idle simulator wakes for nothing but traffic and signals.
// With a wire, the bytes take the time of a real line: each byte read counts as arrived one
// character time after the one before it, and each reply byte leaves one character time
// after the one before it.
//
// With a TCP listener the same boards are also served to one TCP client at a time, as a serial
// device server in its raw mode passes a line on: RTU frames unchanged, framed apart from the
// line's (no wire time: the network has its own). A second client is turned away with a log
// line; when the client goes, the next may come.
class SimServer {
  public:
    static constexpr std::chrono::milliseconds kTick{20};  // 50 steps a second

    // bits: bits per character of the line (10 for 8N1, 11 for 8E1, 8O1, 8N2).
    SimServer(int port_fd, BoardModel& model, FaultInjector& faults, unsigned baud, unsigned bits,
              bool wire, bool verbose);

    // Another board on the same line: it answers its own address, takes broadcasts and runs
    // its own motor. The model must outlive the server.
    void add_board(BoardModel& model) { boards_.push_back(&model); }
    // Serves TCP clients from this listener too; it must outlive the server.
    void add_listener(const TcpListener& listener) { listener_ = &listener; }

    // Serves until a signal arrives on signal_fd (0) or the line fails (1).
    [[nodiscard]] int run(int signal_fd);

  private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        Clock::time_point due;
        modbus::Frame bytes;
    };
    // One way requests come in: the line, or the TCP client.
    struct Line {
        int fd = -1;
        RequestFramer framer;
        bool wire = false;  // takes the wire's time
        // With a wire: bytes read but still on their way, with the moment each arrives.
        std::deque<std::pair<Clock::time_point, std::uint8_t>> arriving;
        std::deque<Pending> outgoing;
    };

    void serve(Line& line, const modbus::Frame& request, Clock::time_point now);
    // False when the line failed or ended; why says how.
    [[nodiscard]] bool read_line(Line& line, Clock::time_point now, std::string& why);
    // Hands the bytes that have arrived by `now` to the framer and serves what they complete.
    void take_arrived(Line& line, Clock::time_point now);
    void send_due(Line& line, Clock::time_point now);
    void consider_deadlines(const Line& line, std::optional<Clock::time_point>& wake) const;
    void log(const char* direction, const modbus::Frame& bytes) const;
    // A client knocked: taken when none is served, else turned away.
    void take_client();
    void drop_client(const std::string& why);

    std::vector<BoardModel*> boards_;
    FaultInjector& faults_;
    std::chrono::microseconds silence_;
    std::optional<LineTiming> wire_;
    bool verbose_;
    Line line_;
    const TcpListener* listener_ = nullptr;
    UniqueFd client_;
    std::string client_peer_;
    Line tcp_;
    Clock::time_point last_step_ = Clock::now();
};

}  // namespace sim
