// The plot window against servosim: the motor started through the motor control page shows
// in the samples and the strips, and page commands keep working while the plot samples at
// the fastest interval the line carries.

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <set>

#include "app/qt/plot_module.h"
#include "app/qt/plot_strip.h"
#include "app/qt/plot_window.h"
#include "tests/link/sim_window.h"
#include "ui/memory_form.h"

namespace {

using namespace std::chrono_literals;

const QString kStartSpeed600 = "01 06 00 31 02 58 D8 9F ";
// Position mode: speed 200, type 0, target 10000, registers 50-53.
const QString kStartPosition = "01 10 00 32 00 04 08 00 C8 00 00 00 00 27 10 5C 0D ";

// Every sample of one series from `from` on, oldest first.
std::vector<double> values_since(app::PlotWindow& plot, StatusSeries series,
                                 std::chrono::steady_clock::time_point from) {
    const auto newest = plot.model().newest();
    std::vector<double> values;
    if (!newest)
        return values;
    // As many columns as samples: every sample is its own point.
    for (const auto& p : plot.model().decimated(series, from, newest->at, 1'000'000)) {
        if (p.at >= from)
            values.push_back(p.value);
    }
    return values;
}

}  // namespace

class PlotSimTest : public QObject {
    Q_OBJECT

    static app::PlotWindow& open_plot(SimWindow& rig) {
        rig.window().set_live_plot_maker(&servocfg_make_live_plot);
        rig.window().findChild<QAction*>("LivePlot1")->trigger();
        auto* plot = static_cast<app::PlotWindow*>(rig.window().plot_window());
        Q_ASSERT(plot != nullptr);
        (void)QTest::qWaitForWindowExposed(plot);
        return *plot;
    }
    // Picks an interval in the plot's list as the operator does; false when it is not offered.
    static bool pick_interval(app::PlotWindow& plot, std::chrono::milliseconds interval) {
        auto* list = plot.findChild<QComboBox*>("PlotInterval");
        const int index = list->findData(static_cast<qlonglong>(interval.count()));
        if (index < 0)
            return false;
        list->setCurrentIndex(index);
        Q_EMIT list->activated(index);
        return plot.interval_chosen() == interval;
    }
    static void start_sampling(app::PlotWindow& plot) {
        QTest::mouseClick(plot.findChild<QPushButton*>("PlotSampling"), Qt::LeftButton);
    }
    // Clicks until the request whose frame starts with `prefix` went out.
    static bool press_until_sent_starting(SimWindow& rig, const char* button,
                                          const QString& prefix) {
        auto* edit1 = rig.child<QLineEdit>("Edit1");
        return QTest::qWaitFor(
            [&] {
                if (!rig.context().communication.idle())
                    return false;
                edit1->clear();
                rig.click(button);
                return edit1->text().startsWith(prefix);
            },
            5000);
    }
    static void screenshot(app::PlotWindow& plot, const char* name) {
        const QByteArray folder = qgetenv("SERVOCFG_PLOT_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        plot.redraw();
        QTest::qWait(200);  // the chart's deferred layout, for the picture only
        QVERIFY(plot.grab().save(QString::fromLocal8Bit(folder) + "/" + name));
    }

  private Q_SLOTS:
    void aSpeedStepRisesAndSettlesNearTheTarget() {
        ui::MemoryForm dialogs;
        SimWindow rig({}, &dialogs);
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        app::PlotWindow& plot = open_plot(rig);
        plot.resize(960, 640);
        QVERIFY(pick_interval(plot, 100ms));
        start_sampling(plot);
        QVERIFY(rig.window().core().sampling());
        QTRY_VERIFY_WITH_TIMEOUT(plot.model().size() >= 5, 5000);
        QCOMPARE(plot.model().newest()->value(StatusSeries::Speed), 0.0);

        const auto start = std::chrono::steady_clock::now();
        rig.show_page(0);
        rig.pick_radio("RadioGroup1", 0);
        rig.type_into("Edit3", "600");
        QVERIFY(rig.press_until_sent("Button1", kStartSpeed600));
        // Settled: the last ten samples all at the target.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto speeds = values_since(plot, StatusSeries::Speed, start);
                return speeds.size() >= 10 && std::all_of(speeds.end() - 10, speeds.end(),
                                                          [](double v) { return v == 600; });
            },
            8000));
        const auto speeds = values_since(plot, StatusSeries::Speed, start);
        QVERIFY(std::is_sorted(speeds.begin(), speeds.end()));
        // The ramp itself was sampled, not just its ends.
        QVERIFY(
            std::any_of(speeds.begin(), speeds.end(), [](double v) { return v > 0 && v < 600; }));
        QTRY_COMPARE(plot.strip(StatusSeries::Speed).line().points().last().y(), 600.0);
        // The current follows the acceleration: it rose while the speed did.
        const auto currents = values_since(plot, StatusSeries::Current, start);
        QVERIFY(*std::max_element(currents.begin(), currents.end()) > 0);
        QVERIFY(dialogs.boxes().empty());
        screenshot(plot, "plot_speed.png");
    }

    void aPositionMoveShowsThePositionRamp() {
        ui::MemoryForm dialogs;
        SimWindow rig({}, &dialogs);
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        app::PlotWindow& plot = open_plot(rig);
        plot.resize(960, 640);
        QVERIFY(pick_interval(plot, 100ms));
        start_sampling(plot);
        QTRY_VERIFY_WITH_TIMEOUT(plot.model().size() >= 5, 5000);

        const auto start = std::chrono::steady_clock::now();
        rig.show_page(0);
        rig.pick_radio("RadioGroup1", 2);
        rig.type_into("Edit3", "200");
        rig.type_into("Edit5", "10000");
        QVERIFY(rig.press_until_sent("Button1", kStartPosition));
        QTRY_COMPARE_WITH_TIMEOUT(plot.model().newest()->value(StatusSeries::Position), 10000.0,
                                  12000);
        const auto positions = values_since(plot, StatusSeries::Position, start);
        QVERIFY(std::is_sorted(positions.begin(), positions.end()));
        // 10000 pulses at 200 RPM (2000 pulses a second) take five seconds: a ramp of many
        // samples, not a step.
        std::set<double> on_the_way;
        for (const double p : positions) {
            if (p > 0 && p < 10000)
                on_the_way.insert(p);
        }
        QVERIFY2(on_the_way.size() >= 20, qPrintable(QString::number(on_the_way.size())));
        const auto speeds = values_since(plot, StatusSeries::Speed, start);
        QCOMPARE(*std::max_element(speeds.begin(), speeds.end()), 200.0);
        QVERIFY(dialogs.boxes().empty());
        screenshot(plot, "plot_position.png");
    }

    void pageCommandsKeepWorkingAtTheFastestInterval() {
        ui::MemoryForm dialogs;
        SimWindow rig({}, &dialogs);
        QVERIFY(rig.ready());
        // 115200 baud: a status read takes under 20 ms, so 50 ms is offered.
        auto* baud = rig.child<QComboBox>("ComboBox2");
        baud->setCurrentIndex(4);
        Q_EMIT baud->activated(4);
        QVERIFY(rig.open_simulator_port());
        app::PlotWindow& plot = open_plot(rig);
        auto* intervals = plot.findChild<QComboBox*>("PlotInterval");
        QCOMPARE(intervals->itemData(intervals->count() - 1).toLongLong(), 50);
        QVERIFY(pick_interval(plot, 50ms));
        start_sampling(plot);
        QCOMPARE(rig.window().core().sample_interval(), 50ms);
        QTRY_VERIFY_WITH_TIMEOUT(plot.model().size() >= 10, 5000);

        QVERIFY(rig.press_until_sent("Button7", kReadDeviceInfo));
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("Label28"), QString("1001"), 3000);
        rig.show_page(1);  // "电机参数"
        QVERIFY(press_until_sent_starting(rig, "Button9", "01 03 00 40 "));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.text("Edit6").isEmpty(), 3000);
        QVERIFY(press_until_sent_starting(rig, "Button10", "01 10 00 40 "));
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.boxes().size(), std::size_t{1}, 3000);
        QCOMPARE(dialogs.boxes()[0].kind, ui::BoxKind::Confirmation);
        QCOMPARE(QString::fromStdString(dialogs.boxes()[0].text), utf8("设置成功！"));

        // Sampling went on around the commands.
        const std::size_t before = plot.model().size();
        QTRY_VERIFY_WITH_TIMEOUT(plot.model().size() >= before + 10, 5000);
        QCOMPARE(dialogs.boxes().size(), std::size_t{1});

        // Closing the plot stops its sampling; the once-a-second read is "自动更新"'s again.
        plot.close();
        QVERIFY(!rig.window().core().sampling());
    }
};

QTEST_MAIN(PlotSimTest)
#include "plot_sim_test.moc"
