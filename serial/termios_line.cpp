/*
 * Turns baud codes and mode bits into termios settings. make_raw and set_framing only edit the
 * struct they are given; the port code fetches it with tcgetattr and applies it with tcsetattr.
 * When that call is refused, kept_all_but_framing reads the device back to see what took effect.
 */
#include "serial/termios_line.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace serial {
namespace {

constexpr int kModeBits = 0x1F;
// Device majors of pseudo-terminal slaves (/dev/pts/N).
constexpr unsigned kPtySlaveMajorFirst = 136;
constexpr unsigned kPtySlaveMajorLast = 143;

[[nodiscard]] bool baud_of(int code, speed_t& speed) {
    switch (code) {
        case 12:
            speed = B9600;
            return true;
        case 13:
            speed = B19200;
            return true;
        case 14:
            speed = B38400;
            return true;
        case 15:
            speed = B57600;
            return true;
        case 16:
            speed = B115200;
            return true;
        default:
            return false;
    }
}

}  // namespace

void make_raw(termios& tio) {
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~CRTSCTS;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // Port::read depends on this: with VMIN 0 an empty read could return 0, which it takes for a
    // hang-up.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
}

bool set_framing(termios& tio, int baud_code, int mode) {
    speed_t speed = B0;
    // Checked before tio is touched, so a refusal leaves it unchanged.
    if (!baud_of(baud_code, speed) || mode < 0 || (mode & ~kModeBits) != 0)
        return false;
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // CSIZE covers several bits, so the old word length must be cleared before a new one is or-ed
    // in.
    tio.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD);
    // Mode 0x1B, for example, gives CS8, one stop bit and PARENB without PARODD: eight data bits,
    // even parity.
    tio.c_cflag |= kSizes[mode & 0x03];
    if ((mode & 0x04) != 0)
        tio.c_cflag |= CSTOPB;
    if ((mode & 0x08) != 0) {
        tio.c_cflag |= PARENB;
        if ((mode & 0x10) == 0)
            tio.c_cflag |= PARODD;
    }
    tio.c_iflag &= ~(INPCK | IGNPAR | PARMRK);
    return ::cfsetispeed(&tio, speed) == 0 && ::cfsetospeed(&tio, speed) == 0;
}

bool kept_all_but_framing(int fd, const termios& wanted) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || major(st.st_rdev) < kPtySlaveMajorFirst ||
        major(st.st_rdev) > kPtySlaveMajorLast) {
        return false;
    }
    termios now{};
    return ::tcgetattr(fd, &now) == 0 && ::cfgetospeed(&now) == ::cfgetospeed(&wanted) &&
           ::cfgetispeed(&now) == ::cfgetispeed(&wanted) &&
           (now.c_cflag & CSTOPB) == (wanted.c_cflag & CSTOPB);
}

}  // namespace serial
