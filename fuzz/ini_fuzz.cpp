// The INI reader/writer under arbitrary file contents: a file written back unchanged keeps
// every byte, and a key written then read again gives back its value while every other key
// keeps its own.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ini/ini_file.h"
#include "fuzz/fuzz_input.h"

namespace {

// A name the writer can put on a line of its own: letters, digits and underscores.
std::string name_from(FuzzInput& in) {
    static const char kChars[] = "abcXYZ_019";
    std::string name;
    const int length = in.byte() % 6 + 1;
    for (int i = 0; i < length; ++i)
        name += kChars[in.byte() % (sizeof kChars - 1)];
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t file_size = size > 0 ? data[0] % (size) : 0;
    const std::string file(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0),
                           size > 0 ? std::min(file_size, size - 1) : 0);
    FuzzInput in(data + (size > 0 ? 1 : 0) + file.size(), size - (size > 0 ? 1 : 0) - file.size());

    ini::IniFile ini;
    ini.parse(file);
    FUZZ_CHECK(ini.text() == file);

    struct Written {
        std::string section, key, value;
    };
    std::vector<Written> written;
    while (!in.empty() && written.size() < 8) {
        Written w{name_from(in), name_from(in), name_from(in)};
        ini.write_string(w.section, w.key, w.value);
        written.push_back(w);
    }
    ini::IniFile again;
    again.parse(ini.text());
    FUZZ_CHECK(again.text() == ini.text());
    for (std::size_t i = 0; i < written.size(); ++i) {
        // The last write of a key wins; names compare without regard to case.
        std::string expected = written[i].value;
        for (std::size_t j = i + 1; j < written.size(); ++j) {
            auto same = [](const std::string& a, const std::string& b) {
                if (a.size() != b.size())
                    return false;
                for (std::size_t k = 0; k < a.size(); ++k) {
                    if (std::tolower(static_cast<unsigned char>(a[k])) !=
                        std::tolower(static_cast<unsigned char>(b[k])))
                        return false;
                }
                return true;
            };
            if (same(written[j].section, written[i].section) &&
                same(written[j].key, written[i].key))
                expected = written[j].value;
        }
        FUZZ_CHECK(again.read_string(written[i].section, written[i].key, "\x01missing") ==
                   expected);
    }
    return 0;
}
