// program info and program download: the user program page's own commands and download pump,
// run over the session's form.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <ostream>
#include <sstream>
#include <variant>

#include "cli/commands.h"
#include "cli/output.h"
#include "download/program_file.h"
#include "files/atomic_file.h"
#include "modbus/frames.h"
#include "ui/system_error_text.h"

namespace cli {
namespace {

// At least eight digits with leading zeros, so 4096 gives 0x00001000. The longest result is ten
// characters and the terminating null, which fits the buffer.
std::string hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// A progress bar redrawn in place for a person, or one plain line per chunk.
class Progress {
  public:
    Progress(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}
    // Ends the line of a bar that stopped short of its total, so that a failure reported
    // afterwards starts on a line of its own. For that the object must be destroyed before the
    // report is written.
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
        // Division rounds down, so 100% appears only when done reaches total, and a total of zero
        // counts as finished instead of dividing by zero. For 3 of 8 records this is 300 / 8 = 37,
        // which fills 37 * 40 / 100 = 14 of the 40 places below.
        const unsigned percent = total == 0 ? 100 : done * 100 / total;
        if (!terminal_) {
            out_ << what << ' ' << done << '/' << total << " records (" << percent << "%)\n"
                 << std::flush;
            return;
        }
        constexpr unsigned kWidth = 40;
        const unsigned filled = percent * kWidth / 100;
        // The carriage return goes back to the start of the line and overwrites the last bar. As
        // done only grows within one pass, the new text is never shorter than the old and leaves
        // no stray characters. The extra blank after "download" lines its bar up with that of
        // "read-back".
        out_ << '\r' << what << (reading_back ? " [" : "  [") << std::string(filled, '#')
             << std::string(kWidth - filled, '.') << "] " << percent << "% " << done << '/' << total
             << " records" << std::flush;
        drawn_ = true;
        if (done == total) {
            // A finished bar keeps its line; the read-back, if any, draws on the next.
            out_ << '\n' << std::flush;
            // Keeps the destructor from adding a second line break after a finished bar.
            drawn_ = false;
        }
    }

  private:
    std::ostream& out_;
    bool terminal_;
    bool drawn_ = false;
};

// A whole number of records, so a chunk never splits one and the progress counts come out even.
constexpr std::uint16_t kChunkWords = PRO_LOAD::kChunkRecords * ProgramFile::kRecordWords;

// first is an index of 32-bit words, hence the factor 4 to reach a byte address: word 8 lies at
// kProgramBase + 32.
std::string words_request(std::uint32_t first, std::uint32_t count) {
    return "read of program words " + hex32(kProgramBase + 4 * first) + " (" +
           std::to_string(count) + ")";
}

// Reads the program the board holds with 0x40: its header first, then its records in chunks
// of the download's size.
std::variant<ProgramFile, Failure> read_board_program(BoardSession& s, Io& io) {
    // Holds the words read so far without gaps from kProgramBase on, so its size is also the index
    // of the next word to ask for.
    std::vector<std::uint32_t> memory;
    const auto read_words = [&](std::uint32_t first,
                                std::uint16_t count) -> std::optional<Failure> {
        const std::string what = words_request(first, count);
        auto failure = s.exchange(
            [&] {
                if (auto command = s.link().command(false))
                    command.read_memory(kProgramBase + 4 * first, count);
            },
            what);
        if (failure)
            return failure;
        const auto words = modbus::memory_reply_words(s.last_reply());
        // Anything but the exact count is refused: appending a short reply would shift each later
        // word and read the wrong addresses from then on.
        if (words.size() != count)
            return Failure{kNoReply, "short reply to " + what};
        memory.insert(memory.end(), words.begin(), words.end());
        return std::nullopt;
    };
    if (auto failure = read_words(0, ProgramFile::kRecordWords))
        return *failure;
    // Must come before the total is worked out. A header word of 0xFFFFFFFF would wrap to zero
    // when one is added, and the loop below would then read nothing and go on as if the program
    // were whole.
    if (memory[0] > ProgramFile::kMaxSteps) {
        return Failure{kNoReply, "the board's program header names " + std::to_string(memory[0]) +
                                     " steps, more than " + std::to_string(ProgramFile::kMaxSteps) +
                                     ": it holds no whole program"};
    }
    // The header takes a record of its own, so ten steps make eleven records. The total is in
    // words and includes the record already read.
    const std::uint32_t total = (memory[0] + 1) * ProgramFile::kRecordWords;
    Progress progress(io.err, io.err_is_terminal);
    progress.begin(total / ProgramFile::kRecordWords);
    while (memory.size() < total) {
        const auto first = static_cast<std::uint32_t>(memory.size());
        // The last chunk is cut to what remains, so the read never runs past the program's end. A
        // program of no steps needs no further read, as its header alone makes up the total.
        const auto count =
            static_cast<std::uint16_t>(std::min<std::uint32_t>(kChunkWords, total - first));
        if (auto failure = read_words(first, count))
            return *failure;
        progress.show(static_cast<std::uint32_t>(memory.size()) / ProgramFile::kRecordWords,
                      total / ProgramFile::kRecordWords, true);
    }
    // The words still have to pass the checks of ProgramFile; a refusal here is laid to the
    // board's content, not to a file.
    auto program = ProgramFile::from_words(memory);
    if (auto* refused = std::get_if<ProgramFile::Refused>(&program))
        return Failure{kNoReply, "the board's program: " + refused->reason};
    return std::get<ProgramFile>(std::move(program));
}

// The path "-" stands for standard input. It uses up the stream, so a caller reads once and keeps
// the result. A refusal carries the path and its reason under kFileError, unlike one for the
// board's program.
std::variant<ProgramFile, Failure> read_program_file(const std::string& path) {
    auto file =
        path == "-" ? ProgramFile::read_or_refuse(std::cin) : ProgramFile::read_or_refuse(path);
    if (auto* refused = std::get_if<ProgramFile::Refused>(&file))
        return Failure{kFileError, "cannot load program file " + path + ": " + refused->reason};
    return std::get<ProgramFile>(std::move(file));
}

}  // namespace

int run_program_read(const Options& o, BoardSession& s, Io& io) {
    const std::string& path = o.operands.at(0);
    // The board is read to the end before the path is touched, so a failed or interrupted read
    // leaves a file already there as it was.
    auto read = read_board_program(s, io);
    if (auto* failure = std::get_if<Failure>(&read))
        return report(io, *failure);
    const auto& program = std::get<ProgramFile>(read);
    std::ostringstream bytes;
    program.write(bytes);
    // Cleared first so that a value left by an earlier call is not taken for the cause. It is read
    // straight after the failed save, before another call can change it; a save that fails without
    // setting it is reported as EIO.
    errno = 0;
    if (!files::save_file(path, bytes.str())) {
        const int error = errno != 0 ? errno : EIO;
        return report(io,
                      {kFileError, "cannot save " + path + ": " + ui::system_error_text(error).en});
    }
    if (o.json) {
        io.out << Json::object()
                      .set("file", path)
                      .set("address", static_cast<int>(o.address))
                      .set("steps", std::to_string(program.step_count()))
                      .set("version", program_version_text(program.version()))
                      .dump()
               << '\n';
    } else {
        io.out << "saved the program of address " << static_cast<int>(o.address) << " (version "
               << program_version_text(program.version()) << ", " << program.step_count()
               << " steps) to " << printable(path) << '\n';
    }
    return kDone;
}

int run_program_verify(const Options& o, BoardSession& s, Io& io) {
    const std::string& path = o.operands.at(0);
    // The file comes first: one that cannot be loaded ends the command before the longer read from
    // the board begins.
    auto file = read_program_file(path);
    if (auto* failure = std::get_if<Failure>(&file))
        return report(io, *failure);
    auto board = read_board_program(s, io);
    if (auto* failure = std::get_if<Failure>(&board))
        return report(io, *failure);
    const auto& expected = std::get<ProgramFile>(file).words();
    const auto& held = std::get<ProgramFile>(board).words();
    std::optional<std::size_t> first;
    // Runs to the length of the longer program and stops at the first difference. A word that only
    // one side has counts as one: if the file has 12 words and the board the first 8 of them,
    // first becomes 8.
    for (std::size_t i = 0; i < std::max(expected.size(), held.size()) && !first; ++i) {
        if (i >= expected.size() || i >= held.size() || expected[i] != held[i])
            first = i;
    }
    // The JSON result is printed for a match and for a difference alike; a difference also gets
    // the message on stderr and the exit code kDiffers.
    if (o.json) {
        Json result = Json::object()
                          .set("file", path)
                          .set("address", static_cast<int>(o.address))
                          .set("same", !first.has_value());
        if (first)
            result.set("differs_at", hex32(kProgramBase + 4 * static_cast<std::uint32_t>(*first)));
        io.out << result.dump() << '\n';
    }
    if (!first) {
        if (!o.json)
            io.out << "address " << static_cast<int>(o.address) << " holds " << printable(path)
                   << " (" << std::get<ProgramFile>(file).step_count() << " steps)\n";
        return kDone;
    }
    const auto at = static_cast<std::uint32_t>(*first);
    const auto word = [](const std::vector<std::uint32_t>& w, std::size_t i) {
        return i < w.size() ? hex32(w[i]) : std::string("nothing");
    };
    // Dividing the word index by the record size gives the record, where record 0 is the header
    // and record n is step n.
    const std::string message = "the board's program differs from " + path + " at " +
                                hex32(kProgramBase + 4 * at) + " (record " +
                                std::to_string(at / ProgramFile::kRecordWords) + "): file " +
                                word(expected, at) + ", board " + word(held, at);
    io.err << "servocfg-cli: " << printable(message) << '\n';
    return kDiffers;
}

int run_program_info(const Options& o, BoardSession& s, Io& io) {
    // Runs the page's own button handler as the exchange, then takes the results from the labels
    // it fills. They may be read only after the exchange has succeeded, or they would show older
    // texts.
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
    auto read = read_program_file(path);
    if (auto* failure = std::get_if<Failure>(&read))
        return report(io, *failure);
    // Points into read, which therefore has to stay alive and unchanged until the last use of file
    // in the summary.
    const ProgramFile* file = &std::get<ProgramFile>(read);
    s.program().load(*file, path == "-" ? std::string("standard input") : path);
    s.program().CheckBox11Click(o.verify);
    // Boxes left from before are dropped, so that one found after the click comes from the click
    // itself. The program and the verify choice are set ahead of it because the click starts the
    // download with them.
    s.form().clear_boxes();
    s.program().Button22Click();
    if (!s.form().boxes().empty())
        return report(io, {kUsage, s.form().boxes().front().text});

    // Declared outside the block so that the progress bar is destroyed, and its line ended, before
    // the failure is reported.
    std::optional<Failure> failure;
    {
        // Progress goes to stderr: stdout holds only the result.
        Progress progress(io.err, io.err_is_terminal);
        progress.begin(s.download().records());
        failure = s.run_download([&](std::uint32_t done, std::uint32_t total, bool reading_back) {
            progress.show(done, total, reading_back);
        });
    }
    // Only Downloaded, Verified and Differs mean that the download ran its course. Another end
    // state is a failure even if run_download returned none, and gets the message built below.
    const auto ended = s.download().ended();
    if (failure || (ended != PRO_LOAD::Ended::Downloaded && ended != PRO_LOAD::Ended::Verified &&
                    ended != PRO_LOAD::Ended::Differs)) {
        Failure stopped =
            failure.value_or(Failure{kNoReply, "the download ended before its last chunk"});
        if (stopped.code == kInterrupted ||
            s.download().chunks_acknowledged() < s.download().chunks()) {
            stopped.message += "; chunks acknowledged " +
                               std::to_string(s.download().chunks_acknowledged()) + " of " +
                               std::to_string(s.download().chunks()) +
                               ": the board holds a partial program, download again";
        }
        return report(io, stopped);
    }
    // A difference is no failed exchange: all the requests were answered, so it has its own exit
    // code, the one program verify uses too.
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
