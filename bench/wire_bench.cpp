// The operator's operations against servosim on a simulated wire (--wire: the line's
// character time at its baud rate and framing), each as its time over the wire's floor:
// request and reply characters x character time, plus the simulator's processing for each
// exchange, plus the 0.5 s write lock of a write or a download chunk, counted from its send.
// Side by side in one run, each against its own simulator:
//   window core   servocfg's Tmainform with its worker, Timer1 run as the window runs it,
//                 clicked by an operator who clicks again the moment a click is taken; from
//                 the first click to the last reply shown (the download: to its box);
//   servocfg-cli  the program, from spawn to exit; beside it the same command run in this
//                 process (no program start);
//   libmodbus     wire_modbus_client, the same requests with libmodbus under the same rules,
//                 from spawn to exit;
//   cli session   the operation as a command of a servocfg-cli session (run): a session of
//                 1 + 4 of them less a session of one, over 4.
// The simulator's processing is measured in the same run by a raw client (request written,
// reply read) against a simulator of its own; a bare program's start (/bin/true, spawn to
// exit) is measured too, and each program's ratio is also given without it.
//
// usage: wire_bench [runs] [download runs] [baud]   (default 5, 1, both 9600 and 115200)

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/spawn.h"
#include "bench/window_core.h"
#include "bench/wire_floor.h"
#include "cli/arguments.h"
#include "cli/commands.h"
#include "modbus/frames.h"
#include "serial/port_enumerator.h"
#include "tests/support/program_files.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using wire::Op;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// A program from spawn to exit, its output thrown away; nullopt when it failed.
std::optional<double> run_program(const std::vector<std::string>& args) {
    const auto run = spawn_and_wait(args);
    if (!run || run->exit_code != 0) {
        std::fprintf(stderr, "wire_bench: %s %s ... failed\n", args[0].c_str(),
                     args.size() > 5 ? args[5].c_str() : "");
        return std::nullopt;
    }
    return run->ms;
}

// The same command line through the CLI's library in this process.
std::optional<double> run_in_process(const std::vector<std::string>& args) {
    const auto parsed = cli::parse_arguments(args);
    if (!parsed.options)
        return std::nullopt;
    serial::TermiosSerial serial;
    const serial::NoPorts ports;
    std::ostringstream out;
    std::ostringstream err;
    cli::Io io{out, err};
    cli::StopRequest stop;
    // Notes of the write lock's end, as the program keeps them.
    static const TempDir notes_dir;
    const cli::WriteLockNotes notes(notes_dir.path());
    const auto t0 = Clock::now();
    const int code = cli::run_command(*parsed.options, serial, ports, io, stop, notes);
    const double took = ms_since(t0);
    if (code != cli::kDone) {
        std::fprintf(stderr, "wire_bench: in-process %s failed: %s", args[4].c_str(),
                     err.str().c_str());
        return std::nullopt;
    }
    return took;
}

// Request written, reply read, nothing else: what the simulator and the line take.
std::optional<double> raw_read(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const auto request = modbus::build_read_registers(1, 64, 19);
    std::uint8_t reply[64];
    std::size_t got = 0;
    const auto t0 = Clock::now();
    if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return std::nullopt;
    }
    while (got < 43) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            break;
        const ssize_t n = ::read(fd, reply + got, sizeof reply - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    const double took = ms_since(t0);
    ::close(fd);
    return got == 43 ? std::optional(took) : std::nullopt;
}

// What writing a backup file durably takes here: a file of its size written to a temporary
// file, fsync, rename.
std::optional<double> durable_write(const std::string& path) {
    const std::string text(1200, 'x');
    const std::string temporary = path + ".tmp";
    const auto t0 = Clock::now();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::nullopt;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                    ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0)
        return std::nullopt;
    return ms_since(t0);
}

struct Files {
    std::string program;
    std::string cli_backup;
    std::string window_backup;
    std::string modbus_backup;
};

std::vector<std::string> cli_args(const wire::Line& line, const std::string& port, Op op,
                                  const Files& files, int run) {
    std::vector<std::string> a{
        "-p", port, "-b", std::to_string(line.baud), "--parity", line.cli_parity()};
    switch (op) {
        case Op::ReadBlock:
            a.insert(a.end(), {"read", "motor"});
            break;
        case Op::ReadAll:
            a.insert(a.end(), {"read", "all"});
            break;
        case Op::WriteBlock:
            a.insert(a.end(),
                     {"write", "motor", "default_speed=" + std::to_string(1000 + run % 2)});
            break;
        case Op::BackupSave:
            a.insert(a.end(), {"backup", "save", files.cli_backup});
            break;
        case Op::BackupLoad:
            a.insert(a.end(), {"backup", "load", files.cli_backup});
            break;
        case Op::Download:
            a.insert(a.end(), {"program", "download", files.program});
            break;
    }
    return a;
}

// One operation per command inside a servocfg-cli session ("run"): the time an operation takes
// in a session of 1 + k of them less a session of one, over k, so that the program's start and
// the port's opening, paid once a session, are not in it. The download, whose write lock
// outlasts its last reply, runs alone, start included (a few ms of half a minute).
std::optional<double> run_session(const std::string& cli, const wire::Line& line,
                                  const std::string& port, Op op, const Files& files, int k,
                                  TempDir& dir) {
    const auto session = [&](int commands) -> std::optional<double> {
        // The write lock a previous run noted for the port has ended: neither session waits
        // for another's.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        std::string text;
        for (int i = 0; i < commands; ++i) {
            const auto args = cli_args(line, port, op, files, i);
            for (std::size_t w = 6; w < args.size(); ++w)
                text += "'" + args[w] + "' ";
            text += "\n";
        }
        const std::string path = dir.file("session.txt");
        if (FILE* f = std::fopen(path.c_str(), "w")) {
            std::fputs(text.c_str(), f);
            std::fclose(f);
        }
        auto args = cli_args(line, port, op, files, 0);
        args.resize(6);
        args.insert(args.begin(), cli);
        args.insert(args.end(), {"run", path});
        return run_program(args);
    };
    if (op == Op::Download)
        return session(1);
    const auto one = session(1);
    const auto many = session(1 + k);
    if (!one || !many)
        return std::nullopt;
    return (*many - *one) / k;
}

std::vector<std::string> modbus_args(const wire::Line& line, const std::string& port, Op op,
                                     const Files& files) {
    static const std::map<Op, const char*> names = {
        {Op::ReadBlock, "read-block"},   {Op::ReadAll, "read-all"},
        {Op::WriteBlock, "write-block"}, {Op::BackupSave, "backup-save"},
        {Op::BackupLoad, "backup-load"}, {Op::Download, "download"}};
    std::vector<std::string> a{beside_me("wire_modbus_client"), port, std::to_string(line.baud),
                               std::string(1, line.parity), names.at(op)};
    if (op == Op::BackupSave || op == Op::BackupLoad)
        a.push_back(files.modbus_backup);
    if (op == Op::Download)
        a.push_back(files.program);
    return a;
}

// One operation through the window core, clicked as the window's buttons are.
std::optional<double> run_window(WindowCore& w, Op op, const Files& files) {
    w.settle();
    auto& pages = w.core().parameter_pages();
    auto& general = w.core().general_registers();
    const std::vector<std::function<void()>> reads = {
        [&] { pages.motor.Button9Click(); }, [&] { pages.system.Button11Click(); },
        [&] { pages.pid.Button13Clickk(); }, [&] { pages.advanced.Button18Click(); }};
    const std::vector<std::function<void()>> writes = {
        [&] { pages.motor.Button10Click(); }, [&] { pages.system.Button12Click(); },
        [&] { pages.pid.Button14Click(); }, [&] { pages.advanced.Button19Click(); }};
    if (op == Op::Download) {
        // The file is chosen before the download.
        w.form().answer_open(files.program);
        w.core().user_program().Button21Click();
    }
    if (op == Op::BackupLoad)
        w.form().answer_open(files.window_backup);
    if (op == Op::BackupSave)
        w.form().answer_save(files.window_backup);
    bool ok = true;
    const auto t0 = Clock::now();
    switch (op) {
        case Op::ReadBlock:
            ok = w.exchange(reads[0]);
            break;
        case Op::ReadAll:
            for (const auto& read : reads)
                ok = ok && w.exchange(read);
            // The general registers: all eight, from the first.
            w.form().set_index("ComboBox14", 0);
            w.form().set_index("ComboBox15", 7);
            ok = ok && w.exchange([&] { general.Button2Click(); });
            break;
        case Op::WriteBlock:
            ok = w.exchange(reads[0]) && w.exchange(writes[0]) && w.exchange(reads[0]);
            break;
        case Op::BackupSave:
            for (const auto& read : reads)
                ok = ok && w.exchange(read);
            w.core().N5Click();
            break;
        case Op::BackupLoad:
            w.core().N4Click();
            for (const auto& write : writes)
                ok = ok && w.exchange(write);
            for (const auto& read : reads)
                ok = ok && w.exchange(read);
            break;
        case Op::Download:
            ok = w.until_box([&] { w.core().user_program().Button22Click(); },
                             std::chrono::seconds(60)) == "程序下载成功！";
            break;
    }
    const double took = ms_since(t0);
    if (!ok) {
        const auto boxes = w.form().boxes();
        std::fprintf(stderr, "wire_bench: the window core's operation %d failed%s%s\n",
                     static_cast<int>(op), boxes.empty() ? "" : ": ",
                     boxes.empty() ? "" : boxes.back().text.c_str());
    }
    return ok ? std::optional(took) : std::nullopt;
}

enum Client { kWindow, kCliProgram, kCliInProcess, kModbus, kClients };
constexpr const char* kClientNames[kClients] = {"window core", "servocfg-cli", "(in-process)",
                                                "libmodbus"};

// Runs every operation on one line and prints its table; false when something failed.
bool bench_line(const wire::Line& line, int runs, int download_runs, Files files, TempDir& dir) {
    const std::vector<std::string> sim_args{"--wire", "--baud", std::to_string(line.baud),
                                            "--framing", line.framing()};
    SimProcess window_sim(sim_args);
    SimProcess cli_sim(sim_args);
    SimProcess modbus_sim(sim_args);
    SimProcess raw_sim(sim_args);
    if (!window_sim.ready() || !cli_sim.ready() || !modbus_sim.ready() || !raw_sim.ready()) {
        std::fprintf(stderr, "wire_bench: servosim did not start\n");
        return false;
    }
    // The raw client and a bare program, a few times before and once in every round, so
    // that they see the machine as the clients do.
    std::vector<double> raw;
    std::vector<double> bare;
    std::vector<double> file;
    const auto reference = [&] {
        if (auto t = raw_read(raw_sim.path()))
            raw.push_back(*t);
        if (auto t = run_program({"/bin/true"}))
            bare.push_back(*t);
        if (auto t = durable_write(dir.file("reference.ini")))
            file.push_back(*t);
    };
    for (int i = 0; i < 5; ++i)
        reference();

    const int baud_index = line.baud == 115200 ? 4 : 0;
    WindowCore window(window_sim.path(), baud_index, line.parity == 'N' ? 0 : 1,
                      dir.path().string());
    if (!window.ready()) {
        std::fprintf(stderr, "wire_bench: the window core did not open %s\n",
                     window_sim.path().c_str());
        return false;
    }
    std::map<Op, std::vector<double>> times[kClients];
    const std::string cli = beside_me("servocfg-cli");
    for (const wire::Operation& op : wire::operations()) {
        const int n = op.op == Op::Download ? download_runs : runs;
        for (int run = 0; run < n; ++run) {
            reference();
            for (int k = 0; k < kClients; ++k) {
                // Each run starts with another client, so that drift hits them alike.
                const int client = (k + run) % kClients;
                std::optional<double> t;
                auto args =
                    cli_args(line, client == kCliInProcess ? cli_sim.path() : cli_sim.path(), op.op,
                             files, run);
                switch (client) {
                    case kWindow:
                        t = run_window(window, op.op, files);
                        break;
                    case kCliProgram:
                        args.insert(args.begin(), cli);
                        t = run_program(args);
                        break;
                    case kCliInProcess:
                        t = run_in_process(args);
                        break;
                    default:
                        t = run_program(modbus_args(line, modbus_sim.path(), op.op, files));
                        break;
                }
                if (!t)
                    return false;
                times[client][op.op].push_back(*t);
            }
        }
    }

    // Sessions: each operation many times on one open port.
    std::map<Op, std::vector<double>> session_times;
    for (const wire::Operation& op : wire::operations()) {
        const int n = op.op == Op::Download ? download_runs : runs;
        for (int run = 0; run < n; ++run) {
            reference();
            const auto t = run_session(cli, line, cli_sim.path(), op.op, files, 4, dir);
            if (!t)
                return false;
            session_times[op.op].push_back(*t);
        }
    }

    const wire::Operation& read_op = wire::operations().front();
    const double processing = median(raw) - wire::wire_ms(read_op.exchanges[0], line);
    const double bare_start = median(bare);
    const double file_ms = median(file);
    std::printf(
        "\n%s: a character %.3f ms; simulator %.3f ms an exchange (raw client %.3f ms "
        "for a 19-register read); bare program start %.2f ms (/bin/true, spawn to exit); "
        "durable file write %.2f ms (in the floor of backup save)\n",
        line.name().c_str(), line.character_ms(), processing, median(raw), bare_start, file_ms);
    std::printf("  %-22s %11s", "time / floor", "floor");
    for (const char* name : kClientNames)
        std::printf("  %14s", name);
    std::printf("  %14s\n", "cli session");
    for (const wire::Operation& op : wire::operations()) {
        const double floor = wire::floor_ms(op, line, processing, file_ms);
        std::printf("  %-22s %8.2f ms", op.name, floor);
        for (int c = 0; c < kClients; ++c) {
            const double t = median(times[c][op.op]);
            if (c == kCliProgram || c == kModbus)
                std::printf("  %6.3f (%5.3f)", t / floor, (t - bare_start) / floor);
            else
                std::printf("  %14.3f", t / floor);
        }
        if (!session_times[op.op].empty())
            std::printf("  %14.3f", median(session_times[op.op]) / floor);
        std::printf("\n");
    }
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int download_runs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 1;
    const unsigned only_baud = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 0;
    TempDir dir;
    Files files{dir.file("program.uprg"), dir.file("cli.ini"), dir.file("window.ini"),
                dir.file("modbus.txt")};
    write_program(files.program, sample_program(511));
    std::printf(
        "wire_bench: each operation's median time over its floor (%d runs, the download "
        "%d); a program's figure in brackets without a bare program's start\n",
        runs, download_runs);
    std::printf(
        "targets: servocfg-cli <= 1.02 at 9600 and <= 1.05 at 115200 (an operation in a "
        "session: 'cli session', each operation of 1 + 4 in one run less a run of one, over 4); "
        "the download <= 1.005 in the window core and servocfg-cli\n");
    for (const unsigned baud : {9600u, 115200u}) {
        for (const char parity : {'N', 'E'}) {
            if (only_baud != 0 && baud != only_baud)
                continue;
            if (!bench_line(wire::Line{baud, parity}, runs, download_runs, files, dir))
                return 1;
        }
    }
    return 0;
}
