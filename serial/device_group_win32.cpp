#include "serial/device_group.h"

// Windows has no device groups: a COM port that does not open is held by another program or
// refused by its driver, and the open's own error says which.
namespace serial {

std::string port_device_path(const std::string& port) {
    return port;
}

std::string device_group(const std::string& /*path*/) {
    return {};
}

std::string join_group_command(const std::string& /*group*/) {
    return {};
}

}  // namespace serial
