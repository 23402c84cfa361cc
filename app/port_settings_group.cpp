/*
 * Runs the controls that choose, set up and open the port, and the slave address field. Handlers
 * of operator input read the control and compare it with the value in force; a real change during
 * a line operation is refused and the controls are put back. Accepted values go into usart_ or the
 * link's address, followed by changed(). The restore and choose methods write the control
 * themselves and then take the same path. A new rate or framing reaches an open port at once, a
 * new port name closes it, and Button5Click applies the stored settings when it opens one.
 */
#include "app/port_settings_group.h"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "link/gateway_open_failure.h"
#include "serial/device_group.h"
#include "serial/port_list.h"
#include "serial/tcp_port_name.h"
#include "text/number_text.h"
#include "ui/language_tables.h"

namespace app {
namespace {

constexpr const char* kPortList = "ComboBox1";
constexpr const char* kBaudList = "ComboBox2";
constexpr const char* kFramingList = "ComboBox5";
constexpr const char* kSlaveAddress = "Edit52";

constexpr ui::Text kOpenFailed{
    "串口打开失败，请检查串口是否存在或已经被占用！",
    "Failed to open the serial port, please check whether the serial port exists or has "
    "been occupied!"};
constexpr ui::Text kLineFailed{"串口参数设置失败！", "Serial port parameter setting failed!"};
constexpr ui::Text kTimeoutsFailed{"串口超时设置失败！", "Serial port overtime setting failed!"};
constexpr ui::Text kReceiveFailed{"串口接收设置失败！", "Serial port receiving setting failed!"};
constexpr ui::Text kCloseFailed{"串口关闭失败！", "Serial port closing failed"};

constexpr int kTimeoutMs = 600;

// One list entry as the codes stored in usart_; framing_index_in_force compares both to get back
// from the codes to the entry.
struct Framing {
    std::uint16_t parity_code;
    std::uint16_t stop_bits_code;
};

// ComboBox5 entries: none+1 stop, even+1 stop, odd+1 stop, none+2 stop.
constexpr Framing kFramings[PortSettingsGroup::kFramingEntries] = {{0, 0}, {24, 0}, {8, 0}, {0, 4}};
// Same codes as entry 0, so after a framing of "no selection" framing_index_in_force reports 0,
// not -1.
constexpr Framing kNoFraming{0, 0};

// A user outside the device's group (a fresh install: not yet in dialout) is told so and how
// to mend it, rather than to look for a port that is there.
std::string no_permission_text(const std::string& port, bool english) {
    const std::string path = serial::port_device_path(port);
    const std::string group = serial::device_group(path);
    const std::string command = serial::join_group_command(group);
    if (english) {
        return "Failed to open the serial port: permission denied on " + path +
               ". Only members of the group " + group +
               " may open it. Add your user to the group (" + command +
               "), then log out and log in again.";
    }
    return "串口打开失败：没有权限打开 " + path + "。只有 " + group +
           " 组的成员可以打开它。请把当前用户加入该组（" + command + "），然后注销并重新登录。";
}

// Turns an index outside the list into -1, which selects nothing: with 4 entries 3 stays 3 and 4
// becomes -1.
int in_list(int index, int entries) {
    return index >= 0 && index < entries ? index : -1;
}

}  // namespace

void PortSettingsGroup::show_plain(const ui::Text& text) {
    sink_.show(ui::plain(text, english_ != 0), true);
}

void PortSettingsGroup::set_button_caption(bool open) {
    sink_.update(ui::ControlUpdate::set_text(ui::kPortButton.control,
                                             ui::kPortButton.pick(english_ != 0, open)));
}

void PortSettingsGroup::ComboBox1DropDown() {
    // Kept as a member because entry_of searches it, and its positions must match those of the
    // list on screen.
    entries_ = serial::build_port_list(ports_);
    sink_.update(ui::ControlUpdate::set_items(kPortList, entries_));
    // Filling the list clears its selection: the port in force stays shown.
    if (const int index = entry_of(usart_.port); index >= 0)
        sink_.update(ui::ControlUpdate::select(kPortList, index));
}

// Compares the port name taken out of each entry, not the entry's whole text. Gives -1 for an
// empty name or one not in the list as last filled.
int PortSettingsGroup::entry_of(const std::string& name) const {
    if (name.empty())
        return -1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (serial::port_name_of(entries_[i]) == name)
            return static_cast<int>(i);
    }
    return -1;
}

bool PortSettingsGroup::restore_port(const std::string& stored) {
    ComboBox1DropDown();
    // A TCP name is accepted whether or not it is listed. Another port has to be in the fresh
    // list; if it is not, false is returned and the port in force stays.
    if (serial::is_tcp_port(stored)) {
        choose_port(stored);
        return true;
    }
    const int index = entry_of(stored);
    if (index < 0)
        return false;
    sink_.update(ui::ControlUpdate::select(kPortList, index));
    take_port(stored);
    return true;
}

void PortSettingsGroup::choose_port(const std::string& name) {
    if (const int index = entry_of(name); index >= 0) {
        sink_.update(ui::ControlUpdate::select(kPortList, index));
    } else {
        // A name outside the list cannot be selected, so it is shown as the field's text.
        sink_.update(ui::ControlUpdate::set_text(kPortList, name));
    }
    take_port(name);
}

// The caller keeps the address within 0..255, since the link stores 8 bits while the field shows
// the number as given.
void PortSettingsGroup::choose_address(int address) {
    sink_.update(ui::ControlUpdate::set_text(kSlaveAddress, std::to_string(address)));
    {
        // The link's lock covers only the write and is released before changed() runs.
        auto lock = link_.lock();
        link_.address = static_cast<std::uint8_t>(address);
    }
    changed();
}

bool PortSettingsGroup::take_found_board(std::uint8_t address, int baud_index, int framing_index) {
    // Checked once for all three values, so a running operation refuses the board as a whole
    // before anything is altered.
    if (refused_while_running())
        return false;
    (void)restore_baud_index(baud_index);
    (void)restore_framing_index(framing_index);
    choose_address(address);
    return true;
}

// The entries differ from one another, so at most one matches: parity code 24 with stop code 0
// gives 1. Codes outside the table give -1.
int PortSettingsGroup::framing_index_in_force() const {
    for (int i = 0; i < kFramingEntries; ++i) {
        if (kFramings[i].parity_code == usart_.parity_code &&
            kFramings[i].stop_bits_code == usart_.stop_bits_code)
            return i;
    }
    return -1;
}

// Without a running operation it returns false and touches nothing. Otherwise it rewrites all four
// controls from the values in force, whichever one was changed, and then shows the warning. It
// takes the link's lock, so a caller must not hold it.
bool PortSettingsGroup::refused_while_running() {
    const auto running = line_.running();
    if (!running)
        return false;
    if (const int index = entry_of(usart_.port); index >= 0)
        sink_.update(ui::ControlUpdate::select(kPortList, index));
    else
        sink_.update(ui::ControlUpdate::set_text(kPortList, usart_.port));
    // Baud codes start at 12 for the first entry, so code 14 selects index 2, and code 11, left by
    // an empty selection, gives -1.
    sink_.update(
        ui::ControlUpdate::select(kBaudList, in_list(usart_.baud_code - 12, kBaudEntries)));
    sink_.update(ui::ControlUpdate::select(kFramingList, framing_index_in_force()));
    int address = 1;
    {
        auto lock = link_.lock();
        address = link_.address;
    }
    sink_.update(ui::ControlUpdate::set_text(kSlaveAddress, std::to_string(address)));
    sink_.show(LineOperation::busy_warning(*running, english_ != 0), true);
    return true;
}

// Brings the caption, the link and the closed_ callback in line with a closed port. It does not
// close the port; its callers do that first.
void PortSettingsGroup::mark_closed() {
    set_button_caption(false);
    link_.set_port_open(false);
    if (closed_)
        closed_();
}

void PortSettingsGroup::take_port(const std::string& name) {
    // The old port has to be closed while usart_.port still names it; once the name is replaced
    // the close would go to the new port.
    if (usart_.port_open == 1) {
        (void)usart_.api().serial_close(usart_.port);
        mark_closed();
    }
    usart_.port = name;
    line_.set_line_settings_apply(!serial::is_tcp_port(name));
    changed();
}

void PortSettingsGroup::ComboBox1Change() {
    const std::string name = serial::port_name_of(form_.text(kPortList));
    // Picking the port in force again is not refused, yet it still runs take_port, which closes
    // the port if it is open.
    if (name != usart_.port && refused_while_running())
        return;
    take_port(name);
}

void PortSettingsGroup::ComboBox1Typed() {
    // Leaving the field with the port already taken must not close it.
    const std::string name = serial::port_name_of(form_.text(kPortList));
    // The refusal test comes last because it rewrites controls and shows a message; an empty or
    // unchanged name must not trigger that.
    if (name.empty() || name == usart_.port || refused_while_running())
        return;
    take_port(name);
}

void PortSettingsGroup::ComboBox2Change() {
    const int index = form_.selected_index(kBaudList);
    // An empty selection is index -1 and compares as code 11, so it counts as a change unless no
    // rate was in force either.
    if (index + 12 != usart_.baud_code && refused_while_running())
        return;
    apply_baud_index(index);
}

void PortSettingsGroup::ComboBox5Change() {
    const int index = form_.selected_index(kFramingList);
    if (index != framing_index_in_force() && refused_while_running())
        return;
    apply_framing_index(index);
}

void PortSettingsGroup::Edit52Exit() {
    const std::string typed = form_.text(kSlaveAddress);
    const auto value = text::parse_integer(typed);
    {
        // Disabling a field that has the focus makes it lose the focus: the address in force,
        // left as it is, is no change.
        auto lock = link_.lock();
        const bool same = value && *value == link_.address;
        // Released before the refusal test, which takes the same lock.
        lock.unlock();
        if (!same && refused_while_running())
            return;
    }
    // Holds the reason for a refusal; while it is empty the value is accepted. A typed 300 is
    // refused here, as its low 8 bits would make it address 44.
    std::optional<std::string> refused;
    if (!value) {
        refused = text::invalid_integer(typed);
    } else if (*value < 0 || *value > 255) {
        // A number outside 0..255 would reach a board nobody chose once cut to 8 bits.
        refused = "'" + typed + "' is not a valid slave address (0..255)";
    }
    auto lock = link_.lock();
    if (!refused) {
        link_.address = static_cast<std::uint8_t>(*value);
        lock.unlock();
        changed();
        return;
    }
    // The field never shows an address the link does not use.
    const int in_force = link_.address;
    // The copy in in_force lets the lock go before the sink is called.
    lock.unlock();
    sink_.update(ui::ControlUpdate::set_text(kSlaveAddress, std::to_string(in_force)));
    sink_.show(ui::error_report(*refused), true);
}

void PortSettingsGroup::Button5Click() {
    serial::SerialApi& api = usart_.api();
    const std::string& port = usart_.port;
    // Only opening is refused during an operation; a press on an open port goes on to close it.
    if (usart_.port_open == 0 && refused_while_running())
        return;  // the run of a port closed under it has not ended yet
    if (usart_.port_open != 0) {
        // A failed close leaves the caption and the link as they were, so the next press tries to
        // close again.
        if (api.serial_close(port) != 0) {
            show_plain(kCloseFailed);
            return;
        }
        mark_closed();
        return;
    }

    if (const int error = api.serial_open(port); error != 0) {
        // Tested before EACCES, so a gateway that fails with that code gets the gateway's text and
        // not the advice about device groups.
        if (serial::is_tcp_port(port)) {
            sink_.show(
                {ui::BoxKind::Plain, {}, gateway_open_failure(port, error).pick(english_ != 0)},
                true);
        } else if (error == EACCES) {
            sink_.show({ui::BoxKind::Plain, {}, no_permission_text(port, english_ != 0)}, true);
        } else {
            show_plain(kOpenFailed);
        }
        return;
    }
    // A step that fails after the open closes the port again, so the next press can open it.
    const ui::Text* failed = nullptr;
    // The chain stops at the first step that fails, so one message at most is shown. The receive
    // handler captures this object, which therefore has to outlive its use by the serial layer.
    if (api.serial_set_line(port, usart_.baud_code, usart_.mode_word()) != 0) {
        failed = &kLineFailed;
    } else if (api.serial_set_timeouts(port, kTimeoutMs, kTimeoutMs) != 0) {
        failed = &kTimeoutsFailed;
    } else if (api.serial_on_receive(
                   port, [this](const std::string& p) { link_.receive_handler(p); }, 1) != 0) {
        failed = &kReceiveFailed;
    }
    // The caption and the link have not been switched to open yet, so closing the port is all
    // there is to undo.
    if (failed != nullptr) {
        (void)api.serial_close(port);
        show_plain(*failed);
        return;
    }
    set_button_caption(true);
    // The link is told before the page is read, since that read needs the open port.
    link_.set_port_open(true);
    if (form_.checked("CheckBox4") && read_page_) {
        read_page_(form_.selected_index("PageControl1"));
    }
}

// Returns the index really taken, so a stored value outside the list comes back as -1. The rate is
// applied directly, without waiting for the control to report a change.
int PortSettingsGroup::restore_baud_index(int stored) {
    const int index = in_list(stored, kBaudEntries);
    sink_.update(ui::ControlUpdate::select(kBaudList, index));
    apply_baud_index(index);
    return index;
}

int PortSettingsGroup::restore_framing_index(int stored) {
    const int index = in_list(stored, kFramingEntries);
    sink_.update(ui::ControlUpdate::select(kFramingList, index));
    apply_framing_index(index);
    return index;
}

void PortSettingsGroup::apply_baud_index(int index) {
    // No selection (-1) gives code 11, which the serial layer refuses: the port then does
    // not open until a rate is picked.
    usart_.baud_code = static_cast<std::uint16_t>(index + 12);
    apply_to_open_port();
    changed();
}

void PortSettingsGroup::apply_framing_index(int index) {
    // An index outside the table falls back to kNoFraming, so kFramings is never read out of
    // bounds.
    const auto framing = in_list(index, kFramingEntries) < 0 ? kNoFraming : kFramings[index];
    usart_.parity_code = framing.parity_code;
    usart_.stop_bits_code = framing.stop_bits_code;
    usart_.data_bits_code = 3;
    apply_to_open_port();
    changed();
}

void PortSettingsGroup::apply_to_open_port() {
    // With the port closed the new values just wait in usart_, and Button5Click sends them when it
    // next opens the port.
    if (usart_.port_open != 1)
        return;
    // The port stays open even when the line refuses the new settings.
    if (usart_.api().serial_set_line(usart_.port, usart_.baud_code, usart_.mode_word()) != 0) {
        show_plain(kLineFailed);
    }
}

}  // namespace app
