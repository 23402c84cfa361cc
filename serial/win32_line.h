#pragma once

#include <windows.h>

namespace serial {

// The line settings of a Win32 port, apart from reading and writing: the layer's baud codes
// (12..16 = 9600..115200) and 16550 line-control mode bits (0-1 word length, 2 two stop bits,
// 3 parity, 4 even) into a DCB. False for a baud code or mode bits the layer does not set;
// parity is not checked on input (the CRC rejects a damaged reply).
[[nodiscard]] bool set_framing(DCB& dcb, int baud_code, int mode);

}  // namespace serial
