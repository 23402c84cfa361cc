// Round-trip time of a 22-register read through our transaction path beside libmodbus's
// modbus_read_registers, each against its own servosim on a pseudo-terminal, alternating in
// small blocks so that drift in the machine's load affects both alike. Our path runs twice:
// as the window runs it with the bus monitor closed, and with the monitor listening (its
// collector takes every frame event; a thread plays the window's refresh and moves the
// batches into the bounded log and the figures every 50 ms).
//
// Both clocks stop at the same point: the thread that will use the reply holds the 22
// decoded registers. For ours that thread plays the worker: it sleeps until the link's wake
// hook, takes the reply, checks its CRC and decodes it, as libmodbus does before it returns.

#include <modbus.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/communication.h"
#include "modbus/frames.h"
#include "monitor/event_collector.h"
#include "monitor/event_log.h"
#include "monitor/link_statistics.h"
#include "serial/termios_serial.h"
#include "tests/support/sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint16_t kStart = 16;
constexpr std::uint16_t kCount = 22;
using Registers = std::array<std::uint16_t, kCount>;

double micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// The bus monitor's side of the window, without the window: the collector listens on the
// link, and a thread takes its batches 50 ms after the first event of each, as the window's
// refresh timer does, into the log and the figures.
class MonitorListening {
  public:
    MonitorListening()
        : collector_([this] {
              {
                  std::lock_guard g(mutex_);
                  due_ = true;
              }
              cv_.notify_one();
          }),
          thread_([this] { run(); }) {}
    ~MonitorListening() {
        {
            std::lock_guard g(mutex_);
            stop_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }
    MonitorListening(const MonitorListening&) = delete;
    MonitorListening& operator=(const MonitorListening&) = delete;

    [[nodiscard]] FrameListener& listener() { return collector_; }
    [[nodiscard]] std::uint64_t requests() {
        std::lock_guard g(mutex_);
        return statistics_.figures().requests;
    }

  private:
    void run() {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            cv_.wait(lock, [this] { return stop_ || due_; });
            if (stop_)
                break;
            cv_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stop_; });
            due_ = false;
            const auto batch = collector_.take();
            for (const auto& row : batch.rows) {
                statistics_.add(row);
                log_.push(row, std::span<const std::uint8_t>(batch.bytes.data() + row.byte_offset,
                                                             row.byte_count));
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    bool due_ = false;
    bool stop_ = false;
    monitor::EventCollector collector_;
    monitor::EventLog log_;
    monitor::LinkStatistics statistics_;
    std::thread thread_;
};

// Our link on its own port, with the measuring thread as the one the wake hook wakes.
class OurSide {
  public:
    explicit OurSide(const std::string& path, FrameListener* listener = nullptr)
        : path_(path), usart_(serial_), link_(usart_, english_) {
        link_.set_frame_listener(listener);
        link_.attach(nullptr, [this] {
            {
                std::lock_guard g(mutex_);
                woken_ = true;
                woken_at_ = Clock::now();
            }
            woken_cv_.notify_one();
        });
        usart_.port = path_;
        open_ = serial_.serial_open(path_) == 0 && serial_.serial_set_line(path_, 16, 3) == 0 &&
                serial_.serial_on_receive(
                    path_, [this](const std::string& p) { link_.receive_handler(p); }, 1) == 0;
        link_.set_port_open(open_);
    }
    ~OurSide() {
        link_.detach();
        (void)serial_.serial_close(path_);
    }
    OurSide(const OurSide&) = delete;
    OurSide& operator=(const OurSide&) = delete;

    [[nodiscard]] bool open() const { return open_; }

    struct Sample {
        double total_us;
        double handover_us;  // from the reader's wake hook to here, this round's own stamp
    };

    // One read: the time until this thread holds the decoded registers, or nothing.
    std::optional<Sample> round(Registers& out) {
        {
            std::lock_guard g(mutex_);
            woken_ = false;
        }
        const auto t0 = Clock::now();
        {
            auto command = link_.command(false);
            command.read_registers(kStart, kCount);
        }
        bool woken = false;
        Clock::time_point woken_at;
        {
            std::unique_lock lock(mutex_);
            woken =
                woken_cv_.wait_until(lock, t0 + std::chrono::seconds(1), [this] { return woken_; });
            woken_at = woken_at_;
        }
        std::optional<COMMUNICATION::Reply> reply;
        if (woken)
            reply = link_.take_reply();
        if (!reply || !decode(reply->bytes, out)) {
            // No tick timer runs here, so nothing would ever end the wait: end it by hand.
            auto guard = link_.lock();
            link_.waiting = 0;
            return std::nullopt;
        }
        const auto t1 = Clock::now();
        return Sample{micros(t1 - t0), micros(t1 - woken_at)};
    }

  private:
    static bool decode(const std::vector<std::uint8_t>& frame, Registers& out) {
        if (frame.size() != 5u + 2u * kCount || !modbus::reply_intact(frame))
            return false;
        for (std::size_t i = 0; i < kCount; ++i)
            out[i] = static_cast<std::uint16_t>(frame[3 + 2 * i] << 8 | frame[4 + 2 * i]);
        return true;
    }

    std::string path_;
    serial::TermiosSerial serial_;
    USART usart_;
    std::atomic<std::uint8_t> english_{0};
    COMMUNICATION link_;
    bool open_ = false;
    std::mutex mutex_;
    std::condition_variable woken_cv_;
    bool woken_ = false;
    Clock::time_point woken_at_;
};

class LibmodbusSide {
  public:
    explicit LibmodbusSide(const std::string& path)
        : ctx_(modbus_new_rtu(path.c_str(), 115200, 'N', 8, 1)) {
        open_ = ctx_ != nullptr && modbus_set_slave(ctx_, 1) == 0 && modbus_connect(ctx_) == 0;
    }
    ~LibmodbusSide() {
        if (ctx_ == nullptr)
            return;
        modbus_close(ctx_);
        modbus_free(ctx_);
    }
    LibmodbusSide(const LibmodbusSide&) = delete;
    LibmodbusSide& operator=(const LibmodbusSide&) = delete;

    [[nodiscard]] bool open() const { return open_; }

    std::optional<double> round(Registers& out) {
        const auto t0 = Clock::now();
        if (modbus_read_registers(ctx_, kStart, kCount, out.data()) != kCount)
            return std::nullopt;
        return micros(Clock::now() - t0);
    }

  private:
    modbus_t* ctx_;
    bool open_ = false;
};

struct Stats {
    double p50_us;
    double p99_us;
};

Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)]};
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    constexpr int kBlock = 10;
    // A port opens exclusively, so each side has its own simulator.
    SimProcess sim_ours;
    SimProcess sim_monitored;
    SimProcess sim_theirs;
    if (!sim_ours.ready() || !sim_monitored.ready() || !sim_theirs.ready()) {
        std::fprintf(stderr, "servosim did not start\n");
        return 1;
    }
    MonitorListening monitor;
    OurSide ours(sim_ours.path());
    OurSide monitored(sim_monitored.path(), &monitor.listener());
    LibmodbusSide theirs(sim_theirs.path());
    if (!ours.open() || !monitored.open() || !theirs.open()) {
        std::fprintf(stderr, "cannot open the simulators' pseudo-terminals\n");
        return 1;
    }

    Registers regs{};
    volatile unsigned sink = 0;  // the decoded values are used, so no side can skip decoding
    auto use = [&] {
        for (const std::uint16_t r : regs)
            sink = sink + r;
    };
    struct Samples {
        std::vector<double> total_us, handover_us;
        int failed = 0;
    };
    Samples s_ours, s_monitored;
    std::vector<double> theirs_us;
    int failed_theirs = 0;
    auto run_ours = [&](OurSide& side, Samples& into, int n, bool keep) {
        for (int i = 0; i < n; ++i) {
            const auto sample = side.round(regs);
            if (!sample) {
                into.failed += keep ? 1 : 0;
                continue;
            }
            use();
            if (keep) {
                into.total_us.push_back(sample->total_us);
                into.handover_us.push_back(sample->handover_us);
            }
        }
    };
    auto run_theirs = [&](int n, bool keep) {
        for (int i = 0; i < n; ++i) {
            const auto us = theirs.round(regs);
            if (!us) {
                failed_theirs += keep ? 1 : 0;
                continue;
            }
            use();
            if (keep)
                theirs_us.push_back(*us);
        }
    };
    run_ours(ours, s_ours, 50, false);  // warm all paths up
    run_ours(monitored, s_monitored, 50, false);
    run_theirs(50, false);
    for (int done = 0; done < rounds; done += kBlock) {
        const int n = std::min(kBlock, rounds - done);
        run_ours(ours, s_ours, n, true);
        run_ours(monitored, s_monitored, n, true);
        run_theirs(n, true);
    }
    if (s_ours.total_us.empty() || s_monitored.total_us.empty() || theirs_us.empty())
        return 1;

    const Stats o = stats(s_ours.total_us), h = stats(s_ours.handover_us);
    const Stats m = stats(s_monitored.total_us), l = stats(theirs_us);
    std::printf("22-register read round trip over a pseudo-terminal, %zu / %zu / %zu samples",
                s_ours.total_us.size(), s_monitored.total_us.size(), theirs_us.size());
    std::printf(" (failed rounds: %d / %d / %d)\n", s_ours.failed, s_monitored.failed,
                failed_theirs);
    std::printf(
        "  measured: from before the request is built and sent until the thread that uses the\n"
        "  reply holds its 22 decoded registers; each side on its own servosim, all ports open,\n"
        "  alternating every %d requests\n",
        kBlock);
    std::printf("  servocfg transaction path:  p50 %8.1f us   p99 %8.1f us\n", o.p50_us, o.p99_us);
    std::printf(
        "    of which wake hook to decoded registers in the woken thread:"
        " p50 %.1f us   p99 %.1f us\n",
        h.p50_us, h.p99_us);
    std::printf(
        "  same, bus monitor listening: p50 %8.1f us   p99 %8.1f us   (%llu requests in its log so "
        "far)\n",
        m.p50_us, m.p99_us, static_cast<unsigned long long>(monitor.requests()));
    std::printf("  libmodbus read_registers:   p50 %8.1f us   p99 %8.1f us\n", l.p50_us, l.p99_us);
    std::printf("  ratio ours/libmodbus: p50 %.2f (target <= 1.20)   p99 %.2f\n",
                o.p50_us / l.p50_us, o.p99_us / l.p99_us);
    std::printf("  ratio monitor listening/not: p50 %.3f (target <= 1.05)   p99 %.3f\n",
                m.p50_us / o.p50_us, m.p99_us / o.p99_us);
    return 0;
}
