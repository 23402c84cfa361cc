#include "modbus/hex_text.h"

namespace modbus {

// Each byte becomes three characters, high digit first, so 0A FF ends with a space after the last
// F.
std::string hex_text(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::uint8_t b : bytes) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0x0F]);
        text.push_back(' ');
    }
    return text;
}

}  // namespace modbus
