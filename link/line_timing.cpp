/*
 * Computes line times in whole numbers, rounding up at each division so that a wait is not cut
 * short; of decodes the port codes into the two values the other methods work from.
 */
#include "link/line_timing.h"

#include <algorithm>
#include <array>

LineTiming LineTiming::of(std::uint16_t baud_code, int mode_word) {
    constexpr std::array<int, 5> kBauds{9600, 19200, 38400, 57600, 115200};
    const int index = baud_code >= 12 && baud_code <= 16 ? baud_code - 12 : 0;
    const int data_bits = 5 + (mode_word & 0x3);
    const int parity_bits = (mode_word & 0x8) != 0 ? 1 : 0;
    const int stop_bits = (mode_word & 0x4) != 0 ? 2 : 1;
    // Mode word 0x0B gives 8 data bits, parity and one stop bit: 1 + 8 + 1 + 1 = 11.
    return {kBauds[static_cast<std::size_t>(index)], 1 + data_bits + parity_bits + stop_bits};
}

std::chrono::microseconds LineTiming::characters(int count) const {
    const long long bits = static_cast<long long>(count) * bits_per_character;
    // Keeps a baud of 0 from dividing by zero.
    const long long rate = std::max(1, baud);
    return std::chrono::microseconds((bits * 1'000'000 + rate - 1) / rate);
}

std::chrono::milliseconds LineTiming::quiet_after_timeout() const {
    // 3.5 characters are 7 half characters.
    const long long half_bits = 7LL * bits_per_character;
    // The rate is doubled to match the half bits. At 9600 baud, 10-bit characters give 3646 us,
    // with the hold 19646 us, so 20 ms; 11-bit ones give 4011 us and 21 ms.
    const long long rate = 2LL * std::max(1, baud);
    const std::chrono::microseconds silence((half_bits * 1'000'000 + rate - 1) / rate);
    const auto quiet = std::chrono::ceil<std::chrono::milliseconds>(silence + kAdapterHold);
    return std::max(kQuietFloor, quiet);
}
