#include "device/live_status_group.h"

namespace {
constexpr std::uint16_t kStatusStart = 16;
constexpr std::uint16_t kStatusCount = 22;
}  // namespace

void LiveStatusGroup::Button8Click() {
    if (auto c = link_.command()) {
        c.read_registers(kStatusStart, kStatusCount);
    }
}

void LiveStatusGroup::Button15Click() {
    if (auto c = link_.command()) {
        image_.set_pair(19, 0);
        c.write_registers(19, 2);
    }
}

void LiveStatusGroup::automatic_read() {
    if (auto c = link_.command(false)) {
        c.mark_auto_refresh();
        c.read_registers(kStatusStart, kStatusCount);
    }
}
