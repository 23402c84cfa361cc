// "servocfg-cli backup save" against a board at 115200 baud on a pseudo-terminal, beside the
// same four parameter block reads (64..82, 96..113, 160..183, 128..140) done with libmodbus.
// Each side talks to its own servosim (--baud 115200); the sides alternate run by run so that
// drift in the machine's load affects them alike. Two comparisons:
//
// The four reads, port already open on both sides (the same span):
//   ours       the CLI's session: each block read through its parameter page, the link's
//              guard, reply assembly and the reply dispatcher, which stores the registers and
//              shows them as the page's texts in the in-memory form (what the file is made
//              from); the calling thread sleeps until the link's wake hook;
//   libmodbus  four modbus_read_registers on a connected context.
//
// The whole command, for what a script waits for:
//   process    the servocfg-cli program from fork to exit: start-up, port open (exclusive,
//              reader thread), the four reads, the backup file written (atomic replace with
//              fsync), close, exit;
//   command    the same command through the CLI library in this process (no process start);
//   libmodbus  modbus_connect, the four reads, modbus_close (no texts, no file).
//
// It prints the median and the 90th percentile of each and the ratios of the medians.
//
// usage: cli_backup_bench [runs]   (default 50)

#include <modbus.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/board_session.h"
#include "cli/commands.h"
#include "device/parameter_block.h"
#include "serial/port_enumerator.h"
#include "serial/termios_serial.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

double millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Figures {
    double median = 0;
    double p90 = 0;
};

Figures figures(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples[samples.size() * 9 / 10]};
}

std::string cli_binary() {
    if (const char* bin = std::getenv("SERVO_BIN"))
        return std::string(bin) + "/servocfg-cli";
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, n > 0 ? static_cast<std::size_t>(n) : 0);
    return path.substr(0, path.rfind('/')) + "/servocfg-cli";
}

// The program as a script runs it; false when it did not end with 0.
bool run_process(const std::string& binary, const std::string& port, const std::string& file) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        ::execl(binary.c_str(), binary.c_str(), "-p", port.c_str(), "-b", "115200", "backup",
                "save", file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool run_command(const std::string& port, const std::string& file) {
    const std::vector<std::string> args{"-p", port, "-b", "115200", "backup", "save", file};
    const auto parsed = cli::parse_arguments(args);
    serial::TermiosSerial serial;
    const serial::NoPorts ports;
    std::ostringstream out;
    std::ostringstream err;
    cli::Io io{out, err};
    cli::StopRequest stop;
    return cli::run_command(*parsed.options, serial, ports, io, stop, cli::WriteLockNotes()) ==
           cli::kDone;
}

bool read_blocks(modbus_t* ctx) {
    std::uint16_t words[24];
    constexpr int kBlocks[][2] = {{64, 19}, {96, 18}, {160, 24}, {128, 13}};
    bool ok = true;
    for (const auto& block : kBlocks)
        ok = ok && modbus_read_registers(ctx, block[0], block[1], words) == block[1];
    return ok;
}

modbus_t* connect(const std::string& port) {
    modbus_t* ctx = modbus_new_rtu(port.c_str(), 115200, 'N', 8, 1);
    if (ctx == nullptr)
        return nullptr;
    modbus_set_slave(ctx, 1);
    if (modbus_connect(ctx) != 0) {
        modbus_free(ctx);
        return nullptr;
    }
    return ctx;
}

void disconnect(modbus_t* ctx) {
    modbus_close(ctx);
    modbus_free(ctx);
}

bool run_libmodbus(const std::string& port) {
    modbus_t* ctx = connect(port);
    if (ctx == nullptr)
        return false;
    const bool ok = read_blocks(ctx);
    disconnect(ctx);
    return ok;
}

// The four reads through the CLI's session on an open port.
bool read_blocks(cli::BoardSession& session) {
    for (const BlockDef* block : {&kMotorBlock, &kSystemBlock, &kPidBlock, &kAdvancedBlock}) {
        ParameterBlockPage page(*block, session.pages(), session.form());
        if (session.exchange([&] { page.read(); }, "read"))
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    SimProcess ours({"--baud", "115200"});
    SimProcess theirs({"--baud", "115200"});
    if (!ours.ready() || !theirs.ready()) {
        std::fprintf(stderr, "cli_backup_bench: servosim did not start\n");
        return 1;
    }
    TempDir dir;
    const std::string binary = cli_binary();
    std::vector<double> reads_ours;
    std::vector<double> reads_theirs;
    std::vector<double> process;
    std::vector<double> command;
    std::vector<double> whole_theirs;
    const auto fail = [](const char* what) {
        std::fprintf(stderr, "cli_backup_bench: %s failed\n", what);
        return 1;
    };
    for (int i = 0; i < runs; ++i) {
        {
            serial::TermiosSerial serial;
            cli::BoardSession session(serial);
            if (session.open(ours.path(), 16, cli::framing_mode(0)))
                return fail("opening our port");
            const auto t0 = Clock::now();
            if (!read_blocks(session))
                return fail("our reads");
            reads_ours.push_back(millis(Clock::now() - t0));
        }
        {
            modbus_t* ctx = connect(theirs.path());
            if (ctx == nullptr)
                return fail("modbus_connect");
            const auto t0 = Clock::now();
            const bool ok = read_blocks(ctx);
            reads_theirs.push_back(millis(Clock::now() - t0));
            disconnect(ctx);
            if (!ok)
                return fail("the libmodbus reads");
        }
        auto t0 = Clock::now();
        if (!run_process(binary, ours.path(), dir.file("process.ini")))
            return fail(binary.c_str());
        process.push_back(millis(Clock::now() - t0));
        t0 = Clock::now();
        if (!run_libmodbus(theirs.path()))
            return fail("libmodbus");
        whole_theirs.push_back(millis(Clock::now() - t0));
        t0 = Clock::now();
        if (!run_command(ours.path(), dir.file("command.ini")))
            return fail("the command");
        command.push_back(millis(Clock::now() - t0));
    }
    const auto line = [](const char* what, const std::vector<double>& samples) {
        const Figures f = figures(samples);
        std::printf("  %-24s median %7.3f ms  p90 %7.3f ms\n", what, f.median, f.p90);
        return f.median;
    };
    std::printf("backup save of the four parameter blocks, 115200 baud, pseudo-terminal, %d runs\n",
                runs);
    std::printf("the four reads, port open:\n");
    const double ours_reads = line("servocfg-cli session", reads_ours);
    const double their_reads = line("libmodbus", reads_theirs);
    std::printf("  ratio ours / libmodbus %.2f\n", ours_reads / their_reads);
    std::printf("the whole command:\n");
    const double p = line("servocfg-cli process", process);
    const double c = line("CLI command in-process", command);
    const double l = line("libmodbus open+reads", whole_theirs);
    std::printf("  ratio process / libmodbus %.2f, command / libmodbus %.2f\n", p / l, c / l);
    return 0;
}
