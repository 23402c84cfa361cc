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

TEST(Worker, SleepsUntilWokenInsteadOfPolling) {
    app::Worker worker;
    std::atomic<int> passes{0};
    std::atomic<std::int64_t> cpu_ns{0};
    ASSERT_TRUE(worker.start([&] {
        ++passes;
        cpu_ns = thread_cpu_time().count();
    }));
    ASSERT_TRUE(wait_until([&] { return passes == 1; }));
    // A measurement window, not synchronisation: an unwoken worker makes no pass in it at
    // all, a polling one a pass per period and a spinning one hundreds of thousands.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(passes, 1);

    worker.wake();
    EXPECT_TRUE(wait_until([&] { return passes == 2; }));
    const auto cpu_before = cpu_ns.load();
    for (int i = 0; i < 3; ++i) {
        const int before = passes;
        worker.wake();
        EXPECT_TRUE(wait_until([&] { return passes > before; }));
    }
    EXPECT_LT(std::chrono::nanoseconds(cpu_ns - cpu_before), 100ms);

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
