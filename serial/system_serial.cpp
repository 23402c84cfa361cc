/*
 * Presents two serial layers as one by picking a layer from the port name on each call and passing
 * the arguments and result through unchanged. It keeps no record of open ports: the same name
 * gives the same choice each time, which is what lets a later read or close reach the layer that
 * opened the port. Errors and return values are therefore those of the chosen layer.
 */
#include "serial/system_serial.h"

#include "serial/tcp_port_name.h"
#include "serial/tcp_serial.h"
#ifdef _WIN32
#include "serial/win32_serial.h"
#else
#include "serial/termios_serial.h"
#endif

namespace serial {

namespace {

#ifdef _WIN32
using DeviceSerial = Win32Serial;
#else
using DeviceSerial = TermiosSerial;
#endif

}  // namespace

SystemSerial::SystemSerial()
    : SystemSerial(std::make_unique<DeviceSerial>(), std::make_unique<TcpSerial>()) {}

// Takes ownership of both layers. Neither may be null, because route() dereferences them without a
// check.
SystemSerial::SystemSerial(std::unique_ptr<SerialApi> devices, std::unique_ptr<SerialApi> gateways)
    : devices_(std::move(devices)), gateways_(std::move(gateways)) {}

SystemSerial::~SystemSerial() = default;

SerialApi& SystemSerial::route(const std::string& port) {
    // Only the prefix decides, so a malformed "tcp:host" still goes to the gateways and is never
    // tried as a device.
    return is_tcp_port(port) ? *gateways_ : *devices_;
}

int SystemSerial::serial_open(const std::string& port) {
    return route(port).serial_open(port);
}

int SystemSerial::serial_set_line(const std::string& port, int baud_code, int mode) {
    return route(port).serial_set_line(port, baud_code, mode);
}

int SystemSerial::serial_set_timeouts(const std::string& port, int read_ms, int write_ms) {
    return route(port).serial_set_timeouts(port, read_ms, write_ms);
}

int SystemSerial::serial_on_receive(const std::string& port, ReceiveHandler handler, int trigger) {
    return route(port).serial_on_receive(port, std::move(handler), trigger);
}

int SystemSerial::serial_input_count(const std::string& port) {
    return route(port).serial_input_count(port);
}

int SystemSerial::serial_read(const std::string& port, std::uint8_t* buffer, int count) {
    return route(port).serial_read(port, buffer, count);
}

int SystemSerial::serial_write(const std::string& port, const std::uint8_t* buffer, int count) {
    return route(port).serial_write(port, buffer, count);
}

int SystemSerial::serial_close(const std::string& port) {
    return route(port).serial_close(port);
}

}  // namespace serial
