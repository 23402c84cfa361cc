/*
 * Builds the port list by walking the tty class directory, dropping entries that have no hardware
 * behind them, labelling the rest and appending the virtual ports. Both public lists come from the
 * same helper, which scans afresh on each call and caches nothing. The plain and friendly lists
 * therefore match index by index only while the set of ports stays the same between the two calls.
 */
#include "serial/sysfs_port_enumerator.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "serial/virtual_ports.h"

namespace serial {
namespace {

namespace fs = std::filesystem;

// A missing or unreadable file gives an empty string, the same as an empty first line.
std::string first_line(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The product name of the USB device above a tty's device, if one names it.
std::string usb_product(const fs::path& device) {
    std::error_code ec;
    // Resolves the symlink first, so that parent_path() climbs the real device tree and not the
    // class directory.
    fs::path at = fs::canonical(device, ec);
    // Checks the device's own directory and at most three above it; the nearest non-empty product
    // wins.
    for (int up = 0; !ec && up < 4 && at.has_parent_path(); ++up, at = at.parent_path()) {
        const std::string product = first_line(at / "product");
        if (!product.empty())
            return product;
    }
    return {};
}

}  // namespace

std::vector<SysfsPortEnumerator::Device> SysfsPortEnumerator::devices() const {
    std::vector<Device> found;
    std::error_code ec;
    // With the error code, a directory that cannot be opened yields no entries instead of
    // throwing.
    for (const auto& entry : fs::directory_iterator(tty_class_, ec)) {
        const std::string name = entry.path().filename().string();
        std::error_code link_ec;
        // Virtual consoles and pseudo-terminals have no device behind them.
        if (!fs::exists(entry.path() / "device", link_ec))
            continue;
        // A legacy UART slot with no chip behind it reports port type 0.
        if (name.starts_with("ttyS") && first_line(entry.path() / "type") == "0")
            continue;
        const std::string product = usb_product(entry.path() / "device");
        found.push_back({name, (product.empty() ? "Serial port" : product) + " (" + name + ")"});
    }
    // Directory order is unspecified. The sort compares characters, so ttyS10 comes before ttyS2.
    std::sort(found.begin(), found.end(),
              [](const Device& a, const Device& b) { return a.name < b.name; });
    return found;
}

std::vector<std::string> SysfsPortEnumerator::names(bool friendly) const {
    std::vector<std::string> names;
    for (const auto& d : devices())
        names.push_back(friendly ? d.friendly : d.name);
    for (const auto& name : virtual_port_names())
        names.push_back(friendly ? "Simulated servo board (" + name + ")" : name);
    return names;
}

std::vector<std::string> SysfsPortEnumerator::port_names() const {
    return names(false);
}

std::vector<std::string> SysfsPortEnumerator::friendly_names() const {
    return names(true);
}

}  // namespace serial
