#pragma once

#include <string>
#include <vector>

#include "serial/port_enumerator.h"

namespace serial {

// Hardware ports as Qt's serial port information lists them, followed by the virtual ports
// published in virtual_ports_dir().
class QtPortEnumerator final : public PortEnumerator {
  public:
    [[nodiscard]] std::vector<std::string> port_names() const override;
    // "<description> (NAME)" for each hardware port ("Serial port (NAME)" without a
    // description), then "Simulated servo board (NAME)" for each virtual port.
    [[nodiscard]] std::vector<std::string> friendly_names() const override;
};

}  // namespace serial
