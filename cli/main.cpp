// servocfg-cli: the servo board from a terminal and from scripts. See usage_text().
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "cli/platform.h"
#include "servocfg_version.h"

static_assert(cli::kExitInterrupted == cli::kInterrupted);

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const cli::ParsedArguments parsed = cli::parse_arguments(args);
    if (!parsed.options) {
        std::cerr << "servocfg-cli: " << cli::printable(parsed.error) << "\n" << cli::usage_text();
        if (std::find(args.begin(), args.end(), "--json") != args.end()) {
            std::cout << cli::Json::object()
                             .set("error", parsed.error)
                             .set("code", static_cast<int>(cli::kUsage))
                             .dump()
                      << '\n';
        }
        return cli::kUsage;
    }
    const cli::Options& options = *parsed.options;
    if (options.help) {
        std::cout << cli::usage_text();
        return cli::kDone;
    }
    if (options.version) {
        std::cout << "servocfg-cli " SERVOCFG_VERSION "\n";
        return cli::kDone;
    }

    cli::StopRequest stop;
    cli::Platform platform;
    // Ctrl-C (or SIGTERM) lets the request in flight end: a watch ends between two samples, a
    // write, a backup load or a download stops before its next request and says what the
    // board now holds, always with the port closed cleanly.
    if (options.command != cli::Command::Ports && options.command != cli::Command::Keys)
        platform.stop_on_signals(stop);
    cli::Io io{std::cout, std::cerr, platform.out_is_terminal(), platform.err_is_terminal(),
               options.json};
    const int code = cli::run_command(options, platform.serial(), platform.ports(), io, stop,
                                      platform.write_lock_notes());
    std::cout << std::flush;
    return code;
}
