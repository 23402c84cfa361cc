#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "device/reg_image.h"

// The live quantities a status reply carries that are followed over time.
enum class StatusSeries : std::uint8_t { Speed, Current, Position, Load, Supply };
inline constexpr std::size_t kStatusSeriesCount = 5;

// One status reply as stored: when it was stored and its quantities, decoded by the register
// map's types and steps (RPM, A, pulses, %, V), indexed by StatusSeries.
struct StatusSample {
    std::chrono::steady_clock::time_point at;
    std::array<double, kStatusSeriesCount> values{};

    [[nodiscard]] double value(StatusSeries series) const {
        return values[static_cast<std::size_t>(series)];
    }
};

// The register row each series is read from, and the decimal places its step shows.
struct StatusSeriesSource {
    StatusSeries series;
    std::uint8_t address;  // a pair's high word
};
[[nodiscard]] const std::array<StatusSeriesSource, kStatusSeriesCount>& status_series_sources();
[[nodiscard]] int status_series_decimals(StatusSeries series);

// True when a read of count registers from start brings every register the series need.
[[nodiscard]] bool read_covers_status_series(std::uint32_t start, std::uint32_t count);

// The quantities as the image holds them now. The caller holds the image's lock when the
// sample must come from one reply.
[[nodiscard]] StatusSample status_sample_of(const RegImage& image,
                                            std::chrono::steady_clock::time_point at);

// Receives every stored status reply. Called on the thread that stores replies (the worker);
// an implementation hands the sample on quickly and never waits for the UI thread.
class StatusListener {
  public:
    virtual ~StatusListener() = default;
    virtual void on_status_sample(const StatusSample& sample) = 0;
};
