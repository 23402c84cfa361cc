#pragma once

#include "serial/usart.h"
#include "ui/form_view.h"
#include "ui/ui_sink.h"

namespace app {

// The group "通讯设置" (GroupBox3): port list, baud rate, framing, open/close button and
// slave address. Its handlers keep their form names; Tmainform forwards to them.
class PortSettingsGroup {
  public:
    static constexpr int kBaudEntries = 5;     // ComboBox2: 9600 .. 115200
    static constexpr int kFramingEntries = 4;  // ComboBox5

    PortSettingsGroup(USART& usart, ui::FormView& form, ui::UiSink& sink)
        : usart_(usart), form_(form), sink_(sink) {}

    // A baud rate was picked in ComboBox2.
    void ComboBox2Change();
    // A framing was picked in ComboBox5.
    void ComboBox5Change();

    // Start-up: select a stored index in ComboBox2 / ComboBox5 and take it into USART as
    // the Change handlers do. An index outside the list selects nothing (-1). Returns the
    // index selected. The index is applied directly rather than read back, so this does
    // not depend on when the form carries out the selection.
    int restore_baud_index(int stored);
    int restore_framing_index(int stored);

  private:
    void apply_baud_index(int index);
    void apply_framing_index(int index);
    // Applying changed line settings to an open port.
    void apply_to_open_port();

    USART& usart_;
    ui::FormView& form_;
    ui::UiSink& sink_;
};

}  // namespace app
