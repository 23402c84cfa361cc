#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace backup {

// The name the save dialog proposes for a board's backup: "<device-id>_addr<N>_<yyyymmdd>.ini".
// The identifier is made safe for a file name on every system first: each run of characters
// other than ASCII letters, digits, '-' and '_' becomes one '_', and it is cut to 64
// characters; an identifier left empty reads "board".
[[nodiscard]] std::string backup_file_name(std::string_view device_id, int address,
                                           std::chrono::year_month_day date);

[[nodiscard]] std::string file_name_safe(std::string_view text);

// Today's date on this computer's clock, in its time zone.
[[nodiscard]] std::chrono::year_month_day local_today();

}  // namespace backup
