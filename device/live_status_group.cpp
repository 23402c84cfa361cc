/*
 * Sends the group's reads and its position reset through guarded commands; the reset puts zero
 * into the image first, because the write sends what the image holds.
 */
#include "device/live_status_group.h"

namespace {
constexpr std::uint8_t kPosition = 19;
}  // namespace

void LiveStatusGroup::Button8Click() {
    if (auto c = link_.command())
        c.read_registers(kStatusStart, kStatusCount);
}

void LiveStatusGroup::Button15Click() {
    if (auto c = link_.command()) {
        c.image().set_pair(kPosition, 0);
        c.write_registers(kPosition, 2);
    }
}

void LiveStatusGroup::automatic_read() {
    if (auto c = link_.command(false)) {
        c.mark_auto_refresh();
        c.read_registers(kStatusStart, kStatusCount);
    }
}
