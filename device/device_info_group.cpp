/*
 * Requests five registers from 0, if the link grants a command.
 */
#include "device/device_info_group.h"

void DeviceInfoGroup::Button7Click() {
    if (auto c = link_.command())
        c.read_registers(0, 5);
}
