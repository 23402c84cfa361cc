#pragma once

#include <termios.h>

namespace serial {

// The line settings of a termios port: raw bytes, no flow control, and the layer's baud codes
// (12..16 = 9600..115200) and 16550 line-control mode bits (0-1 word length, 2 two stop bits,
// 3 parity, 4 even), apart from reading and writing.

// Raw mode for a port just opened: no echo, no line editing, no flow control, reads of 1 byte.
void make_raw(termios& tio);

// Sets the framing and speed of tio; false for a baud code or mode bits the layer does not set
// (stick parity, break, divisor latch). Parity is not checked on input: a damaged byte reaches
// the frame unchanged and the CRC rejects the reply, instead of a dropped byte leaving the
// reply to time out.
[[nodiscard]] bool set_framing(termios& tio, int baud_code, int mode);

// After tcsetattr refused with EINVAL: whether the device is a pseudo-terminal that kept the
// speed and stop bits (it has no line to frame, so it always drops parity and word length).
// A real device that drops them fails.
[[nodiscard]] bool kept_all_but_framing(int fd, const termios& wanted);

}  // namespace serial
