#pragma once

#include "device/page_command.h"

// The group "实时信息": live status read on demand or once a second, and the position reset.
class LiveStatusGroup {
  public:
    // The status block every read of the group asks for.
    static constexpr std::uint16_t kStatusStart = 16;
    static constexpr std::uint16_t kStatusCount = 22;

    explicit LiveStatusGroup(PageLink& link) : link_(link) {}

    // "读取信息": reads registers 16 to 37.
    void Button8Click();
    // "位置清零": writes 0 to the position pair 19-20 (no write lock, so no confirmation).
    void Button15Click();
    // The worker's once-a-second read: silent when the port is closed or the link busy, and
    // marked as automatic in the same step as it is sent.
    void automatic_read();

  private:
    PageLink& link_;
};
