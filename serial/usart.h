#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "serial/serial_api.h"

// Port choice, line codes and receive accumulation. One instance for the whole run; its
// destruction closes the port.
class USART {
  public:
    explicit USART(serial::SerialApi& api) : api_(api) {}
    ~USART() { (void)api_.serial_close(port); }
    USART(const USART&) = delete;
    USART& operator=(const USART&) = delete;

    [[nodiscard]] int mode_word() const { return parity_code | data_bits_code | stop_bits_code; }
    [[nodiscard]] serial::SerialApi& api() { return api_; }

    std::string port;  // port name; empty = none chosen
    std::uint16_t baud_code = 12;
    std::uint16_t data_bits_code = 3;
    std::uint16_t stop_bits_code = 0;
    std::uint16_t parity_code = 0;
    std::uint16_t rx_count = 0;
    std::uint8_t port_open = 0;
    std::uint8_t auto_refresh = 0;
    std::array<std::uint8_t, 512> rx_buffer{};

  private:
    serial::SerialApi& api_;
};
