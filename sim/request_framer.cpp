/*
 * Gathers serial bytes into requests, ending each by its length rule or by a pause. feed() appends
 * bytes and cuts a frame as soon as expected_length() is met; expire() settles what is left once
 * pause() has passed since the last byte, and deadline() tells the caller when that will be. The
 * caller supplies the time, and it must come from the same clock throughout.
 */
#include "sim/request_framer.h"

#include <algorithm>

namespace sim {

namespace {

// Longest request a length rule allows (0x41 with byte count 255); anything longer is noise.
constexpr std::size_t kMaxFrame = 266;
constexpr std::chrono::microseconds kMinSilence{50'000};

}  // namespace

std::chrono::microseconds RequestFramer::silence_for_baud(unsigned baud, unsigned bits) {
    if (baud == 0) {
        return kMinSilence;
    }
    // At 9600 baud and 11 bits this gives 4010 + 1 = 4011 us, which the minimum raises to 50000.
    const auto us = std::chrono::microseconds(3'500'000ULL * bits / baud + 1);
    return std::max(us, kMinSilence);
}

bool RequestFramer::length_known_by_rule() const {
    if (buffer_.size() < 2) {
        return true;  // the function code decides
    }
    switch (buffer_[1]) {
        case modbus::kReadHolding:
        case modbus::kWriteSingle:
        case modbus::kWriteMultiple:
        case modbus::kReadMemory:
        case modbus::kWriteMemory:
            return true;
        default:
            return false;
    }
}

std::chrono::microseconds RequestFramer::pause() const {
    if (discarding_ || !length_known_by_rule()) {
        return silence_;
    }
    return kAbandon;
}

std::size_t RequestFramer::expected_length() const {
    if (buffer_.size() < 2) {
        return 0;
    }
    switch (buffer_[1]) {
        case modbus::kReadHolding:
        case modbus::kWriteSingle:
            return 8;
        case modbus::kWriteMultiple:
            // The byte count sits at index 6, so the length stays 0 until seven bytes are in; a
            // count of 4 gives 13.
            return buffer_.size() > 6 ? 9u + buffer_[6] : 0;
        case modbus::kReadMemory:
            return 10;
        case modbus::kWriteMemory:
            return buffer_.size() > 8 ? 11u + buffer_[8] : 0;
        default:
            return 0;
    }
}

std::vector<modbus::Frame> RequestFramer::feed(std::span<const std::uint8_t> bytes,
                                               Clock::time_point now) {
    std::vector<modbus::Frame> frames;
    if (bytes.empty()) {
        return frames;
    }
    // An elapsed pause is settled before the new bytes are added, or old remains would be joined
    // to the next request.
    if (last_byte_ && now - *last_byte_ >= pause()) {
        if (auto f = expire(now)) {
            frames.push_back(std::move(*f));
        }
    }
    last_byte_ = now;
    for (std::uint8_t b : bytes) {
        // Skipped bytes still moved last_byte_, so noise ends only after a full silence.
        if (discarding_) {
            continue;
        }
        buffer_.push_back(b);
        const std::size_t want = expected_length();
        if (want != 0 && buffer_.size() == want) {
            frames.push_back(std::move(buffer_));
            buffer_.clear();
        } else if (buffer_.size() >= kMaxFrame) {
            buffer_.clear();
            discarding_ = true;
        }
    }
    return frames;
}

std::optional<modbus::Frame> RequestFramer::expire(Clock::time_point now) {
    if (!last_byte_ || now - *last_byte_ < pause()) {
        return std::nullopt;
    }
    std::optional<modbus::Frame> frame;
    // Only an unknown function yields a frame here; an incomplete known request, or a single byte,
    // is dropped.
    if (!buffer_.empty() && !length_known_by_rule()) {
        frame = std::move(buffer_);
    }
    buffer_.clear();
    discarding_ = false;
    last_byte_.reset();
    return frame;
}

std::optional<RequestFramer::Clock::time_point> RequestFramer::deadline() const {
    if (!last_byte_ || (buffer_.empty() && !discarding_)) {
        return std::nullopt;
    }
    return *last_byte_ + pause();
}

}  // namespace sim
