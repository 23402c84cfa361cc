// Round-trip time of a 22-register read through our transaction path (guarded send ->
// reply handed on to the dispatcher) against servosim on a pseudo-terminal, beside
// libmodbus's modbus_read_registers against the same simulator in the same run.

#include <modbus.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

#include "link/communication.h"
#include "serial/termios_serial.h"
#include "tests/support/sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Stats {
    double p50_us;
    double p99_us;
};

Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)]};
}

std::vector<double> ours(const std::string& path, int rounds) {
    serial::TermiosSerial serial;
    USART usart(serial);
    std::atomic<std::uint8_t> english{0};
    COMMUNICATION link(usart, english);
    std::mutex m;
    std::condition_variable cv;
    // The reply is handed on when the link wakes the worker: stamp that moment.
    Clock::time_point handed_on{};
    link.attach(nullptr, [&] {
        std::lock_guard g(m);
        handed_on = Clock::now();
        cv.notify_all();
    });
    usart.port = path;
    if (serial.serial_open(path) != 0 || serial.serial_set_line(path, 16, 3) != 0 ||
        serial.serial_on_receive(
            path, [&](const std::string& p) { link.receive_handler(p); }, 1) != 0) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return {};
    }
    link.set_port_open(true);

    std::vector<double> samples;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = Clock::now();
        {
            auto c = link.command(false);
            c.read_registers(16, 22);
        }
        std::optional<COMMUNICATION::Reply> reply;
        std::unique_lock lock(m);
        const auto deadline = t0 + std::chrono::seconds(1);
        while (!(reply = link.take_reply()) && Clock::now() < deadline) {
            cv.wait_until(lock, std::min(deadline, Clock::now() + std::chrono::milliseconds(5)));
        }
        const auto t1 = handed_on;
        if (!reply) {
            std::fprintf(stderr, "ours: no reply in round %d\n", i);
            (void)link.take_timeout();
            link.waiting = 0;
            continue;
        }
        samples.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    (void)serial.serial_close(path);
    return samples;
}

std::vector<double> theirs(const std::string& path, int rounds) {
    modbus_t* ctx = modbus_new_rtu(path.c_str(), 115200, 'N', 8, 1);
    std::vector<double> samples;
    if (ctx == nullptr || modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "libmodbus cannot open %s\n", path.c_str());
        if (ctx)
            modbus_free(ctx);
        return samples;
    }
    std::uint16_t regs[22];
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = Clock::now();
        const int n = modbus_read_registers(ctx, 16, 22, regs);
        const auto t1 = Clock::now();
        if (n == 22)
            samples.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    modbus_close(ctx);
    modbus_free(ctx);
    return samples;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
    SimProcess sim;
    if (!sim.ready()) {
        std::fprintf(stderr, "servosim did not start\n");
        return 1;
    }
    // Warm both paths up once, then measure them alternately in halves so that drift in the
    // machine's load affects both alike.
    (void)ours(sim.path(), 50);
    (void)theirs(sim.path(), 50);
    std::vector<double> a, b;
    for (int half = 0; half < 2; ++half) {
        auto x = ours(sim.path(), rounds / 2);
        auto y = theirs(sim.path(), rounds / 2);
        a.insert(a.end(), x.begin(), x.end());
        b.insert(b.end(), y.begin(), y.end());
    }
    if (a.empty() || b.empty())
        return 1;
    const Stats s_ours = stats(a), s_lib = stats(b);
    std::printf("22-register read round trip over a pseudo-terminal, %zu / %zu samples\n", a.size(),
                b.size());
    std::printf("  servocfg transaction path: p50 %8.1f us   p99 %8.1f us\n", s_ours.p50_us,
                s_ours.p99_us);
    std::printf("  libmodbus read_registers:  p50 %8.1f us   p99 %8.1f us\n", s_lib.p50_us,
                s_lib.p99_us);
    std::printf("  ratio p50 ours/libmodbus: %.2f (target <= 1.50)\n",
                s_ours.p50_us / s_lib.p50_us);
    return 0;
}
