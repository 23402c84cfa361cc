#pragma once

#include <string>

namespace serial {

// The device a port name opens (a virtual port's target, /dev/NAME, or a path as given); a
// tcp:HOST:PORT name as it is.
[[nodiscard]] std::string port_device_path(const std::string& port);

// The group whose members may open a device (on Debian "dialout" for serial adapters), by the
// device's own group; "dialout" when the device cannot be looked at or its group has no name.
[[nodiscard]] std::string device_group(const std::string& path);

// What to do about a device the user may not open, for a message: "sudo usermod -aG GROUP
// $USER" and a new login.
[[nodiscard]] std::string join_group_command(const std::string& group);

}  // namespace serial
