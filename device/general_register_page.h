#pragma once

#include <optional>

#include "device/page_command.h"
#include "ui/form_view.h"
#include "ui/ui_sink.h"

// "通用寄存器" (TabSheet7): eight general registers 208 to 215, read and written as a range
// chosen by start register (ComboBox14) and count (ComboBox15).
class GeneralRegisterPage {
  public:
    GeneralRegisterPage(PageLink& link, const ui::FormView& form, ui::UiSink& ui)
        : link_(link), form_(form), ui_(ui) {}

    // Reads the chosen range.
    void Button2Click();
    // Fills all eight registers from Edit44..Edit51, then writes the chosen range: one
    // register with function 06 and no confirmation, several with 16 and the write lock.
    void Button3Click();
    // A start register was picked: the count list offers 1 up to what is left, from 1.
    void ComboBox14Change();

  private:
    struct Range {
        std::uint8_t start = 0;
        std::uint16_t count = 0;
    };
    // nullopt when the lists hold no range within the eight registers.
    [[nodiscard]] std::optional<Range> range() const;

    PageLink& link_;
    const ui::FormView& form_;
    ui::UiSink& ui_;
};
