/*
 * Cascades 10 ms ticks through wrapping counters into second, minute and hour flags.
 */
#include "app/sys_timer.h"

void SYS_TIMER::step() {
    flag_1s = 0;
    flag_1min = 0;
    flag_1h = 0;
    if (++count_100ms < 10)
        return;
    count_100ms = 0;
    flag_1s = 1;
    if (++count_1s < 60)
        return;
    count_1s = 0;
    flag_1min = 1;
    // Reached once in 600 steps; the sixtieth time raises the hour flag.
    if (++count_1min < 60)
        return;
    count_1min = 0;
    flag_1h = 1;
}

bool SYS_TIMER::tick() {
    if (++tick_count < 10)
        return false;
    tick_count = 0;
    step();
    return flag_1s != 0;
}
