#include "app/port_settings_group.h"

#include <cstdint>

namespace app {
namespace {

constexpr const char* kBaudList = "ComboBox2";
constexpr const char* kFramingList = "ComboBox5";

struct Framing {
    std::uint16_t parity_code;
    std::uint16_t stop_bits_code;
};

// ComboBox5 entries: none+1 stop, even+1 stop, odd+1 stop, none+2 stop.
constexpr Framing kFramings[PortSettingsGroup::kFramingEntries] = {{0, 0}, {24, 0}, {8, 0}, {0, 4}};
constexpr Framing kNoFraming{0, 0};

int in_list(int index, int entries) {
    return index >= 0 && index < entries ? index : -1;
}

}  // namespace

void PortSettingsGroup::ComboBox2Change() {
    apply_baud_index(form_.selected_index(kBaudList));
}

void PortSettingsGroup::ComboBox5Change() {
    apply_framing_index(form_.selected_index(kFramingList));
}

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
}

void PortSettingsGroup::apply_framing_index(int index) {
    const auto framing = in_list(index, kFramingEntries) < 0 ? kNoFraming : kFramings[index];
    usart_.parity_code = framing.parity_code;
    usart_.stop_bits_code = framing.stop_bits_code;
    usart_.data_bits_code = 3;
    apply_to_open_port();
}

void PortSettingsGroup::apply_to_open_port() {
    // TODO(port handlers): when port_open is 1, call serial_set_line(port, baud_code,
    // mode_word()) and on failure show the plain message "串口参数设置失败！" /
    // "Serial port parameter setting failed!"; the port stays open either way.
}

}  // namespace app
