// program info and program download: the user program page's own commands and download pump,
// run over the session's form.
#include <cstdio>
#include <iostream>
#include <ostream>

#include "cli/commands.h"
#include "cli/output.h"
#include "download/program_file.h"

namespace cli {
namespace {

std::string hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// A progress bar redrawn in place for a person, or one plain line per chunk.
class Progress {
  public:
    Progress(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}
    ~Progress() {
        if (terminal_ && drawn_)
            out_ << '\n' << std::flush;
    }
    // The empty bar before the first chunk goes out; nothing on plain lines.
    void begin(std::uint32_t total) {
        if (terminal_)
            show(0, total, false);
    }
    void show(std::uint32_t done, std::uint32_t total, bool reading_back) {
        const char* what = reading_back ? "read-back" : "download";
        const unsigned percent = total == 0 ? 100 : done * 100 / total;
        if (!terminal_) {
            out_ << what << ' ' << done << '/' << total << " records (" << percent << "%)\n"
                 << std::flush;
            return;
        }
        constexpr unsigned kWidth = 40;
        const unsigned filled = percent * kWidth / 100;
        out_ << '\r' << what << (reading_back ? " [" : "  [") << std::string(filled, '#')
             << std::string(kWidth - filled, '.') << "] " << percent << "% " << done << '/' << total
             << " records" << std::flush;
        drawn_ = true;
        if (done == total) {
            // A finished bar keeps its line; the read-back, if any, draws on the next.
            out_ << '\n' << std::flush;
            drawn_ = false;
        }
    }

  private:
    std::ostream& out_;
    bool terminal_;
    bool drawn_ = false;
};

}  // namespace

int run_program_info(const Options& o, BoardSession& s, Io& io) {
    if (auto failure =
            s.exchange([&] { s.program().Button20Click(); }, "read of the program header"))
        return report(io, *failure);
    const std::string steps = s.form().text("Label117");
    const std::string version = s.form().text("Label115");
    if (o.json) {
        io.out << Json::object()
                      .set("address", static_cast<int>(o.address))
                      .set("version", version)
                      .set("steps", steps)
                      .dump()
               << '\n';
    } else {
        io.out << format_table({{"version", version}, {"steps", steps}});
    }
    return kDone;
}

int run_program_download(const Options& o, BoardSession& s, Io& io) {
    const std::string& path = o.operands.at(0);
    // Read once: what the summary names is what goes out, and a pipe or "-" (standard input)
    // can be read only once anyway.
    const auto file = path == "-" ? ProgramFile::read(std::cin) : ProgramFile::read(path);
    if (!file) {
        return report(io, {kFileError, "cannot load program file " + path +
                                           ": it does not open, holds more than 511 steps or "
                                           "ends before its last step"});
    }
    s.program().load(*file, path == "-" ? std::string("standard input") : path);
    s.program().CheckBox11Click(o.verify);
    s.form().clear_boxes();
    s.program().Button22Click();
    if (!s.form().boxes().empty())
        return report(io, {kUsage, s.form().boxes().front().text});

    std::optional<Failure> failure;
    {
        // With --json the progress goes to stderr, so that stdout holds one object.
        Progress progress(o.json ? io.err : io.out,
                          o.json ? io.err_is_terminal : io.out_is_terminal);
        progress.begin(s.download().records());
        failure = s.run_download([&](std::uint32_t done, std::uint32_t total, bool reading_back) {
            progress.show(done, total, reading_back);
        });
    }
    const auto ended = s.download().ended();
    if (failure || (ended != PRO_LOAD::Ended::Downloaded && ended != PRO_LOAD::Ended::Verified &&
                    ended != PRO_LOAD::Ended::Differs)) {
        Failure stopped =
            failure.value_or(Failure{kNoReply, "the download ended before its last chunk"});
        if (s.download().chunks_acknowledged() < s.download().chunks()) {
            stopped.message += "; chunks acknowledged " +
                               std::to_string(s.download().chunks_acknowledged()) + " of " +
                               std::to_string(s.download().chunks()) +
                               ": the board holds a partial program, download again";
        }
        return report(io, stopped);
    }
    if (ended == PRO_LOAD::Ended::Differs) {
        const auto d = s.download().difference();
        return report(io, {kDiffers, "read-back differs at " + hex32(d.address) + ": expected " +
                                         hex32(d.expected) + ", read " + hex32(d.read)});
    }
    const bool verified = ended == PRO_LOAD::Ended::Verified;
    if (o.json) {
        io.out << Json::object()
                      .set("file", path)
                      .set("address", static_cast<int>(o.address))
                      .set("steps", std::to_string(file->step_count()))
                      .set("version", program_version_text(file->version()))
                      .set("verified", verified)
                      .dump()
               << '\n';
    } else {
        io.out << "downloaded " << program_file_name(path) << " (version "
               << program_version_text(file->version()) << ", " << file->step_count()
               << " steps) to address " << static_cast<int>(o.address)
               << (verified ? ", read back and verified\n" : "\n");
    }
    return kDone;
}

}  // namespace cli
