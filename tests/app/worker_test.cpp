#include "app/worker.h"

#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

template <typename Predicate>
bool wait_until(Predicate done, std::chrono::milliseconds deadline = 5s) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

std::chrono::nanoseconds thread_cpu_time() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

TEST(Worker, IdlesBetweenPassesInsteadOfSpinning) {
    app::Worker worker;
    std::atomic<int> passes{0};
    std::atomic<std::int64_t> cpu_ns{0};
    ASSERT_TRUE(worker.start([&] {
        ++passes;
        cpu_ns = thread_cpu_time().count();
    }));
    ASSERT_TRUE(wait_until([&] { return passes >= 2; }));
    const int passes_before = passes;
    const auto cpu_before = cpu_ns.load();
    const auto wall_before = std::chrono::steady_clock::now();
    // A measurement window, not synchronisation: an idle worker does a pass about every
    // 20 ms in it, a spinning one hundreds of thousands.
    std::this_thread::sleep_for(300ms);
    const auto wall = std::chrono::steady_clock::now() - wall_before;
    const int passes_in_window = passes - passes_before;
    const auto cpu = std::chrono::nanoseconds(cpu_ns - cpu_before);
    worker.stop();

    const auto wall_ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall).count();
    EXPECT_LE(passes_in_window, wall_ms / 20 + 5);
    EXPECT_LT(cpu * 10, wall) << "worker used " << cpu.count() << " ns of CPU time";
}

TEST(Worker, WakeRunsAPassAndStopEndsTheWaitAtOnce) {
    // A long period: only wake() and stop() can end a wait within the deadlines below.
    app::Worker worker(std::chrono::hours(1));
    std::atomic<int> passes{0};
    ASSERT_TRUE(worker.start([&] { ++passes; }));
    ASSERT_TRUE(wait_until([&] { return passes == 1; }));
    EXPECT_TRUE(worker.running());
    worker.wake();
    EXPECT_TRUE(wait_until([&] { return passes == 2; }));

    auto stopped = std::async(std::launch::async, [&] { worker.stop(); });
    EXPECT_EQ(stopped.wait_for(5s), std::future_status::ready);
    stopped.get();
    EXPECT_FALSE(worker.running());
    worker.stop();  // idempotent
}

TEST(Worker, StartsOnlyOnce) {
    app::Worker worker;
    ASSERT_TRUE(worker.start([] {}));
    EXPECT_FALSE(worker.start([] {}));
    worker.stop();
}

}  // namespace
