/*
 * Keeps the table of open ports and forwards each serial call to the port of that name. A lookup
 * holds the table lock only while it copies the shared pointer, so a slow read or write on one
 * port does not hold up calls on another. Opening keeps the lock until the new port is in the
 * table, while closing removes the port first and shuts it down afterwards.
 */
#include "serial/win32_serial.h"

#include <cerrno>

#include "serial/win32_port.h"

namespace serial {

std::string win32_device_path(const std::string& name) {
    if (name.starts_with("\\\\"))
        return name;
    // Windows opens COM10 and above only through this prefix, and it works for the lower numbers
    // too.
    return "\\\\.\\" + name;
}

Win32Serial::Win32Serial() = default;

Win32Serial::~Win32Serial() {
    std::map<std::string, std::shared_ptr<Port>> ports;
    {
        std::lock_guard lock(table_mutex_);
        // Emptying the table under the lock lets the shutdowns below run without it.
        ports.swap(ports_);
    }
    for (auto& [name, port] : ports)
        port->shut_down();
}

std::shared_ptr<Win32Serial::Port> Win32Serial::find(const std::string& port) const {
    std::lock_guard lock(table_mutex_);
    const auto it = ports_.find(port);
    // The returned copy keeps the port object alive for the caller even if another thread closes
    // the name meanwhile.
    return it == ports_.end() ? nullptr : it->second;
}

int Win32Serial::serial_open(const std::string& port) {
    // The table stays locked across the open so two threads cannot open one name twice.
    std::lock_guard lock(table_mutex_);
    if (ports_.count(port) != 0)
        return -1;
    auto opened = Port::open(port);
    if (!opened)
        return -1;
    ports_.emplace(port, std::move(opened));
    return 0;
}

int Win32Serial::serial_set_line(const std::string& port, int baud_code, int mode) {
    const auto p = find(port);
    return p ? p->set_line(baud_code, mode) : -1;
}

int Win32Serial::serial_set_timeouts(const std::string& port, int read_ms, int write_ms) {
    const auto p = find(port);
    return p ? p->set_timeouts(read_ms, write_ms) : -1;
}

int Win32Serial::serial_on_receive(const std::string& port, ReceiveHandler handler, int trigger) {
    // The trigger is only checked, not passed on to the port.
    if (!handler || trigger < 1)
        return -1;
    const auto p = find(port);
    return p ? p->set_handler(std::move(handler)) : -1;
}

int Win32Serial::serial_input_count(const std::string& port) {
    const auto p = find(port);
    return p ? p->input_count() : -1;
}

int Win32Serial::serial_read(const std::string& port, std::uint8_t* buffer, int count) {
    const auto p = find(port);
    return p ? p->read(buffer, count) : -1;
}

int Win32Serial::serial_write(const std::string& port, const std::uint8_t* buffer, int count) {
    const auto p = find(port);
    return p ? p->write(buffer, count) : -EBADF;
}

int Win32Serial::serial_close(const std::string& port) {
    std::shared_ptr<Port> closing;
    {
        std::lock_guard lock(table_mutex_);
        const auto it = ports_.find(port);
        if (it == ports_.end())
            return 0;
        // Taken before the erase, which would otherwise drop the table's reference before the
        // shutdown.
        closing = std::move(it->second);
        ports_.erase(it);
    }
    // Outside the table lock: joining waits for a running handler, which may call back in.
    closing->shut_down();
    return 0;
}

bool Win32Serial::reader_running(const std::string& port) const {
    const auto p = find(port);
    return p && p->reader_running();
}

}  // namespace serial
