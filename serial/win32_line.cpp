/*
 * Writes the speed and framing of a port into a DCB and leaves its other fields alone, so the
 * caller can read the device's DCB, change it here and set it again.
 */
#include "serial/win32_line.h"

namespace serial {
namespace {

constexpr int kModeBits = 0x1F;

[[nodiscard]] bool baud_of(int code, DWORD& baud) {
    switch (code) {
        case 12:
            baud = CBR_9600;
            return true;
        case 13:
            baud = CBR_19200;
            return true;
        case 14:
            baud = CBR_38400;
            return true;
        case 15:
            baud = CBR_57600;
            return true;
        case 16:
            baud = CBR_115200;
            return true;
        default:
            return false;
    }
}

}  // namespace

bool set_framing(DCB& dcb, int baud_code, int mode) {
    DWORD baud = 0;
    // Port::set_line tests its arguments on an empty DCB first, so its second call with the same
    // values cannot fail here.
    if (!baud_of(baud_code, baud) || mode < 0 || (mode & ~kModeBits) != 0)
        return false;
    dcb.BaudRate = baud;
    // Mode 0x0F, for example, gives 5 + 3 = 8 data bits, two stop bits and odd parity.
    dcb.ByteSize = static_cast<BYTE>(5 + (mode & 0x03));
    // As on the 16550, bit 2 gives one and a half stop bits with five-bit words.
    if ((mode & 0x04) == 0)
        dcb.StopBits = ONESTOPBIT;
    else
        dcb.StopBits = (mode & 0x03) == 0 ? ONE5STOPBITS : TWOSTOPBITS;
    if ((mode & 0x08) == 0)
        dcb.Parity = NOPARITY;
    else
        dcb.Parity = (mode & 0x10) != 0 ? EVENPARITY : ODDPARITY;
    dcb.fParity = FALSE;
    return true;
}

}  // namespace serial
