#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "serial/port_enumerator.h"

namespace serial {

// The entries of the port list: for each port name that a present device's friendly name
// mentions as a whole word, the name, one space and the friendly name cut just before the
// character that precedes the match ("ttyUSB0 USB Serial Port "). Ports that no device
// mentions get no entry.
[[nodiscard]] std::vector<std::string> build_port_list(const PortEnumerator& ports);

// The friendly names followed by "Serial port (NAME)" for each port name that none of them
// mentions as a whole word, for enumerators whose system lists ports without a device name.
[[nodiscard]] std::vector<std::string> with_plain_names(const std::vector<std::string>& names,
                                                        std::vector<std::string> friendly);

// The port name of a list entry or of a typed name or path: the text before the first space.
[[nodiscard]] std::string port_name_of(std::string_view entry);

}  // namespace serial
