#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "serial/port_enumerator.h"

namespace serial {

// The port list on Linux: serial devices as the kernel lists them under
// /sys/class/tty (those backed by a device), then the virtual ports that servosim publishes.
// Friendly names follow the window's: "<product> (NAME)" for a USB adapter that names its
// product, "Serial port (NAME)" otherwise, "Simulated servo board (NAME)" for a virtual port.
class SysfsPortEnumerator final : public PortEnumerator {
  public:
    explicit SysfsPortEnumerator(std::filesystem::path tty_class = "/sys/class/tty")
        : tty_class_(std::move(tty_class)) {}

    [[nodiscard]] std::vector<std::string> port_names() const override;
    [[nodiscard]] std::vector<std::string> friendly_names() const override;

  private:
    struct Device {
        std::string name;
        std::string friendly;
    };
    [[nodiscard]] std::vector<Device> devices() const;
    // The devices, then the virtual ports: by name, or by friendly name.
    [[nodiscard]] std::vector<std::string> names(bool friendly) const;

    std::filesystem::path tty_class_;
};

}  // namespace serial
