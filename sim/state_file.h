#pragma once

#include <filesystem>
#include <string>

#include "sim/board_model.h"

namespace sim {

// The board's flash between runs: the parameter blocks and the program memory, as text
//   servosim-state 1
//   reg <address> <value>          (decimal, parameter registers only)
//   mem <address> <w0> <w1> <w2> <w3>   (hex, one 16-byte record)
// A file is applied whole or not at all; it is replaced atomically when saved.
class StateFile {
  public:
    enum class Load { loaded, missing, failed };

    explicit StateFile(std::filesystem::path path) : path_(std::move(path)) {}

    // Fills the model from the file; on `failed`, error() says why and the model is unchanged.
    [[nodiscard]] Load load(BoardModel& model);
    // Writes a temporary file in the same folder and renames it over the old one.
    [[nodiscard]] bool save(const BoardModel& model);

    [[nodiscard]] const std::string& error() const { return error_; }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    std::string error_;
};

}  // namespace sim
