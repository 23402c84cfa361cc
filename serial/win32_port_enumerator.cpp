/*
 * Lists serial ports from two Windows sources: registry values supply the port names, and the
 * setup API supplies the friendly names of devices that are present. Both paths pass their raw
 * string data through one helper that cuts it at the terminator and converts it to UTF-8. Entries
 * that cannot be read or are not plain strings are skipped, and a source that cannot be opened
 * gives an empty list, not an error.
 */
#include "serial/win32_port_enumerator.h"

// clang-format off
#include <windows.h>
#include <setupapi.h>
// clang-format on

#include "serial/port_list.h"
#include "serial/win32_text.h"

namespace serial {
namespace {

// The setup class Ports (COM and LPT ports), {4D36E978-E325-11CE-BFC1-08002BE10318}.
constexpr GUID kPortsClass = {
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// Registry string data as text: up to the first terminating zero, which may be missing.
std::string string_data(const std::vector<wchar_t>& data, DWORD bytes) {
    // The size is in bytes but the view counts wide characters: "COM5" with its terminator is 10
    // bytes, so the view holds 5 and is cut to 4 at the zero.
    std::wstring_view text(data.data(), bytes / sizeof(wchar_t));
    const auto end = text.find(L'\0');
    return utf8_of(end == std::wstring_view::npos ? text : text.substr(0, end));
}

std::vector<std::string> device_friendly_names() {
    std::vector<std::string> names;
    HDEVINFO devices = ::SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE)
        return names;
    SP_DEVINFO_DATA device{};
    // The setup API rejects the structure unless its size is filled in, and the loop would then
    // end without a single name.
    device.cbSize = sizeof device;
    for (DWORD index = 0; ::SetupDiEnumDeviceInfo(devices, index, &device) != FALSE; ++index) {
        std::vector<wchar_t> name(256, L'\0');
        DWORD type = 0;
        DWORD size = 0;
        // A device whose name cannot be read is passed over.
        if (::SetupDiGetDeviceRegistryPropertyW(
                devices, &device, SPDRP_FRIENDLYNAME, &type, reinterpret_cast<BYTE*>(name.data()),
                static_cast<DWORD>(name.size() * sizeof(wchar_t)), &size) == FALSE ||
            type != REG_SZ) {
            continue;
        }
        names.push_back(string_data(name, size));
    }
    ::SetupDiDestroyDeviceInfoList(devices);
    return names;
}

}  // namespace

std::vector<std::string> Win32PortEnumerator::port_names() const {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE,
                        &key) != ERROR_SUCCESS) {
        return names;
    }
    DWORD count = 0;
    DWORD longest_name = 0;
    DWORD longest_data = 0;
    if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                           &longest_name, &longest_data, nullptr, nullptr) == ERROR_SUCCESS) {
        // The name length excludes the terminator, hence the extra element. The data length is in
        // bytes, so 10 bytes give 5 + 1 elements.
        std::vector<wchar_t> value(longest_name + 1, L'\0');
        std::vector<wchar_t> data(longest_data / sizeof(wchar_t) + 1, L'\0');
        for (DWORD index = 0; index < count; ++index) {
            // Both sizes are overwritten with the length of the value just read, so they return to
            // full capacity each round; otherwise a short value would leave too little room for a
            // longer one.
            auto value_size = static_cast<DWORD>(value.size());
            auto data_size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
            DWORD type = 0;
            if (::RegEnumValueW(key, index, value.data(), &value_size, nullptr, &type,
                                reinterpret_cast<BYTE*>(data.data()),
                                &data_size) != ERROR_SUCCESS ||
                type != REG_SZ) {
                continue;
            }
            std::string name = string_data(data, data_size);
            if (!name.empty())
                names.push_back(std::move(name));
        }
    }
    ::RegCloseKey(key);
    return names;
}

std::vector<std::string> Win32PortEnumerator::friendly_names() const {
    return with_plain_names(port_names(), device_friendly_names());
}

}  // namespace serial
