#pragma once

#include "device/page_command.h"

// The read commands of the four parameter pages; their fields are shown by the display
// steps of the register map as the replies come in.
class ParameterPages {
  public:
    explicit ParameterPages(PageLink& link) : link_(link) {}

    void Button9Click();    // "电机参数": 64, 19 registers
    void Button11Click();   // "系统参数": 96, 18 registers
    void Button13Clickk();  // "PID 参数": 160, 24 registers
    void Button18Click();   // "高级参数": 128, 13 registers

    // The read of the page at this index of the page control; other pages read nothing.
    void read_page(int page_index);

  private:
    void read(std::uint16_t start, std::uint16_t count);

    PageLink& link_;
};
