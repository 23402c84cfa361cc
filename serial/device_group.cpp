#include "serial/device_group.h"

#include <sys/stat.h>

#include <fstream>
#include <string_view>

#include "serial/tcp_port_name.h"
#include "serial/virtual_ports.h"

namespace serial {

std::string port_device_path(const std::string& port) {
    // A port behind a gateway is no device here: its name is all there is to name it by.
    if (is_tcp_port(port))
        return port;
    return resolve_port_path(port);
}

// The name of a local group from /etc/group ("name:password:gid:members"). Read directly
// rather than through the name service: servocfg-cli is linked statically, where the name
// service would need the shared libraries of the glibc it was linked with.
std::string local_group_name(unsigned gid) {
    std::ifstream groups("/etc/group");
    std::string line;
    while (std::getline(groups, line)) {
        const std::string_view entry(line);
        const auto first = entry.find(':');
        const auto second = first == std::string_view::npos ? first : entry.find(':', first + 1);
        if (second == std::string_view::npos)
            continue;
        const auto third = entry.find(':', second + 1);
        const auto id =
            entry.substr(second + 1, third == std::string_view::npos ? std::string_view::npos
                                                                     : third - second - 1);
        if (id == std::to_string(gid))
            return std::string(entry.substr(0, first));
    }
    return {};
}

std::string device_group(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || st.st_gid == 0)
        return "dialout";
    const std::string name = local_group_name(st.st_gid);
    return name.empty() ? "dialout" : name;
}

std::string join_group_command(const std::string& group) {
    return "sudo usermod -aG " + group + " $USER";
}

}  // namespace serial
