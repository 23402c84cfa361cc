/*
 * Tests the start options of servocfg at three levels: the parser alone, the options applied to a
 * window inside this process, and the built programs run as child processes. The in-process tests
 * use the window, serial port and dialogs of WindowFixture. The child processes come from the
 * folder named by SERVO_BIN and are judged by their output, exit code and saved paraset.ini. Those
 * that could write settings run from a temporary folder, so the tests do not affect one another.
 */
#include "app/qt/command_line.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "app/start_options.h"
#include "servocfg_version.h"
#include "tests/support/qt_text.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_fixture.h"

namespace {

QString bin(const char* program) {
    return QDir(qEnvironmentVariable("SERVO_BIN")).filePath(QString::fromUtf8(program));
}

// A copy of servocfg in a folder of its own, so that its settings file lands there and not
// beside the build's programs, where tests running side by side would share it.
QString copy_of_servocfg(const TempDir& dir) {
    const QString copy = QString::fromStdString(dir.file("servocfg"));
    // Throws if the program is missing, which fails the test at this point. The permissions are
    // copied too, so the copy can be run.
    std::filesystem::copy_file(bin("servocfg").toStdString(), copy.toStdString());
    return copy;
}

// Starts servocfg offscreen and waits until its first frame is painted.
bool start_until_first_frame(QProcess& servocfg, const QString& program,
                             const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("SERVOCFG_REPORT_FIRST_FRAME", "1");
    // The environment has to be set before start(), because the child receives it when it is
    // launched.
    servocfg.setProcessEnvironment(environment);
    servocfg.start(program, arguments);
    if (!servocfg.waitForStarted(10000))
        return false;
    QString said;
    const bool shown = QTest::qWaitFor(
        [&] {
            // Each read empties the channel and may return part of a line, so the pieces are
            // collected before the search. The text also explains a timeout.
            said += QString::fromUtf8(servocfg.readAllStandardError());
            return said.contains("first frame");
        },
        10000);
    if (!shown)
        qWarning().noquote() << "servocfg showed no frame:" << said;
    return shown;
}
}  // namespace

// Qt Test calls init() and cleanup() around every test slot, so each starts with a fresh fixture,
// even those that only run child processes. A failed QVERIFY or QCOMPARE returns from its slot at
// once, and cleanup() still follows.
class CommandLineTest : public QObject, WindowFixture {
    Q_OBJECT

  private Q_SLOTS:
    void init() { set_up(); }
    void cleanup() { tear_down(); }

    void readsEachOptionAndRefusesWhatItCannotFollow() {
        const auto read = [](QStringList arguments) {
            arguments.prepend(QStringLiteral("servocfg"));
            return app::read_command_line(arguments);
        };
        // Mixes "--opt value" and "--opt=value" on purpose. Baud and parity come back as positions
        // in their lists: 38400 is third of 9600, 19200, 38400, 57600 and 115200, hence 2, and
        // none2 is last of four, hence 3.
        const auto all = read({"--port", "ttySIM0", "--baud=38400", "--parity", "none2",
                               "--address", "0", "--open", "--plot", "--english"});
        QVERIFY2(all.error.isEmpty(), qPrintable(all.error));
        QCOMPARE(*all.options.port, std::string("ttySIM0"));
        QCOMPARE(*all.options.baud_index, 2);
        QCOMPARE(*all.options.framing_index, 3);
        QCOMPARE(*all.options.address, 0);
        QVERIFY(all.options.open);
        QVERIFY(all.options.plot);
        QCOMPARE(*all.options.english, true);

        // An option that was not given must stay empty and not become 0, since 0 is a real choice:
        // "--baud 9600" gives index 0, and 0 is an accepted address.
        const auto none = read({});
        QVERIFY(none.error.isEmpty());
        QVERIFY(!none.options.port && !none.options.baud_index && !none.options.framing_index &&
                !none.options.address && !none.options.english && !none.options.open &&
                !none.options.plot);
        // english has three states: true, false, and empty when neither language option is given.
        QCOMPARE(*read({"--chinese", "--port", "/dev/pts/4"}).options.english, false);
        QCOMPARE(*read({"--port", "/dev/pts/4"}).options.port, std::string("/dev/pts/4"));
        QCOMPARE(*read({"--parity", "odd"}).options.framing_index, 2);
        QCOMPARE(*read({"--baud", "9600"}).options.baud_index, 0);
        QCOMPARE(*read({"--address", "255"}).options.address, 255);

        // Each entry pairs arguments with the beginning of the expected message, so a long message
        // need not be repeated in full. 256 and -1 lie just outside the address range, whose ends
        // 0 and 255 are accepted above.
        const std::pair<QStringList, const char*> refused[] = {
            {{"--baud", "300"}, "bad baud rate '300': one of 9600 19200 38400 57600 115200"},
            {{"--baud", "9600x"}, "bad baud rate '9600x'"},
            {{"--parity", "mark"}, "bad parity 'mark': none, even, odd or none2"},
            {{"--address", "256"}, "bad address '256': a slave address from 0 to 255"},
            {{"--address", "-1"}, "bad address '-1'"},
            {{"--port", ""}, "bad port ''"},
            {{"--english", "--chinese"}, "--english and --chinese exclude each other"},
            {{"--speed", "3"}, "Unknown option 'speed'."},
            {{"--port"}, "Missing value after '--port'."},
            {{"ttySIM0"}, "unexpected argument 'ttySIM0'"},
        };
        for (const auto& [arguments, error] : refused) {
            const auto line = read(arguments);
            QVERIFY2(line.error.startsWith(QString::fromUtf8(error)),
                     qPrintable(arguments.join(' ') + " -> " + line.error));
        }
    }

    void portAndOpenOpenThePortAndStartTheLiveStatus() {
        // The port is listed before the window opens, and the test later expects ComboBox1 to
        // stand at index 0.
        ports_->names = {"ttySIM0"};
        ports_->friendly = {"Simulated servo board (ttySIM0)"};
        open_window();
        app::StartOptions options;
        options.port = "ttySIM0";
        options.baud_index = 4;
        options.framing_index = 1;
        options.address = 7;
        options.english = true;
        options.open = true;
        app::apply_start_options(window_->core(), window_->bridge(), options);

        QCOMPARE(serial_->opened_port, std::string("ttySIM0"));
        QCOMPARE(serial_->last_baud, 16);
        QCOMPARE(serial_->last_mode, 27);
        QCOMPARE(context_->usart.port_open, 1);
        QCOMPARE(window_->findChild<QComboBox*>("ComboBox1")->currentIndex(), 0);
        QCOMPARE(window_->findChild<QComboBox*>("ComboBox2")->currentIndex(), 4);
        QCOMPARE(window_->findChild<QLineEdit*>("Edit52")->text(), QString("7"));
        QCOMPARE(window_->findChild<QPushButton*>("Button5")->text(), QString("Close serial port"));
        QVERIFY(window_->findChild<QCheckBox*>("CheckBox1")->isChecked());
        // The once-a-second status read keeps Timer1 going.
        QVERIFY(window_->findChild<QTimer*>("Timer1")->isActive());

        // Chosen like a choice made in the window: kept at exit.
        window_->close();
        // The whole file is compared, so an extra or missing key fails the test. The baud rate is
        // saved as its index, 4, and the address and framing set above do not appear in the file.
        const std::string saved = read_file(dir_->file("paraset.ini"));
        QCOMPARE(saved, std::string("[USART_PARA]\nbaudrate=4\ncheck=1\nport=ttySIM0\n"
                                    "[SYSTERM]\nenglish=1\n"));
    }

    void aPortThatDoesNotOpenLeavesTheLiveStatusOff() {
        open_window();
        // The window is already open here, so the failure hits only the opening asked for by the
        // options. The port name must still be shown, the status check box must stay off, and
        // exactly one message box must appear.
        serial_->fail_open = true;
        app::StartOptions options;
        options.port = "/dev/pts/99";
        options.open = true;
        app::apply_start_options(window_->core(), window_->bridge(), options);
        QCOMPARE(context_->usart.port_open, 0);
        QCOMPARE(window_->findChild<QComboBox*>("ComboBox1")->currentText(),
                 QString("/dev/pts/99"));
        QVERIFY(!window_->findChild<QCheckBox*>("CheckBox1")->isChecked());
        QCOMPARE(dialogs_->boxes().size(), std::size_t{1});
    }

    void everyProgramPrintsTheOneVersionWithoutADisplay() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without a display or a chosen platform, a program that sets up its graphical side before
        // looking at --version could not start. The output is compared exactly, so each program
        // must print its own name, the shared version and one line end, with nothing else on
        // standard output.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromUtf8(name));
        for (const char* program : {"servocfg", "rtu_demo", "servocfg-cli", "servosim"}) {
            QProcess process;
            process.setProcessEnvironment(environment);
            process.start(bin(program), {"--version"});
            QVERIFY2(process.waitForFinished(10000), program);
            QCOMPARE(process.exitCode(), 0);
            QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()),
                     QString::fromUtf8(program) + " " SERVOCFG_VERSION "\n");
        }
        QProcess help;
        help.setProcessEnvironment(environment);
        help.start(bin("servocfg"), {"--help"});
        QVERIFY(help.waitForFinished(10000));
        QCOMPARE(help.exitCode(), 0);
        const QString text = QString::fromUtf8(help.readAllStandardOutput());
        for (const char* option : {"--port <NAME>", "--baud <B>", "--parity", "--address <N>",
                                   "--open", "--english", "--chinese", "--version"}) {
            // Passing the option as the message makes a failure name the one that the help text
            // lacks.
            QVERIFY2(text.contains(QString::fromUtf8(option)), option);
        }
    }

    void aValueItCannotFollowEndsTheProgramBeforeAnyWindow() {
        // The copy would write paraset.ini into this folder, so the absence of that file at the
        // end shows that the program stopped before it saved any settings.
        TempDir dir;
        QProcess process;
        process.start(copy_of_servocfg(dir), {"--baud", "300"});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), app::kUsageError);
        // Qt may say things of its own before (a missing XDG_RUNTIME_DIR for root).
        const QString error = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(error.endsWith("servocfg: bad baud rate '300': one of 9600 19200 38400 57600 "
                                "115200\nTry 'servocfg --help'.\n"),
                 qPrintable(error));
        QVERIFY(!QFile::exists(QString::fromStdString(dir.file("paraset.ini"))));
    }

    // The live plot comes from its module, found beside the program as the package installs
    // it: servocfg gives the module what it takes of the program's code.
    void thePlotOptionOpensTheLivePlotFromItsModule() {
        TempDir dir;
        const QDir build_bin(qEnvironmentVariable("SERVO_BIN"));
        const QString module = QStringLiteral(SERVOCFG_PLOT_MODULE_BUILT);
        const QDir program_dir(QString::fromStdString(dir.file("bin")));
        QVERIFY(program_dir.mkpath("."));
        // Keeps the module at the same place relative to the program as in the build. If it were
        // ../lib/x.so seen from the build's folder, the copy would go to lib/x.so in the temporary
        // folder. The program sits in a "bin" subfolder so that one such step up still stays
        // inside that folder.
        const QString module_copy =
            QDir::cleanPath(program_dir.filePath(build_bin.relativeFilePath(module)));
        // QFile::copy() does not create folders, so the module's folder has to exist first.
        QVERIFY(QDir().mkpath(QFileInfo(module_copy).path()));
        QVERIFY(QFile::copy(module, module_copy));
        const QString program = program_dir.filePath("servocfg");
        QVERIFY(QFile::copy(bin("servocfg"), program));

        QProcess servocfg;
        QVERIFY(start_until_first_frame(servocfg, program, {"--plot"}));
        QTest::qWait(300);
        // On Unix terminate() sends SIGTERM, which the program must turn into an ordinary exit for
        // the settings to be written.
        servocfg.terminate();
        QVERIFY(servocfg.waitForFinished(10000));
        QCOMPARE(servocfg.exitCode(), 0);
        // The plot window was open as the program ended: its place is kept.
        const std::string saved = read_file(dir.file("bin/paraset.ini"));
        QVERIFY2(saved.find("plot=") != std::string::npos, saved.c_str());
    }

    // A box at start (the port given does not open) blocks the window before the program's
    // event loop runs: SIGTERM then still ends the program, with the settings saved.
    void aSignalWhileAStartUpBoxIsOnScreenEndsTheProgram() {
        TempDir dir;
        QProcess servocfg;
        // The path lies in the new temporary folder, where nothing has that name, so the port
        // cannot open on any machine.
        QVERIFY(start_until_first_frame(
            servocfg, copy_of_servocfg(dir),
            {"--port", QString::fromStdString(dir.file("no-such-port")), "--open"}));
        QTest::qWait(500);  // the box is up
        servocfg.terminate();
        // The result is kept and a hanging program is killed before the check, because a failed
        // QVERIFY2 leaves the function at once.
        const bool ended = servocfg.waitForFinished(10000);
        if (!ended)
            servocfg.kill();
        QVERIFY2(ended, "servocfg went on after SIGTERM");
        QCOMPARE(servocfg.exitCode(), 0);
        QVERIFY(QFile::exists(QString::fromStdString(dir.file("paraset.ini"))));
    }

    // What scripts/demo.sh does: the board's live status is read from the start, and the
    // port is kept for the next run.
    void theProgramOnTheSimulatorOpensItAndReadsTheLiveStatus() {
        SimProcess sim({"--verbose"});
        QVERIFY(sim.ready());
        TempDir dir;
        QProcess servocfg;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The port is passed by the simulator's name alone, so servocfg is given the same runtime
        // directory as the simulator it has to find.
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(sim.runtime_dir()));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        servocfg.setProcessEnvironment(environment);
        servocfg.start(copy_of_servocfg(dir),
                       {"--port", QString::fromStdString(sim.name()), "--open"});
        QVERIFY(servocfg.waitForStarted(10000));
        // Counts requests in the simulator's verbose log. As a Modbus request the bytes mean:
        // slave 1, function 3, start at register 0x0010 (16), read 0x0016 (22) registers. A reply
        // carries a byte count after the function code, 44 or 0x2C for 22 registers, so it does
        // not match.
        const auto status_reads = [&sim] {
            const std::string log = sim.stderr_text();
            std::size_t count = 0;
            for (auto at = log.find("01 03 00 10 00 16"); at != std::string::npos;
                 at = log.find("01 03 00 10 00 16", at + 1)) {
                ++count;
            }
            return count;
        };
        // Two reads are required because a single one could come from the opening of the port; the
        // second shows that the reading goes on.
        QVERIFY2(QTest::qWaitFor([&] { return status_reads() >= 2; }, 10000),
                 sim.stderr_text().c_str());
        servocfg.terminate();  // SIGTERM closes the window as the operator would
        QVERIFY(servocfg.waitForFinished(10000));
        // QProcess reports a program killed by a signal as a crash, so this shows that servocfg
        // handled SIGTERM itself.
        QCOMPARE(servocfg.exitStatus(), QProcess::NormalExit);
        QCOMPARE(servocfg.exitCode(), 0);
        const std::string saved = read_file(dir.file("paraset.ini"));
        // The line end is part of the search, so a longer name that merely begins with this one
        // does not pass.
        QVERIFY2(saved.find("port=" + sim.name() + "\n") != std::string::npos, saved.c_str());
    }
};

// Supplies main() with a Qt application object and runs the slots in the order they are declared.
// As the class with Q_OBJECT lives in this source file, its generated moc code has to be included
// below.
QTEST_MAIN(CommandLineTest)
#include "command_line_test.moc"
