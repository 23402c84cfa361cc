// Idle CPU of servocfg with the port open and automatic refresh on against servosim: the
// real window (offscreen), the real serial layer, the simulator on a pseudo-terminal.

#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "app/app_context.h"
#include "app/qt/main_window.h"
#include "serial/qt_port_enumerator.h"
#include "serial/termios_serial.h"
#include "tests/support/sim_process.h"
#include "ui/memory_form.h"

namespace {

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void run_for(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    SimProcess sim;
    if (!sim.ready()) {
        std::fprintf(stderr, "servosim did not start\n");
        return 1;
    }
    QApplication application(argc, argv);
    serial::TermiosSerial serial;
    serial::QtPortEnumerator ports;
    AppContext context(serial, ports);
    ui::MemoryForm dialogs;
    const auto folder = std::filesystem::temp_directory_path().string();
    int reads = 0;
    {
        app::MainWindow window(context, dialogs, folder);
        window.show();
        auto* port = window.findChild<QComboBox*>("ComboBox1");
        port->setEditText(QString::fromStdString(sim.path()));
        window.core().port_settings().ComboBox1Typed();
        window.core().port_settings().Button5Click();
        if (!qEnvironmentVariableIsSet("BENCH_NO_REFRESH"))
            window.findChild<QCheckBox*>("CheckBox1")->setChecked(true);
        run_for(1500);  // settle: first automatic reads done

        const double cpu0 = cpu_seconds();
        QElapsedTimer wall;
        wall.start();
        std::string last_frame;
        auto* edit2 = window.findChild<QWidget*>("Edit2");
        QTimer count;
        QObject::connect(&count, &QTimer::timeout, &window, [&] {
            const auto text = edit2->property("text").toString().toStdString();
            if (text != last_frame)
                ++reads;
            last_frame = text;
        });
        count.start(250);
        run_for(seconds * 1000);
        const double cpu = cpu_seconds() - cpu0;
        const double elapsed = static_cast<double>(wall.elapsed()) / 1000.0;
        std::printf("servocfg, port open, automatic refresh on, %.1f s:\n", elapsed);
        std::printf("  CPU %.3f s = %.2f %% of one core (target <= 1 %%)\n", cpu,
                    100.0 * cpu / elapsed);
        std::printf("  replies shown meanwhile: about %d (one per second expected)\n", reads);
        std::printf("  boxes shown: %zu\n", dialogs.boxes().size());
    }
    return 0;
}
