#pragma once

#include <chrono>
#include <thread>

// Waits, looking every millisecond, until the condition holds; false when it did not within
// the limit. For conditions that another thread makes true.
template <typename Condition>
bool eventually(Condition condition,
                std::chrono::milliseconds within = std::chrono::milliseconds(3000)) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
