// run: the commands of a session file on one open port, or on several ports at once, one
// thread each, their output lines kept whole and named by their port.
#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

#include "cli/commands.h"
#include "cli/line_stream.h"
#include "cli/output.h"
#include "cli/session_file.h"
#include "cli/session_record.h"
#include "ui/system_error_text.h"

namespace cli {
namespace {

// How one port's session ended.
struct PortResult {
    std::string port;
    int code = kDone;
    std::size_t done = 0;  // commands that ran to their end without failing
    std::string error;     // the message of the command that failed, or why the port did not open
};

// The text of a file, or of standard input for "-".
std::optional<std::string> read_text(const std::string& path, std::string& error) {
    errno = 0;
    if (path == "-")
        return std::string(std::istreambuf_iterator<char>(std::cin), {});
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path + ": " + ui::system_error_text(errno != 0 ? errno : EIO).en;
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The ports named by -p, then those the --ports file lists (one per line, # for comments).
std::optional<std::vector<std::string>> session_ports(const Options& o, std::string& error) {
    std::vector<std::string> ports = o.ports;
    if (!o.ports_file.empty()) {
        const auto text = read_text(o.ports_file, error);
        if (!text)
            return std::nullopt;
        std::istringstream lines(*text);
        for (std::string line; std::getline(lines, line);) {
            std::string words_error;
            const auto words = split_words(line, words_error);
            if (!words_error.empty() || words.size() > 1) {
                error = o.ports_file + ": '" + line + "' is not one port";
                return std::nullopt;
            }
            if (!words.empty())
                ports.push_back(words[0]);
        }
    }
    if (ports.empty()) {
        error = "no port given: -p PORT (once or more) or --ports FILE";
        return std::nullopt;
    }
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (std::find(ports.begin(), ports.begin() + static_cast<long>(i), ports[i]) !=
            ports.begin() + static_cast<long>(i)) {
            error = "port " + ports[i] + " is named twice";
            return std::nullopt;
        }
    }
    return ports;
}

// Runs the commands on one port. Each command prints as it would alone; under --json each of
// its objects carries its line. The first command that fails ends the session, unless
// keep_going (a stop request always ends it).
PortResult run_on_port(const std::string& port, const std::vector<SessionCommand>& commands,
                       const Options& o, serial::SerialApi& api,
                       const serial::PortEnumerator& ports, Io& io, StopRequest& stop,
                       const WriteLockNotes& notes) {
    PortResult result;
    result.port = port;
    std::string last_error;
    LineStream err([&](std::string_view line) {
        if (line.starts_with("servocfg-cli: "))
            last_error = line.substr(14);
        io.err << line << '\n' << std::flush;
    });
    const auto failed = [&](int code) {
        result.code = o.keep_going ? std::max(result.code, code) : code;
        if (result.error.empty())
            result.error = last_error;
    };

    BoardSession session(api);
    Options first = commands.empty() ? o : commands.front().options;
    first.port = port;
    {
        Io open_io{io.out, err, io.out_is_terminal, io.err_is_terminal, o.json};
        if (auto failure = open_session(session, first, stop, notes)) {
            failed(report(open_io, *failure));
            return result;
        }
    }
    SessionRecorder recorder(o.record_dir, port, session);
    for (const SessionCommand& command : commands) {
        if (stop.requested()) {
            Io stop_io{io.out, err, io.out_is_terminal, io.err_is_terminal, o.json};
            failed(report(stop_io,
                          {kInterrupted, "interrupted before line " + std::to_string(command.line) +
                                             ": " + command.text}));
            break;
        }
        Options c = command.options;
        c.port = port;
        std::string printed;
        LineStream out([&](std::string_view line) {
            const std::string shown = o.json
                                          ? with_member(line, "line", std::to_string(command.line))
                                          : std::string(line);
            printed += shown + '\n';
            io.out << shown << '\n' << std::flush;
        });
        // Progress as lines, not a counter drawn over one: the lines are passed on whole.
        Io command_io{out, err, io.out_is_terminal, false, o.json};
        recorder.before(command, c);
        int code = kDone;
        if (c.command == Command::Ports || c.command == Command::Keys) {
            code = run_command(c, api, ports, command_io, stop, notes);
        } else {
            session.set_address(c.address);
            code = run_on_session(c, session, command_io, stop);
        }
        out.flush();
        recorder.after(command, c, code, printed, code != kDone ? last_error : std::string());
        if (code == kDone) {
            ++result.done;
            continue;
        }
        failed(code);
        if (!o.keep_going || code == kInterrupted)
            break;
    }
    // The board's write lock outlives the session: the next process waits for it.
    (void)after_writing(session, notes, kDone);
    if (auto failure = recorder.finish()) {
        Io record_io{io.out, err, io.out_is_terminal, io.err_is_terminal, o.json};
        failed(report(record_io, *failure));
    }
    return result;
}

// The closing table of a session on several ports: each port's outcome.
void print_results(const std::vector<PortResult>& results, std::size_t commands, Io& io) {
    if (io.json) {
        Json list = Json::array();
        for (const PortResult& r : results) {
            list.push(Json::object()
                          .set("port", r.port)
                          .set("code", r.code)
                          .set("done", static_cast<long long>(r.done))
                          .set("commands", static_cast<long long>(commands))
                          .set("error", r.error));
        }
        io.out << Json::object().set("ports", std::move(list)).dump() << '\n' << std::flush;
        return;
    }
    std::vector<std::vector<std::string>> rows{{"port", "exit", "done", "result"}};
    for (const PortResult& r : results) {
        rows.push_back({r.port, std::to_string(r.code),
                        std::to_string(r.done) + " of " + std::to_string(commands),
                        r.code == kDone ? std::string("done") : printable(r.error)});
    }
    io.out << format_table(rows) << std::flush;
}

}  // namespace

int run_sessions(const Options& o, serial::SerialApi& api, const serial::PortEnumerator& ports,
                 Io& io, StopRequest& stop, const WriteLockNotes& notes) {
    std::string error;
    const auto port_list = session_ports(o, error);
    if (!port_list)
        return report(io, {o.ports_file.empty() ? kUsage : kFileError, error});
    const std::string& path = o.operands.at(0);
    const auto text = read_text(path, error);
    if (!text)
        return report(io, {kFileError, error});
    Options base = o;
    base.port = port_list->front();
    const SessionFile session = parse_session(*text, base);
    if (!session.error.empty())
        return report(io, {kUsage, (path == "-" ? std::string("standard input") : path) + ", " +
                                       session.error});

    if (port_list->size() == 1)
        return run_on_port(port_list->front(), session.commands, o, api, ports, io, stop, notes)
            .code;

    // Several ports: one thread each. Lines go out whole, each named by its port.
    std::mutex output;
    std::vector<PortResult> results(port_list->size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < port_list->size(); ++i) {
        threads.emplace_back([&, i] {
            const std::string& port = (*port_list)[i];
            const std::string port_json = json_quote(port);
            LineStream out([&](std::string_view line) {
                std::lock_guard lock(output);
                if (o.json)
                    io.out << with_member(line, "port", port_json) << '\n' << std::flush;
                else
                    io.out << port << ": " << line << '\n' << std::flush;
            });
            LineStream err([&](std::string_view line) {
                std::lock_guard lock(output);
                io.err << port << ": " << line << '\n' << std::flush;
            });
            // No counters drawn over one line: several ports share the terminal.
            Io port_io{out, err, false, false, o.json};
            results[i] = run_on_port(port, session.commands, o, api, ports, port_io, stop, notes);
        });
    }
    for (std::thread& t : threads)
        t.join();
    print_results(results, session.commands.size(), io);
    int worst = kDone;
    for (const PortResult& r : results)
        worst = std::max(worst, r.code);
    return worst;
}

}  // namespace cli
