// The live plot's cost: CPU of servocfg sampling at 100 ms with the plot open, beside the same
// span with the plot closed and one status read a second; then the time to redraw a chart
// that holds an hour of samples. The real window (offscreen), the real serial layer and
// servosim on a pseudo-terminal.

#include <sys/resource.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/app_context.h"
#include "app/qt/main_window.h"
#include "app/qt/plot_module.h"
#include "app/qt/plot_window.h"
#include "bench/bench_loop.h"
#include "plot/min_max_decimation.h"
#include "plot/sample_ring.h"
#include "serial/sysfs_port_enumerator.h"
#include "serial/termios_serial.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "ui/memory_form.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measures two sides in alternating slices on one window and one open port, adding each slice's
// CPU seconds and reply count to that side's Tally, so that drift during the run falls on both.
// Replies are seen as text changes of an edit field, which is why the port is opened and the motor
// started before the first slice. Afterwards the plot's model is filled directly with made-up
// samples and its redraw timed for each span, and finally the decimation is timed alone on a
// separate ring.
struct Tally {
    double cpu = 0;
    int replies = 0;
    std::vector<double> slice_cpu;
};

// Here seconds is the side's whole measured time, not one slice. For 0.6 s of CPU and 600 replies
// in 60 s it prints 1.000 %, 10.0 /s and 1.00 ms each. With no replies the divisor becomes 1
// rather than 0.
void print_side(const char* title, const Tally& side, double seconds) {
    std::printf(
        "  %s\n    CPU %.1f ms = %.3f %% of one core, %d replies stored (%.1f /s, %.2f ms "
        "of CPU each); per slice, ms:",
        title, 1000.0 * side.cpu, 100.0 * side.cpu / seconds, side.replies, side.replies / seconds,
        1000.0 * side.cpu / std::max(1, side.replies));
    for (const double c : side.slice_cpu)
        std::printf(" %.1f", 1000.0 * c);
    std::printf("\n");
}

// Sorts its own copy, so the caller's order stays. The list must not be empty; of 21 values it
// takes index 10, with ten on either side, and of an even count the upper middle one.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    // Limiting the slices to the number of seconds keeps each slice at least one second long.
    const int slices = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, seconds) : 3;
    // Whole milliseconds, rounded down: 60 s in 3 slices gives 20000 ms, 10 s in 3 gives 3333 ms.
    const int slice_ms = seconds * 1000 / slices;
    SimProcess sim;
    if (!sim.ready()) {
        std::fprintf(stderr, "servosim did not start\n");
        return 1;
    }
    QApplication application(argc, argv);
    serial::TermiosSerial serial;
    serial::SysfsPortEnumerator ports;
    AppContext context(serial, ports);
    ui::MemoryForm dialogs;
    TempDir settings;
    app::MainWindow window(context, dialogs, settings.path().string());
    // Given to the window ahead of the first LivePlot1 trigger, after which plot_window() is
    // dereferenced.
    window.set_live_plot_maker(&servocfg_make_live_plot);
    window.show();
    run_for(200);

    auto click = [](QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); };
    auto* refresh = window.findChild<QCheckBox*>("CheckBox1");
    window.findChild<QComboBox*>("ComboBox1")->setEditText(QString::fromStdString(sim.path()));
    window.core().port_settings().ComboBox1Typed();
    click(window.findChild<QAbstractButton*>("Button5"));
    if (!context.communication.port_open()) {
        std::fprintf(stderr, "servocfg did not open %s\n", sim.path().c_str());
        return 1;
    }
    int replies = 0;
    // textChanged is emitted only when the text differs, so a reply identical to the one before it
    // would not be counted.
    QObject::connect(window.findChild<QLineEdit*>("Edit2"), &QLineEdit::textChanged, &window,
                     [&replies] { ++replies; });
    // The motor turns, so every reply changes the labels and every sample the lines.
    {
        auto* speed = window.findChild<QLineEdit*>("Edit3");
        speed->setText(QStringLiteral("300"));
        (void)run_until([&] { return context.communication.idle(); }, 2000);
        click(window.findChild<QAbstractButton*>("Button1"));
        (void)run_until([&] { return context.communication.idle(); }, 2000);
    }
    run_for(1000);

    window.findChild<QAction*>("LivePlot1")->trigger();
    app::PlotWindow& plot = static_cast<app::PlotWindow&>(*window.plot_window());
    // Closed so that the first slice runs without it. The reference is used to the end of main, so
    // closing must hide the window and not destroy it.
    plot.close();
    auto* interval = plot.findChild<QComboBox*>("PlotInterval");
    auto* sampling = plot.findChild<QAbstractButton*>("PlotSampling");

    // Run after each stop, so that an exchange still under way is not charged to the next slice.
    // It gives up after 2 s without reporting it.
    auto settle = [&] { (void)run_until([&] { return context.communication.idle(); }, 2000); };
    // Measures one slice: start the side, wait for a fresh reply, let it run for half a second,
    // then take the differences of CPU and replies over slice_ms. Starting and stopping lie
    // outside the measured span.
    auto measure = [&](Tally& tally, const std::function<void()>& start,
                       const std::function<void()>& stop) {
        start();
        // Taken after start(), so the wait ends on a new reply. Its 2.5 s cover more than two
        // periods of the one-second refresh; if nothing arrives the slice is measured all the same
        // and shows few or no replies.
        const int before = replies;
        (void)run_until([&] { return replies > before; }, 2500);
        run_for(500);
        const int replies0 = replies;
        const double cpu0 = cpu_seconds();
        // Waits in a single event loop, since the 5 ms polling of run_until would add its own CPU
        // to the side being measured.
        run_for(slice_ms);
        const double cpu = cpu_seconds() - cpu0;
        tally.cpu += cpu;
        tally.slice_cpu.push_back(cpu);
        tally.replies += replies - replies0;
        stop();
        settle();
    };
    Tally closed, open;
    for (int i = 0; i < slices; ++i) {
        // The same click ticks and unticks the box, so this relies on it being unticked when the
        // slices begin.
        measure(
            closed, [&] { click(refresh); }, [&] { click(refresh); });
        measure(
            open,
            [&] {
                window.findChild<QAction*>("LivePlot1")->trigger();
                run_for(100);
                const int index = interval->findData(100);
                interval->setCurrentIndex(index);
                // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the
                // user, so it is emitted by hand for the new interval to take effect.
                Q_EMIT interval->activated(index);
                // Sampling is started here but stopped only by closing the plot, so the next
                // closed slice depends on that close ending it.
                click(sampling);
            },
            [&] { plot.close(); });
    }
    // Built from the rounded slice length, so the rates use the time really asked for: 3 slices of
    // 3333 ms make 9.999 s, not 10.
    const double span_s = slices * slice_ms / 1000.0;
    std::printf("CPU of servocfg with the motor turning at 300 RPM, %.1f s a side\n", span_s);
    std::printf(
        "  measured: CPU user+sys of this bench process (getrusage RUSAGE_SELF, all threads:\n"
        "  UI, worker, port reader) over %d interleaved slices of %.1f s a side; each slice\n"
        "  starts 0.5 s after the first reply; servosim's CPU is not counted; replies are\n"
        "  changes of the received frame (Edit2), each stored in the register image\n",
        slices, slice_ms / 1000.0);
    print_side("plot closed, 自动更新 ticked: one status read a second", closed, span_s);
    print_side("plot open (960 x 640), sampling at 100 ms, strips redrawn at most 5 times a second",
               open, span_s);
    std::printf("  ratio open/closed: %.2f\n", open.cpu / closed.cpu);

    // An hour at 20 Hz in the plot: the most the ring holds.
    window.findChild<QAction*>("LivePlot1")->trigger();
    plot.resize(960, 640);
    run_for(300);
    const auto now = Clock::now();
    constexpr int kHour = 72'000;
    // The samples of the slices have to go first: the made-up ones begin an hour back and would
    // otherwise follow newer ones, out of time order.
    plot.model().clear();
    for (int i = 0; i < kHour; ++i) {
        const double t = i / 20.0;
        // Times run from 3600 s before now for the first sample to 50 ms before now for the last,
        // and the values vary so that the lines have a shape to draw.
        plot.model().on_status_sample(
            {now - std::chrono::milliseconds(50) * (kHour - i),
             {600 * std::sin(t / 7), std::cos(t / 3), t * 100, 50 + 40 * std::sin(t / 11), 24}});
    }
    run_for(100);
    auto* span = plot.findChild<QComboBox*>("PlotSpan");
    auto* strips = plot.findChild<QWidget*>("PlotStrips");
    std::printf(
        "\nRedraw of a chart holding an hour of samples (%d, 20 Hz), window 960 x 640, %d "
        "runs each, median\n",
        kHour, 21);
    for (int s = 0; s < span->count(); ++s) {
        span->setCurrentIndex(s);
        std::vector<double> redraw_ms;
        for (int run = 0; run < 21; ++run) {
            QElapsedTimer timer;
            timer.start();
            plot.redraw();
            // The charts lay themselves out from the event loop; then the strips are painted
            // into the window's backing store.
            QCoreApplication::processEvents();
            // repaint() paints before it returns, whereas update() would only queue the painting
            // and let it fall outside the timing.
            strips->repaint();
            redraw_ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        }
        std::printf(
            "  span %-8s: %.2f ms (five series decimated, the lines handed to the charts,\n"
            "                  their layout, the strips painted)\n",
            span->currentText().toUtf8().constData(), median(redraw_ms));
    }
    // The model alone: the whole hour down to one chart's width.
    plot::SampleRing ring(kHour);
    // The ring's capacity equals the number pushed, so at(0) is still the first sample and the
    // range asked for below covers the whole hour. The values climb from 0 to 976 and start again.
    for (int i = 0; i < kHour; ++i)
        ring.push({now + std::chrono::milliseconds(50) * i, {static_cast<double>(i % 977)}});
    std::vector<double> decimate_ms;
    for (int run = 0; run < 21; ++run) {
        QElapsedTimer timer;
        timer.start();
        // One timing covers the five series together. Each of the 700 columns has about 103 of the
        // 72,000 samples to reduce.
        for (int series = 0; series < 5; ++series) {
            (void)plot::decimate_min_max(ring, static_cast<StatusSeries>(series), ring.at(0).at,
                                         ring.newest().at, 700);
        }
        decimate_ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::printf(
        "  the whole hour, five series decimated to 700 columns (min/max), model only: "
        "%.2f ms\n",
        median(decimate_ms));
    // The boxes are held in memory and not seen on a screen, so a count above zero is the sign
    // that something was reported during the run.
    std::printf("  message boxes shown by servocfg: %zu\n", dialogs.boxes().size());
    return 0;
}
