#pragma once

#include "modbus/communication.h"

// The group "设备信息": the board's identity, read on demand.
class DeviceInfoGroup {
  public:
    explicit DeviceInfoGroup(COMMUNICATION& link) : link_(link) {}

    // "读取信息": reads registers 0 to 4.
    void Button7Click();

  private:
    COMMUNICATION& link_;
};
