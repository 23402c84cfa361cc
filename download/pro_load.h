#pragma once

#include <cstdint>

// State of the program download pump.
class PRO_LOAD {
public:
    std::uint8_t active = 0;
    std::uint16_t next_record = 0;
};
