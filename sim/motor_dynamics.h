#pragma once

#include <array>
#include <cstdint>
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

// A brushless motor with its drive, reduced to what the live status shows: a speed that ramps,
// a position that integrates it, a current that follows acceleration and load, a board that
// warms up. Time only advances through step().
class MotorDynamics {
  public:
    // Position pulses per motor revolution; 600 makes the default move of the tool (10000 pulses
    // at 200 RPM) last a few seconds.
    static constexpr double kPulsesPerRevolution = 600.0;
    static constexpr double kLearningSeconds = 2.0;

    explicit MotorDynamics(std::uint32_t noise_seed = 1);

    void start_speed(std::int16_t target_rpm);
    void start_torque(std::int16_t target_ma);
    void start_position(std::uint16_t speed_rpm, bool relative, std::int32_t target);
    // 0 normal (ramp down), 1 emergency (at once), 2 free (coast); other values act as 0.
    void stop(std::uint16_t kind);
    // 0 cancel, 1 reset the position, 2 stroke learning, 3 phase-order learning.
    void test(std::uint16_t code);
    void set_position(std::int32_t pulses);

    void step(double seconds, const MotorParams& params);

    // True once per finished learning run.
    [[nodiscard]] bool take_learning_finished();
    // Nothing moves and nothing is pending: the clock may stop ticking.
    [[nodiscard]] bool idle() const;

    // Writes registers 16-29 and 31-37 (30, the fault code, belongs to the board).
    void write_status(std::array<std::uint16_t, 256>& regs) const;

    [[nodiscard]] double speed_rpm() const { return speed_; }
    [[nodiscard]] double position() const { return position_; }
    [[nodiscard]] bool complete() const { return complete_; }

  private:
    enum class Mode { idle, speed, torque, position, stopping, coasting, learning };

    void substep(double h, const MotorParams& p);
    void step_position(double h, const MotorParams& p);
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
    bool learning_finished_ = false;
    MotorParams last_params_{};
    std::mt19937 noise_rng_;
    std::array<int, 4> noise_{};  // mV on IN1..IN3, tenths of a volt on the supply
};

}  // namespace sim
