/*
 * Feeds samples with made-up times into the ring and the model and checks what comes back out as
 * points, cursor hits and CSV text. Sample times are offsets from one fixed monotonic instant, so
 * results do not depend on when the tests run. The CSV tests also pin that instant to a wall clock
 * time and set the time zone, because the written times depend on both.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plot/csv_export.h"
#include "plot/min_max_decimation.h"
#include "plot/plot_model.h"
#include "plot/sample_ring.h"
#include "tests/support/temp_dir.h"

// The plot's model without a window: the ring's bound, the decimation, the cursor lookup and
// the CSV export.

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Well above zero, so that a test can also ask for times before the first sample.
const Clock::time_point kT0 = Clock::time_point(1000s);

// The values stand in the order of the CSV columns: speed, current, position, load, supply.
StatusSample sample_at(Clock::duration after, double speed, double current = 0, double position = 0,
                       double load = 0, double supply = 0) {
    return {kT0 + after, {speed, current, position, load, supply}};
}

// Runs the body with the local time zone set to tz.
class TimeZone {
  public:
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    // tzset makes the C library take up the new zone. TZ belongs to the whole process, so two of
    // these may nest but not otherwise overlap.
    explicit TimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ"))
            saved_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~TimeZone() {
        if (saved_.empty()) {
            ::unsetenv("TZ");
        } else {
            ::setenv("TZ", saved_.c_str(), 1);
        }
        ::tzset();
    }

  private:
    std::string saved_;
};

TEST(SampleRing, KeepsAnHourAtTwentyHertzAndDropsTheOldestBeyondIt) {
    plot::PlotModel model;
    // One hour at 20 samples a second is 3600 * 20 = 72000.
    EXPECT_GE(model.capacity(), 72'000u);

    plot::SampleRing ring(72'000);
    for (int i = 0; i < 72'005; ++i)
        ring.push(sample_at(i * 50ms, i));
    EXPECT_EQ(ring.size(), 72'000u);
    // Of the 72005 samples pushed, 0 to 4 have been overwritten, so index 0 holds sample 5 and
    // index 71999 holds sample 72004.
    EXPECT_EQ(ring.at(0).value(StatusSeries::Speed), 5);
    EXPECT_EQ(ring.newest().value(StatusSeries::Speed), 72'004);
    // The search runs over the wrapped storage in time order.
    EXPECT_EQ(ring.lower_bound(kT0), 0u);
    EXPECT_EQ(ring.lower_bound(kT0 + 5 * 50ms), 0u);
    // The search gives the first sample at or after the time: 1 ms before sample 6 is already past
    // sample 5, so it lands on sample 6 at index 1. A time after the newest sample gives the size,
    // one past the last index.
    EXPECT_EQ(ring.lower_bound(kT0 + 6 * 50ms - 1ms), 1u);
    EXPECT_EQ(ring.lower_bound(kT0 + 72'004 * 50ms), 71'999u);
    EXPECT_EQ(ring.lower_bound(kT0 + 72'005 * 50ms), 72'000u);
}

TEST(SampleRing, AClearedRingStartsAfresh) {
    // Five pushes into three places wrap the storage, so the clear happens while the oldest sample
    // is not in the first place.
    plot::SampleRing ring(3);
    for (int i = 0; i < 5; ++i)
        ring.push(sample_at(i * 1s, i));
    ring.clear();
    ring.push(sample_at(10s, 42));
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_EQ(ring.at(0).value(StatusSeries::Speed), 42);
}

// Per pixel column, the lowest and the highest value the samples in it hold.
std::vector<std::pair<double, double>> column_extremes(const std::vector<plot::PlotPoint>& points,
                                                       Clock::time_point from, Clock::time_point to,
                                                       int columns) {
    // The extremes start inverted so that the first sample replaces both; a column without samples
    // keeps them and compares equal on both sides.
    std::vector<std::pair<double, double>> out(static_cast<std::size_t>(columns), {1e300, -1e300});
    for (const auto& p : points) {
        // Drops a point that leads in from before the view, which belongs to no column.
        if (p.at < from || p.at > to)
            continue;
        // A sample exactly at `to` computes to `columns`, one past the end, and is counted in the
        // last column.
        const auto c = std::min<std::size_t>(
            static_cast<std::size_t>(columns) - 1,
            static_cast<std::size_t>(static_cast<double>((p.at - from).count()) /
                                     static_cast<double>((to - from).count()) * columns));
        out[c].first = std::min(out[c].first, p.value);
        out[c].second = std::max(out[c].second, p.value);
    }
    return out;
}

TEST(Decimation, EveryColumnKeepsItsLowestAndHighestSample) {
    plot::SampleRing ring(100'000);
    std::vector<plot::PlotPoint> all;
    // A fixed seed keeps the noise the same from run to run on one C library.
    std::srand(7);
    for (int i = 0; i < 72'000; ++i) {
        // The wave and its noise stay within 610 either way, so the two spikes of 5000 are the
        // overall extremes and a decimation that skipped or averaged samples would lose them.
        double v = std::sin(i / 300.0) * 600 + std::rand() % 21 - 10;
        if (i == 40'001)
            v = 5000;  // a one-sample spike
        if (i == 50'003)
            v = -5000;
        ring.push(sample_at(i * 50ms, v));
        all.push_back({kT0 + i * 50ms, v});
    }
    const auto from = kT0;
    // The time of the last sample, so the view's right edge falls exactly on a sample.
    const auto to = kT0 + 71'999 * 50ms;
    for (const int columns : {1, 7, 640, 1920}) {
        const auto points = plot::decimate_min_max(ring, StatusSeries::Speed, from, to, columns);
        // Two points for each column, lowest and highest, plus one that may lead in from the left:
        // at most 1281 for 640 columns.
        EXPECT_LE(points.size(), 2u * static_cast<std::size_t>(columns) + 1) << columns;
        EXPECT_TRUE(std::is_sorted(points.begin(), points.end(), [](const auto& a, const auto& b) {
            return a.at < b.at;
        })) << columns;
        EXPECT_EQ(column_extremes(points, from, to, columns),
                  column_extremes(all, from, to, columns))
            << columns;
        const auto [low, high] =
            std::minmax_element(points.begin(), points.end(),
                                [](const auto& a, const auto& b) { return a.value < b.value; });
        EXPECT_EQ(high->value, 5000) << columns;
        EXPECT_EQ(low->value, -5000) << columns;
    }
}

TEST(Decimation, FewSamplesAreDrawnAsTheyAreAndTheLineEntersFromTheLeft) {
    plot::SampleRing ring(100);
    for (int i = 0; i < 10; ++i)
        ring.push(sample_at(i * 1s, i * 10.0));
    // Samples 3..9 lie in the view; 2 leads in from before it.
    const auto points =
        plot::decimate_min_max(ring, StatusSeries::Speed, kT0 + 2500ms, kT0 + 9s, 500);
    std::vector<double> values;
    for (const auto& p : points)
        values.push_back(p.value);
    EXPECT_EQ(values, (std::vector<double>{20, 30, 40, 50, 60, 70, 80, 90}));
    // A view that ends before it starts, or has no columns, gives no points.
    EXPECT_TRUE(plot::decimate_min_max(ring, StatusSeries::Speed, kT0 + 9s, kT0 + 2s, 500).empty());
    EXPECT_TRUE(plot::decimate_min_max(ring, StatusSeries::Speed, kT0, kT0 + 9s, 0).empty());
}

TEST(PlotModel, TheCursorFindsTheNearestSampleWithinReach) {
    plot::PlotModel model(10);
    for (int i = 0; i < 5; ++i)
        model.on_status_sample(sample_at(i * 100ms, i));
    auto speed_near = [&](Clock::duration at, Clock::duration within) -> std::optional<double> {
        const auto s = model.nearest(kT0 + at, within);
        return s ? std::optional(s->value(StatusSeries::Speed)) : std::nullopt;
    };
    // 140 ms is 40 ms from sample 1 and 60 ms from sample 2. At 480 ms the nearest sample, at 400
    // ms, is 80 ms away and out of reach, so nothing is found.
    EXPECT_EQ(speed_near(140ms, 50ms), 1);
    EXPECT_EQ(speed_near(160ms, 50ms), 2);
    EXPECT_EQ(speed_near(-30ms, 50ms), 0);
    EXPECT_EQ(speed_near(430ms, 50ms), 4);
    EXPECT_EQ(speed_near(480ms, 50ms), std::nullopt);
}

TEST(PlotModel, EachSampleIsAnnouncedAfterItIsKept) {
    plot::PlotModel model(10);
    std::size_t seen = 0;
    // The callback reads the size from inside the announcement; were it called before the sample
    // is stored, the second call would see 1.
    model.set_on_sample([&] { seen = model.size(); });
    model.on_status_sample(sample_at(0s, 1));
    model.on_status_sample(sample_at(1s, 2));
    EXPECT_EQ(seen, 2u);
    EXPECT_EQ(model.newest()->value(StatusSeries::Speed), 2);
}

TEST(CsvExport, OneHeaderLineThenIsoTimesAndEachSeriesAtItsStep) {
    const TimeZone zone("UTC0");
    // The wall clock read 2026-12-16 14:49:17.000 UTC when the monotonic clock read kT0.
    const plot::WallClock clock(kT0, std::chrono::system_clock::time_point(1797432557s));
    const std::vector<StatusSample> samples = {
        sample_at(0ms, 600, -1.0, 65536, -20.0, 24),
        sample_at(250ms, -3, 12.34, -2, 100.0, 0),
        sample_at(1001ms, 0, 0.01, 0, 0.5, 65535),
    };
    std::ostringstream out;
    plot::write_csv(out, samples, clock);
    // Current has two decimals, load rate one and the others none, and every line ends in CR LF.
    // The third sample, 1001 ms in, carries into the seconds: 17.000 becomes 18.001.
    EXPECT_EQ(out.str(),
              "time,speed (RPM),current (A),position (pulses),load rate (%),supply voltage (V)\r\n"
              "2026-12-16T14:49:17.000+00:00,600,-1.00,65536,-20.0,24\r\n"
              "2026-12-16T14:49:17.250+00:00,-3,12.34,-2,100.0,0\r\n"
              "2026-12-16T14:49:18.001+00:00,0,0.01,0,0.5,65535\r\n");
}

TEST(CsvExport, TimesCarryTheLocalOffset) {
    const plot::WallClock clock(kT0, std::chrono::system_clock::time_point(1797432557s));
    {
        // POSIX zone strings count hours west of UTC, so CET-1 is one hour ahead and prints as
        // +01:00.
        const TimeZone zone("CET-1");
        EXPECT_EQ(plot::iso8601_local(clock.wall(kT0 + 5ms)), "2026-12-16T15:49:17.005+01:00");
    }
    {
        // West by three and a half hours: 14:49:17 UTC becomes 11:19:17, and the minutes of the
        // offset must be kept.
        const TimeZone zone("NST+3:30");
        EXPECT_EQ(plot::iso8601_local(clock.wall(kT0)), "2026-12-16T11:19:17.000-03:30");
    }
}

TEST(CsvExport, TheModelWritesAFileAndReportsOneItCannotWrite) {
    const TimeZone zone("UTC0");
    plot::PlotModel model(10, plot::WallClock(kT0, std::chrono::system_clock::time_point(0s)));
    model.on_status_sample(sample_at(0s, 1, 2, 3, 4, 5));
    TempDir dir;
    const std::string path = (dir.path() / "samples.csv").string();
    model.save_csv(path);
    // Binary mode keeps the CR LF pairs as they are in the file on every platform.
    std::ifstream file(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    // Skips the header line, leaving the one data row.
    EXPECT_EQ(text.substr(text.find("\r\n") + 2),
              "1970-01-01T00:00:00.000+00:00,1,2.00,3,4.0,5\r\n");

    // The folder "no" does not exist, so the file cannot be created; the error must carry the full
    // path.
    const std::string missing = (dir.path() / "no" / "such.csv").string();
    try {
        model.save_csv(missing);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + missing);
    }
}

}  // namespace
