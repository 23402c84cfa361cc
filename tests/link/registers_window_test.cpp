// servocfg's window against servosim: device information, live status, the motor control
// page, the board's exception replies and conversion errors.

#include <QComboBox>
#include <QTest>

#include "tests/link/sim_window.h"

namespace {

const QString kStartSpeed200 = "01 06 00 31 00 C8 D9 93 ";
const QString kPositionReset = "01 10 00 13 00 02 04 00 00 00 00 B2 B6 ";

// Identifier 1001, firmware 0x0103, rated current 500, registers 3 and 4 zero.
const QString kDeviceInfoReply = "01 03 0A 03 E9 01 03 01 F4 00 00 00 00 35 E5 ";

}  // namespace

class RegistersWindowTest : public QObject {
    Q_OBJECT

    // Runs the motor in speed mode at the speed in Edit3 until a live status read shows it.
    static bool start_speed_mode(SimWindow& rig) {
        rig.show_page(0);
        rig.pick_radio("RadioGroup1", 0);
        rig.type_into("Edit3", "200");
        return rig.press_until_sent("Button1", kStartSpeed200);
    }

  private Q_SLOTS:
    void deviceInformationShowsTheBoardsIdentity() {
        SimWindow rig;
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        QCOMPARE(rig.text("Label29"), QString("--"));
        rig.click("Button7");
        QCOMPARE(rig.text("Edit1"), kReadDeviceInfo);
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("Edit2"), kDeviceInfoReply, 3000);
        QCOMPARE(rig.text("Label28"), QString("1001"));
        QCOMPARE(rig.text("Label29"), QString("V1.3"));
        QCOMPARE(rig.text("Label30"), QString("5.00"));
        QCOMPARE(rig.boxes().count(), std::size_t{0});
    }

    void speedModeShowsTheSpeedRisingAndStopBringsItBackToZero() {
        SimWindow rig;
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        rig.click("CheckBox1");
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("Label34"), QString("0"), 4000);
        QCOMPARE(rig.text("Label47"), utf8("无"));

        QVERIFY(start_speed_mode(rig));
        // Every value the once-a-second reads show is on the way up to the target.
        QStringList seen;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QString speed = rig.text("Label34");
                if (seen.isEmpty() || seen.last() != speed)
                    seen << speed;
                return speed == "200";
            },
            6000));
        int previous = 0;
        for (const QString& shown : seen) {
            bool number = false;
            const int speed = shown.toInt(&number);
            QVERIFY2(number && speed >= previous && speed <= 200, qPrintable(seen.join(' ')));
            previous = speed;
        }

        QVERIFY(rig.press_until_sent("Button4", kWriteNormalStop));
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("Label34"), QString("0"), 5000);
        QCOMPARE(rig.text("Label47"), utf8("无"));
        QCOMPARE(rig.boxes().count(), std::size_t{0});
    }

    void positionResetFollowedByAReadShowsPositionZero() {
        SimWindow rig;
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        QVERIFY(start_speed_mode(rig));
        // Let the motor turn until a read shows it away from zero, then stop it.
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (!rig.press_until_sent("Button8", kReadLiveStatus))
                    return false;
                if (!QTest::qWaitFor([&] { return rig.context().communication.idle(); }, 3000))
                    return false;
                const QString position = rig.text("Label35");
                return position != "--" && position != "0";
            },
            10000));
        QVERIFY(rig.press_until_sent("Button4", kWriteNormalStop));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return rig.press_until_sent("Button8", kReadLiveStatus) &&
                       QTest::qWaitFor([&] { return rig.context().communication.idle(); }, 3000) &&
                       rig.text("Label34") == "0";
            },
            10000));
        const QString before_reset = rig.text("Label35");
        QVERIFY(before_reset != "0");

        QVERIFY(rig.press_until_sent("Button15", kPositionReset));
        QTRY_VERIFY_WITH_TIMEOUT(rig.context().communication.idle(), 3000);
        // The reset changes no label by itself.
        QCOMPARE(rig.text("Label35"), before_reset);
        QCOMPARE(rig.boxes().count(), std::size_t{0});

        QVERIFY(rig.press_until_sent("Button8", kReadLiveStatus));
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("Label35"), QString("0"), 3000);
        QCOMPARE(rig.boxes().count(), std::size_t{0});
    }

    void exceptionReplyWarnsThenShowsTheFrame() {
        SimWindow rig({"--exception", "1"});
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        rig.click("Button7");
        QCOMPARE(rig.text("Edit1"), kReadDeviceInfo);
        QTRY_COMPARE_WITH_TIMEOUT(rig.boxes().count(), std::size_t{1}, 3000);
        const auto& shown = rig.boxes().shown()[0];
        QCOMPARE(QString::fromStdString(shown.box.text), utf8("设备回复错误！"));
        QCOMPARE(QString::fromStdString(shown.box.title), utf8("警告："));
        QCOMPARE(shown.edit2, QString());  // the frame comes after the box
        // Exception 04 to function 03.
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("Edit2"), QString("01 83 04 40 F3 "), 3000);
        QCOMPARE(rig.text("Label28"), QString("--"));
        QVERIFY(rig.context().communication.idle());
    }

    void emptyTorqueFieldReportsTheConversionErrorAndSendsNothing() {
        SimWindow rig;
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        QVERIFY(rig.press_until_sent("Button7", kReadDeviceInfo));
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("Edit2"), kDeviceInfoReply, 3000);

        rig.show_page(0);
        rig.pick_radio("RadioGroup1", 1);
        QVERIFY(rig.child<QLineEdit>("Edit4")->isEnabled());
        QVERIFY(!rig.child<QLineEdit>("Edit3")->isEnabled());
        rig.type_into("Edit4", "");
        QCOMPARE(rig.text("Edit4"), QString());
        rig.click("Button1");

        QTRY_COMPARE_WITH_TIMEOUT(rig.boxes().count(), std::size_t{1}, 2000);
        const auto& shown = rig.boxes().shown()[0];
        QCOMPARE(shown.box.kind, ui::BoxKind::ErrorReport);
        QCOMPARE(QString::fromStdString(shown.box.text),
                 QString("'' is not a valid integer value."));
        // Nothing went out: the link never waited and Edit1 still shows the earlier read.
        QVERIFY(rig.context().communication.idle());
        QCOMPARE(rig.text("Edit1"), kReadDeviceInfo);
        QCOMPARE(rig.text("Edit2"), kDeviceInfoReply);
    }

    // With SERVOCFG_LIVE_SCREENSHOT=<file.png> the window is saved as an image while it
    // shows live values of a running motor (run under Xvfb with QT_QPA_PLATFORM=xcb to see
    // real fonts).
    void screenshotOfLiveValuesOnRequest() {
        const QByteArray path = qgetenv("SERVOCFG_LIVE_SCREENSHOT");
        if (path.isEmpty())
            QSKIP("SERVOCFG_LIVE_SCREENSHOT not set");
        SimWindow rig;
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        QVERIFY(rig.press_until_sent("Button7", kReadDeviceInfo));
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("Label29"), QString("V1.3"), 3000);
        rig.click("CheckBox1");
        QVERIFY(start_speed_mode(rig));
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("Label34"), QString("200"), 6000);
        // One more read, so that every label shows the motor at speed.
        const QString position = rig.text("Label35");
        QTRY_VERIFY_WITH_TIMEOUT(rig.text("Label35") != position, 4000);
        // Long texts from their beginning, as the operator would look at them.
        rig.child<QComboBox>("ComboBox1")->lineEdit()->setCursorPosition(0);
        rig.child<QLineEdit>("Edit2")->setCursorPosition(0);
        QVERIFY(rig.window().grab().save(QString::fromLocal8Bit(path)));
    }
};

QTEST_MAIN(RegistersWindowTest)
#include "registers_window_test.moc"
