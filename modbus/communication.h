#pragma once

#include <array>
#include <cstdint>
#include <mutex>

// The one Modbus transaction in flight. Every field is guarded by lock().
class COMMUNICATION {
  public:
    std::uint8_t waiting = 0;
    std::uint8_t timeout_flag = 0;
    std::uint8_t write_lock = 0;
    std::uint16_t tick = 0;
    std::uint8_t address = 1;
    std::array<std::uint8_t, 512> reply{};
    std::int32_t reply_len = 0;
    std::uint32_t start_addr = 0;

    [[nodiscard]] std::unique_lock<std::mutex> lock() const { return std::unique_lock(mutex_); }

  private:
    mutable std::mutex mutex_;
};
