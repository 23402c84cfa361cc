// servocfg's window against a silent or vanished servosim: time-out reports, the automatic
// refresh's interruption note, a hung-up port, and closing with a warning on screen.

#include <time.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "app/qt/qt_dialogs.h"
#include "tests/link/sim_window.h"

namespace {

double process_cpu_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

class LinkTimeoutWindowTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void manualReadOfASilentBoardWarnsOnceAfterOneSecond() {
        SimWindow rig({"--drop", "1"});
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        const QString before = rig.text("Label28");

        const auto sent = std::chrono::steady_clock::now();
        rig.click("Button7");
        QCOMPARE(rig.text("Edit1"), kReadDeviceInfo);
        QTRY_COMPARE_WITH_TIMEOUT(rig.boxes().count(), std::size_t{1}, 4000);
        const auto& shown = rig.boxes().shown()[0];
        QCOMPARE(QString::fromStdString(shown.box.text), utf8("通信超时！"));
        QCOMPARE(QString::fromStdString(shown.box.title), utf8("警告："));
        QCOMPARE(shown.box.kind, ui::BoxKind::Warning);
        const double after = seconds_between(sent, shown.at);
        QVERIFY2(after > 0.8 && after < 3.0, qPrintable(QString::number(after)));

        // Reported once; the labels keep their texts and the link is free again.
        QTest::qWait(1500);
        QCOMPARE(rig.boxes().count(), std::size_t{1});
        QCOMPARE(rig.text("Label28"), before);
        QVERIFY(rig.context().communication.idle());
        QVERIFY(rig.press_until_sent("Button7", kReadDeviceInfo, 500));
        QTRY_COMPARE_WITH_TIMEOUT(rig.boxes().count(), std::size_t{2}, 4000);
    }

    void automaticRefreshOfASilentBoardNotesTheInterruptionWithoutBoxes() {
        SimWindow rig({"--drop", "1"});
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        auto* fault_state = rig.child<QLabel>("Label47");
        QCOMPARE(fault_state->text(), QString("--"));

        rig.click("CheckBox1");
        QVERIFY(rig.child<QAbstractButton>("CheckBox1")->isChecked());
        std::vector<std::chrono::steady_clock::time_point> noted;
        while (noted.size() < 3) {
            QTRY_COMPARE_WITH_TIMEOUT(fault_state->text(), utf8("通信中断"), 4000);
            noted.push_back(std::chrono::steady_clock::now());
            fault_state->setText("--");  // to see the next note arrive
        }
        QCOMPARE(rig.text("Edit1"), kReadLiveStatus);
        // A read goes out at the first full second with the link free: the one after a
        // time-out's second, so notes come about every two seconds (three when a busy
        // machine delays the timer past a whole step).
        for (std::size_t i = 1; i < noted.size(); ++i) {
            const double gap = seconds_between(noted[i - 1], noted[i]);
            QVERIFY2(gap > 0.7 && gap < 3.5, qPrintable(QString::number(gap)));
        }
        QCOMPARE(rig.boxes().count(), std::size_t{0});

        // Unticked, the reads stop.
        rig.click("CheckBox1");
        QTRY_VERIFY_WITH_TIMEOUT(rig.context().communication.idle(), 3000);
        fault_state->setText("--");
        QTest::qWait(2500);
        QCOMPARE(fault_state->text(), QString("--"));
        QCOMPARE(rig.boxes().count(), std::size_t{0});
    }

    void killedSimulatorLeavesTheWindowResponsiveWithBoundedCpu() {
        SimWindow rig;
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        QVERIFY(rig.press_until_sent("Button7", kReadDeviceInfo));
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("Label29"), QString("V1.3"), 3000);

        // The pseudo-terminal hangs up.
        rig.sim().kill_now();
        const auto wall_start = std::chrono::steady_clock::now();
        const double cpu_start = process_cpu_seconds();

        // Still a working window: the dead port takes no frame, and the command ends at once
        // with the cause instead of waiting out its time-out; the frame is not shown as sent.
        rig.click("Button8");
        QTRY_COMPARE_WITH_TIMEOUT(rig.boxes().count(), std::size_t{1}, 4000);
        QCOMPARE(QString::fromStdString(rig.boxes().shown()[0].box.text),
                 utf8("串口发送失败：设备已断开（适配器是否已拔出？）！"));
        QCOMPARE(rig.text("Edit1"), kReadDeviceInfo);
        bool timer_fired = false;
        QTimer::singleShot(0, rig.child<QLabel>("Label47"), [&timer_fired] { timer_fired = true; });
        QTRY_VERIFY_WITH_TIMEOUT(timer_fired, 1000);
        // The failure now ends the command at once, so the span above can be a millisecond of
        // handling the click: measure over a span in which a spinning thread would show.
        QTest::qWait(300);

        const double wall = seconds_since(wall_start);
        const double cpu = process_cpu_seconds() - cpu_start;
        // A reader or worker spinning on the dead port would burn a whole core.
        QVERIFY2(cpu < 0.3 * wall, qPrintable(QString("cpu %1 s in %2 s").arg(cpu).arg(wall)));

        // The port closes cleanly.
        rig.click("Button5");
        QCOMPARE(rig.text("Button5"), utf8("打开串口"));
        QCOMPARE(rig.boxes().count(), std::size_t{1});
    }

    void closingTheWindowWithATimeoutWarningOnScreenEnds() {
        // Covers the rig's teardown too: declared first, it goes last.
        Watchdog watchdog(std::chrono::seconds(40), "closing with a warning on screen");
        app::QtDialogs dialogs;
        SimWindow rig({"--drop", "1"}, &dialogs);
        watchdog.also_kill(rig.sim().pid());
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());

        QString warning_text;
        bool worker_ended = false;
        bool done = false;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || done)
                return;
            done = true;
            warning_text = box->text();
            // The worker waits for this box to be dismissed; the window goes first.
            rig.window().close();
            worker_ended = !rig.window().core().worker_running();
            box->accept();
        });
        poll.start();

        rig.click("Button7");
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        QCOMPARE(warning_text, utf8("通信超时！"));
        QVERIFY(worker_ended);
        QVERIFY(!rig.window().isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() == nullptr, 2000);
    }
};

QTEST_MAIN(LinkTimeoutWindowTest)
#include "link_timeout_window_test.moc"
