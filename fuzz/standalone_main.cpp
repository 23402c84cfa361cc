// Runs a fuzz target over files and folders of inputs, for builds without libFuzzer: the
// seed corpora then serve as regression tests.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// The result tells only whether the file could be opened; what the target returns is not looked
// at.
int run_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    // An empty file is an input too: the target is then called with size 0.
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            // Only the files directly in the folder run; subfolders are not entered.
            for (const auto& entry : std::filesystem::directory_iterator(path)) {
                if (entry.is_regular_file()) {
                    if (run_file(entry.path()) != 0)
                        return 1;
                    ++runs;
                }
            }
        } else if (run_file(path) != 0) {
            return 1;
        } else {
            ++runs;
        }
    }
    std::printf("%d inputs ran\n", runs);
    // A run without a single input counts as failed, so an empty corpus folder cannot pass for a
    // successful test.
    return runs > 0 ? 0 : 1;
}
