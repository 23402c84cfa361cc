#pragma once

// The serial layer and the port list that the window uses on the system it is built for.
#ifdef _WIN32
#include "serial/win32_port_enumerator.h"
#include "serial/win32_serial.h"

namespace serial {
using WindowSerial = Win32Serial;
using WindowPortEnumerator = Win32PortEnumerator;
}  // namespace serial
#else
#include "serial/sysfs_port_enumerator.h"
#include "serial/termios_serial.h"

namespace serial {
using WindowSerial = TermiosSerial;
using WindowPortEnumerator = SysfsPortEnumerator;
}  // namespace serial
#endif
