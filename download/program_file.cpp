#include "download/program_file.h"

#include <array>
#include <fstream>

#include "ui/message_box.h"

namespace {

constexpr ui::Text kNameLabel{"程序文件名称：", "Program file name："};
constexpr ui::Text kVersionLabel{"程序版本：", "Program version："};
constexpr ui::Text kStepsLabel{"过程步骤总数：", "Total process steps："};

// Reads whole records into words; false when the file ends first.
bool read_records(std::istream& file, std::uint32_t* words, std::size_t records) {
    std::array<unsigned char, ProgramFile::kRecordBytes> bytes{};
    for (std::size_t r = 0; r < records; ++r) {
        if (!file.read(reinterpret_cast<char*>(bytes.data()), bytes.size()))
            return false;
        for (std::size_t k = 0; k < ProgramFile::kRecordWords; ++k) {
            const unsigned char* b = bytes.data() + 4 * k;
            words[r * ProgramFile::kRecordWords + k] =
                static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
        }
    }
    return true;
}

}  // namespace

std::optional<ProgramFile> ProgramFile::read(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::in);
    if (!file)
        return std::nullopt;
    return read(file);
}

std::optional<ProgramFile> ProgramFile::read(std::istream& file) {
    std::vector<std::uint32_t> words(kRecordWords);
    if (!read_records(file, words.data(), 1) || words[0] > kMaxSteps)
        return std::nullopt;
    const std::size_t records = std::size_t{words[0]} + 1;
    words.resize(records * kRecordWords);
    if (!read_records(file, words.data() + kRecordWords, records - 1))
        return std::nullopt;
    return ProgramFile(std::move(words));
}

void ProgramFile::copy_into(ProgramImage& image) const {
    std::copy(words_.begin(), words_.end(), image.begin());
}

std::string program_file_name(std::string_view path) {
    const auto last = path.find_last_of("/\\");
    return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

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
