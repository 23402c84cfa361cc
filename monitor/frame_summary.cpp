/*
 * Turns a monitor row and its bytes into short texts in Chinese or English. The row's kind decides
 * how the bytes are read: as a port's text, or as a frame with the slave address first, the
 * function second and, in an exception, the code third. Requests are decoded from their own bytes,
 * while replies are described through the request stored in the row. Lengths are tested before a
 * byte is read, so a short frame gives an empty field or a fallback.
 */
#include "monitor/frame_summary.h"

#include <array>
#include <cstdio>

#include "modbus/exception_names.h"
#include "modbus/frames.h"

namespace monitor {
namespace {

using Kind = FrameEvent::Kind;

// The Chinese text comes before the English one, although the flag is true for English. The chosen
// pointer is returned as it is, so the text must outlive its use; literals do.
const char* pick(bool english, const char* chinese, const char* english_text) {
    return english ? english_text : chinese;
}

std::string hex2(unsigned value) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "%02X", value & 0xFFu);
    return text.data();
}

std::string memory_address(std::uint32_t address) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "0x%08X", static_cast<unsigned>(address));
    return text.data();
}

// Both ends are included: 64 with count 19 gives "64..82". Count 0 gives the start twice instead
// of stepping below it. The sum is 32 bits wide, so a range passing 65535 shows a larger number
// and does not wrap to 0.
std::string range(std::uint32_t start, std::uint16_t count) {
    const std::uint32_t last = start + (count > 0 ? count - 1u : 0u);
    return std::to_string(start) + ".." + std::to_string(last);
}

// What the request asks for: "读 64..82 (19)", "写 160..183", "写 160 = 5", ...
std::string request_text(const RequestInfo& r, bool english) {
    // For a request that was not decoded only the function code is shown, and the start, count and
    // value are left alone.
    if (!r.known)
        return pick(english, "功能 ", "Function ") + hex2(r.function);
    switch (r.function) {
        case modbus::kReadHolding:
            return pick(english, "读 ", "Read ") + range(r.start, r.count) + " (" +
                   std::to_string(r.count) + ")";
        case modbus::kWriteSingle:
            return pick(english, "写 ", "Write ") + std::to_string(r.start) + " = " +
                   std::to_string(r.value);
        case modbus::kWriteMultiple:
            return pick(english, "写 ", "Write ") + range(r.start, r.count);
        // Memory addresses are shown in hex with a word count, where registers get a decimal
        // range.
        case modbus::kReadMemory:
            return pick(english, "读程序 ", "Read program ") + memory_address(r.start) + " (" +
                   std::to_string(r.count) + ")";
        case modbus::kWriteMemory:
            return pick(english, "写程序 ", "Write program ") + memory_address(r.start) + " (" +
                   std::to_string(r.count) + ")";
        default:
            return pick(english, "功能 ", "Function ") + hex2(r.function);
    }
}

std::string reply_text(const MonitorRow& row, std::span<const std::uint8_t> bytes, bool english) {
    const RequestInfo& r = row.request;
    // The reply's own function byte decides the wording; a reply too short to have one falls back
    // on the request's function.
    const std::uint8_t function = bytes.size() > 1 ? bytes[1] : r.function;
    switch (function) {
        // A function 03 reply carries data but no start address, so the range has to come from the
        // request.
        case modbus::kReadHolding:
            return pick(english, "应答 ", "Reply ") + range(r.start, r.count) + " (" +
                   std::to_string(r.count) + ")";
        case modbus::kReadMemory:
            return pick(english, "应答程序 ", "Reply program ") + memory_address(r.start) + " (" +
                   std::to_string(r.count) + ")";
        // Other replies are worded as the request they confirm, such as "Confirmed: Write 160 =
        // 5".
        default:
            return pick(english, "确认 ", "Confirmed: ") + request_text(r, english);
    }
}

}  // namespace

std::string kind_name(FrameEvent::Kind kind, bool english) {
    switch (kind) {
        case Kind::PortOpened:
            return pick(english, "打开", "Opened");
        case Kind::PortClosed:
            return pick(english, "关闭", "Closed");
        case Kind::Request:
            return pick(english, "请求", "Request");
        case Kind::Broadcast:
            return pick(english, "广播", "Broadcast");
        case Kind::Reply:
            return pick(english, "应答", "Reply");
        case Kind::Exception:
            return pick(english, "异常", "Exception");
        case Kind::CrcError:
            return pick(english, "CRC 错误", "CRC error");
        case Kind::Timeout:
            return pick(english, "超时", "Time-out");
        case Kind::Discarded:
            return pick(english, "丢弃", "Discarded");
    }
    // The switch has no default, so a compiler with switch warnings can point out a kind that
    // lacks a name. A value outside the enum ends here with an empty name.
    return {};
}

std::string direction(const MonitorRow& row) {
    switch (row.kind) {
        case Kind::Request:
        case Kind::Broadcast:
            return "→";
        case Kind::Reply:
        case Kind::Exception:
        case Kind::CrcError:
        case Kind::Discarded:
            return "←";
        // Port events and time-outs are not frames in either direction, so they get no arrow.
        default:
            return {};
    }
}

std::string exception_name(std::uint8_t code, bool english) {
    if (english) {
        // Null has to become an empty string here, because a std::string must not be built from a
        // null pointer. The Chinese switch below covers the same codes as the English table, so a
        // code added to one belongs in both.
        const char* name = modbus::exception_name(code);
        return name != nullptr ? name : "";
    }
    switch (code) {
        case 0x01:
            return "非法功能";
        case 0x02:
            return "非法数据地址";
        case 0x03:
            return "非法数据值";
        case 0x04:
            return "从站设备故障";
        case 0x05:
            return "确认";
        case 0x06:
            return "从站设备忙";
        case 0x08:
            return "存储奇偶性差错";
        case 0x0A:
            return "网关路径不可用";
        case 0x0B:
            return "网关目标设备响应失败";
        default:
            return {};
    }
}

std::string discard_reason(FrameEvent::Discard why, bool english) {
    switch (why) {
        case FrameEvent::Discard::Foreign:
            return pick(english, "其他从站的帧或干扰", "another slave's frame, or noise");
        case FrameEvent::Discard::Unexpected:
            return pick(english, "不是本请求的应答", "not the answer to the request");
        case FrameEvent::Discard::Stale:
            return pick(english, "无请求时收到", "nothing was awaited");
        case FrameEvent::Discard::Late:
            return pick(english, "超时后迟到的应答", "late, after the time-out");
        case FrameEvent::Discard::Trailing:
            return pick(english, "应答之后多余的字节", "after a complete reply");
        // None and values outside the enum both give an empty reason.
        case FrameEvent::Discard::None:
            break;
    }
    return {};
}

std::string summary(const MonitorRow& row, std::span<const std::uint8_t> bytes, bool english) {
    switch (row.kind) {
        case Kind::PortOpened:
        case Kind::PortClosed: {
            // The bytes of a port row are characters, not a frame. Without them the text is just
            // "Port opened" or "Port closed", with no trailing space.
            const std::string port(bytes.begin(), bytes.end());
            return std::string(row.kind == Kind::PortOpened
                                   ? pick(english, "串口已打开", "Port opened")
                                   : pick(english, "串口已关闭", "Port closed")) +
                   (port.empty() ? "" : " " + port);
        }
        case Kind::Request:
            return request_text(decode_request(bytes), english);
        case Kind::Broadcast:
            return pick(english, "广播 ", "Broadcast ") +
                   request_text(decode_request(bytes), english);
        case Kind::Reply:
            return reply_text(row, bytes, english);
        case Kind::Exception: {
            // An exception reply has its code in the third byte. A shorter one counts as code 0,
            // which has no name, and reads "Exception 00"; code 2 reads "Exception 02 illegal data
            // address".
            const std::uint8_t code = bytes.size() > 2 ? bytes[2] : 0;
            const std::string name = exception_name(code, english);
            return pick(english, "异常 ", "Exception ") + hex2(code) +
                   (name.empty() ? "" : " " + name);
        }
        case Kind::CrcError:
            return pick(english, "CRC 错误", "CRC error");
        case Kind::Timeout:
            return pick(english, "超时", "Time-out");
        case Kind::Discarded:
            // Only the English text distinguishes one byte from several.
            return english ? "Discarded " + std::to_string(bytes.size()) +
                                 (bytes.size() == 1 ? " byte" : " bytes")
                           : "丢弃 " + std::to_string(bytes.size()) + " 字节";
    }
    return {};
}

std::string address_text(const MonitorRow& row, std::span<const std::uint8_t> bytes) {
    switch (row.kind) {
        case Kind::PortOpened:
        case Kind::PortClosed:
        case Kind::Discarded:  // bytes thrown away carry no address, whatever they start with
            return {};
        // A time-out takes the address from the row and ignores the bytes.
        case Kind::Timeout:
            return std::to_string(row.address);
        default:
            // This is the first byte as it stands in the frame, so after a CRC error the address
            // shown may itself be damaged.
            return bytes.empty() ? std::string() : std::to_string(bytes[0]);
    }
}

std::string function_text(const MonitorRow& row, std::span<const std::uint8_t> bytes) {
    switch (row.kind) {
        case Kind::PortOpened:
        case Kind::PortClosed:
        case Kind::Discarded:
            return {};
        case Kind::Timeout:
            return hex2(row.function);
        default:
            // The byte is shown unchanged. An exception reply sets the top bit of the function, so
            // a refused function 03 appears as "83". A frame of one byte has an address but no
            // function, hence the test for two.
            return bytes.size() < 2 ? std::string() : hex2(bytes[1]);
    }
}

}  // namespace monitor
