/*
 * Writes status samples as CSV text. save_csv opens the file and passes it to write_csv, which
 * stamps each row through iso8601_local. Header and rows walk the same style table, which keeps
 * columns and headings aligned.
 */
#include "plot/csv_export.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include "plot/plot_series.h"
#include "text/number_text.h"

namespace plot {

std::string iso8601_local(std::chrono::system_clock::time_point at) {
    using namespace std::chrono;
    // Seconds and milliseconds are both taken from this one rounded value, so they cannot
    // disagree.
    const auto ms = floor<milliseconds>(at);
    const std::time_t seconds = system_clock::to_time_t(floor<std::chrono::seconds>(ms));
    const int millis = static_cast<int>((ms.time_since_epoch() % 1000ms).count());
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    // The offset from UTC at that moment: the UTC calendar time read back as local time, with
    // the moment's daylight-saving flag, falls that much earlier (tm_gmtoff would say it, but
    // only the GNU C library has it).
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    utc.tm_isdst = local.tm_isdst;
    // With local time at UTC+8, noon is 04:00 UTC. Read back as local time that lies 8 hours
    // earlier, giving +480 minutes.
    const long offset_min = std::lround(std::difftime(seconds, std::mktime(&utc)) / 60.0);
    // The sign is printed separately, so -210 minutes becomes "-03:30".
    const long magnitude = offset_min < 0 ? -offset_min : offset_min;
    std::snprintf(text + n, sizeof text - n, ".%03d%c%02ld:%02ld", millis,
                  offset_min < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

void write_csv(std::ostream& out, std::span<const StatusSample> samples, const WallClock& clock) {
    out << "time";
    for (const auto& style : series_styles())
        out << ',' << style.csv_header;
    out << "\r\n";
    for (const StatusSample& sample : samples) {
        out << iso8601_local(clock.wall(sample.at));
        for (const auto& style : series_styles()) {
            out << ','
                << text::format_fixed(sample.value(style.series),
                                      status_series_decimals(style.series));
        }
        out << "\r\n";
    }
}

void save_csv(const std::string& path, std::span<const StatusSample> samples,
              const WallClock& clock) {
    // Binary mode stops Windows from expanding the line ends to "\r\r\n".
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file)
        write_csv(file, samples, clock);
    // Closing flushes the buffer, so a late write failure, such as a full disk, is caught by the
    // same test as a failed open.
    file.close();
    if (!file)
        throw std::runtime_error("Unable to write to " + path);
}

}  // namespace plot
