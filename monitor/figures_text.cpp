/*
 * Formats the link figures for display. figure_values fixes the order, six counts and then three
 * times, and status_line joins each value to the name at the same index, so the name table and the
 * array must change together.
 */
#include "monitor/figures_text.h"

#include <cstdio>
#include <string_view>

#include "monitor/monitor_texts.h"

namespace monitor {
namespace {
std::string ms(const std::optional<double>& value) {
    if (!value)
        return "-";
    std::array<char, 32> text{};
    // Rounded to 10 µs, printed from integers: "." whatever the locale.
    const long long us = static_cast<long long>(*value * 1000.0 + 0.5);
    std::snprintf(text.data(), text.size(), "%lld.%02lld", us / 1000, (us % 1000) / 10);
    return text.data();
}
}  // namespace

std::array<std::string, 9> figure_values(const LinkFigures& f) {
    return {std::to_string(f.requests),
            std::to_string(f.replies),
            std::to_string(f.timeouts),
            std::to_string(f.crc_errors),
            std::to_string(f.exceptions),
            std::to_string(f.bytes_discarded),
            ms(f.p50_ms),
            ms(f.p99_ms),
            ms(f.max_ms)};
}

std::string status_line(const LinkFigures& f, bool english) {
    const auto values = figure_values(f);
    std::string line;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!line.empty())
            line += " · ";
        std::string name = texts::kFigureNames[i].pick(english);
        // The unit goes after the value in the line: "往返 p50 3.20 ms".
        const bool timed = i >= 6;
        // The cut is by length and does not look at the text, so the names from index 6 on must
        // end in " (ms)" in both languages.
        if (timed)
            name.resize(name.size() - std::string_view(" (ms)").size());
        line += name;
        line += ' ';
        line += values[i];
        // A missing time is shown as a bare "-", without a unit.
        if (timed && values[i] != "-")
            line += " ms";
    }
    return line;
}

}  // namespace monitor
