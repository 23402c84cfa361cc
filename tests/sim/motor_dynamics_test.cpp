#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "modbus/frames.h"
#include "sim/board_model.h"

namespace {

// A board driven through its command registers, as the tool drives it.
class Motor : public ::testing::Test {
  protected:
    void write(std::uint16_t reg, std::uint16_t value) {
        ASSERT_TRUE(board.handle(modbus::build_write_register(1, reg, value)));
    }
    void write_block(std::uint16_t start, std::vector<std::uint16_t> values) {
        ASSERT_TRUE(board.handle(*modbus::build_write_registers(1, start, values)));
    }
    // Position move: speed, type (0 absolute, 1 relative), target; one function 16 write.
    void move(std::uint16_t speed, std::uint16_t type, std::int32_t target) {
        const auto bits = static_cast<std::uint32_t>(target);
        write_block(50, {speed, type, static_cast<std::uint16_t>(bits >> 16),
                         static_cast<std::uint16_t>(bits)});
    }
    void run(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 0.02) {
            board.step(0.02);
        }
    }
    [[nodiscard]] int reg(int address) const {
        return static_cast<std::int16_t>(board.registers()[address]);
    }
    [[nodiscard]] std::int32_t position() const {
        const auto& r = board.registers();
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(r[19]) << 16 | r[20]);
    }

    sim::BoardModel board{1};
};

TEST_F(Motor, SpeedStartRampsWithTheDefaultAcceleration) {
    write(49, 500);  // default acceleration 2000 RPM/s: 0.25 s to get there
    EXPECT_EQ(reg(18), 0);
    run(0.1);
    EXPECT_NEAR(reg(17), 200, 1);
    EXPECT_GT(reg(16), 0) << "accelerating draws current";
    run(0.4);
    EXPECT_EQ(reg(17), 500);
    EXPECT_EQ(reg(18), 1);
    EXPECT_FALSE(board.idle());

    write(49, static_cast<std::uint16_t>(-300));  // reverse through zero
    run(1.0);
    EXPECT_EQ(reg(17), -300);
    EXPECT_LT(reg(16), 0);
}

TEST_F(Motor, SpeedIsLimitedToTheMaximum) {
    write(68, 1000);
    write(49, 5000);
    run(2.0);
    EXPECT_EQ(reg(17), 1000);
}

TEST_F(Motor, CurrentFollowsAccelerationAndLoad) {
    write(49, 1000);
    run(0.46);  // nearly there, still accelerating
    ASSERT_LT(reg(17), 1000);
    const int accelerating = reg(16);
    run(2.0);
    const int cruising = reg(16);
    EXPECT_GT(accelerating, cruising);
    EXPECT_GT(cruising, 0);
    // Load rate in 0.1 % = current / rated current 5.00 A.
    EXPECT_NEAR(reg(31), cruising * 2, 2);
    EXPECT_GT(reg(27), 0) << "PWM frequency while driving";
}

TEST_F(Motor, PositionIntegratesTheSpeed) {
    write(49, 600);  // 600 RPM = 6000 pulses/s; the 0.3 s ramp covers 900 pulses
    run(1.3);
    EXPECT_NEAR(position(), 900 + 6000, 50);
    EXPECT_EQ(board.registers()[28] << 16 | board.registers()[29], position())
        << "pulse count follows the same travel";
}

TEST_F(Motor, StopsRampCutOrCoast) {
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

    move(300, 1, -12000);  // relative
    run(10.0);
    EXPECT_EQ(position(), -2000);
    EXPECT_EQ(reg(18), 1);
}

TEST_F(Motor, PositionMoveCompletesInOneLongStep) {
    // The program may sleep through a whole move and catch up on the next request.
    move(1000, 0, -50000);
    board.step(30.0);
    EXPECT_EQ(position(), -50000);
    EXPECT_EQ(reg(18), 1);
}

TEST_F(Motor, TestResetZeroesThePosition) {
    move(1000, 0, 20000);
    run(5.0);
    ASSERT_EQ(position(), 20000);
    write(55, 1);
    EXPECT_EQ(position(), 0);
    run(0.5);
    EXPECT_EQ(position(), 0);
    EXPECT_EQ(reg(18), 1);
}

TEST_F(Motor, WritingThePositionSetsIt) {
    write_block(19, {0xFFFF, 0xFFFE});
    EXPECT_EQ(position(), -2);
    run(0.5);
    EXPECT_EQ(position(), -2);
    move(100, 1, 10);
    run(3.0);
    EXPECT_EQ(position(), 8);
}

TEST_F(Motor, LearningRunSetsTheLearningState) {
    for (std::uint16_t kind : {2, 3}) {
        board = sim::BoardModel{1};
        ASSERT_EQ(board.registers()[80], 0);
        write(55, kind);
        run(1.0);
        EXPECT_EQ(board.registers()[80], 0) << "still learning";
        EXPECT_EQ(reg(18), 0);
        run(2.0);
        EXPECT_EQ(board.registers()[80], 1) << "kind " << kind;
        EXPECT_EQ(reg(18), 1);
    }
    write(55, 3);
    write(55, 0);  // cancel
    run(3.0);
    EXPECT_TRUE(board.idle());
}

TEST_F(Motor, TorqueStartReachesTheTorque) {
    write(54, 1500);  // mA
    run(0.01);
    EXPECT_EQ(reg(32), 0);
    run(2.0);
    EXPECT_EQ(reg(16), 150);
    EXPECT_EQ(reg(32), 1);
    EXPECT_GT(reg(17), 0);
}

TEST_F(Motor, LiveReadingsStayPlausible) {
    write(49, 3000);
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
    run(1.0);
    EXPECT_TRUE(board.idle());
}

}  // namespace
