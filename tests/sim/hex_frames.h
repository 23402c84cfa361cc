#pragma once

#include <cstdint>
#include <string>

#include "modbus/frames.h"

namespace sim_test {

// "01 03 00 10" -> bytes; test frames are written as literal hex.
inline modbus::Frame hex(const std::string& text) {
    modbus::Frame f;
    std::string digits;
    for (char c : text) {
        if (c != ' ') {
            digits += c;
        }
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        f.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return f;
}

}  // namespace sim_test
