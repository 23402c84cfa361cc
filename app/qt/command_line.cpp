/*
 * Turns servocfg's command line into a CommandLine, and answers help and version requests on a
 * separate path that works from raw argv. read_command_line() parses without printing or exiting:
 * the first fault found fills error and returns at once. Options read before that fault stay in
 * options, so a caller must look at error first. answer_help_or_version() has to run before the
 * application object is made, because it makes a short-lived one of its own.
 */
#include "app/qt/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstring>

#include "servocfg_version.h"

namespace app {
namespace {

// Names without dashes, shared by the declaration and the reading, so that a renamed option stays
// the same in both.
const QString kPort = QStringLiteral("port");
const QString kBaud = QStringLiteral("baud");
const QString kParity = QStringLiteral("parity");
const QString kAddress = QStringLiteral("address");
const QString kOpen = QStringLiteral("open");
const QString kPlot = QStringLiteral("plot");
const QString kEnglish = QStringLiteral("english");
const QString kChinese = QStringLiteral("chinese");

bool asks_help_or_version(const char* argument) {
    for (const char* option : {"-h", "--help", "-?", "--help-all", "-v", "--version"}) {
        if (std::strcmp(argument, option) == 0)
            return true;
    }
    return false;
}

}  // namespace

// Declares options and acts on none: after a plain parse(), help and version are flags like the
// others until someone calls showHelp() or showVersion().
void add_servocfg_options(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral(
        "Configuration tool for the brushless-motor servo control board (RS-485, Modbus RTU).\n"
        "A value given here is used for this run and saved at exit, like a choice made in\n"
        "the window. Settings: paraset.ini beside the program when it can write there, else\n"
        "$XDG_CONFIG_HOME/servocfg/paraset.ini."));
    parser.addHelpOption();
    parser.addVersionOption();
    // An entry with a third string takes a value; one without is a plain flag, and giving it a
    // value, as in --open=1, is a parse error.
    parser.addOptions({
        {kPort,
         QStringLiteral("Serial port: a name of the port list (ttyUSB0, ttySIM0) or a device "
                        "path."),
         QStringLiteral("NAME")},
        {kBaud, QStringLiteral("Baud rate: 9600, 19200, 38400, 57600 or 115200."),
         QStringLiteral("B")},
        {kParity,
         QStringLiteral("Framing: none, even or odd with one stop bit, or none2 (no parity, two "
                        "stop bits)."),
         QStringLiteral("none|even|odd|none2")},
        {kAddress, QStringLiteral("Slave address, 1 to 255 (0 = broadcast)."), QStringLiteral("N")},
        {kOpen, QStringLiteral("Open the port at start and show the board's live status every "
                               "second.")},
        {kPlot, QStringLiteral("Open the live plot window at start.")},
        {kEnglish, QStringLiteral("English interface.")},
        {kChinese, QStringLiteral("Chinese interface (中文界面).")},
    });
}

CommandLine read_command_line(const QStringList& arguments) {
    QCommandLineParser parser;
    add_servocfg_options(parser);
    CommandLine line;
    // parse() reports an unknown option or a missing value by returning false; process() would
    // print the message and end the program itself.
    if (!parser.parse(arguments)) {
        line.error = parser.errorText();
        return line;
    }
    // A bare "ttyUSB0" lands here: the port is taken from --port, not from its position.
    if (!parser.positionalArguments().isEmpty()) {
        line.error =
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments()[0]);
        return line;
    }
    auto& o = line.options;
    if (parser.isSet(kPort)) {
        const QString port = parser.value(kPort);
        // "--port=" counts as set with an empty value, so isSet() alone does not prove that there
        // is a name.
        if (port.isEmpty() || port.contains(QLatin1Char(' '))) {
            line.error =
                QStringLiteral("bad port '%1': a name or a device path without spaces").arg(port);
            return line;
        }
        o.port = port.toStdString();
    }
    if (parser.isSet(kBaud)) {
        o.baud_index = baud_index_of(parser.value(kBaud).toStdString());
        if (!o.baud_index) {
            line.error = QStringLiteral("bad baud rate '%1': one of 9600 19200 38400 57600 115200")
                             .arg(parser.value(kBaud));
            return line;
        }
    }
    if (parser.isSet(kParity)) {
        o.framing_index = framing_index_of(parser.value(kParity).toStdString());
        if (!o.framing_index) {
            line.error = QStringLiteral("bad parity '%1': none, even, odd or none2")
                             .arg(parser.value(kParity));
            return line;
        }
    }
    if (parser.isSet(kAddress)) {
        o.address = slave_address_of(parser.value(kAddress).toStdString());
        if (!o.address) {
            line.error = QStringLiteral("bad address '%1': a slave address from 0 to 255")
                             .arg(parser.value(kAddress));
            return line;
        }
    }
    // Giving both is an error, whatever their order; neither overrides the other.
    if (parser.isSet(kEnglish) && parser.isSet(kChinese)) {
        line.error = QStringLiteral("--english and --chinese exclude each other");
        return line;
    }
    // With neither option english is left untouched, so "not given" stays distinct from --chinese,
    // which stores false.
    if (parser.isSet(kEnglish) || parser.isSet(kChinese))
        o.english = parser.isSet(kEnglish);
    o.open = parser.isSet(kOpen);
    o.plot = parser.isSet(kPlot);
    return line;
}

void answer_help_or_version(int argc, char** argv, const QString& name,
                            void (*add_options)(QCommandLineParser&)) {
    bool asked = false;
    for (int i = 1; i < argc && !asked; ++i)
        asked = asks_help_or_version(argv[i]);
    // An ordinary start leaves before any application object exists, so the caller is free to make
    // its own.
    if (!asked)
        return;
    // Set before the version is shown, since showVersion() prints this name and version.
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(QStringLiteral(SERVOCFG_VERSION));
    const QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    add_options(parser);
    // Other arguments, Qt's own options among them, do not matter here.
    (void)parser.parse(QCoreApplication::arguments());
    // showVersion() and showHelp() both end the process, so with --version and --help together the
    // version is what gets printed.
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    parser.showHelp(0);
}

}  // namespace app
