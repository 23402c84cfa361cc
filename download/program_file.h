#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "device/program_image.h"

// A user program file (*.uprg): records of 16 bytes, four little-endian 32-bit words each.
// Record 0 is the header: word 0 the number N of process steps that follow, word 1 the
// version times 100. Whatever follows record N is not part of the program.
class ProgramFile {
  public:
    static constexpr std::size_t kRecordWords = 4;
    static constexpr std::size_t kRecordBytes = 16;
    // The header and 511 steps fill the board's program memory.
    static constexpr std::uint32_t kMaxSteps = kProgramWords / kRecordWords - 1;

    // Reads records 0..N, opening the file for reading only. nullopt when it does not open,
    // when N does not fit the program memory, or when the file ends before record N does:
    // a program cut short would go out with another program's records behind it.
    [[nodiscard]] static std::optional<ProgramFile> read(const std::string& path);
    // The same from a stream already open (standard input, a pipe), read once from where it
    // stands.
    [[nodiscard]] static std::optional<ProgramFile> read(std::istream& in);

    // Why a file is no program, in plain words ("cannot open it: No such file or directory",
    // "it is empty", "it names 600 steps, more than 511", "it ends before step 12").
    struct Refused {
        std::string reason;
    };
    using Outcome = std::variant<ProgramFile, Refused>;
    [[nodiscard]] static Outcome read_or_refuse(const std::string& path);
    [[nodiscard]] static Outcome read_or_refuse(std::istream& in);

    // A program as the board holds it: its header (steps, version) and steps from the words of
    // the program memory, records 0..N. Refused when the header names more than 511 steps.
    [[nodiscard]] static Outcome from_words(std::span<const std::uint32_t> memory);

    // Writes records 0..N as the file holds them; false when the stream fails.
    bool write(std::ostream& out) const;

    [[nodiscard]] std::uint32_t step_count() const { return words_[0]; }
    [[nodiscard]] std::uint32_t version() const { return words_[1]; }
    // The words of records 0..N.
    [[nodiscard]] const std::vector<std::uint32_t>& words() const { return words_; }

    // Overwrites records 0..N of the image; the words behind them stay as they were.
    void copy_into(ProgramImage& image) const;

  private:
    explicit ProgramFile(std::vector<std::uint32_t> words) : words_(std::move(words)) {}

    std::vector<std::uint32_t> words_;
};

// The part of a path after its last "/" or "\" (the whole path when it has neither).
[[nodiscard]] std::string program_file_name(std::string_view path);

// A version held as hundredths, as a decimal without trailing zeros: 123 "1.23", 150 "1.5",
// 100 "1", 0 "0". Exact for every 32-bit value.
[[nodiscard]] std::string program_version_text(std::uint32_t hundredths);

// The three lines that describe a loaded program, in the language asked for, joined by "\n".
[[nodiscard]] std::string program_info_lines(std::string_view file_name, const ProgramFile& program,
                                             bool english);
