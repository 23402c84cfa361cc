#pragma once

#include "device/page_command.h"
#include "ui/form_view.h"
#include "ui/ui_sink.h"

// The page "电机控制": start in speed, torque or position mode, stop, test. Writes the
// command registers 48 to 55 and never reads them back.
class MotorControlPage {
  public:
    MotorControlPage(PageLink& link, const ui::FormView& form, ui::UiSink& ui)
        : link_(link), form_(form), ui_(ui) {}

    void Button1Click();  // start
    void Button4Click();  // stop
    void Button6Click();  // test
    void RadioGroup1Click();

  private:
    void write_index(const char* control, std::uint8_t reg);

    PageLink& link_;
    const ui::FormView& form_;
    ui::UiSink& ui_;
};
