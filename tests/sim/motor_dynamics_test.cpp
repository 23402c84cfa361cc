/*
 * Drives a simulated board with Modbus write frames and checks what its registers report as
 * simulated time passes. The fixture's write helpers build a frame and hand it to the board, run()
 * advances the board in small steps, and the reading helpers decode the register image. No real
 * time is involved: the motor moves when step() is called. Tests that loop over cases replace the
 * board, so that no position, speed or learned value carries over from one case to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "modbus/frames.h"
#include "sim/board_model.h"
#include "sim/motor_dynamics.h"

namespace {

// A board driven through its command registers, as the tool drives it.
class Motor : public ::testing::Test {
  protected:
    // A failed ASSERT in a helper leaves the helper, not the test, so the checks after it still
    // run against a board that did not take the write.
    void write(std::uint16_t reg, std::uint16_t value) {
        ASSERT_TRUE(board.handle(modbus::build_write_register(1, reg, value)));
    }
    void write_block(std::uint16_t start, std::vector<std::uint16_t> values) {
        ASSERT_TRUE(board.handle(*modbus::build_write_registers(1, start, values)));
    }
    // Position move: speed, type (0 absolute, 1 relative), target; one function 16 write.
    void move(std::uint16_t speed, std::uint16_t type, std::int32_t target) {
        // The conversion to unsigned keeps the two's complement bits, high word first: -12000 is
        // 0xFFFFD120 and goes out as 0xFFFF, 0xD120.
        const auto bits = static_cast<std::uint32_t>(target);
        write_block(50, {speed, type, static_cast<std::uint16_t>(bits >> 16),
                         static_cast<std::uint16_t>(bits)});
    }
    void run(double seconds) {
        // The small margin keeps rounding in the summed t from adding a step: run(0.1) makes five
        // steps. A time shorter than 0.02 still makes one whole step.
        for (double t = 0; t < seconds - 1e-9; t += 0.02) {
            board.step(0.02);
        }
    }
    // Registers are unsigned; the cast brings back the sign, so 0xFED4 reads as -300.
    [[nodiscard]] int reg(int address) const {
        return static_cast<std::int16_t>(board.registers()[address]);
    }
    [[nodiscard]] std::int32_t position() const { return pair(19); }
    [[nodiscard]] std::int32_t learned_stroke() const { return pair(129); }
    // Joins two registers, high word at the lower address. The shift is done unsigned and the sign
    // appears in the last cast: 0xFFFF, 0xFFFE gives -2.
    [[nodiscard]] std::int32_t pair(int high) const {
        const auto& r = board.registers();
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(r[high]) << 16 | r[high + 1]);
    }
    // Phase-order digits 1 to 6 as the tool shows them: low byte of each register first.
    [[nodiscard]] std::vector<int> phase_digits() const {
        std::vector<int> digits;
        for (int a = 77; a <= 79; ++a) {
            digits.push_back(board.registers()[a] & 0xFF);
            digits.push_back(board.registers()[a] >> 8);
        }
        return digits;
    }

    sim::BoardModel board{1};
};

TEST_F(Motor, SpeedStartRampsWithTheDefaultAcceleration) {
    write(49, 500);  // default acceleration 2000 RPM/s: 0.25 s to get there
    // Register 18 drops to 0 as soon as the start is handled, before any step, and returns to 1
    // when the order is fulfilled. Later tests use it to tell a running order from a finished one.
    EXPECT_EQ(reg(18), 0);
    run(0.1);
    EXPECT_NEAR(reg(17), 200, 1);
    EXPECT_GT(reg(16), 0) << "accelerating draws current";
    run(0.4);
    EXPECT_EQ(reg(17), 500);
    EXPECT_EQ(reg(18), 1);
    // Reaching the speed fulfils the order, but the shaft still turns, so the board needs further
    // steps and is not idle.
    EXPECT_FALSE(board.idle());

    write(49, static_cast<std::uint16_t>(-300));  // reverse through zero
    run(1.0);
    EXPECT_EQ(reg(17), -300);
    EXPECT_LT(reg(16), 0);
}

TEST_F(Motor, SpeedIsLimitedToTheMaximum) {
    write(68, 1000);
    write(49, 5000);
    // At 2000 RPM/s an unlimited motor would be at 4000 RPM after 2 s, so a reading of 1000 shows
    // the limit at work and not an unfinished ramp.
    run(2.0);
    EXPECT_EQ(reg(17), 1000);
}

TEST_F(Motor, CurrentFollowsAccelerationAndLoad) {
    write(49, 1000);
    // 0.46 s at 2000 RPM/s gives 920 RPM, just below the 1000 asked for. The ASSERT below guards
    // this timing, since a finished ramp would make the current comparison meaningless.
    run(0.46);  // nearly there, still accelerating
    ASSERT_LT(reg(17), 1000);
    const int accelerating = reg(16);
    run(2.0);
    // Register 16 counts in 0.01 A. A current of 1 A reads 100 and is 20.0 % of the rated 5 A,
    // which register 31 shows as 200: hence the factor 2 below.
    const int cruising = reg(16);
    EXPECT_GT(accelerating, cruising);
    EXPECT_GT(cruising, 0);
    // Load rate in 0.1 % = current / rated current 5.00 A.
    EXPECT_NEAR(reg(31), cruising * 2, 2);
    EXPECT_GT(reg(27), 0) << "PWM frequency while driving";
}

TEST_F(Motor, PositionIntegratesTheSpeed) {
    write(49, 600);  // 600 RPM = 6000 pulses/s; the 0.3 s ramp covers 900 pulses
    // 0.3 s of ramp and 1 s at full speed; the tolerance of 50 pulses leaves room for the error of
    // stepping.
    run(1.3);
    EXPECT_NEAR(position(), 900 + 6000, 50);
    EXPECT_EQ(board.registers()[28] << 16 | board.registers()[29], position())
        << "pulse count follows the same travel";
}

TEST_F(Motor, StopsRampCutOrCoast) {
    // The kind is the value written to register 48: 0 ramps down, 1 stops at once, 2 lets the
    // shaft run out without current.
    struct StopCase {
        std::uint16_t kind;
        bool zero_at_once;
    };
    for (const StopCase c : {StopCase{0, false}, StopCase{1, true}, StopCase{2, false}}) {
        board = sim::BoardModel{1};
        write(49, 1000);
        run(1.0);
        ASSERT_EQ(reg(17), 1000);
        write(48, c.kind);
        if (c.zero_at_once) {
            // No step lies between the write and this check, so the stop has to take effect while
            // the request is handled.
            EXPECT_EQ(reg(17), 0) << "emergency stop";
            EXPECT_EQ(reg(18), 1);
        } else {
            run(0.1);
            EXPECT_GT(reg(17), 0) << "kind " << c.kind;
            EXPECT_LT(reg(17), 1000) << "kind " << c.kind;
            EXPECT_EQ(reg(18), 0);
        }
        if (c.kind == 2) {
            run(0.5);
            EXPECT_GT(reg(17), 0) << "still coasting";
            EXPECT_EQ(reg(16), 0) << "a free stop drives no current";
        }
        // Long enough for the slowest case, the coasting shaft; from here on the three kinds must
        // look the same.
        run(10.0);
        EXPECT_EQ(reg(17), 0) << "kind " << c.kind;
        EXPECT_EQ(reg(18), 1) << "kind " << c.kind;
        EXPECT_TRUE(board.idle()) << "kind " << c.kind;
    }
}

TEST_F(Motor, PositionStartCompletesAtTheTarget) {
    move(200, 0, 10000);  // 200 RPM = 2000 pulses/s: about 5 s
    run(2.0);
    EXPECT_EQ(reg(18), 0);
    EXPECT_EQ(reg(17), 200);
    run(6.0);
    EXPECT_EQ(position(), 10000);
    EXPECT_EQ(reg(17), 0);
    EXPECT_EQ(reg(18), 1);

    // The move counts from where the last one ended: 10000 - 12000 = -2000. At 3000 pulses/s it
    // takes a little over 4 s.
    move(300, 1, -12000);  // relative
    run(10.0);
    EXPECT_EQ(position(), -2000);
    EXPECT_EQ(reg(18), 1);
}

TEST_F(Motor, PositionMoveCompletesInOneLongStep) {
    // The program may sleep through a whole move and catch up on the next request.
    move(1000, 0, -50000);
    // The move lasts about 5 s at 10000 pulses/s, so this one step covers speeding up, cruising,
    // braking and rest, and must neither overshoot nor stop short.
    board.step(30.0);
    EXPECT_EQ(position(), -50000);
    EXPECT_EQ(reg(18), 1);
}

TEST_F(Motor, TestResetZeroesThePosition) {
    move(1000, 0, 20000);
    run(5.0);
    ASSERT_EQ(position(), 20000);
    // Register 55 selects a special run: 1 zeroes the position, 2 measures the stroke, 3 learns
    // the phase order, and 0 cancels a learning run.
    write(55, 1);
    EXPECT_EQ(position(), 0);
    // Stepping on shows that no leftover target pulls the shaft back to 20000.
    run(0.5);
    EXPECT_EQ(position(), 0);
    EXPECT_EQ(reg(18), 1);
}

TEST_F(Motor, WritingThePositionSetsIt) {
    write_block(19, {0xFFFF, 0xFFFE});
    EXPECT_EQ(position(), -2);
    run(0.5);
    EXPECT_EQ(position(), -2);
    // A relative move starts from the written position: -2 + 10 = 8.
    move(100, 1, 10);
    run(3.0);
    EXPECT_EQ(position(), 8);
}

TEST_F(Motor, PhaseOrderRunLearnsAnotherOrderEachTime) {
    for (const std::uint32_t seed : {1u, 2u, 7u, 719u, 0xFFFFFFFFu}) {
        board = sim::BoardModel{1, seed};
        // Both get the same seed and must do the same number of runs, because each run finds
        // another order. One extra test(3) on either side would put them out of step.
        sim::MotorDynamics alone(seed);  // the same motor without the board around it
        std::vector<int> before = phase_digits();
        for (int runs = 1; runs <= 3; ++runs) {
            write(55, 3);
            run(1.0);
            EXPECT_EQ(reg(18), 0) << "still learning";
            EXPECT_EQ(phase_digits(), before) << "nothing is written before the run ends";
            // Register 80 is 0 until the first run has ended and stays 1 while a later run is
            // under way.
            EXPECT_EQ(board.registers()[80], runs == 1 ? 0 : 1);
            run(1.5);
            EXPECT_EQ(reg(18), 1);
            EXPECT_EQ(board.registers()[80], 1) << "learned";
            EXPECT_TRUE(board.idle());

            const std::vector<int> digits = phase_digits();
            std::vector<int> sorted = digits;
            std::sort(sorted.begin(), sorted.end());
            // Sorting shows that each of the digits 1 to 6 occurs exactly once.
            EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3, 4, 5, 6})) << "seed " << seed;
            EXPECT_NE(digits, before) << "seed " << seed << " run " << runs;
            EXPECT_EQ(learned_stroke(), 100000) << "a phase run leaves the stroke alone";

            // The board stores the digits in the order the motor found them.
            alone.test(3);
            // One step of 3 s outlasts the run, while the board took steps of 0.02 s: the order
            // found must not depend on the step size.
            alone.step(3.0, sim::MotorParams{});
            const auto found = alone.take_learning_result();
            ASSERT_TRUE(found);
            EXPECT_EQ(digits,
                      std::vector<int>(found->phase_order.begin(), found->phase_order.end()))
                << "seed " << seed << " run " << runs;
            before = digits;
        }
    }
}

TEST_F(Motor, PhaseOrderRunIsReproducible) {
    // Digit 1 in the low byte of 77, digit 2 in its high byte, and so on: 4,2,3,1,5,6 then
    // 6,3,1,5,4,2 for seed 1, run after run and build after build.
    const std::uint16_t expected[][3] = {{0x0204, 0x0103, 0x0605}, {0x0306, 0x0501, 0x0204}};
    // The board is kept between the rows, since the second row is the result of its second run.
    for (const auto& words : expected) {
        write(55, 3);
        run(2.5);
        EXPECT_EQ(board.registers()[77], words[0]);
        EXPECT_EQ(board.registers()[78], words[1]);
        EXPECT_EQ(board.registers()[79], words[2]);
    }
}

TEST_F(Motor, StrokeRunDrivesHomeThenToTheFarStop) {
    struct StrokeCase {
        const char* what;
        std::int32_t start;
    };
    const StrokeCase cases[] = {
        {"at the home stop", 0},
        {"part way out", 20000},
        {"counter below home", -3000},
        {"past the default stroke", 150000},
    };
    // Set by the first run of the first case; the other runs, on fresh boards and from other
    // starting points, must measure the same value.
    std::optional<std::int32_t> first_stroke;
    for (const StrokeCase& c : cases) {
        board = sim::BoardModel{1};
        const sim::Registers defaults = board.registers();
        const auto bits = static_cast<std::uint32_t>(c.start);
        write_block(19, {static_cast<std::uint16_t>(bits >> 16), static_cast<std::uint16_t>(bits)});
        // Twice: the second run starts where the first ended, at the far stop.
        for (int runs = 1; runs <= 2; ++runs) {
            const std::int32_t stroke_before = learned_stroke();
            write(55, 2);
            std::int32_t lowest = position();
            // The limit of 3000 steps is 60 s of simulated time, so a run that does not end fails
            // at the ASSERT below and does not hang the test.
            for (int i = 0; i < 3000 && reg(18) == 0; ++i) {
                board.step(0.02);
                lowest = std::min(lowest, position());
                if (reg(18) == 0) {
                    ASSERT_EQ(learned_stroke(), stroke_before) << c.what << ": written early";
                }
            }
            ASSERT_EQ(reg(18), 1) << c.what << ": the run never ended";
            // The turn at the home stop falls between two steps: a few pulses after it.
            EXPECT_LE(lowest, 10) << c.what << ": went to the home stop first";
            EXPECT_GT(learned_stroke(), 0) << c.what;
            // 100000 is the stroke before learning; a measured value equal to it could not be told
            // from a run that wrote nothing.
            EXPECT_NE(learned_stroke(), 100000) << c.what << ": the field changes";
            EXPECT_EQ(position(), learned_stroke()) << c.what << ": it ends at the far stop";
            EXPECT_EQ(reg(25), 1) << c.what << ": the far limit switch";
            EXPECT_EQ(reg(17), 0) << c.what;
            run(1.0);
            EXPECT_TRUE(board.idle()) << c.what;
            EXPECT_EQ(position(), learned_stroke()) << c.what << ": it stays there";
            if (!first_stroke) {
                first_stroke = learned_stroke();
            }
            EXPECT_EQ(learned_stroke(), *first_stroke)
                << c.what << " run " << runs << ": the same mechanism measures the same";
            // The counterpart of the phase test: a stroke run leaves the phase order and its
            // learned flag alone.
            for (int a = 77; a <= 80; ++a) {
                EXPECT_EQ(board.registers()[a], defaults[a]) << c.what << " register " << a;
            }
        }
    }
}

TEST_F(Motor, InterruptedLearningRunWritesNothing) {
    // Each case starts a run by writing kind to register 55, waits, then writes value to reg to
    // break it off.
    struct InterruptCase {
        const char* what;
        std::uint16_t kind;
        double after;  // s
        std::uint16_t reg;
        std::uint16_t value;
        std::int32_t lowest_rest;  // where the shaft may come to rest
        std::int32_t highest_rest;
    };
    // The stroke runs start at 20000: about 2.5 s home, then about 10 s out.
    const InterruptCase cases[] = {
        {"phase run cancelled", 3, 1.0, 55, 0, 20000, 20000},
        {"phase run stopped", 3, 1.0, 48, 0, 20000, 20000},
        {"stroke run cancelled on its way home", 2, 1.0, 55, 0, 1, 19999},
        {"stroke run cancelled on its way out", 2, 6.0, 55, 0, 1, 99999},
        {"stroke run reset on its way out", 2, 6.0, 55, 1, 0, 0},
        {"stroke run stopped at once", 2, 6.0, 48, 1, 1, 99999},
    };
    for (const InterruptCase& c : cases) {
        board = sim::BoardModel{1};
        write_block(19, {0, 20000});
        const sim::Registers before = board.registers();
        write(55, c.kind);
        run(c.after);
        ASSERT_EQ(reg(18), 0) << c.what << ": still running";
        write(c.reg, c.value);
        // A whole stroke run takes about 12.5 s, so a run that had secretly gone on would have
        // written its result within these 30 s.
        run(30.0);
        EXPECT_TRUE(board.idle()) << c.what;
        EXPECT_EQ(reg(18), 1) << c.what;
        for (int a : {77, 78, 79, 80, 129, 130}) {
            EXPECT_EQ(board.registers()[a], before[a]) << c.what << " register " << a;
        }
        // The limits follow from the start at 20000: a phase run does not move the shaft, a reset
        // zeroes the counter, and a broken stroke run rests somewhere between the stops.
        EXPECT_GE(position(), c.lowest_rest) << c.what;
        EXPECT_LE(position(), c.highest_rest) << c.what;
    }
}

TEST_F(Motor, TorqueStartReachesTheTorque) {
    write(54, 1500);  // mA
    // One step of 0.02 s, too short to reach the torque, so register 32 must still read 0.
    run(0.01);
    EXPECT_EQ(reg(32), 0);
    run(2.0);
    // 1500 mA in units of 0.01 A.
    EXPECT_EQ(reg(16), 150);
    EXPECT_EQ(reg(32), 1);
    EXPECT_GT(reg(17), 0);
}

TEST_F(Motor, LiveReadingsStayPlausible) {
    write(49, 3000);
    // Two minutes of simulated time give the temperature time to rise, while the upper limit
    // checks that it levels off at a plausible value.
    run(120.0);
    const auto& r = board.registers();
    EXPECT_NEAR(r[36], 24, 1) << "supply voltage";
    EXPECT_GT(r[37], 25) << "warms up under load";
    EXPECT_LT(r[37], 60);
    for (int in = 21; in <= 23; ++in) {
        EXPECT_GT(r[in], 1000);
        EXPECT_LT(r[in], 3400);
    }
    EXPECT_GT(r[26], 900) << "PWM duty near full at full speed";
    EXPECT_LE(r[26], 1000);
}

TEST_F(Motor, IdleBoardLetsTheClockStop) {
    EXPECT_TRUE(board.idle());
    write(49, 100);
    EXPECT_FALSE(board.idle());
    write(48, 1);
    // Even after a stop at once, the board is given time to settle before it must report idle.
    run(1.0);
    EXPECT_TRUE(board.idle());
}

}  // namespace
