/*
 * Turns one finished reply into the timed pieces that go on the wire, damaged as the settings ask.
 * apply() first makes all its random draws, then works in a fixed order: drop, exception, foreign
 * address, bit flip, garbage, split. A later fault therefore acts on what the earlier ones left.
 */
#include "sim/fault_injector.h"

namespace sim {

FaultInjector::FaultInjector(const FaultSettings& settings)
    : settings_(settings), rng_(settings.seed) {}

bool FaultInjector::roll(double probability) {
    // Always draw, so that which faults fire never shifts the sequence of later draws.
    const double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng_);
    return u < probability;
}

std::vector<ReplyChunk> FaultInjector::apply(modbus::Frame reply) {
    const bool to_exception = roll(settings_.exception);
    const bool to_foreign = roll(settings_.foreign);
    const bool to_corrupt = roll(settings_.corrupt);
    const bool to_garbage = roll(settings_.garbage);
    const bool to_split = roll(settings_.split);
    const bool to_drop = roll(settings_.drop);
    // Drawn before the early return, so a dropped reply advances the generator as far as a sent
    // one.
    const std::uint32_t r1 = rng_();
    const std::uint32_t r2 = rng_();
    const std::uint32_t r3 = rng_();

    if (to_drop || reply.size() < 4) {
        return {};
    }
    if (to_exception) {
        reply = {reply[0], static_cast<std::uint8_t>(reply[1] | 0x80), 0x04};
        modbus::append_crc(reply);
    }
    if (to_foreign) {
        // Another slave's address, never 0 and never our own.
        const std::uint8_t own = reply[0];
        std::uint8_t other = static_cast<std::uint8_t>(1 + r1 % 254);
        // Steps over our own address: with own 5, a drawn 4 stays 4 and a drawn 5 becomes 6, up to
        // 255.
        if (other >= own) {
            ++other;
        }
        reply[0] = other;
        reply.resize(reply.size() - 2);
        modbus::append_crc(reply);
    }
    if (to_corrupt) {
        // Comes after the last append_crc(), so the flipped bit is not covered by a fresh CRC.
        reply[r2 % reply.size()] ^= static_cast<std::uint8_t>(1u << (r2 >> 16) % 8);
    }
    modbus::Frame garbage;
    if (to_garbage) {
        const std::size_t n = 1 + r3 % 8;
        // A generator of its own: the varying number of garbage bytes must not shift the draws
        // from rng_.
        std::mt19937 bytes(r3);
        for (std::size_t i = 0; i < n; ++i) {
            garbage.push_back(static_cast<std::uint8_t>(bytes()));
        }
    }

    std::vector<ReplyChunk> chunks;
    const auto first_gap = settings_.delay;
    if (to_split) {
        for (std::uint8_t b : garbage) {
            chunks.push_back({{b}, chunks.empty() ? first_gap : kSplitGap});
        }
        for (std::uint8_t b : reply) {
            chunks.push_back({{b}, chunks.empty() ? first_gap : kSplitGap});
        }
    } else {
        garbage.insert(garbage.end(), reply.begin(), reply.end());
        chunks.push_back({std::move(garbage), first_gap});
    }
    return chunks;
}

}  // namespace sim
