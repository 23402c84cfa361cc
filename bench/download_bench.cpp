// A full user program download (512 records, 64 chunks) through the real window (offscreen)
// and the real serial layer against servosim: the time from the click on "下  载" to
// "程序下载成功！" over the pacing floor (63 write locks of 0.5 s between the 64 chunks, the last
// exchange taking well under a millisecond on a pseudo-terminal), and the CPU the worker
// thread spent meanwhile.

#include <pthread.h>
#include <sys/resource.h>
#include <time.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "app/app_context.h"
#include "app/qt/main_window.h"
#include "bench/bench_loop.h"
#include "serial/sysfs_port_enumerator.h"
#include "serial/termios_serial.h"
#include "tests/support/program_files.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "ui/memory_form.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kChunks = 64;
// Each chunk holds the link for 0.5 s from its send; the last one ends at its acknowledgement.
constexpr double kFloorSeconds = (kChunks - 1) * 0.5;

// With CLOCK_THREAD_CPUTIME_ID the result belongs to whichever thread makes the call: the sender
// inside serial_write, the UI thread inside main. An id from pthread_getcpuclockid reads another
// thread's time instead.
double seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double process_cpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The serial layer, noting when each chunk left and which thread sent it: the worker's pump.
class ChunkClock final : public serial::SerialApi {
  public:
    int serial_open(const std::string& p) override { return real_.serial_open(p); }
    int serial_set_line(const std::string& p, int baud, int mode) override {
        return real_.serial_set_line(p, baud, mode);
    }
    int serial_set_timeouts(const std::string& p, int a, int b) override {
        return real_.serial_set_timeouts(p, a, b);
    }
    int serial_on_receive(const std::string& p, serial::ReceiveHandler h, int n) override {
        return real_.serial_on_receive(p, std::move(h), n);
    }
    int serial_input_count(const std::string& p) override { return real_.serial_input_count(p); }
    int serial_read(const std::string& p, std::uint8_t* b, int n) override {
        return real_.serial_read(p, b, n);
    }
    int serial_close(const std::string& p) override { return real_.serial_close(p); }
    int serial_write(const std::string& p, const std::uint8_t* b, int n) override {
        // Frames whose second byte is 0x41 are counted as chunks; other traffic passes through
        // unstamped, so main can compare the count with kChunks. Testing n first keeps b[1] inside
        // the buffer.
        if (n > 1 && b[1] == 0x41) {
            std::lock_guard lock(mutex_);
            // The first chunk after a reset fixes the thread and its CPU baseline. The baseline
            // has to be read here, on the sending thread, since the clock used names the caller's
            // own time.
            if (sent_.empty()) {
                sender_ = pthread_self();
                sender_cpu_at_first_ = seconds(CLOCK_THREAD_CPUTIME_ID);
            }
            // Stamped before the real write, so the time a write takes falls into the gap that
            // follows it. The lock is released before that write starts.
            sent_.push_back(Clock::now());
        }
        return real_.serial_write(p, b, n);
    }

    // Emptying the list is enough: the next chunk finds it empty and overwrites the sender and its
    // baseline.
    void reset() {
        std::lock_guard lock(mutex_);
        sent_.clear();
    }
    // Returns a copy made under the lock, so the caller can work on it while the sender may still
    // be adding stamps.
    [[nodiscard]] std::vector<Clock::time_point> sent() {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    // CPU seconds of the sending thread since it sent the first chunk.
    [[nodiscard]] std::optional<double> sender_cpu_since_first() {
        std::lock_guard lock(mutex_);
        clockid_t clock{};
        // Reading the sender's clock through its thread id lets the UI thread ask for it. The
        // result is empty when no chunk has left since the reset or the thread's clock cannot be
        // had.
        if (sent_.empty() || pthread_getcpuclockid(sender_, &clock) != 0)
            return std::nullopt;
        return seconds(clock) - sender_cpu_at_first_;
    }

  private:
    serial::TermiosSerial real_;
    // Guards the three fields below, which the sending thread writes and the UI thread reads.
    std::mutex mutex_;
    std::vector<Clock::time_point> sent_;
    pthread_t sender_{};
    double sender_cpu_at_first_ = 0;
};

// Boxes dismissed at once, each noted with the moment it came up.
class TimedDialogs final : public ui::Dialogs {
  public:
    void message(const ui::MessageBox& box) override {
        // The box is noted before on_shown runs, so whoever is woken by the hook finds it in the
        // list.
        shown.push_back({box.text, Clock::now()});
        if (on_shown)
            on_shown();
    }
    // Answers with the prepared path whatever is asked, so the click on Button21 loads that
    // program with no file dialog.
    std::optional<std::string> open_file(const std::string&, const std::string&) override {
        return program;
    }
    std::optional<std::string> save_file(const std::string&, const std::string&) override {
        return std::nullopt;
    }

    struct Shown {
        std::string text;
        Clock::time_point at;
    };
    std::vector<Shown> shown;
    std::string program;
    std::function<void()> on_shown;
};

double between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

int main(int argc, char** argv) {
    // Has to precede the QApplication, which picks its platform plugin when it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // An argument that is not a number gives 0 from atoi and is raised to one run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    SimProcess sim;
    if (!sim.ready()) {
        std::fprintf(stderr, "servosim did not start\n");
        return 1;
    }
    QApplication application(argc, argv);
    ChunkClock serial;
    serial::SysfsPortEnumerator ports;
    AppContext context(serial, ports);
    TimedDialogs dialogs;
    TempDir folder;
    dialogs.program = folder.file("full.uprg");
    write_program(dialogs.program, sample_program(511));
    app::MainWindow window(context, dialogs, folder.path().string());
    window.show();
    run_for(200);

    auto click = [&window](const char* name) {
        QTest::mouseClick(window.findChild<QAbstractButton*>(name), Qt::LeftButton);
    };
    // Opening the port reads nothing by itself; the user program page in front.
    click("CheckBox4");
    window.findChild<QComboBox*>("ComboBox1")->setEditText(QString::fromStdString(sim.path()));
    // Setting the text from code is not typing, so the handler for typed text is called by hand
    // before Button5 opens the port.
    window.core().port_settings().ComboBox1Typed();
    click("Button5");
    window.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(5);
    click("Button21");
    // Checks both preconditions of the runs at once: an open port, and the program's path shown in
    // Edit40 as the sign that it was loaded.
    if (!context.communication.port_open() ||
        window.findChild<QLineEdit*>("Edit40")->text().toStdString() != dialogs.program) {
        std::fprintf(stderr, "servocfg did not open %s or load the program\n", sim.path().c_str());
        return 1;
    }

    std::printf(
        "Download of 512 records (%d chunks of 32 words) to servosim on a pseudo-terminal\n",
        kChunks);
    std::printf(
        "pacing floor: %d write locks of 0.5 s between the chunks = %.2f s, plus the last "
        "exchange (under 1 ms here)\n\n",
        kChunks - 1, kFloorSeconds);
    for (int run = 1; run <= runs; ++run) {
        (void)run_until([&] { return context.communication.idle(); }, 2000);
        serial.reset();
        dialogs.shown.clear();
        const double ui_cpu0 = seconds(CLOCK_THREAD_CPUTIME_ID);
        const double process_cpu0 = process_cpu();
        const auto start = Clock::now();
        // Waits without polling, so that the UI thread's CPU is servocfg's alone.
        QEventLoop until_box;
        dialogs.on_shown = [&until_box] { until_box.quit(); };
        // The limit leaves 28.5 s above the 31.5 s floor. With until_box as its context the timer
        // is dropped when that loop object is destroyed, so it cannot disturb a later run.
        QTimer::singleShot(60000, &until_box, &QEventLoop::quit);
        click("Button22");
        // A box raised during the click itself has already called quit(), which does nothing to a
        // loop not yet running; entering the loop then would wait for the 60 s limit.
        if (dialogs.shown.empty())
            until_box.exec();
        // The hook refers to until_box, a local of this pass, and must not outlive it.
        dialogs.on_shown = nullptr;
        const bool ended = !dialogs.shown.empty();
        const auto sent = serial.sent();
        const auto worker_cpu = serial.sender_cpu_since_first();
        const double ui_cpu = seconds(CLOCK_THREAD_CPUTIME_ID) - ui_cpu0;
        const double all_cpu = process_cpu() - process_cpu0;
        // The order matters: ended is tested before shown[0] is read. Passing the test also
        // guarantees 64 stamps, hence 63 gaps, and a worker_cpu that can be dereferenced below.
        if (!ended || dialogs.shown[0].text != "程序下载成功！" ||
            static_cast<int>(sent.size()) != kChunks || !worker_cpu) {
            std::printf("run %d: did not end in success (%zu chunks sent, box \"%s\")\n", run,
                        sent.size(), ended ? dialogs.shown[0].text.c_str() : "none");
            return 1;
        }
        const double total = between(start, dialogs.shown[0].at);
        std::vector<double> gaps;
        for (std::size_t i = 1; i < sent.size(); ++i)
            gaps.push_back(between(sent[i - 1], sent[i]));
        const auto [min_gap, max_gap] = std::minmax_element(gaps.begin(), gaps.end());
        // The gaps add up to the span from first to last chunk, so this is their mean: 31.5 s over
        // 63 gaps gives 0.5 s.
        const double mean_gap =
            between(sent.front(), sent.back()) / static_cast<double>(gaps.size());
        std::printf("run %d: %.3f s from the click to \"程序下载成功！\" = %.4f x the floor\n", run,
                    total, total / kFloorSeconds);
        std::printf(
            "  click to first chunk %.1f ms; chunk to chunk mean %.1f ms, min %.1f, max %.1f;"
            " last chunk to the box %.1f ms\n",
            1000.0 * between(start, sent.front()), 1000.0 * mean_gap, 1000.0 * *min_gap,
            1000.0 * *max_gap, 1000.0 * between(sent.back(), dialogs.shown[0].at));
        // The worker's share divides its CPU since the first chunk by the whole time from the
        // click: 31.5 ms in 31.5 s is 0.1 %.
        std::printf(
            "  CPU: worker %.1f ms = %.3f %% of one core; UI thread %.1f ms; whole process"
            " %.1f ms = %.3f %%\n",
            1000.0 * *worker_cpu, 100.0 * *worker_cpu / total, 1000.0 * ui_cpu, 1000.0 * all_cpu,
            100.0 * all_cpu / total);
    }
    click("Button5");
    return 0;
}
