#pragma once

// The serial layer and the port list that the window uses on the system it is built for.
#include "serial/system_serial.h"
#ifdef _WIN32
#include "serial/win32_port_enumerator.h"

namespace serial {
using WindowSerial = SystemSerial;
using WindowPortEnumerator = Win32PortEnumerator;
}  // namespace serial
#else
#include "serial/sysfs_port_enumerator.h"

namespace serial {
using WindowSerial = SystemSerial;
using WindowPortEnumerator = SysfsPortEnumerator;
}  // namespace serial
#endif
