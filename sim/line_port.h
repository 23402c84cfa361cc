#pragma once

#include <optional>
#include <string>

#include "sim/unique_fd.h"

namespace sim {

// The simulator's end of the line: the master side of a new pseudo-terminal, or a serial
// device. Its descriptor is non-blocking.
class LinePort {
  public:
    // A new pseudo-terminal in raw mode. The simulator keeps the slave side open itself, so the
    // master never sees a hang-up while no client has the port open, and clients may open and
    // close it as often as they like.
    [[nodiscard]] static std::optional<LinePort> open_pty(std::string& error);
    // A serial device in raw mode, 8 data bits, parity 'N', 'E' or 'O', 1 or 2 stop bits,
    // held exclusively.
    [[nodiscard]] static std::optional<LinePort> open_device(const std::string& path, unsigned baud,
                                                             char parity, unsigned stop_bits,
                                                             std::string& error);

    [[nodiscard]] int fd() const { return fd_.get(); }
    // The path clients open: the pseudo-terminal's slave, or the device.
    [[nodiscard]] const std::string& path() const { return path_; }

  private:
    UniqueFd fd_;
    UniqueFd slave_keeper_;
    std::string path_;
};

}  // namespace sim
