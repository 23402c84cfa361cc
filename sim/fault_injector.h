#pragma once

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "modbus/frames.h"

namespace sim {

// Probability of each fault per reply (0 to 1), and a delay added to every reply.
struct FaultSettings {
    std::uint32_t seed = 1;
    double drop = 0.0;       // no reply
    double corrupt = 0.0;    // one bit of one reply byte flipped
    double foreign = 0.0;    // reply carries another slave address (with a matching CRC)
    double split = 0.0;      // reply sent one byte at a time with small gaps
    double garbage = 0.0;    // random bytes before the reply
    double exception = 0.0;  // exception 04 instead of the reply
    std::chrono::milliseconds delay{0};

    [[nodiscard]] bool any() const {
        return drop > 0 || corrupt > 0 || foreign > 0 || split > 0 || garbage > 0 ||
               exception > 0 || delay.count() > 0;
    }
};

// One piece of a reply on the wire, sent `gap` after the previous piece (or the request).
struct ReplyChunk {
    modbus::Frame bytes;
    std::chrono::milliseconds gap{0};

    bool operator==(const ReplyChunk&) const = default;
};

// Damages replies on purpose so that the master's error handling can be tried. Every reply
// draws the same number of random values in the same order, so a seed replays a whole run.
class FaultInjector {
  public:
    static constexpr std::chrono::milliseconds kSplitGap{2};

    explicit FaultInjector(const FaultSettings& settings);

    // The pieces to send for this reply, in order; empty when the reply is dropped.
    [[nodiscard]] std::vector<ReplyChunk> apply(modbus::Frame reply);

  private:
    [[nodiscard]] bool roll(double probability);

    FaultSettings settings_;
    std::mt19937 rng_;
};

}  // namespace sim
