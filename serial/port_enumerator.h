#pragma once

#include <string>
#include <vector>

namespace serial {

// The system's list of serial ports and the friendly names of the present devices, the two
// sources from which the port list is built.
class PortEnumerator {
  public:
    virtual ~PortEnumerator() = default;
    // Port names (ttyUSB0, ttyS1, ttySIM0), in the order the system lists them.
    [[nodiscard]] virtual std::vector<std::string> port_names() const = 0;
    // Friendly names of the present devices, in enumeration order; each ends in " (NAME)".
    [[nodiscard]] virtual std::vector<std::string> friendly_names() const = 0;
};

// No ports at all: for contexts that list none.
class NoPorts final : public PortEnumerator {
  public:
    [[nodiscard]] std::vector<std::string> port_names() const override { return {}; }
    [[nodiscard]] std::vector<std::string> friendly_names() const override { return {}; }
};

}  // namespace serial
