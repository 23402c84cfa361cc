#include "app/worker.h"

#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "tests/support/eventually.h"

namespace {

using namespace std::chrono_literals;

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
    ASSERT_TRUE(eventually([&] { return passes == 1; }, 5s));
    // A measurement window, not synchronisation: an unwoken worker makes no pass in it at
    // all, a polling one a pass per period and a spinning one hundreds of thousands.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(passes, 1);

    worker.wake();
    EXPECT_TRUE(eventually([&] { return passes == 2; }, 5s));
    const auto cpu_before = cpu_ns.load();
    for (int i = 0; i < 3; ++i) {
        const int before = passes;
        worker.wake();
        EXPECT_TRUE(eventually([&] { return passes > before; }, 5s));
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
