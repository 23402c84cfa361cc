/*
 * Maps port names to open Port objects and forwards calls to them. find copies the shared pointer
 * under the table lock and the work runs after the lock is dropped, so a slow write on one port
 * does not hold up the others, and a port closed meanwhile lives until the call returns.
 * serial_open is the exception: lookups wait while it opens a device.
 */
#include "serial/termios_serial.h"

#include <cerrno>

#include "serial/termios_port.h"

namespace serial {

TermiosSerial::TermiosSerial() = default;

TermiosSerial::~TermiosSerial() {
    std::map<std::string, std::shared_ptr<Port>> ports;
    {
        // The table is emptied under the lock but the ports are shut down outside it, because a
        // handler being joined may itself be waiting in find.
        std::lock_guard lock(table_mutex_);
        ports.swap(ports_);
    }
    for (auto& [name, port] : ports) {
        port->shut_down();
    }
}

std::shared_ptr<TermiosSerial::Port> TermiosSerial::find(const std::string& port) const {
    std::lock_guard lock(table_mutex_);
    const auto it = ports_.find(port);
    return it == ports_.end() ? nullptr : it->second;
}

int TermiosSerial::serial_open(const std::string& port) {
    // The table stays locked across the open so two threads cannot open one name twice.
    std::lock_guard lock(table_mutex_);
    if (ports_.count(port) != 0) {
        return EBUSY;
    }
    int error = 0;
    auto opened = Port::open(port, error);
    if (!opened) {
        // Zero means success to the caller, so a failure without an errno becomes EIO.
        return error != 0 ? error : EIO;
    }
    ports_.emplace(port, std::move(opened));
    return 0;
}

int TermiosSerial::serial_set_line(const std::string& port, int baud_code, int mode) {
    const auto p = find(port);
    return p ? p->set_line(baud_code, mode) : -1;
}

int TermiosSerial::serial_set_timeouts(const std::string& port, int read_ms, int write_ms) {
    const auto p = find(port);
    return p ? p->set_timeouts(read_ms, write_ms) : -1;
}

int TermiosSerial::serial_on_receive(const std::string& port, ReceiveHandler handler, int trigger) {
    if (!handler || trigger < 1) {
        return -1;
    }
    const auto p = find(port);
    // The reader thread captures the pointer passed as self. Registering again while it runs only
    // replaces the handler.
    return p ? p->start_reader(p, std::move(handler)) : -1;
}

int TermiosSerial::serial_input_count(const std::string& port) {
    const auto p = find(port);
    return p ? p->input_count() : -1;
}

int TermiosSerial::serial_read(const std::string& port, std::uint8_t* buffer, int count) {
    const auto p = find(port);
    return p ? p->read(buffer, count) : -1;
}

int TermiosSerial::serial_write(const std::string& port, const std::uint8_t* buffer, int count) {
    const auto p = find(port);
    return p ? p->write(buffer, count) : -EBADF;
}

int TermiosSerial::serial_close(const std::string& port) {
    std::shared_ptr<Port> closing;
    {
        std::lock_guard lock(table_mutex_);
        const auto it = ports_.find(port);
        if (it == ports_.end()) {
            return 0;
        }
        // Once the entry is gone, find no longer returns this port, while calls already holding it
        // finish before shut_down closes the descriptor.
        closing = std::move(it->second);
        ports_.erase(it);
    }
    // Outside the table lock: joining waits for a running handler, which may call back in.
    closing->shut_down();
    return 0;
}

bool TermiosSerial::reader_running(const std::string& port) const {
    const auto p = find(port);
    return p && p->reader_running();
}

}  // namespace serial
