#pragma once

#include <string>
#include <vector>

#include "serial/port_enumerator.h"

namespace serial {

// Windows' own lists: the serial ports of the registry key HARDWARE\DEVICEMAP\SERIALCOMM, and
// the friendly names of the present devices of the setup class Ports.
class Win32PortEnumerator final : public PortEnumerator {
  public:
    // The data of the key's values ("COM5"), in the order the registry lists them. The key is
    // only read: listing ports needs no administrator rights.
    [[nodiscard]] std::vector<std::string> port_names() const override;
    // The devices' friendly names ("USB Serial Port (COM3)"), then "Serial port (NAME)" for
    // each listed port that no device names (a port without a device of that class, as with
    // some virtual port drivers and wine), so that it still gets an entry.
    [[nodiscard]] std::vector<std::string> friendly_names() const override;
};

}  // namespace serial
