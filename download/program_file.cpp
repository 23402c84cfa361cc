/*
 * Reads a program from a file, a stream or a block of memory words, writes it back as bytes, and
 * formats its name, version and step count for display. A program is a header record, whose first
 * word is the step count, followed by one record per step. Each source checks that count against
 * kMaxSteps before using it as a size, and gives either a whole program or a Refused with the
 * reason.
 */
#include "download/program_file.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "ui/message_box.h"

namespace {

constexpr ui::Text kNameLabel{"程序文件名称：", "Program file name："};
constexpr ui::Text kVersionLabel{"程序版本：", "Program version："};
constexpr ui::Text kStepsLabel{"过程步骤总数：", "Total process steps："};

// Reads whole records into words; the number of whole records read (less than `records` when
// the file ends first).
std::size_t read_records(std::istream& file, std::uint32_t* words, std::size_t records) {
    std::array<unsigned char, ProgramFile::kRecordBytes> bytes{};
    for (std::size_t r = 0; r < records; ++r) {
        // A record cut short is not counted and none of its bytes reach words.
        if (!file.read(reinterpret_cast<char*>(bytes.data()), bytes.size()))
            return r;
        // Words are stored lowest byte first whatever the host's byte order: bytes 01 02 00 00
        // give 513.
        for (std::size_t k = 0; k < ProgramFile::kRecordWords; ++k) {
            const unsigned char* b = bytes.data() + 4 * k;
            words[r * ProgramFile::kRecordWords + k] =
                static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
        }
    }
    return records;
}

std::string too_many_steps(std::uint32_t steps) {
    return "it names " + std::to_string(steps) + " steps, more than " +
           std::to_string(ProgramFile::kMaxSteps);
}

}  // namespace

// For callers that need no reason: a refusal becomes nullopt and its text is dropped.
std::optional<ProgramFile> ProgramFile::read(const std::string& path) {
    auto outcome = read_or_refuse(path);
    if (auto* file = std::get_if<ProgramFile>(&outcome))
        return std::move(*file);
    return std::nullopt;
}

std::optional<ProgramFile> ProgramFile::read(std::istream& in) {
    auto outcome = read_or_refuse(in);
    if (auto* file = std::get_if<ProgramFile>(&outcome))
        return std::move(*file);
    return std::nullopt;
}

ProgramFile::Outcome ProgramFile::read_or_refuse(const std::string& path) {
    // With the error code, a failed check does not throw; it counts as no folder, and the open
    // below then reports the trouble.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return Refused{"cannot open it: it is a folder"};
    // Cleared so that an error left by an earlier call is not reported as the cause of this one.
    errno = 0;
    std::ifstream file(path, std::ios::binary | std::ios::in);
    if (!file) {
        const int error = errno;
        return Refused{std::string("cannot open it: ") +
                       (error != 0 ? std::strerror(error) : "open failed")};
    }
    return read_or_refuse(file);
}

ProgramFile::Outcome ProgramFile::read_or_refuse(std::istream& file) {
    std::vector<std::uint32_t> words(kRecordWords);
    if (read_records(file, words.data(), 1) == 0) {
        // The count is that of the failed read: 0 means no byte at all, anything else a header cut
        // short.
        if (file.gcount() == 0)
            return Refused{"it is empty"};
        return Refused{"it ends inside its header"};
    }
    // Checked before the resize, so a damaged header cannot ask for a huge buffer.
    if (words[0] > kMaxSteps)
        return Refused{too_many_steps(words[0])};
    // The header counts as a record: 3 steps make 4 records. If only 2 whole steps follow, the
    // refusal says it ends before step 3 of 3. Bytes after the last step are not read.
    const std::size_t records = std::size_t{words[0]} + 1;
    words.resize(records * kRecordWords);
    const std::size_t steps = read_records(file, words.data() + kRecordWords, records - 1);
    if (steps < records - 1)
        return Refused{"it ends before step " + std::to_string(steps + 1) + " of " +
                       std::to_string(records - 1)};
    return ProgramFile(std::move(words));
}

ProgramFile::Outcome ProgramFile::from_words(std::span<const std::uint32_t> memory) {
    if (memory.size() < kRecordWords)
        return Refused{"the program memory holds no header"};
    if (memory[0] > kMaxSteps)
        return Refused{too_many_steps(memory[0])};
    // The size follows from the header's count; words of the memory beyond the last step are left
    // out.
    const std::size_t words = (std::size_t{memory[0]} + 1) * kRecordWords;
    if (memory.size() < words)
        return Refused{"the program memory ends before the last step"};
    return ProgramFile(std::vector<std::uint32_t>(memory.begin(), memory.begin() + words));
}

bool ProgramFile::write(std::ostream& out) const {
    for (const std::uint32_t word : words_) {
        const char bytes[4] = {static_cast<char>(word & 0xFF), static_cast<char>(word >> 8 & 0xFF),
                               static_cast<char>(word >> 16 & 0xFF),
                               static_cast<char>(word >> 24 & 0xFF)};
        out.write(bytes, sizeof bytes);
    }
    // The flush pushes out buffered bytes, so a write error that shows only then still makes the
    // result false.
    return static_cast<bool>(out.flush());
}

// Has no bound of its own and relies on the step limit checked when the program was built. Words
// of the image beyond the program keep their old content.
void ProgramFile::copy_into(ProgramImage& image) const {
    std::copy(words_.begin(), words_.end(), image.begin());
}

// Accepts both kinds of slash, even mixed. A path without one is returned whole, and one that ends
// in a slash gives an empty name.
std::string program_file_name(std::string_view path) {
    const auto last = path.find_last_of("/\\");
    return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

// Drops trailing zeros but keeps a leading one in the fraction: 200 gives "2", 120 gives "1.2" and
// 105 gives "1.05".
std::string program_version_text(std::uint32_t hundredths) {
    std::string text = std::to_string(hundredths / 100);
    const std::uint32_t fraction = hundredths % 100;
    if (fraction != 0) {
        text += '.';
        text += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0)
            text += static_cast<char>('0' + fraction % 10);
    }
    return text;
}

// Three lines, with no line break after the last.
std::string program_info_lines(std::string_view file_name, const ProgramFile& program,
                               bool english) {
    std::string lines = kNameLabel.pick(english);
    lines += file_name;
    lines += '\n';
    lines += kVersionLabel.pick(english);
    lines += program_version_text(program.version());
    lines += '\n';
    lines += kStepsLabel.pick(english);
    lines += std::to_string(program.step_count());
    return lines;
}
