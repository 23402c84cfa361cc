#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>

namespace sim {

// Limits and defaults the motor follows, taken from the parameter registers at each step.
struct MotorParams {
    double rated_current_a = 5.0;
    double max_load_current_a = 8.0;
    double default_speed_rpm = 1000.0;
    double max_speed_rpm = 3000.0;
    double min_speed_rpm = 50.0;
    double accel_rpm_s = 2000.0;
    double decel_rpm_s = 2000.0;
    double position_error = 10.0;
    double phase_lock_current_a = 0.8;
    std::int64_t stroke = 100000;

    [[nodiscard]] static MotorParams from_registers(const std::array<std::uint16_t, 256>& regs);
};

// What a finished learning run found.
struct LearningResult {
    enum class Kind { stroke, phase_order };
    Kind kind = Kind::stroke;
    std::int32_t stroke = 0;                    // pulses from the home stop to the far stop
    std::array<std::uint8_t, 6> phase_order{};  // the digits 1..6, each once
};

// A brushless motor with its drive, reduced to what the live status shows: a speed that ramps,
// a position that integrates it, a current that follows acceleration and load, a board that
// warms up. Time only advances through step().
class MotorDynamics {
  public:
    // Position pulses per motor revolution; 600 makes the default move of the tool (10000 pulses
    // at 200 RPM) last a few seconds.
    static constexpr double kPulsesPerRevolution = 600.0;
    // A phase-order run holds the shaft this long; a stroke run lasts as long as its travel.
    static constexpr double kLearningSeconds = 2.0;

    // The seed also picks the phase orders learned and the length of the mechanism, so that a
    // replayed session learns the same values.
    explicit MotorDynamics(std::uint32_t noise_seed = 1);

    void start_speed(std::int16_t target_rpm);
    void start_torque(std::int16_t target_ma);
    void start_position(std::uint16_t speed_rpm, bool relative, std::int32_t target);
    // 0 normal (ramp down), 1 emergency (at once), 2 free (coast); other values act as 0.
    void stop(std::uint16_t kind);
    // 0 cancel, 1 reset the position, 2 stroke learning, 3 phase-order learning. A stroke run
    // drives to the home stop, where the counter reads 0, then out to the far stop at the default
    // speed. Cancel ends a learning run like a normal stop, without a result.
    void test(std::uint16_t code);
    void set_position(std::int32_t pulses);

    void step(double seconds, const MotorParams& params);

    // The result of a learning run that finished since the last call, once.
    [[nodiscard]] std::optional<LearningResult> take_learning_result();
    // Nothing moves and nothing is pending: the clock may stop ticking.
    [[nodiscard]] bool idle() const;

    // Writes registers 16-29 and 31-37 (30, the fault code, belongs to the board).
    void write_status(std::array<std::uint16_t, 256>& regs) const;

    [[nodiscard]] double speed_rpm() const { return speed_; }
    [[nodiscard]] double position() const { return position_; }
    [[nodiscard]] bool complete() const { return complete_; }

  private:
    enum class Mode {
        idle,
        speed,
        torque,
        position,
        stopping,
        coasting,
        phase_learning,
        stroke_homing,
        stroke_measuring,
    };

    void substep(double h, const MotorParams& p);
    // Moves toward the target and lands on it; true once it holds the target.
    [[nodiscard]] bool seek(double h, const MotorParams& p, double target, double cruise_rpm);
    void finish_learning(const LearningResult& result);
    [[nodiscard]] bool learning() const;
    void update_current(double h, double accel, const MotorParams& p);
    [[nodiscard]] bool driving() const;

    Mode mode_ = Mode::idle;
    double speed_ = 0.0;     // RPM, signed
    double position_ = 0.0;  // pulses
    double pulse_count_ = 0.0;
    double current_ = 0.0;  // A, signed
    double temperature_ = 25.0;
    double target_speed_ = 0.0;
    double target_torque_a_ = 0.0;
    double position_speed_ = 0.0;
    double target_position_ = 0.0;
    double learning_left_ = 0.0;
    bool complete_ = false;
    bool torque_reached_ = false;
    std::optional<LearningResult> learned_;
    std::uint32_t seed_ = 1;
    std::uint32_t phase_runs_ = 0;  // finished phase-order runs, so that each finds another order
    std::int32_t mechanical_stroke_ = 0;
    MotorParams last_params_{};
    std::mt19937 noise_rng_;
    std::array<int, 4> noise_{};  // mV on IN1..IN3, tenths of a volt on the supply
};

}  // namespace sim
