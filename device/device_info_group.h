#pragma once

#include "device/page_command.h"

// The group "设备信息": the board's identity, read on demand.
class DeviceInfoGroup {
  public:
    explicit DeviceInfoGroup(PageLink& link) : link_(link) {}

    // "读取信息": reads registers 0 to 4.
    void Button7Click();

  private:
    PageLink& link_;
};
