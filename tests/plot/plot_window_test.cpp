/*
 * Drives the main window and the plot window it opens through their controls, and reads the
 * results back from labels, chart series, the settings file and exported files. Each test calls
 * open_window(), and those that need the plot go through open_plot(), which sets the linked-in
 * maker before it triggers the menu item. Samples come in by two paths: read_status_once() sends a
 * request and feeds a reply through the serial layer, while the view tests hand samples straight
 * to the plot's model. Replies and redraws are handled through the event loop, so checks that
 * depend on them wait or process events first.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsLineItem>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <memory>
#include <string>

#include "app/qt/main_window.h"
#include "app/qt/plot_module.h"
#include "app/qt/plot_strip.h"
#include "app/qt/plot_window.h"
#include "ini/ini_file.h"
#include "modbus/frames.h"
#include "tests/support/fake_serial.h"
#include "tests/support/qt_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_fixture.h"
#include "ui/memory_form.h"

// The plot window on an in-memory serial layer: the menu item, the language switch, the
// geometry in the settings file, what a closed window costs, pause, cursor and exports.

namespace {

using namespace std::chrono_literals;

// A status reply: speed 600 RPM, current -1.00 A, position 65536, load 12.5 %, supply 24 V.
std::vector<std::uint8_t> status_reply() {
    // Index i stands for register 16 + i, so the 22 words cover registers 16 to 37 and the byte
    // count in the frame header is 22 * 2 = 44.
    std::vector<std::uint16_t> words(22, 0);
    // Two's complement: 0xFF9C is -100, in hundredths of an ampere.
    words[0] = 0xFF9C;
    words[1] = 600;
    // High word of the position pair; the low word, index 4, stays 0, which gives 1 * 65536.
    words[3] = 1;
    words[15] = 125;
    words[20] = 24;
    std::vector<std::uint8_t> frame{0x01, 0x03, 44};
    for (const auto w : words) {
        // Modbus sends the high byte of a register first. The second cast drops the high byte, so
        // 600 (0x0258) goes out as 02 58.
        frame.push_back(static_cast<std::uint8_t>(w >> 8));
        frame.push_back(static_cast<std::uint8_t>(w));
    }
    // Must come last, since the checksum covers the bytes already in the frame.
    modbus::append_crc(frame);
    return frame;
}

// The newest speed the strip draws; -1 while it draws nothing.
double last_drawn(app::PlotWindow& plot) {
    // points() returns a copy, so each call sees the series as it is at that moment and can be
    // polled by QTRY_COMPARE.
    const auto points = plot.strip(StatusSeries::Speed).line().points();
    return points.isEmpty() ? -1 : points.last().y();
}

// Derives all values from the speed so that one number identifies a sample: speed 400 gives
// current 4, position 4000 and load 40, with the supply fixed at 24. The order is that of
// StatusSample::values.
StatusSample sample(std::chrono::steady_clock::time_point at, double speed) {
    return {at, {speed, speed / 100, speed * 10, speed / 10, 24}};
}

}  // namespace

// QObject has to be the first base for moc. The fixture is a private base that supplies the
// window, the context, the serial layer and the dialogs the tests use.
class PlotWindowTest : public QObject, WindowFixture {
    Q_OBJECT

  private:
    // Actions are found by object name, so the lookup works in either language. A failed QVERIFY2
    // returns from this helper only; the calling test carries on with its next line.
    void trigger(const char* action) {
        auto* found = window_->findChild<QAction*>(utf8(action));
        QVERIFY2(found != nullptr, action);
        found->trigger();
    }
    // Can be called again in the same test: the menu item then shows the existing window and the
    // same object is returned. The check on the pointer is an assertion because QVERIFY returns
    // without a value, which a function returning a reference cannot do.
    app::PlotWindow& open_plot() {
        // The window itself, linked in: the module loads into the program, which exports
        // what it takes (servocfg --plot shows it).
        window_->set_live_plot_maker(&servocfg_make_live_plot);
        trigger("LivePlot1");
        // plot_window() hands out a more general type; the cast holds because the maker set above
        // is the one that builds the window.
        auto* plot = static_cast<app::PlotWindow*>(window_->plot_window());
        Q_ASSERT(plot != nullptr);
        (void)QTest::qWaitForWindowExposed(plot);
        return *plot;
    }
    // Finds a child by type and object name. T may be a base class, which is how click() reaches
    // push buttons and check boxes alike through QAbstractButton.
    template <typename T>
    T& control(app::PlotWindow& plot, const char* name) {
        auto* found = plot.findChild<T*>(utf8(name));
        Q_ASSERT_X(found != nullptr, "control", name);
        return *found;
    }
    void click(app::PlotWindow& plot, const char* button) {
        QTest::mouseClick(&control<QAbstractButton>(plot, button), Qt::LeftButton);
    }
    // The port open on the in-memory serial layer.
    void open_port() {
        // The same name has to be given to receive_handler() when a reply is announced.
        context_->usart.port = "ttyX";
        auto* read_on_open = window_->findChild<QCheckBox*>("CheckBox4");
        // A click toggles the box, so it is clicked only when ticked; an unconditional click would
        // tick a box that was already clear.
        if (read_on_open->isChecked())
            QTest::mouseClick(read_on_open, Qt::LeftButton);
        QTest::mouseClick(window_->findChild<QPushButton*>("Button5"), Qt::LeftButton);
        QVERIFY(context_->communication.port_open());
    }
    // A status read through "读取信息" answered by the board; true when it was stored.
    bool read_status_once() {
        // The reply is queued only after the click has produced a request. The link and the label
        // then settle in their own time, so each gets up to three seconds; "600" is the speed in
        // status_reply().
        QTest::mouseClick(window_->findChild<QPushButton*>("Button8"), Qt::LeftButton);
        if (serial_->frames().empty())
            return false;
        serial_->queue(status_reply());
        context_->communication.receive_handler("ttyX");
        return QTest::qWaitFor([&] { return context_->communication.idle(); }, 3000) &&
               QTest::qWaitFor(
                   [&] { return window_->findChild<QLabel*>("Label34")->text() == "600"; }, 3000);
    }
    [[nodiscard]] std::string settings_text() const {
        // Opened anew on each call, so a test sees what has been written since the last look. A
        // file that cannot be opened yields an empty string, and the find() checks then fail.
        std::ifstream file(dir_->path() / "paraset.ini");
        return std::string((std::istreambuf_iterator<char>(file)), {});
    }

  private Q_SLOTS:
    // Qt Test runs init() before and cleanup() after each test slot, so neither counts as a test
    // and no slot has to call them.
    void init() { set_up(); }
    void cleanup() { tear_down(); }

    void theMenuItemOpensOneWindowAndTheLanguageSwitchRetitlesIt() {
        open_window();
        auto* item = window_->findChild<QAction*>("LivePlot1");
        QVERIFY(item != nullptr);
        QCOMPARE(item->text(), utf8("实时曲线…"));
        QCOMPARE(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
        // In "选项", after the languages and the bus monitor.
        const auto actions = window_->findChild<QMenu*>("N2")->actions();
        // Compares positions rather than absolute indexes, so entries added earlier in the menu do
        // not disturb the check.
        QCOMPARE(actions.indexOf(item),
                 actions.indexOf(window_->findChild<QAction*>("BusMonitor1")) + 1);
        QVERIFY(actions.indexOf(item) > actions.indexOf(window_->findChild<QAction*>("N6")));
        QCOMPARE(window_->plot_window(), nullptr);  // nothing made before it is asked for

        app::PlotWindow& plot = open_plot();
        QVERIFY(plot.isVisible());
        QCOMPARE(plot.windowTitle(), utf8("实时曲线"));
        QCOMPARE(control<QPushButton>(plot, "PlotSampling").text(), utf8("开始采样"));
        QCOMPARE(items_of(control<QComboBox>(plot, "PlotSpan")),
                 QStringList({utf8("10 秒"), utf8("60 秒"), utf8("10 分钟")}));
        QCOMPARE(items_of(control<QComboBox>(plot, "PlotInterval")),
                 QStringList({utf8("1 秒"), utf8("500 毫秒"), utf8("200 毫秒"), utf8("100 毫秒")}));

        // The plot is open at this point: the switch has to reach an existing window as well as
        // the menu item.
        trigger("English1");
        QCOMPARE(plot.windowTitle(), QString("Live plot"));
        QCOMPARE(item->text(), utf8("Live plot…"));
        QCOMPARE(control<QCheckBox>(plot, "PlotSpeed").text(), QString("Speed(RPM)"));
        QCOMPARE(control<QLabel>(plot, "PlotIntervalText").text(), utf8("Interval："));
        QCOMPARE(items_of(control<QComboBox>(plot, "PlotInterval")).last(), QString("100 ms"));
        // Both toggles are left on before the language goes back, so the later checks show that a
        // caption follows the button's state and not just its default wording.
        click(plot, "PlotSampling");
        QCOMPARE(control<QPushButton>(plot, "PlotSampling").text(), QString("Stop sampling"));
        click(plot, "PlotPause");
        QCOMPARE(control<QPushButton>(plot, "PlotPause").text(), QString("Resume"));

        trigger("N6");
        QCOMPARE(plot.windowTitle(), utf8("实时曲线"));
        QCOMPARE(control<QPushButton>(plot, "PlotSampling").text(), utf8("停止采样"));
        QCOMPARE(control<QPushButton>(plot, "PlotPause").text(), utf8("继续"));
        // Nothing in this test picks an interval, so 100 ms is the window's initial choice; it has
        // to stay selected after the list was reworded twice.
        QCOMPARE(control<QComboBox>(plot, "PlotInterval").currentText(), utf8("100 毫秒"));

        // The menu again brings the same window forward.
        plot.hide();
        // Compares addresses: the hidden window is shown again instead of a second one being made.
        QCOMPARE(&open_plot(), &plot);
        QVERIFY(plot.isVisible());
    }

    // A module that does not load (here: this test program gives it none of the program's
    // code) leaves no window, and a box says why in the operator's language.
    void aPlotModuleThatDoesNotLoadIsReported() {
        open_window();
        // Triggered directly, because open_plot() would set the linked-in maker and no module
        // would be loaded.
        trigger("LivePlot1");
        // The box is awaited for up to five seconds, as it need not be there when the trigger
        // returns.
        QVERIFY(dialogs_->wait_for_boxes(1, 5000));
        QCOMPARE(window_->plot_window(), nullptr);
        const auto boxes = dialogs_->boxes();
        QCOMPARE(boxes.size(), std::size_t{1});
        const QString text = QString::fromStdString(boxes[0].text);
        // Only the fixed start and the module's file name are checked; the rest of the message is
        // left open.
        QVERIFY2(
            text.startsWith(utf8("无法加载实时曲线模块：")) && text.contains("servocfg-plot.so"),
            qPrintable(text));
    }

    void aProgramStartedInEnglishOpensThePlotInEnglish() {
        // The setting has to be in the file before open_window(), since the language is taken from
        // there at start. No language action is triggered, so both texts below can only come from
        // the file.
        ini::IniFile file = ini::IniFile::load((dir_->path() / "paraset.ini").string());
        file.write_string("SYSTERM", "english", "1");
        file.save();
        open_window();
        QCOMPARE(window_->findChild<QAction*>("LivePlot1")->text(), utf8("Live plot…"));
        QCOMPARE(open_plot().windowTitle(), QString("Live plot"));
    }

    void theGeometryIsKeptWhenTheWindowClosesAndWhenTheProgramEnds() {
        open_window();
        app::PlotWindow& plot = open_plot();
        plot.setGeometry(120, 90, 700, 480);
        // Read back instead of reusing 120 and 90, because the platform may place the window
        // elsewhere. The size is expected exactly as set, so a window left in place is stored as
        // plot=120,90,700,480.
        const QRect placed = plot.geometry();
        plot.close();
        QVERIFY(settings_text().find("[WINDOWS]") != std::string::npos);
        QVERIFY2(settings_text().find("plot=" + std::to_string(placed.x()) + "," +
                                      std::to_string(placed.y()) + ",700,480") != std::string::npos,
                 settings_text().c_str());

        // Destroys the first main window, so the size found below has to come from the settings
        // file and not from memory.
        window_.reset();  // a new run
        open_window();
        app::PlotWindow& again = open_plot();
        QCOMPARE(again.size(), QSize(700, 480));
        // A size different from the stored one, so that the last check cannot be met by what the
        // first run wrote.
        again.resize(760, 520);
        // The plot is not closed by the test here; closing the main window alone has to store its
        // geometry.
        window_->close();  // the program ends with the plot open
        QVERIFY2(settings_text().find(",760,520") != std::string::npos, settings_text().c_str());
    }

    void aClosedWindowNeitherSamplesNorListens() {
        open_window();
        open_port();
        app::PlotWindow& plot = open_plot();
        QVERIFY(read_status_once());
        // Baseline: while the plot is open, one answered read makes one sample, although sampling
        // has not been started.
        QCOMPARE(plot.model().size(), std::size_t{1});
        click(plot, "PlotSampling");
        QVERIFY(window_->core().sampling());
        QVERIFY(window_->findChild<QTimer*>("Timer1")->isActive());

        // Closing has to undo what the click did on both sides: the core stops sampling and the
        // button is released, so the two agree when the window is shown again.
        plot.close();
        QVERIFY(!window_->core().sampling());
        QVERIFY(!control<QPushButton>(plot, "PlotSampling").isChecked());
        // A sampling read may still be under way after the close; the manual read further down
        // needs the link free.
        QVERIFY(QTest::qWaitFor([&] { return context_->communication.idle(); }, 3000));
        // Timer1 sleeps again once nothing ages.
        QTRY_VERIFY_WITH_TIMEOUT(!window_->findChild<QTimer*>("Timer1")->isActive(), 3000);
        // Counted only after the link went idle, so a late sample cannot blur the comparison.
        const std::size_t kept = plot.model().size();
        // The read itself still succeeds and updates the main window; the unchanged count shows
        // that the plot no longer takes part.
        QVERIFY(read_status_once());
        QCOMPARE(plot.model().size(), kept);
    }

    void theIntervalsFollowTheLineSettings() {
        open_window();
        open_port();
        app::PlotWindow& plot = open_plot();
        auto& intervals = control<QComboBox>(plot, "PlotInterval");
        // setCurrentIndex() does not emit activated(), which Qt reserves for a choice by the user,
        // so the signal is emitted by hand.
        auto pick = [](QComboBox& list, int index) {
            list.setCurrentIndex(index);
            Q_EMIT list.activated(index);
        };
        pick(*window_->findChild<QComboBox*>("ComboBox2"), 1);  // 19200
        // The entries run from the longest interval to the shortest and carry milliseconds as item
        // data, so the last one is the fastest the line settings allow.
        QCOMPARE(intervals.itemData(intervals.count() - 1).toLongLong(), 50);
        pick(intervals, intervals.count() - 1);
        click(plot, "PlotSampling");
        QCOMPARE(window_->core().sample_interval(), 50ms);

        // Back to 9600: 50 ms is no longer offered, the sampling slows down to 100 ms.
        pick(*window_->findChild<QComboBox*>("ComboBox2"), 0);
        QCOMPARE(intervals.itemData(intervals.count() - 1).toLongLong(), 100);
        // The list's choice and the core's interval are checked separately, since both have to
        // follow the slower line while sampling goes on.
        QCOMPARE(plot.interval_chosen(), 100ms);
        QCOMPARE(window_->core().sample_interval(), 100ms);
        // Even parity costs a bit per character, not an interval.
        pick(*window_->findChild<QComboBox*>("ComboBox5"), 1);
        QCOMPARE(window_->core().sample_interval(), 100ms);
    }

    void pauseFreezesTheViewWhileSamplesKeepComing() {
        open_window();
        app::PlotWindow& plot = open_plot();
        const auto now = std::chrono::steady_clock::now();
        // Times run from 2 s to 0.1 s before now, and speeds from 0 to 19, so the last point drawn
        // is 19.
        for (int i = 0; i < 20; ++i)
            plot.model().on_status_sample(sample(now - 2s + i * 100ms, i));
        QTRY_COMPARE(last_drawn(plot), 19.0);
        click(plot, "PlotPause");
        QVERIFY(plot.paused());
        // Newer than the other samples and far outside their range, so drawing it by mistake would
        // show up as 500 at once.
        plot.model().on_status_sample(sample(now + 100ms, 500));
        QCoreApplication::processEvents();  // the redraw the sample posted has had its turn
        QCOMPARE(last_drawn(plot), 19.0);
        // 20 + 1: pausing holds back the drawing, not the recording.
        QCOMPARE(plot.model().size(), std::size_t{21});
        // Resuming has to catch up by itself; no further sample arrives to cause a redraw.
        click(plot, "PlotPause");
        QCOMPARE(last_drawn(plot), 500.0);
    }

    void theSpanSetsHowFarBackTheStripsReach() {
        open_window();
        app::PlotWindow& plot = open_plot();
        const auto now = std::chrono::steady_clock::now();
        // One sample a second, with the speed equal to its index: the newest is at 0 s on the
        // axis, the oldest at -29 s with speed 0.
        for (int i = 0; i < 30; ++i)
            plot.model().on_status_sample(sample(now - 29s + i * 1s, i));
        QCoreApplication::processEvents();
        plot.redraw();
        // 10 s: the samples of the last ten seconds and the one that leads in from the left.
        const auto& line = plot.strip(StatusSeries::Speed).line();
        // Samples at -10 to 0 s make 11, and the one at -11 s makes 12. Without that extra point
        // the curve would not reach the left edge whenever no sample falls exactly on it.
        QCOMPARE(line.count(), 12);
        QCOMPARE(line.at(0).x(), -11.0);
        auto& span = control<QComboBox>(plot, "PlotSpan");
        span.setCurrentIndex(1);
        // Emitted by hand, as the index change alone does not count as a user's choice.
        Q_EMIT span.activated(1);
        // 60 s covers all 30 samples, so there is no earlier one to lead in. The reference taken
        // above is still used: the strip refills its series rather than replacing it.
        QCOMPARE(line.count(), 30);
        QCOMPARE(line.at(0), QPointF(-29, 0));
    }

    void hiddenSeriesAreNotDrawn() {
        open_window();
        app::PlotWindow& plot = open_plot();
        // The box starts ticked, so the first click hides the strip and the second brings it back.
        click(plot, "PlotCurrent");
        QVERIFY(!plot.strip(StatusSeries::Current).isVisible());
        QVERIFY(plot.strip(StatusSeries::Speed).isVisible());
        click(plot, "PlotCurrent");
        QVERIFY(plot.strip(StatusSeries::Current).isVisible());
    }

    void theCursorShowsTheValuesAtATime() {
        open_window();
        app::PlotWindow& plot = open_plot();
        const auto now = std::chrono::steady_clock::now();
        // Ten samples a second with speed 10 * i, so sample 99 is the newest and shows 990, and
        // each label value tells which sample the cursor found.
        for (int i = 0; i < 100; ++i)
            plot.model().on_status_sample(sample(now - 10s + i * 100ms, i * 10));
        QTRY_COMPARE(last_drawn(plot), 990.0);
        // With no cursor set, the labels show the newest sample.
        QCOMPARE(control<QLabel>(plot, "PlotSpeedValue").text(), QString("990"));

        app::PlotStrip& strip = plot.strip(StatusSeries::Speed);
        // The chart lays itself out after a redraw: aim once its plot area has settled.
        QRectF area;
        QTRY_VERIFY([&] {
            QCoreApplication::processEvents();
            // Each retry compares the area with the one from the previous pass. The first pass
            // compares with an empty rectangle, so at least two passes are needed before it counts
            // as settled.
            const bool settled = strip.chart()->plotArea() == area;
            area = strip.chart()->plotArea();
            return settled;
        }());
        // The time axis counts seconds before the newest sample.
        const double at = std::chrono::duration<double>(40 * 100ms - 99 * 100ms).count();
        // Goes from axis values to chart, scene, viewport and finally window coordinates. The null
        // series makes Qt use the chart's own axes; the y value of 0 matters little, as the cursor
        // looks up a time.
        const QPointF in_chart = strip.chart()->mapToPosition(QPointF(at, 0), nullptr);
        const QPoint in_view = strip.mapFromScene(strip.chart()->mapToScene(in_chart));
        // Pointer events reach the window the way the platform delivers them.
        const QPoint in_window = strip.viewport()->mapTo(&plot, in_view);
        QTest::mouseMove(plot.windowHandle(), in_window);
        QTRY_COMPARE(control<QLabel>(plot, "PlotSpeedValue").text(), QString("400"));
        // The other labels follow the same cursor: sample 40 has speed 400, hence current 4.00 and
        // load 40.0.
        QCOMPARE(control<QLabel>(plot, "PlotCurrentValue").text(), QString("4.00"));
        QCOMPARE(control<QLabel>(plot, "PlotLoadValue").text(), QString("40.0"));
        // A click pins it: the pointer moving on leaves it where it was.
        QTest::mouseClick(plot.windowHandle(), Qt::LeftButton, {}, in_window);
        QTest::mouseMove(plot.windowHandle(), in_window + QPoint(60, 0));
        QCOMPARE(control<QLabel>(plot, "PlotSpeedValue").text(), QString("400"));
        // Another click lets it go: it follows the pointer again.
        QTest::mouseClick(plot.windowHandle(), Qt::LeftButton, {}, in_window + QPoint(60, 0));
        // One pixel further, so that the platform window gets a real move after the release.
        QTest::mouseMove(plot.windowHandle(), in_window + QPoint(61, 0));
        // The exact value depends on the strip's width, so only a bound is checked. If 10 s took
        // 600 pixels, 61 pixels would be about 1 s and the speed about 500.
        QVERIFY(control<QLabel>(plot, "PlotSpeedValue").text().toInt() > 450);
    }

    void samplesGoOutAsCsvAndTheStripsAsPng() {
        open_window();
        app::PlotWindow& plot = open_plot();
        const auto now = std::chrono::steady_clock::now();
        for (int i = 0; i < 3; ++i)
            plot.model().on_status_sample(sample(now - 1s + i * 100ms, 100 * i));
        plot.redraw();

        const std::string csv = (dir_->path() / "samples.csv").string();
        // The answer has to be set before the click, because the save dialog asks for it while the
        // click is handled.
        dialogs_->answer_save(csv);
        click(plot, "PlotExportCsv");
        // Binary mode keeps the carriage return on every platform; getline() removes only the line
        // feed, so the header is expected to end in \r.
        std::ifstream file(csv, std::ios::binary);
        std::string line;
        std::getline(file, line);
        QCOMPARE(QString::fromStdString(line),
                 QString("time,speed (RPM),current (A),position (pulses),load rate (%),"
                         "supply voltage (V)\r"));
        int rows = 0;
        // The header has been read already, so this counts data rows, one per sample.
        while (std::getline(file, line))
            ++rows;
        QCOMPARE(rows, 3);

        const std::string png = (dir_->path() / "chart.png").string();
        dialogs_->answer_save(png);
        click(plot, "PlotSavePng");
        const QImage image(QString::fromStdString(png));
        QVERIFY(!image.isNull());
        // The picture covers the strips' container alone, without the buttons and labels around
        // it.
        QCOMPARE(image.size(), plot.findChild<QWidget*>("PlotStrips")->size());

        // A cancelled dialog writes nothing; a file that cannot be written is reported.
        dialogs_->answer_save(std::nullopt);
        click(plot, "PlotExportCsv");
        // Also shows that the two exports before it raised no message.
        QVERIFY(dialogs_->boxes().empty());
        // The folder "missing" is never created, so the file cannot be opened for writing.
        const std::string nowhere = (dir_->path() / "missing" / "x.csv").string();
        dialogs_->answer_save(nowhere);
        click(plot, "PlotExportCsv");
        QTRY_COMPARE(dialogs_->boxes().size(), std::size_t{1});
        QCOMPARE(dialogs_->boxes()[0].text, "Unable to write to " + nowhere + ".");
        QCOMPARE(dialogs_->boxes()[0].kind, ui::BoxKind::ErrorReport);
    }
};

// Supplies main() with an application object and runs the private slots. The moc file has to be
// included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(PlotWindowTest)
#include "plot_window_test.moc"
