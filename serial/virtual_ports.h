#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace serial {

// Folder where virtual ports (the simulator's pseudo-terminals) are published as symbolic
// links named after the port: $XDG_RUNTIME_DIR/servocfg/ports, or /tmp/servocfg-<uid>/ports.
[[nodiscard]] std::filesystem::path virtual_ports_dir();

// Creates the missing folders of `dir` with mode 0700. The last two (the folder and its
// parent, ours below the runtime folder) must be real folders of this user: in /tmp anyone
// could have planted them. false with `error` set otherwise.
bool make_private_dir(const std::filesystem::path& dir, std::string& error);

// Names of the live links in the virtual ports folder (dangling links are skipped), sorted.
[[nodiscard]] std::vector<std::string> virtual_port_names();

// Device path of a port name: a leading '/' is a path; a published virtual port resolves to
// its link target; anything else is /dev/NAME.
[[nodiscard]] std::string resolve_port_path(const std::string& name);

}  // namespace serial
