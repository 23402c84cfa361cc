/*
 * Simulates the motor behind the board's registers. The commands (start_speed, start_torque,
 * start_position, stop, test) only set a mode and its target; step() then cuts the elapsed time
 * into short substeps, and each substep moves speed and position first, then current, then
 * temperature. write_status() turns the result into register values, scaled with the parameters of
 * the latest step(), so step() has to run before new parameters show. A finished learning run
 * waits in learned_ until take_learning_result() collects it.
 */
#include "sim/motor_dynamics.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sim {

namespace {

constexpr double kSubstep = 0.01;            // s; keeps ramps smooth whatever the caller's clock
constexpr double kMaxCatchUp = 600.0;        // s; after ten idle minutes every reading has settled
constexpr double kNoLoadCurrent = 0.15;      // A
constexpr double kCurrentPerRpm = 0.0005;    // A per RPM (friction and fan load)
constexpr double kCurrentPerAccel = 0.0002;  // A per RPM/s (rotor and load inertia)
constexpr double kCurrentTau = 0.05;         // s
constexpr double kTorqueSlew = 20.0;         // A/s
constexpr double kCoastTau = 0.8;            // s
constexpr double kAmbient = 25.0;            // degrees C
constexpr double kThermalTau = 120.0;        // s
constexpr double kHeatPerLoad = 30.0;        // degrees C above ambient at rated current

double rate_or_instant(std::uint16_t value) {
    // Zero stands for no ramp: 1e9 RPM/s allows a change of 10 million RPM in a full substep, more
    // than any 16-bit speed needs.
    return value == 0 ? 1e9 : value;
}

// Moves v toward target by at most the allowed change; growing in magnitude uses acc.
double ramp(double v, double target, double acc, double dec, double h) {
    // A reversal brakes first: from 100 toward -300 RPM the deceleration applies until the sign
    // changes, then the acceleration. From 100 toward 300 with acc 1000 and h 0.01, the step is 10
    // RPM.
    const bool speeding_up =
        std::abs(target) > std::abs(v) && (v == 0.0 || (v > 0) == (target > 0));
    const double limit = (speeding_up ? acc : dec) * h;
    return v + std::clamp(target - v, -limit, limit);
}

std::uint16_t word(double v) {
    // Clamping before the cast keeps a large value at the limit instead of wrapping its sign.
    // Negative values become two's complement: -150 is stored as 0xFF6A.
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(
        std::clamp(std::lround(v), static_cast<long>(INT16_MIN), static_cast<long>(INT16_MAX))));
}

std::uint16_t unsigned_word(double v) {
    return static_cast<std::uint16_t>(std::clamp(std::lround(v), 0L, 65535L));
}

// The k-th permutation of the digits 1..6 in lexicographic order, k in 0..719.
std::array<std::uint8_t, 6> nth_permutation(unsigned k) {
    std::array<std::uint8_t, 6> pool{1, 2, 3, 4, 5, 6};
    std::array<std::uint8_t, 6> out{};
    unsigned block = 120;  // orders that share their first digit: 5!
    // Each quotient picks a digit from those left, and the remainder orders the rest. For k = 123:
    // 123 / 120 picks index 1 (digit 2), and the remainder 3 goes on with blocks of 24, 6, 2 and
    // 1, giving 2 1 3 5 6 4.
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::size_t left = out.size() - i;
        const std::size_t pick = k / block;
        k %= block;
        out[i] = pool[pick];
        // Closes the gap, so that the unused digits stay in ascending order at the front of the
        // pool.
        std::copy(pool.begin() + pick + 1, pool.begin() + left, pool.begin() + pick);
        // On the last digit left - 1 is 0, and the division must not run.
        if (left > 1) {
            block /= static_cast<unsigned>(left - 1);
        }
    }
    return out;
}

// 719 is prime and k never is 0 (the order 1..6 of a fresh board), so each run finds another
// order than the run before, and a board goes through every other order before one repeats.
std::array<std::uint8_t, 6> learned_phase_order(std::uint32_t seed, std::uint32_t run) {
    // 64-bit, so the products cannot overflow. Seed 1 gives k = 390, 653 and 197 for its first
    // three runs.
    const std::uint64_t k = 1 + (std::uint64_t{seed} * 389 + std::uint64_t{run} * 263) % 719;
    return nth_permutation(static_cast<unsigned>(k));
}

// A little longer than the board's default total stroke of 100000, so that the first stroke run
// changes the field; the seed gives each simulated mechanism its own length.
std::int32_t mechanical_stroke(std::uint32_t seed) {
    // The product wraps at 32 bits on purpose and its upper half is used, which spreads
    // neighbouring seeds. The result lies in 101000 to 104999; seed 1 gives 101503.
    return 101000 + static_cast<std::int32_t>(((seed * 2654435761u) >> 16) % 4000);
}

void put_pair(std::array<std::uint16_t, 256>& regs, std::size_t at, double value) {
    // Positions wrap like the board's 32-bit counter.
    const auto bits = static_cast<std::uint32_t>(static_cast<std::int64_t>(std::llround(value)));
    // High word first: 70000 is stored as 1 and 4464.
    regs[at] = static_cast<std::uint16_t>(bits >> 16);
    regs[at + 1] = static_cast<std::uint16_t>(bits);
}

}  // namespace

MotorParams MotorParams::from_registers(const std::array<std::uint16_t, 256>& regs) {
    MotorParams p;
    // At least 0.01 A, because load and heating are divided by the rated current.
    p.rated_current_a = std::max<double>(regs[64], 1) / 100.0;
    p.max_load_current_a = std::max<double>(regs[65], 1) / 100.0;
    p.default_speed_rpm = regs[67];
    // Zero means no limit of its own. The cap is the largest speed a signed register can show, and
    // the value is never 0, so write_status() can divide by it.
    p.max_speed_rpm = regs[68] == 0 ? 32767.0 : std::min<double>(regs[68], 32767.0);
    p.accel_rpm_s = rate_or_instant(regs[69]);
    p.decel_rpm_s = rate_or_instant(regs[71]);
    p.position_error = regs[73];
    p.min_speed_rpm = std::max<double>(regs[81], 1.0);
    p.phase_lock_current_a = regs[140] / 1000.0;
    // Same word order as put_pair(): 1 and 34464 make 100000.
    p.stroke = static_cast<std::int32_t>(static_cast<std::uint32_t>(regs[129]) << 16 | regs[130]);
    return p;
}

MotorDynamics::MotorDynamics(std::uint32_t noise_seed)
    : seed_(noise_seed),
      mechanical_stroke_(mechanical_stroke(noise_seed)),
      noise_rng_(noise_seed) {}

void MotorDynamics::start_speed(std::int16_t target_rpm) {
    // speed_ is left as it is, here and in the other start methods, so a new command ramps on from
    // the present speed.
    mode_ = Mode::speed;
    target_speed_ = target_rpm;
    complete_ = false;
    torque_reached_ = false;
}

void MotorDynamics::start_torque(std::int16_t target_ma) {
    mode_ = Mode::torque;
    target_torque_a_ = target_ma / 1000.0;
    complete_ = false;
    torque_reached_ = false;
}

void MotorDynamics::start_position(std::uint16_t speed_rpm, bool relative, std::int32_t target) {
    mode_ = Mode::position;
    position_speed_ = speed_rpm;
    // A relative move counts from where the shaft is now, not from the target of a move still
    // under way. Rounding keeps the target on a whole pulse: 500 from 1000.4 ends at 1500.
    target_position_ = relative ? std::round(position_) + target : target;
    complete_ = false;
    torque_reached_ = false;
}

void MotorDynamics::stop(std::uint16_t kind) {
    torque_reached_ = false;
    // Kind 1 stops within the call, kind 2 lets the shaft coast, and every other value ramps down
    // with the deceleration.
    if (kind == 1) {
        speed_ = 0.0;
        mode_ = Mode::idle;
        complete_ = true;
        return;
    }
    mode_ = kind == 2 ? Mode::coasting : Mode::stopping;
    // A shaft already at rest has nothing to wait for and completes at once.
    complete_ = speed_ == 0.0;
    if (complete_) {
        mode_ = Mode::idle;
    }
}

void MotorDynamics::test(std::uint16_t code) {
    torque_reached_ = false;
    switch (code) {
        case 0:
            // Code 0 ends a learning run without a result and leaves any other motion alone.
            if (learning()) {
                stop(0);
            }
            break;
        case 1:
            speed_ = 0.0;
            mode_ = Mode::idle;
            // Only the position is zeroed; pulse_count_ keeps its total, as it does in
            // set_position().
            position_ = 0.0;
            complete_ = true;
            break;
        case 2:
            mode_ = Mode::stroke_homing;
            complete_ = false;
            break;
        case 3:
            speed_ = 0.0;
            mode_ = Mode::phase_learning;
            learning_left_ = kLearningSeconds;
            complete_ = false;
            break;
        default:
            break;
    }
}

void MotorDynamics::set_position(std::int32_t pulses) {
    position_ = pulses;
}

std::optional<LearningResult> MotorDynamics::take_learning_result() {
    // Empties learned_ while handing it over, so each result is delivered once.
    return std::exchange(learned_, std::nullopt);
}

void MotorDynamics::finish_learning(const LearningResult& result) {
    speed_ = 0.0;
    mode_ = Mode::idle;
    complete_ = true;
    learned_ = result;
}

bool MotorDynamics::learning() const {
    return mode_ == Mode::phase_learning || mode_ == Mode::stroke_homing ||
           mode_ == Mode::stroke_measuring;
}

bool MotorDynamics::idle() const {
    // The current has to die away too, not just the motion, so a board that was just stopped still
    // needs steps for a while.
    return mode_ == Mode::idle && speed_ == 0.0 && current_ == 0.0;
}

bool MotorDynamics::driving() const {
    // Coasting is left out: the shaft still turns, but no current is driven into it.
    return mode_ == Mode::speed || mode_ == Mode::torque || mode_ == Mode::position ||
           mode_ == Mode::stopping || learning();
}

void MotorDynamics::step(double seconds, const MotorParams& params) {
    // Stored even when no time passes, so that write_status() uses the new parameters.
    last_params_ = params;
    // Written this way round so that NaN is turned away as well as zero and negative times.
    if (!(seconds > 0.0)) {
        return;
    }
    double left = std::min(seconds, kMaxCatchUp);
    // 0.025 s runs as 0.01, 0.01 and 0.005. The small threshold drops the rounding remainder that
    // repeated subtraction can leave.
    while (left > 1e-9) {
        const double h = std::min(left, kSubstep);
        substep(h, params);
        left -= h;
    }
    std::uniform_int_distribution<int> mv(-3, 3);
    // Drawn once per call, not per substep, so the noise sequence depends on how often step() is
    // called, not on how much time passes.
    for (int i = 0; i < 3; ++i) {
        noise_[i] = mv(noise_rng_);
    }
    noise_[3] = mv(noise_rng_);
}

void MotorDynamics::substep(double h, const MotorParams& p) {
    const double previous = speed_;
    const double start = position_;
    // These modes integrate the position themselves so as to land on their target.
    const bool moves_itself =
        mode_ == Mode::position || mode_ == Mode::stroke_homing || mode_ == Mode::stroke_measuring;
    switch (mode_) {
        case Mode::idle:
            break;
        case Mode::speed: {
            // Completion is judged against the clamped target: 5000 RPM asked with a maximum of
            // 3000 completes at 3000.
            const double target = std::clamp(target_speed_, -p.max_speed_rpm, p.max_speed_rpm);
            speed_ = ramp(speed_, target, p.accel_rpm_s, p.decel_rpm_s, h);
            complete_ = speed_ == target;
            break;
        }
        case Mode::torque: {
            // Unloaded, the shaft speeds up until friction balances the torque.
            const double free_speed =
                std::clamp(target_torque_a_ * 2000.0, -p.max_speed_rpm, p.max_speed_rpm);
            // 2000 RPM per ampere is the inverse of kCurrentPerRpm, so 0.5 A settles at 1000 RPM.
            // complete_ is set in update_current() for this mode.
            speed_ = ramp(speed_, free_speed, p.accel_rpm_s, p.decel_rpm_s, h);
            break;
        }
        case Mode::position: {
            const double cruise = position_speed_ == 0.0 ? p.default_speed_rpm : position_speed_;
            if (seek(h, p, target_position_, cruise)) {
                mode_ = Mode::idle;
                complete_ = true;
            }
            break;
        }
        case Mode::stroke_homing:
            if (seek(h, p, 0.0, p.default_speed_rpm)) {
                mode_ = Mode::stroke_measuring;
            }
            break;
        case Mode::stroke_measuring:
            if (seek(h, p, mechanical_stroke_, p.default_speed_rpm)) {
                // Travelled from the home stop, where the counter read 0.
                finish_learning({.kind = LearningResult::Kind::stroke,
                                 .stroke = static_cast<std::int32_t>(std::lround(position_))});
            }
            break;
        case Mode::stopping:
            speed_ = ramp(speed_, 0.0, p.accel_rpm_s, p.decel_rpm_s, h);
            break;
        case Mode::coasting:
            speed_ *= std::exp(-h / kCoastTau);
            // Exponential decay never reaches zero by itself; without this cut the mode would not
            // end. From 1000 RPM it takes about 5.5 s.
            if (std::abs(speed_) < 1.0) {
                speed_ = 0.0;
            }
            break;
        case Mode::phase_learning:
            learning_left_ -= h;
            if (learning_left_ <= 0.0) {
                finish_learning({.kind = LearningResult::Kind::phase_order,
                                 .phase_order = learned_phase_order(seed_, phase_runs_++)});
            }
            break;
    }
    // Runs before update_current(), so the current already sees the idle mode and starts to fall
    // in the same substep.
    if ((mode_ == Mode::stopping || mode_ == Mode::coasting) && speed_ == 0.0) {
        mode_ = Mode::idle;
        complete_ = true;
    }
    if (!moves_itself) {
        // The mean of the old and new speed makes the distance exact for a constant ramp.
        position_ += (previous + speed_) / 2.0 * h * kPulsesPerRevolution / 60.0;
    }
    pulse_count_ += position_ - start;
    update_current(h, (speed_ - previous) / h, p);

    // At rated current the temperature heads for 25 + 30 = 55 degrees.
    const double heat = kAmbient + kHeatPerLoad * std::abs(current_) / p.rated_current_a;
    temperature_ += (heat - temperature_) * std::min(1.0, h / kThermalTau);
}

// Moves one substep toward the target and returns true once it is there, with the position exactly
// on it and the speed zero.
bool MotorDynamics::seek(double h, const MotorParams& p, double target, double cruise_rpm) {
    const double k = kPulsesPerRevolution / 60.0;  // pulses per second at 1 RPM
    const double remaining = target - position_;
    const double direction = remaining >= 0 ? 1.0 : -1.0;
    const double cruise = std::min(cruise_rpm, p.max_speed_rpm);
    // Fastest speed from which the deceleration still stops at the target.
    const double braking = std::sqrt(2.0 * p.decel_rpm_s * std::abs(remaining) / k);
    // The braking speed falls to zero at the target, so a floor is needed to arrive at all. It
    // does not exceed a slower cruise: minimum 50 with cruise 20 creeps at 20, and cruise 0 at 1
    // RPM.
    const double creep = std::min(p.min_speed_rpm, std::max(cruise, 1.0));
    const double wanted = direction * std::max(std::min(cruise, braking), creep);
    const double previous = speed_;
    speed_ = ramp(speed_, wanted, p.accel_rpm_s, p.decel_rpm_s, h);
    const double next = position_ + (previous + speed_) / 2.0 * h * k;
    // Multiplying by the direction makes one test serve both ways. A shaft still moving away from
    // the target after a reversal does not count as crossed.
    const bool crossed = (target - next) * direction <= 0.0;
    position_ = next;
    if (crossed || std::abs(target - next) <= p.position_error) {
        // The board corrects the last pulses and holds the target.
        position_ = target;
        speed_ = 0.0;
        return true;
    }
    return false;
}

void MotorDynamics::update_current(double h, double accel, const MotorParams& p) {
    double wanted = 0.0;
    if (mode_ == Mode::torque) {
        // 20 A/s allows 0.2 A per full substep, so 1 A builds up in 0.05 s.
        const double slew = kTorqueSlew * h;
        current_ += std::clamp(target_torque_a_ - current_, -slew, slew);
        torque_reached_ = std::abs(target_torque_a_ - current_) < 0.005;
        complete_ = torque_reached_;
        current_ = std::clamp(current_, -p.max_load_current_a, p.max_load_current_a);
        return;
    }
    if (mode_ == Mode::phase_learning) {
        wanted = p.phase_lock_current_a;
    } else if (driving() || (mode_ == Mode::idle && speed_ != 0.0)) {
        const double load =
            speed_ == 0.0
                ? 0.0
                : (speed_ > 0 ? 1.0 : -1.0) * (kNoLoadCurrent + kCurrentPerRpm * std::abs(speed_));
        // Steady at 1000 RPM this is 0.15 + 0.5 = 0.65 A; accelerating at 1000 RPM/s adds 0.2 A.
        // Braking can turn the sum negative.
        wanted = load + kCurrentPerAccel * accel;
    }
    current_ += (wanted - current_) * std::min(1.0, h / kCurrentTau);
    current_ = std::clamp(current_, -p.max_load_current_a, p.max_load_current_a);
    // The filter only approaches zero; without this snap idle() would stay false long after a
    // stop.
    if (wanted == 0.0 && std::abs(current_) < 0.005) {
        current_ = 0.0;
    }
}

void MotorDynamics::write_status(std::array<std::uint16_t, 256>& regs) const {
    // The noise was drawn in step(), so repeated calls without a step write the same values.
    const MotorParams& p = last_params_;
    const double load = current_ / p.rated_current_a * 1000.0;  // 0.1 %
    const bool drive_on = driving() || current_ != 0.0;
    regs[16] = word(current_ * 100.0);
    regs[17] = word(speed_);
    regs[18] = complete_ ? 1 : 0;
    put_pair(regs, 19, position_);
    regs[21] = unsigned_word(1650 + noise_[0]);
    regs[22] = unsigned_word(1620 + noise_[1]);
    regs[23] = unsigned_word(3300 + noise_[2]);
    regs[24] = position_ <= 0.0 ? 1 : 0;
    // A stroke of 0 or less turns the upper end signal off.
    regs[25] = p.stroke > 0 && position_ >= static_cast<double>(p.stroke) ? 1 : 0;
    // 50 at standstill, rising with speed: half the maximum speed gives 50 + 475 = 525.
    regs[26] =
        drive_on
            ? unsigned_word(std::min(1000.0, 50.0 + std::abs(speed_) / p.max_speed_rpm * 950.0))
            : 0;
    regs[27] = drive_on ? 16000 : 0;
    put_pair(regs, 28, pulse_count_);
    regs[31] = word(load);
    regs[32] = torque_reached_ ? 1 : 0;
    // Register 31 keeps the sign and may pass 1000; this one is the magnitude, capped at 1000.
    regs[33] = unsigned_word(std::min(1000.0, std::abs(load)));
    regs[34] = 0;
    regs[35] = 0;
    regs[36] = unsigned_word(24.0 - 0.3 * std::abs(current_) + noise_[3] * 0.1);
    regs[37] = unsigned_word(temperature_);
}

}  // namespace sim
