// servocfg at rest, beside a plain Qt reference: CPU with the port open and automatic
// refresh on, and wake-ups with the port closed. The real window (offscreen), the real
// serial layer and servosim on pseudo-terminals.

#include <sys/resource.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "app/app_context.h"
#include "app/qt/main_window.h"
#include "bench/bench_loop.h"
#include "bench/reference_window.h"
#include "bench/wakeup_probe.h"
#include "serial/sysfs_port_enumerator.h"
#include "serial/termios_serial.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "ui/memory_form.h"

namespace {

// One side of the comparison: how to start and stop its refresh, and its reads so far.
struct Side {
    QWidget* window;
    std::function<void()> start;
    std::function<void()> stop;
    std::function<int()> reads;
};

struct Tally {
    double cpu = 0;
    int reads = 0;
    std::vector<double> slice_cpu;
};

// Starts the side's refresh, lets it reach its steady rhythm and measures one slice. The span
// starts half a second after a reply, so that it holds exactly as many reads as seconds
// whatever the phase of the side's own second.
void measure_slice(const Side& side, Tally& tally, int slice_ms) {
    side.window->activateWindow();
    run_for(50);
    side.start();
    const int before = side.reads();
    (void)run_until([&] { return side.reads() > before; }, 2500);
    run_for(500);
    const int reads0 = side.reads();
    const double cpu0 = cpu_seconds();
    run_for(slice_ms);
    const double cpu = cpu_seconds() - cpu0;
    tally.cpu += cpu;
    tally.slice_cpu.push_back(cpu);
    tally.reads += side.reads() - reads0;
    side.stop();
}

void print_side(const char* title, const Tally& side, double seconds) {
    std::printf("  %s\n    CPU %.1f ms = %.3f %% of one core, %d replies shown; per slice, ms:",
                title, 1000.0 * side.cpu, 100.0 * side.cpu / seconds, side.reads);
    for (const double c : side.slice_cpu)
        std::printf(" %.1f", 1000.0 * c);
    std::printf("\n");
}

void print_wakeups(const WakeupProbe::Span& span, double seconds, double cpu) {
    std::printf("     wake-ups: %ld in %.1f s = %.2f /s (target 0); involuntary: %ld\n",
                span.process.voluntary, seconds,
                static_cast<double>(span.process.voluntary) / seconds, span.process.involuntary);
    std::printf("     CPU meanwhile: %.1f ms = %.3f %% of one core\n", 1000.0 * cpu,
                100.0 * cpu / seconds);
    std::printf("     by thread, voluntary/involuntary:\n");
    const pid_t main_tid = ::getpid();
    for (const auto& [tid, entry] : span.threads) {
        std::printf("       %-7d %-16s %ld/%ld%s\n", tid, entry.first.c_str(),
                    entry.second.voluntary, entry.second.involuntary,
                    tid == main_tid ? " (UI thread)" : "");
    }
    std::printf("     timers, queued calls and socket events the UI thread received:%s\n",
                span.ui_events.empty() ? " none" : "");
    for (const auto& [what, count] : span.ui_events)
        std::printf("       %4d x %s\n", count, what.c_str());
}

// servocfg at rest with the port closed: what wakes the process over `seconds`, and its CPU.
void closed_port_span(const char* case_name, int seconds) {
    run_for(1500);  // whatever the last step set off has settled
    const QWidget* focus = QApplication::focusWidget();
    WakeupProbe probe;
    probe.begin();
    const double cpu0 = cpu_seconds();
    QElapsedTimer wall;
    wall.start();
    run_for(seconds * 1000);
    const double cpu = cpu_seconds() - cpu0;
    const auto span = probe.end();
    std::printf("  %s: %s\n", case_name,
                focus != nullptr ? WakeupProbe::describe(focus).c_str() : "none");
    print_wakeups(span, static_cast<double>(wall.elapsed()) / 1000.0, cpu);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int slices = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, seconds) : 5;
    const int slice_ms = seconds * 1000 / slices;
    // A port opens exclusively and both sides keep theirs open: one simulator each.
    SimProcess sim_ours;
    SimProcess sim_reference;
    if (!sim_ours.ready() || !sim_reference.ready()) {
        std::fprintf(stderr, "servosim did not start\n");
        return 1;
    }
    QApplication application(argc, argv);
    serial::TermiosSerial serial;
    serial::SysfsPortEnumerator ports;
    AppContext context(serial, ports);
    ui::MemoryForm dialogs;
    TempDir settings;  // servocfg writes its settings file at exit
    app::MainWindow window(context, dialogs, settings.path().string());
    window.show();
    run_for(200);
    // Where Qt puts the focus when the window first becomes active, before any click.
    QWidget* first_focus = QApplication::focusWidget();

    // The operator's way: type the port, click the buttons (a click moves the focus).
    auto click = [](QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); };
    auto* port_button = window.findChild<QAbstractButton*>("Button5");
    auto* refresh = window.findChild<QCheckBox*>("CheckBox1");
    window.findChild<QComboBox*>("ComboBox1")->setEditText(QString::fromStdString(sim_ours.path()));
    window.core().port_settings().ComboBox1Typed();
    click(port_button);
    if (!context.communication.port_open()) {
        std::fprintf(stderr, "servocfg did not open %s\n", sim_ours.path().c_str());
        return 1;
    }
    int shown = 0;
    QObject::connect(window.findChild<QLineEdit*>("Edit2"), &QLineEdit::textChanged, &window,
                     [&shown] { ++shown; });

    auto reference = std::make_unique<ReferenceWindow>(sim_reference.path());
    if (!reference->connected()) {
        std::fprintf(stderr, "libmodbus cannot open %s\n", sim_reference.path().c_str());
        return 1;
    }
    reference->show();

    auto set_refresh = [&](bool on) {
        if (refresh->isChecked() != on)
            click(refresh);
        if (refresh->isChecked() != on)
            std::fprintf(stderr, "the click did not %s 自动更新\n", on ? "tick" : "clear");
        // A read still in flight must not be charged to what comes next.
        (void)run_until([&] { return context.communication.idle(); }, 2000);
    };
    Side ours{&window, [&] { set_refresh(true); }, [&] { set_refresh(false); },
              [&] { return shown; }};
    Side theirs{reference.get(), [&] { reference->start_refresh(); },
                [&] { reference->stop_refresh(); }, [&] { return reference->reads(); }};
    run_for(1000);  // the first page read of the open is done
    Tally our_tally, their_tally;
    for (int i = 0; i < slices; ++i) {
        measure_slice(ours, our_tally, slice_ms);
        measure_slice(theirs, their_tally, slice_ms);
    }
    const double span_s = slices * slice_ms / 1000.0;
    std::printf("CPU at rest, port open, one read of registers 16-37 a second, %.1f s each side\n",
                span_s);
    std::printf(
        "  measured: CPU user+sys of this bench process (getrusage RUSAGE_SELF, all threads)\n"
        "  over %d interleaved slices of %.1f s per side, one side refreshing at a time, its\n"
        "  window active; each slice starts 0.5 s after a reply; the servosim children's CPU\n"
        "  is not counted; servocfg's replies shown are changes of its received frame (Edit2)\n",
        slices, slice_ms / 1000.0);
    print_side("servocfg: real window, termios serial layer, 自动更新 clicked on", our_tally,
               span_s);
    print_side("reference: QWidget, 1 s QTimer, modbus_read_registers, 25 QLabels", their_tally,
               span_s);
    std::printf("  ratio servocfg/reference: %.2f (target <= 1.50)\n",
                our_tally.cpu / their_tally.cpu);
    std::printf("  message boxes shown by servocfg: %zu, failed reference reads: %d\n",
                dialogs.boxes().size(), reference->failures());

    // The servocfg window alone and active, 自动更新 left ticked, the port closed by a click.
    reference.reset();
    window.activateWindow();
    run_for(50);
    set_refresh(true);
    click(port_button);
    std::printf("\nservocfg at rest, port %s, window shown and active, 自动更新 %s, %d s a case\n",
                context.communication.port_open() ? "STILL OPEN" : "closed",
                refresh->isChecked() ? "ticked" : "NOT ticked", seconds);
    std::printf(
        "  a wake-up is a voluntary context switch, counted over all threads (getrusage\n"
        "  RUSAGE_SELF ru_nvcsw): a thread going back to sleep after it woke. Involuntary\n"
        "  switches are preemptions by other load, shown apart. Nothing is subtracted: the\n"
        "  bench's own timer that ends a span wakes the UI thread once.\n");
    closed_port_span("a) focus on the button whose click closed the port", seconds);
    if (first_focus != nullptr) {
        first_focus->setFocus(Qt::ActiveWindowFocusReason);
        closed_port_span("b) focus where Qt puts it when the window first opens", seconds);
    }
    return 0;
}
