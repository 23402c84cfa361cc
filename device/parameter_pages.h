#pragma once

#include "device/page_command.h"
#include "device/parameter_block.h"
#include "ui/form_view.h"

// "电机参数" (TabSheet2): registers 64 to 82.
class MotorParameterPage {
  public:
    MotorParameterPage(PageLink& link, const ui::FormView& form) : page_(kMotorBlock, link, form) {}
    void Button9Click() { page_.read(); }
    void Button10Click() { page_.write(); }
    void TabSheet2Show() { page_.show(); }
    [[nodiscard]] const ParameterBlockPage& block() const { return page_; }

  private:
    ParameterBlockPage page_;
};

// "系统参数" (TabSheet3): registers 96 to 113.
class SystemParameterPage {
  public:
    SystemParameterPage(PageLink& link, const ui::FormView& form)
        : page_(kSystemBlock, link, form) {}
    void Button11Click() { page_.read(); }
    void Button12Click() { page_.write(); }
    void TabSheet3Show() { page_.show(); }
    [[nodiscard]] const ParameterBlockPage& block() const { return page_; }

  private:
    ParameterBlockPage page_;
};

// "PID 参数" (TabSheet4): the twelve gains, registers 160 to 183.
class PidParameterPage {
  public:
    PidParameterPage(PageLink& link, const ui::FormView& form) : page_(kPidBlock, link, form) {}
    void Button13Clickk() { page_.read(); }
    void Button14Click() { page_.write(); }
    void TabSheet4Show() { page_.show(); }
    [[nodiscard]] const ParameterBlockPage& block() const { return page_; }

  private:
    ParameterBlockPage page_;
};

// "高级参数" (TabSheet5): registers 128 to 140.
class AdvancedParameterPage {
  public:
    AdvancedParameterPage(PageLink& link, const ui::FormView& form)
        : page_(kAdvancedBlock, link, form) {}
    void Button18Click() { page_.read(); }
    void Button19Click() { page_.write(); }
    void TabSheet5Show() { page_.show(); }
    [[nodiscard]] const ParameterBlockPage& block() const { return page_; }

  private:
    ParameterBlockPage page_;
};

// The four parameter pages, by their place in the page control.
class ParameterPages {
  public:
    ParameterPages(PageLink& link, const ui::FormView& form)
        : motor(link, form), system(link, form), pid(link, form), advanced(link, form) {}

    // The automatic read of the page at this index of the page control when the port opens;
    // other pages, and a page holding edited or loaded fields, read nothing.
    void read_page(int page_index);
    // The block page at this index, or nullptr.
    [[nodiscard]] const ParameterBlockPage* page(int page_index) const;
    // The page at this index came to the front.
    void show_page(int page_index);

    MotorParameterPage motor;        // index 1
    SystemParameterPage system;      // index 2
    PidParameterPage pid;            // index 3
    AdvancedParameterPage advanced;  // index 4
};
