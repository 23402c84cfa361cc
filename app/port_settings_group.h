#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/communication.h"
#include "link/line_operation.h"
#include "serial/port_enumerator.h"
#include "serial/usart.h"
#include "ui/form_view.h"
#include "ui/ui_sink.h"

namespace app {

// The group "通讯设置" (GroupBox3): port list, baud rate, framing, open/close button and
// slave address. Its handlers keep their form names. A port behind a serial device server
// (tcp:HOST:PORT) is typed into the port list; the server sets its line, so the line operation
// keeps the baud rate and framing disabled while it is chosen.
//
// While an operation runs on the line its fields are disabled; a change that reaches a handler
// all the same (an accessibility action, a queued signal) is refused: the field shows the
// setting in force again and a warning names the operation. Closing the port stays possible
// and ends the operation.
class PortSettingsGroup {
  public:
    static constexpr int kBaudEntries = 5;     // ComboBox2: 9600 .. 115200
    static constexpr int kFramingEntries = 4;  // ComboBox5

    // read_page runs the read command of the page at an index of PageControl1.
    PortSettingsGroup(USART& usart, COMMUNICATION& link, LineOperation& line,
                      const serial::PortEnumerator& ports, const std::atomic<std::uint8_t>& english,
                      ui::FormView& form, ui::UiSink& sink, std::function<void(int)> read_page)
        : usart_(usart),
          link_(link),
          line_(line),
          ports_(ports),
          english_(english),
          form_(form),
          sink_(sink),
          read_page_(std::move(read_page)) {}

    // The port list is about to open: fills it from the present ports, the port in force
    // selected when it is among them. Also when the window opens.
    void ComboBox1DropDown();
    // A port was picked in the list.
    void ComboBox1Change();
    // The operator typed a port name or device path and pressed Enter or left the field.
    void ComboBox1Typed();
    // A baud rate was picked in ComboBox2.
    void ComboBox2Change();
    // A framing was picked in ComboBox5.
    void ComboBox5Change();
    // The slave address field lost the focus.
    void Edit52Exit();
    // The open/close button.
    void Button5Click();
    [[nodiscard]] bool is_open() const { return usart_.port_open == 1; }

    // Start-up: select a stored index in ComboBox2 / ComboBox5 and take it into USART as
    // the Change handlers do. An index outside the list selects nothing (-1). Returns the
    // index selected. The index is applied directly rather than read back, so this does
    // not depend on when the form carries out the selection.
    int restore_baud_index(int stored);
    int restore_framing_index(int stored);
    // Start-up: fills the port list and takes the port used last when the list has it; a port
    // no longer present is not chosen. A port behind a gateway (tcp:HOST:PORT), which no list
    // holds, is taken as typed. True when it was taken.
    bool restore_port(const std::string& stored);
    // The command line names a port: taken as if picked (an entry of the list) or typed (any
    // other name or path).
    void choose_port(const std::string& name);
    // The command line gives the slave address (0..255): shown and taken as if typed.
    void choose_address(int address);
    // A board found on the line was picked: its baud rate and framing are selected and taken
    // (applied at once to an open port), and its address is shown and taken. False, with
    // nothing changed, while an operation runs on the line.
    bool take_found_board(std::uint8_t address, int baud_index, int framing_index);
    // Called after the port was closed (a running download must end at once).
    void on_closed(std::function<void()> closed) { closed_ = std::move(closed); }
    // Called after the port, a line setting or the slave address in force changed: requests
    // go to another board from now on.
    void on_changed(std::function<void()> changed) { changed_ = std::move(changed); }

    // The framing list's index of the framing in force; -1 for none of the list.
    [[nodiscard]] int framing_index_in_force() const;

  private:
    // While an operation runs: the fields show the settings in force again and the operator
    // is told which operation holds them. False when none runs.
    bool refused_while_running();
    void apply_baud_index(int index);
    void apply_framing_index(int index);
    // Applies changed line settings to an open port.
    void apply_to_open_port();
    void take_port(const std::string& name);
    void changed() const {
        if (changed_)
            changed_();
    }
    // Button caption and port-open flag of a closed port.
    void mark_closed();
    void show_plain(const ui::Text& text);
    void set_button_caption(bool open);
    // The index of the entry of a port name in the list as last filled; -1 when none.
    [[nodiscard]] int entry_of(const std::string& name) const;

    USART& usart_;
    COMMUNICATION& link_;
    LineOperation& line_;
    const serial::PortEnumerator& ports_;
    const std::atomic<std::uint8_t>& english_;
    ui::FormView& form_;
    ui::UiSink& sink_;
    std::function<void(int)> read_page_;
    std::function<void()> closed_;
    std::function<void()> changed_;
    std::vector<std::string> entries_;  // the port list as last filled
};

}  // namespace app
