#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "modbus/frames.h"

namespace rtu_demo {

inline constexpr std::size_t kValueCount = 32;

// Upper limits the change handlers of the count, slave and start fields enforce.
inline constexpr std::int32_t kCountLimit = 32;
inline constexpr std::int32_t kSlaveLimit = 255;
inline constexpr std::int32_t kStartLimit = 65535;

// The field texts as the operator left them.
struct FieldTexts {
    std::string start;                            // Edit3
    std::string count;                            // Edit2
    std::string slave;                            // Edit5
    std::array<std::string, kValueCount> values;  // Edit4, Edit6 .. Edit36
};

// The function code items of the combo box, in item order.
enum class FrameFunction { kReadRegisters = 0, kWriteRegister = 1, kWriteRegisters = 2 };

[[nodiscard]] std::optional<FrameFunction> function_from_item(int item);

struct BuildResult {
    std::optional<modbus::Frame> frame;  // nothing when refused or no function was chosen
    std::string error;                   // for the error report, without the full stop
};

// Converts all 35 texts (start, count, slave, values 1..32; the first failure stops the build),
// then builds the frame of the chosen function. Without a function nothing is built and nothing
// is reported. A function 16 count outside 0..32 is refused: it cannot size the frame.
[[nodiscard]] BuildResult build_request(const FieldTexts& fields,
                                        std::optional<FrameFunction> function);

struct LimitResult {
    std::optional<std::string> replacement;  // the text the field takes instead
    std::string error;                       // for the error report, without the full stop
};

// What a change handler does with its field's new text: a number above the limit becomes the
// limit; numbers below the lower end are left alone; a text that is not an integer is reported.
[[nodiscard]] LimitResult check_upper_limit(std::string_view text, std::int32_t limit);

}  // namespace rtu_demo
