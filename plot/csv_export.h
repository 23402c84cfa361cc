#pragma once

#include <ostream>
#include <span>
#include <string>

#include "device/status_sample.h"
#include "plot/wall_clock.h"

namespace plot {

// The samples as CSV, UTF-8: one header line ("time" and each series' header), then one line
// per sample, oldest first: its wall-clock time in ISO 8601 and each value with the decimal
// places of its register's step, "." as the decimal point in every locale. Lines end in CRLF,
// as RFC 4180 has it.
void write_csv(std::ostream& out, std::span<const StatusSample> samples, const WallClock& clock);

// Writes the CSV to a file. Throws std::runtime_error("Unable to write to " + path) when the
// file cannot be written.
void save_csv(const std::string& path, std::span<const StatusSample> samples,
              const WallClock& clock);

}  // namespace plot
