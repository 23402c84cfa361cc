// servocfg-cli: the servo board from a terminal and from scripts. See usage_text().
#include <iostream>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/platform.h"
#include "servocfg_version.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const cli::ParsedArguments parsed = cli::parse_arguments(args);
    if (!parsed.options) {
        std::cerr << "servocfg-cli: " << parsed.error << "\n" << cli::usage_text();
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
    // A watch ends between two samples on Ctrl-C (or SIGTERM), with the port closed cleanly;
    // every other command ends at once, as any program does.
    if (options.watch)
        platform.stop_on_signals(stop);
    cli::Io io{std::cout, std::cerr, platform.out_is_terminal(), platform.err_is_terminal()};
    const int code = cli::run_command(options, platform.serial(), platform.ports(), io, stop);
    std::cout << std::flush;
    return code;
}
