#pragma once

#include <QString>
#include <QStringList>

#include "app/start_options.h"

class QCommandLineParser;

namespace app {

// Exit status of a command line that cannot be followed.
inline constexpr int kUsageError = 2;

// What servocfg's command line asks for, or why it cannot be followed.
struct CommandLine {
    StartOptions options;
    QString error;  // not empty: nothing of the command line is applied
};

// servocfg's options, --help and --version on a parser.
void add_servocfg_options(QCommandLineParser& parser);

// Reads the arguments, program name first, as the application object left them (Qt's own
// options taken out).
[[nodiscard]] CommandLine read_command_line(const QStringList& arguments);

// Answers --help and --version and ends the program when they are asked for. Runs before the
// window's application object exists, so both work without a display (over ssh, in a build
// that makes man pages from --help). add_options puts the program's options on the parser.
void answer_help_or_version(int argc, char** argv, const QString& name,
                            void (*add_options)(QCommandLineParser&));

}  // namespace app
