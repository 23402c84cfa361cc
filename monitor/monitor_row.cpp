/*
 * Extracts the target and size of a request from its raw bytes, with the layout chosen by the
 * function code in the second byte. A frame too short for its layout, or an unlisted function,
 * leaves `known` false, though the function code is still filled in.
 */
#include "monitor/monitor_row.h"

#include "modbus/frames.h"

namespace monitor {
namespace {
// High byte first: 0x01, 0x02 gives 0x0102. Nothing checks the length here, so callers must do so
// beforehand.
std::uint16_t be16(std::span<const std::uint8_t> f, std::size_t i) {
    return static_cast<std::uint16_t>(f[i] << 8 | f[i + 1]);
}
std::uint32_t be32(std::span<const std::uint8_t> f, std::size_t i) {
    return static_cast<std::uint32_t>(be16(f, i)) << 16 | be16(f, i + 2);
}
}  // namespace

RequestInfo decode_request(std::span<const std::uint8_t> frame) {
    RequestInfo info;
    if (frame.size() < 2)
        return info;
    info.function = frame[1];
    switch (frame[1]) {
        case modbus::kReadHolding:
        case modbus::kWriteMultiple:
            if (frame.size() < 6)
                return info;
            info.start = be16(frame, 2);
            info.count = be16(frame, 4);
            info.known = true;
            break;
        case modbus::kWriteSingle:
            if (frame.size() < 6)
                return info;
            info.start = be16(frame, 2);
            info.count = 1;
            info.value = be16(frame, 4);
            info.known = true;
            break;
        case modbus::kReadMemory:
        case modbus::kWriteMemory:
            // The address takes four bytes here, which moves the count to bytes 6 and 7.
            if (frame.size() < 8)
                return info;
            info.start = be32(frame, 2);
            info.count = be16(frame, 6);
            info.known = true;
            break;
        default:
            break;
    }
    return info;
}

}  // namespace monitor
