/*
 * Starts the program in two stages. Requests for help or version are answered first with a
 * console-only application object and end the process. Otherwise the window's application is
 * created, the command line is checked against the same options, and the event loop runs until the
 * window is closed.
 */
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <cstring>

#include "rtu_demo/main_window.h"
#include "rtu_demo/qt_error_report.h"
#include "servocfg_version.h"

namespace {

// Shared by both parsers, so the early help text and the later check know the same options.
void add_options(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Modbus RTU frame builder: functions 03, 06 and 16 with their CRC, shown as "
                       "hexadecimal text. Opens no port, keeps no settings."));
    parser.addHelpOption();
    parser.addVersionOption();
}

// --help and --version need no display: answered before the window's application exists.
void answer_help_or_version(int argc, char** argv) {
    bool asked = false;
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"-h", "--help", "-?", "--help-all", "-v", "--version"})
            asked = asked || std::strcmp(argv[i], option) == 0;
    }
    // Returns before any application object exists, because main creates its own and Qt allows
    // only one at a time.
    if (!asked)
        return;
    QCoreApplication::setApplicationName(QStringLiteral("rtu_demo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SERVOCFG_VERSION));
    const QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    add_options(parser);
    (void)parser.parse(QCoreApplication::arguments());
    // showVersion and showHelp both exit the process, so version wins when both are given and
    // control does not return to main.
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    parser.showHelp(0);
}

}  // namespace

int main(int argc, char* argv[]) {
    answer_help_or_version(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(rtu_demo::kApplicationTitle));
    QApplication::setApplicationVersion(QStringLiteral(SERVOCFG_VERSION));
    QCommandLineParser parser;
    add_options(parser);
    // parse() reports failure instead of exiting as process() would, which leaves the message and
    // exit code 2 to this block.
    if (!parser.parse(QApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
        // The parser's error text is empty when the only objection is a positional argument, so
        // that case gets its own wording.
        const QString error = parser.errorText().isEmpty()
                                  ? QStringLiteral("unexpected argument '%1'")
                                        .arg(parser.positionalArguments().value(0))
                                  : parser.errorText();
        std::fprintf(stderr, "rtu_demo: %s\nTry 'rtu_demo --help'.\n", qPrintable(error));
        return 2;
    }
    // Declared after app and therefore destroyed before it, as Qt requires of widgets.
    rtu_demo::Tmainform window;
    window.show();
    return QApplication::exec();
}
