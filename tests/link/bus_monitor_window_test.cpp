// The bus monitor in servocfg's window against servosim with faults: the rows and figures it
// shows, its bound over a long run of automatic reads, export, language and geometry.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "app/qt/bus_monitor_window.h"
#include "app/window_geometry.h"
#include "tests/link/sim_window.h"
#include "tests/support/resident_memory.h"

namespace {

using Kind = FrameEvent::Kind;

// AddressSanitizer holds freed memory back in quarantine, so resident memory grows with every
// allocation there, bounded or not: the memory check means nothing under it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

QString cell(app::BusMonitorWindow& monitor, int row, int column) {
    auto* model = monitor.view().model();
    return model->index(row, column).data().toString();
}

std::vector<Kind> kinds(app::BusMonitorModel& model) {
    std::vector<Kind> out;
    for (int r = 0; r < model.rowCount(); ++r)
        out.push_back(
            static_cast<Kind>(model.index(r, 0).data(app::BusMonitorModel::KindRole).toInt()));
    return out;
}

// Waits for the link to finish its request, handling the window's events meanwhile. Looks
// often: a read on a pseudo-terminal takes a fraction of a millisecond, and a long run of
// them would spend most of its time in the coarse steps of QTRY_VERIFY.
bool link_idle_within(COMMUNICATION& link, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!link.idle()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

app::BusMonitorWindow& open_monitor(SimWindow& rig) {
    auto* action = rig.child<QAction>("BusMonitor1");
    action->trigger();
    return *rig.window().bus_monitor();
}

// Reads the device information n times, each to its end (a reply, or a box).
void read_device_info(SimWindow& rig, int n) {
    for (int i = 0; i < n; ++i) {
        const std::size_t boxes = rig.boxes().count();
        rig.child<QLineEdit>("Edit1")->clear();
        QVERIFY(rig.press_until_sent("Button7", kReadDeviceInfo));
        QTRY_VERIFY_WITH_TIMEOUT(rig.context().communication.idle() &&
                                     (rig.boxes().count() > boxes || !rig.text("Edit2").isEmpty()),
                                 4000);
        QTest::qWait(150);  // the quiet line after a time-out
    }
}

}  // namespace

class BusMonitorWindowTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void aHealthyExchangeShowsTheRequestAndTheReply() {
        SimWindow rig;
        QVERIFY(rig.ready());
        auto& monitor = open_monitor(rig);
        QVERIFY(monitor.isVisible());
        QCOMPARE(rig.child<QAction>("BusMonitor1")->shortcut(), QKeySequence("Ctrl+M"));
        QVERIFY(rig.open_simulator_port());
        read_device_info(rig, 1);
        monitor.refresh();
        QCOMPARE(kinds(monitor.model()),
                 (std::vector<Kind>{Kind::PortOpened, Kind::Request, Kind::Reply}));
        QCOMPARE(cell(monitor, 1, 1), QString("→"));
        QCOMPARE(cell(monitor, 1, 2), QString("1"));
        QCOMPARE(cell(monitor, 1, 3), QString("03"));
        QCOMPARE(cell(monitor, 1, 4), utf8("读 0..4 (5)"));
        QCOMPARE(cell(monitor, 1, 5) + " ", kReadDeviceInfo);
        QCOMPARE(cell(monitor, 2, 4), utf8("应答 0..4 (5)"));
        QVERIFY(!cell(monitor, 2, 6).isEmpty());  // round trip
        QVERIFY(!monitor.view().model()->index(1, 0).data(Qt::ToolTipRole).toString().isEmpty());
        QCOMPARE(rig.child<QLabel>("MonitorFigure0")->text(), QString("1"));
        QCOMPARE(rig.child<QLabel>("MonitorFigure1")->text(), QString("1"));
    }

    void faultsShowAsColouredRowsAndCountInTheFigures_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("drop") << "--drop";
        QTest::newRow("corrupt") << "--corrupt";
        QTest::newRow("exception") << "--exception";
    }

    void faultsShowAsColouredRowsAndCountInTheFigures() {
        QFETCH(QString, fault);
        SimWindow rig({fault.toStdString(), "1", "--seed", "7"});
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        auto& monitor = open_monitor(rig);
        constexpr int kReads = 4;
        read_device_info(rig, kReads);
        QTest::qWait(200);  // late bytes, if any, arrive
        monitor.refresh();
        const auto f = monitor.model().statistics().figures();
        QCOMPARE(f.requests, std::uint64_t{kReads});
        QCOMPARE(f.replies, std::uint64_t{0});
        // Every request ends in exactly one outcome the figures count.
        QCOMPARE(f.timeouts + f.crc_errors + f.exceptions, std::uint64_t{kReads});
        if (fault == "--drop")
            QCOMPARE(f.timeouts, std::uint64_t{kReads});
        if (fault == "--exception") {
            QCOMPARE(f.exceptions, std::uint64_t{kReads});
            QCOMPARE(cell(monitor, 1, 4), utf8("异常 04 从站设备故障"));
        }
        // Error rows carry a colour; requests do not.
        auto* model = monitor.view().model();
        int coloured = 0;
        for (int r = 0; r < model->rowCount(); ++r) {
            const bool error = model->index(r, 0).data(Qt::BackgroundRole).isValid();
            const auto kind =
                static_cast<Kind>(model->index(r, 0).data(app::BusMonitorModel::KindRole).toInt());
            QCOMPARE(error,
                     kind != Kind::Request && kind != Kind::Reply && kind != Kind::PortOpened);
            coloured += error ? 1 : 0;
        }
        QVERIFY(coloured >= kReads);
        // The status line says the same as the panel.
        const QString status = rig.child<QLabel>("MonitorStatus")->text();
        QVERIFY2(status.startsWith(utf8("请求 4 · 应答 0 · ")), qPrintable(status));

        // The filter shows errors only; clearing empties the view, the figures stay.
        for (int i : {0, 1, 6})
            rig.child<QAction>(qPrintable(QString("MonitorFilter%1").arg(i)))->trigger();
        QCOMPARE(model->rowCount(), coloured);
        rig.child<QPushButton>("MonitorClear")->click();
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(monitor.model().statistics().figures().requests, std::uint64_t{kReads});
        rig.child<QPushButton>("MonitorReset")->click();
        QCOMPARE(rig.child<QLabel>("MonitorFigure0")->text(), QString("0"));
    }

    void aLongRunOfAutomaticReadsStaysWithinTheBound() {
        SimWindow rig;
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        // A monitor of its own with a small bound, on the window's link.
        constexpr std::size_t kRows = 4000;
        app::BusMonitorWindow monitor(
            rig.context().communication, rig.boxes(), rig.window().bridge(), [] { return false; },
            rig.window().core().settings_file(), nullptr, kRows);
        monitor.open();
        auto& live = rig.window().core().live_status();
        auto& link = rig.context().communication;
        long rss_half = 0;
        constexpr int kReads = 10'000;
        for (int i = 1; i <= kReads; ++i) {
            QVERIFY(link_idle_within(link, std::chrono::seconds(3)));
            live.automatic_read();
            if (i == kReads / 2) {
                monitor.refresh();
                rss_half = resident_kb();
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(link.idle(), 2000);
        QTest::qWait(100);
        monitor.refresh();
        const long rss_end = resident_kb();
        QCOMPARE(monitor.model().rowCount(), static_cast<int>(kRows));
        const auto f = monitor.model().statistics().figures();
        QCOMPARE(f.requests, std::uint64_t{kReads});
        QCOMPARE(f.replies + f.timeouts, std::uint64_t{kReads});
        QCOMPARE(f.round_trips, std::size_t{1000});
        // The newest rows are kept, and the view follows them.
        QCOMPARE(
            static_cast<Kind>(
                monitor.model().index(kRows - 1, 0).data(app::BusMonitorModel::KindRole).toInt()),
            Kind::Reply);
        auto* bar = monitor.view().verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());
        // Memory stays flat: the second half of the run adds no rows, so it adds no memory
        // beyond noise.
        if (!kAddressSanitizer)
            QVERIFY2(rss_end - rss_half < 4096,
                     qPrintable(QString("%1 kB -> %2 kB").arg(rss_half).arg(rss_end)));
    }

    void followingStopsWhenTheOperatorScrollsUpAndPausingKeepsRowsOut() {
        SimWindow rig;
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        auto& monitor = open_monitor(rig);
        monitor.resize(700, 300);
        for (int i = 0; i < 60; ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(rig.context().communication.idle(), 2000);
            rig.window().core().live_status().automatic_read();
        }
        QTRY_VERIFY_WITH_TIMEOUT(rig.context().communication.idle(), 2000);
        monitor.refresh();
        auto* bar = monitor.view().verticalScrollBar();
        auto* follow = rig.child<QCheckBox>("MonitorFollow");
        QVERIFY(follow->isChecked());
        QCOMPARE(bar->value(), bar->maximum());
        // The operator scrolls up: the view stays where it is as rows arrive.
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        QVERIFY(!follow->isChecked());
        const int where = bar->value();
        rig.window().core().live_status().automatic_read();
        QTRY_VERIFY_WITH_TIMEOUT(rig.context().communication.idle(), 2000);
        monitor.refresh();
        QCOMPARE(bar->value(), where);
        // Ticked again, it jumps to the newest row.
        follow->click();
        QCOMPARE(bar->value(), bar->maximum());

        // Paused: exchanges count in the figures but add no rows.
        const int rows = monitor.model().rowCount();
        const auto requests = monitor.model().statistics().figures().requests;
        rig.child<QPushButton>("MonitorPause")->click();
        rig.window().core().live_status().automatic_read();
        QTRY_VERIFY_WITH_TIMEOUT(rig.context().communication.idle(), 2000);
        monitor.refresh();
        QCOMPARE(monitor.model().rowCount(), rows);
        QCOMPARE(monitor.model().statistics().figures().requests, requests + 1);
        QVERIFY(rig.child<QLabel>("MonitorStatus")->text().contains(utf8("已暂停")));
    }

    void exportLanguageAndGeometry() {
        SimWindow rig;
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        auto& monitor = open_monitor(rig);
        read_device_info(rig, 1);
        TempDir dir;
        const std::string path = dir.file("events.csv");
        rig.boxes().answer_save(path);
        rig.child<QPushButton>("MonitorExport")->click();
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        const std::string csv = text.str();
        QVERIFY(csv.rfind("时间,相对时间_ms,类型,方向,", 0) == 0);
        QCOMPARE(std::count(csv.begin(), csv.end(), '\n'), 3L);  // header + request + reply
        QVERIFY(csv.find("读 0..4 (5)") != std::string::npos);

        // English: the window and its rows follow the switch.
        rig.child<QAction>("English1")->trigger();
        QCOMPARE(monitor.windowTitle(), QString("Bus monitor"));
        QCOMPARE(rig.child<QAction>("BusMonitor1")->text(), QString("Bus monitor…"));
        QCOMPARE(cell(monitor, 0, 4), QString("Read 0..4 (5)"));
        QCOMPARE(monitor.view().model()->headerData(4, Qt::Horizontal).toString(),
                 QString("Summary"));

        // Closed, it takes nothing from the link, and it keeps where it stood.
        monitor.setGeometry(40, 50, 640, 360);
        monitor.close();
        const int rows = monitor.model().rowCount();
        read_device_info(rig, 1);
        monitor.refresh();
        QCOMPARE(monitor.model().rowCount(), rows);
        const auto kept = app::read_window_geometry(rig.window().core().settings_file(), "monitor");
        QVERIFY(kept.has_value());
        QCOMPARE(kept->width, monitor.geometry().width());
        QCOMPARE(kept->height, monitor.geometry().height());
    }
};

QTEST_MAIN(BusMonitorWindowTest)
#include "bus_monitor_window_test.moc"
