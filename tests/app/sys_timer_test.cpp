/*
 * Drives SYS_TIMER by hand, through tick() for the whole divider chain and through step() for the
 * 100 ms stage alone, and checks when its flags rise and fall.
 */
#include "app/sys_timer.h"

#include <gtest/gtest.h>

namespace {

TEST(SysTimer, OneHourOfTicksRaisesEachFlagAtItsPeriod) {
    SYS_TIMER timer;
    int seconds = 0;
    int minutes = 0;
    int hours = 0;
    for (int tick = 1; tick <= 360000; ++tick) {
        seconds += timer.tick() ? 1 : 0;
        // A flag is counted on the 100 ms step that raised it; the next step lowers it.
        if (timer.tick_count == 0) {
            // A raised flag stays up for ten ticks, so counting it on all of them would give 600
            // minutes instead of 60.
            minutes += timer.flag_1min;
            hours += timer.flag_1h;
        }
    }
    EXPECT_EQ(seconds, 3600);
    EXPECT_EQ(minutes, 60);
    EXPECT_EQ(hours, 1);
    EXPECT_EQ(timer.flag_1h, 1);
    EXPECT_EQ(timer.count_100ms, 0);
    EXPECT_EQ(timer.count_1s, 0);
    EXPECT_EQ(timer.count_1min, 0);
}

TEST(SysTimer, FlagStaysUpForOneStepUnlessTaken) {
    SYS_TIMER timer;
    for (int i = 0; i < 10; ++i)
        timer.step();
    EXPECT_EQ(timer.flag_1s, 1);
    timer.step();
    EXPECT_EQ(timer.flag_1s, 0);

    // Step 11 lowered the flag; nine more make 20, where it rises again.
    for (int i = 0; i < 9; ++i)
        timer.step();
    EXPECT_TRUE(timer.take_flag_1s());
    EXPECT_FALSE(timer.take_flag_1s());
}

}  // namespace
