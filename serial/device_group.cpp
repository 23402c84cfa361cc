#include "serial/device_group.h"

#include <grp.h>
#include <sys/stat.h>

#include <vector>

#include "serial/virtual_ports.h"

namespace serial {

std::string port_device_path(const std::string& port) {
    return resolve_port_path(port);
}

std::string device_group(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return "dialout";
    std::vector<char> buffer(4096);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->gr_gid == 0) {
        return "dialout";
    }
    return found->gr_name;
}

std::string join_group_command(const std::string& group) {
    return "sudo usermod -aG " + group + " $USER";
}

}  // namespace serial
