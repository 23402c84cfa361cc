// The user program loader under arbitrary files: it reads no more than the file holds, takes
// only a program that fits the board's memory and is not cut short, decodes every word as the
// file spells it, and leaves the image behind the program as it was.

#include <cstdio>
#include <cstdlib>

#include "download/program_file.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/temp_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto program = ProgramFile::read(fuzz_write_file(data, size));
    auto word_at = [&](std::size_t i) {
        const std::uint8_t* b = data + 4 * i;
        return static_cast<std::uint32_t>(b[0] | b[1] << 8 | b[2] << 16 |
                                          static_cast<std::uint32_t>(b[3]) << 24);
    };
    if (!program) {
        // Refused: too short for a header, too many steps, or cut short.
        FUZZ_CHECK(size < 16 || word_at(0) > ProgramFile::kMaxSteps ||
                   size < (static_cast<std::size_t>(word_at(0)) + 1) * 16);
        return 0;
    }
    const std::size_t words = (static_cast<std::size_t>(program->step_count()) + 1) * 4;
    FUZZ_CHECK(program->step_count() <= ProgramFile::kMaxSteps);
    FUZZ_CHECK(size >= words * 4);
    FUZZ_CHECK(program->words().size() == words);
    for (std::size_t i = 0; i < words; ++i)
        FUZZ_CHECK(program->words()[i] == word_at(i));
    ProgramImage image;
    image.fill(0xA5A5A5A5u);
    program->copy_into(image);
    for (std::size_t i = 0; i < image.size(); ++i)
        FUZZ_CHECK(image[i] == (i < words ? word_at(i) : 0xA5A5A5A5u));
    return 0;
}
