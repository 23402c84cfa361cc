/*
 * Writes the event log as CSV from small formatting helpers. write_csv goes through the log by
 * index, copies each row's bytes out and joins nine fields in the order of the header line. Kind
 * and summary go through csv_field because they are wording; the other fields consist of digits,
 * hex, arrows and fixed punctuation that needs no quoting.
 */
#include "monitor/event_csv.h"

#include <array>
#include <cstdio>
#include <ctime>

#include "monitor/frame_summary.h"

namespace monitor {

std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string iso8601_utc(std::int64_t wall_us) {
    std::int64_t seconds = wall_us / 1'000'000;
    std::int64_t micros = wall_us % 1'000'000;
    // Division truncates toward zero, so a time before 1970 leaves a negative remainder. For -1
    // the pair 0 and -1 becomes -1 second and 999999 microseconds.
    if (micros < 0) {
        micros += 1'000'000;
        --seconds;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    std::array<char, 96> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ",
                  utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                  utc.tm_sec, static_cast<long long>(micros));
    return text.data();
}

std::string millis_text(std::int64_t us) {
    const bool negative = us < 0;
    // Adding 1 before negating keeps the smallest 64-bit value from overflowing: -1500 gives 1499
    // + 1 = 1500. The sign is printed apart from the digits because -500 has a whole part of 0,
    // which would lose it; the result is "-0.500".
    const std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(-(us + 1)) + 1 : static_cast<std::uint64_t>(us);
    std::array<char, 40> text{};
    std::snprintf(text.data(), text.size(), "%s%llu.%03llu", negative ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 1000),
                  static_cast<unsigned long long>(magnitude % 1000));
    return text.data();
}

std::string hex_bytes(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const std::uint8_t b : bytes) {
        // The space goes before each byte but the first, so there is no trailing space, unlike in
        // modbus::hex_text.
        if (!out.empty())
            out += ' ';
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

void write_csv(std::ostream& out, const EventLog& log, std::int64_t origin_us, bool english) {
    out << (english ? "time,relative_ms,kind,direction,address,function,summary,bytes,"
                      "round_trip_ms\n"
                    : "时间,相对时间_ms,类型,方向,地址,功能码,内容,字节,往返时间_ms\n");
    for (std::size_t i = 0; i < log.size(); ++i) {
        const MonitorRow& row = log.row(i);
        const std::vector<std::uint8_t> bytes = log.bytes(i);
        // The bytes of a port row are text, which the summary column shows, so the hex column
        // stays empty. A negative round trip means none was measured and also gives an empty
        // field.
        const bool port =
            row.kind == FrameEvent::Kind::PortOpened || row.kind == FrameEvent::Kind::PortClosed;
        out << iso8601_utc(row.wall_us) << ',' << millis_text(row.at_us - origin_us) << ','
            << csv_field(kind_name(row.kind, english)) << ',' << direction(row) << ','
            << address_text(row, bytes) << ',' << function_text(row, bytes) << ','
            << csv_field(summary(row, bytes, english)) << ','
            << (port ? std::string() : hex_bytes(bytes)) << ','
            << (row.round_trip_us >= 0 ? millis_text(row.round_trip_us) : std::string()) << '\n';
    }
}

}  // namespace monitor
