/*
 * Turns the texts of the form into a Modbus RTU frame or an error text, without touching a widget.
 * build_request parses the fields in a fixed order, stops at the first bad one, then narrows the
 * numbers and passes them to the builder of the chosen function. check_upper_limit judges a single
 * field while it is being edited. Neither keeps state: a refusal goes back to the caller as text
 * in the result.
 */
#include "rtu_demo/frame_request.h"

#include <vector>

#include "text/number_text.h"

namespace rtu_demo {

// A combo search without a match gives -1, which lands in the default branch and means no
// function.
std::optional<FrameFunction> function_from_item(int item) {
    switch (item) {
        case 0:
            return FrameFunction::kReadRegisters;
        case 1:
            return FrameFunction::kWriteRegister;
        case 2:
            return FrameFunction::kWriteRegisters;
        default:
            return std::nullopt;
    }
}

BuildResult build_request(const FieldTexts& fields, std::optional<FrameFunction> function) {
    const auto start = text::parse_integer(fields.start);
    if (!start) {
        return {std::nullopt, text::invalid_integer(fields.start)};
    }
    const auto count = text::parse_integer(fields.count);
    if (!count) {
        return {std::nullopt, text::invalid_integer(fields.count)};
    }
    const auto slave = text::parse_integer(fields.slave);
    if (!slave) {
        return {std::nullopt, text::invalid_integer(fields.slave)};
    }
    // Every value is converted whatever the function, so a bad value stops even a read.
    std::array<std::uint16_t, kValueCount> values{};
    for (std::size_t k = 0; k < kValueCount; ++k) {
        const auto value = text::parse_integer(fields.values[k]);
        if (!value) {
            return {std::nullopt, text::invalid_integer(fields.values[k])};
        }
        // Only the low 16 bits are kept, so -1 is stored as 65535.
        values[k] = static_cast<std::uint16_t>(*value);
    }
    // Tested after the conversions, so a bad field is reported even when no function is chosen.
    if (!function) {
        return {};
    }

    // The upper limits are enforced by the form's change handlers, not here. The casts keep the
    // low bits, so a slave of -1 becomes 255.
    const auto slave8 = static_cast<std::uint8_t>(*slave);
    const auto start16 = static_cast<std::uint16_t>(*start);
    switch (*function) {
        case FrameFunction::kReadRegisters:
            return {
                modbus::build_read_registers(slave8, start16, static_cast<std::uint16_t>(*count)),
                {}};
        // Function 06 sends the first value only and ignores the count.
        case FrameFunction::kWriteRegister:
            return {modbus::build_write_register(slave8, start16, values[0]), {}};
        case FrameFunction::kWriteRegisters:
            break;
    }
    // The count sizes the frame and picks the values, so only 0..32 is usable; a negative
    // count would otherwise become a huge length.
    if (*count < 0 || *count > static_cast<std::int32_t>(kValueCount)) {
        return {std::nullopt, "'" + fields.count + "' is not a valid register count (0..32)"};
    }
    // A view into the local array, valid only during this call. A count of 3 passes values 1 to 3,
    // and 0 passes an empty span.
    const std::span<const std::uint16_t> used(values.data(), static_cast<std::size_t>(*count));
    return {modbus::build_write_registers(slave8, start16, used), {}};
}

LimitResult check_upper_limit(std::string_view text, std::int32_t limit) {
    const auto number = text::parse_integer(text);
    if (!number) {
        return {std::nullopt, text::invalid_integer(text)};
    }
    // A number equal to the limit is accepted, so the replacement text itself passes when it is
    // checked again.
    if (*number > limit) {
        return {std::to_string(limit), {}};
    }
    return {};
}

}  // namespace rtu_demo
