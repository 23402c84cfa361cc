#pragma once

#include <optional>
#include <string>
#include <string_view>

class Tmainform;

namespace ui {
class UiSink;
}

namespace app {

// What servocfg's command line asks of this run. A value given is applied once the window has
// restored its settings, as if the operator chose it there, so it is also saved at exit.
struct StartOptions {
    std::optional<std::string> port;   // a port name of the list, or any name or device path
    std::optional<int> baud_index;     // index in ComboBox2
    std::optional<int> framing_index;  // index in ComboBox5
    std::optional<int> address;        // slave address 0..255
    std::optional<bool> english;       // the interface language
    bool open = false;                 // open the port and show the live status
    bool plot = false;                 // open the live plot window (the window does it)
};

// Values as the command line gives them; nullopt when a text is none of them.
// "9600", "19200", "38400", "57600", "115200".
[[nodiscard]] std::optional<int> baud_index_of(std::string_view text);
// "none", "even", "odd", "none2" (no parity, two stop bits).
[[nodiscard]] std::optional<int> framing_index_of(std::string_view text);
// A slave address 0 (broadcast) to 255, as the address field reads it.
[[nodiscard]] std::optional<int> slave_address_of(std::string_view text);

// Applies the options to the window's core after FormShow: language, line settings, address,
// port, and then the open/close button. A port that opened gets "自动更新" ticked, so the
// board's live status shows from the first second; a port that does not open gives the
// button's own message and the window stays as it is.
void apply_start_options(Tmainform& main, ui::UiSink& sink, const StartOptions& options);

}  // namespace app
