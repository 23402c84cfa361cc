/*
 * Keeps a board's parameter registers and program memory in a text file between runs. load()
 * checks every line and collects the values in maps, and touches the model only after the last
 * line has passed. save() writes all parameter registers and program words to a temporary file and
 * then renames it. Both leave the reason for a failure in error_.
 */
#include "sim/state_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace sim {

namespace {

constexpr const char* kMagic = "servosim-state 1";

// Signs are refused up front because strtoull accepts them and would turn "-1" into the largest
// value. The end check refuses trailing text such as "12x", and errno is cleared first because
// strtoull sets it on overflow but does not reset it. On false, out may hold anything.
bool parse_number(const std::string& text, int base, unsigned long long max,
                  unsigned long long& out) {
    if (text.empty() || text.size() > 20 || text[0] == '-' || text[0] == '+') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    out = std::strtoull(text.c_str(), &end, base);
    return errno == 0 && end == text.c_str() + text.size() && out <= max;
}

// write() may take only part of the data, so the rest is offered again. On failure errno still
// tells the caller why.
bool write_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

StateFile::Load StateFile::load(BoardModel& model) {
    std::error_code ec;
    // Only a definite "not there" counts as missing. If the check itself fails, opening the file
    // below decides and gives the reason.
    if (!std::filesystem::exists(path_, ec) && !ec) {
        return Load::missing;
    }
    std::ifstream in(path_);
    if (!in) {
        error_ = "cannot read state file " + path_.string() + ": " + std::strerror(errno);
        return Load::failed;
    }
    // Keyed by register number and word index, so a repeated entry replaces the earlier one. What
    // the file does not mention keeps the value the model already has.
    std::map<std::size_t, std::uint16_t> regs;
    std::map<std::size_t, std::uint32_t> words;
    std::string line;
    std::size_t number = 0;
    const auto fail = [&](const std::string& why) {
        error_ = path_.string() + ":" + std::to_string(number) + ": " + why;
        return Load::failed;
    };
    while (std::getline(in, line)) {
        ++number;
        if (number == 1) {
            if (line != kMagic) {
                return fail("not a servosim state file");
            }
            continue;
        }
        std::istringstream fields(line);
        std::string kind;
        if (!(fields >> kind) || kind[0] == '#') {
            continue;
        }
        std::vector<std::string> args;
        for (std::string a; fields >> a;) {
            args.push_back(a);
        }
        unsigned long long a = 0;
        unsigned long long v = 0;
        if (kind == "reg") {
            if (args.size() != 2 || !parse_number(args[0], 10, 255, a) ||
                !is_parameter_register(a) || !parse_number(args[1], 10, 0xFFFF, v)) {
                return fail("expected 'reg <parameter register> <0..65535>'");
            }
            regs[a] = static_cast<std::uint16_t>(v);
        } else if (kind == "mem") {
            // The lower bound is tested before the subtraction, which would wrap on unsigned
            // values. A record at kProgramBase + 0x20 fills words 8 to 11; the last test makes
            // sure that all four words fit.
            if (args.size() != 5 || !parse_number(args[0], 16, 0xFFFFFFFF, a) || a < kProgramBase ||
                (a - kProgramBase) % 16 != 0 || (a - kProgramBase) / 4 + 4 > kProgramWords) {
                return fail("expected 'mem <record address> <4 hex words>'");
            }
            for (std::size_t i = 0; i < 4; ++i) {
                if (!parse_number(args[1 + i], 16, 0xFFFFFFFF, v)) {
                    return fail("bad memory word '" + args[1 + i] + "'");
                }
                words[(a - kProgramBase) / 4 + i] = static_cast<std::uint32_t>(v);
            }
        } else {
            return fail("unknown entry '" + kind + "'");
        }
    }
    if (number == 0) {
        return fail("empty file");
    }
    for (const auto& [address, value] : regs) {
        model.set_register(address, value);
    }
    for (const auto& [index, value] : words) {
        model.set_program_word(index, value);
    }
    return Load::loaded;
}

bool StateFile::save(const BoardModel& model) {
    std::ostringstream out;
    out << kMagic << '\n';
    for (std::size_t a = 0; a < kRegisterCount; ++a) {
        if (is_parameter_register(a)) {
            out << "reg " << a << ' ' << model.registers()[a] << '\n';
        }
    }
    char line[64];
    // Four words go into each record, so kProgramWords must be a multiple of 4 or p[i + 3] would
    // run past the end. With an 8-digit address a line takes 49 characters and fits the buffer.
    for (std::size_t i = 0; i < kProgramWords; i += 4) {
        const auto& p = model.program();
        std::snprintf(line, sizeof line, "mem %08zX %08X %08X %08X %08X\n", kProgramBase + 4 * i,
                      p[i], p[i + 1], p[i + 2], p[i + 3]);
        out << line;
    }

    const std::filesystem::path dir = path_.has_parent_path() ? path_.parent_path() : ".";
    // For "board.state" the template is "./.board.state.XXXXXX". It lies in the target's own
    // folder because rename() cannot cross file systems, and mkstemp() writes the final name into
    // temp.
    std::string temp = (dir / ("." + path_.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error_ =
            "cannot create a temporary file beside " + path_.string() + ": " + std::strerror(errno);
        return false;
    }
    // The data must reach the disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    const bool written = write_all(fd, out.str()) && ::fsync(fd) == 0;
    const int saved_errno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path_.c_str()) != 0) {
        error_ = "cannot save state file " + path_.string() + ": " +
                 std::strerror(written && closed ? errno : saved_errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace sim
