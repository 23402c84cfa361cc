#pragma once

#include <array>
#include <string>

#include "monitor/link_statistics.h"

namespace monitor {

// The figures as the panel shows them, in the order of texts::kFigureNames: counts, and
// round trips in ms with two decimals ("-" before the first exchange).
[[nodiscard]] std::array<std::string, 9> figure_values(const LinkFigures& f);

// The status line: "请求 12 · 应答 11 · 超时 1 · ..." in the language in force.
[[nodiscard]] std::string status_line(const LinkFigures& f, bool english);

}  // namespace monitor
