// servocfg's window against servosim: port selection, requests and replies, the broadcast
// pause and the write lock.

#include <QComboBox>
#include <QTest>

#include "tests/link/sim_window.h"

namespace {

// More requests as servocfg sends them, CRC included.
const QString kBroadcastReadDeviceInfo = "00 03 00 00 00 05 84 18 ";
const QString kReadAdvancedPage = "01 03 00 80 00 0D 85 E7 ";

}  // namespace

class LinkWindowTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void portListShowsTheSimulatorAndTheButtonOpensAndCloses() {
        SimWindow rig;
        QVERIFY(rig.ready());
        QVERIFY(rig.pick_port(rig.sim().name()));
        const QString entry = QString::fromStdString(rig.sim().name()) + " Simulated servo board ";
        QVERIFY2(rig.port_entries().contains(entry), qPrintable(rig.port_entries().join('|')));
        QCOMPARE(rig.child<QComboBox>("ComboBox1")->currentText(), entry);

        // "自动更新参数" is ticked and the window shows "高级参数": opening reads that page.
        rig.click("Button5");
        QCOMPARE(rig.text("Button5"), utf8("关闭串口"));
        QCOMPARE(rig.text("Edit1"), kReadAdvancedPage);
        QTRY_VERIFY_WITH_TIMEOUT(rig.text("Edit2").startsWith("01 03 1A "), 3000);

        rig.click("Button5");
        QCOMPARE(rig.text("Button5"), utf8("打开串口"));
        QVERIFY(!rig.context().communication.port_open());
        rig.click("Button7");
        QCOMPARE(rig.boxes().count(), std::size_t{1});
        QCOMPARE(QString::fromStdString(rig.boxes().shown()[0].box.text), utf8("串口未打开！"));
        QCOMPARE(QString::fromStdString(rig.boxes().shown()[0].box.title), utf8("警告："));

        // Open again: the same port is still chosen.
        rig.click("Button5");
        QCOMPARE(rig.text("Button5"), utf8("关闭串口"));
        QVERIFY(rig.boxes().count() == 1);
    }

    void pickingAnotherPortWhileOpenClosesItAndOnePressOpensTheNewOne() {
        SimWindow rig;
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        QVERIFY(rig.press_until_sent("Button7", kReadDeviceInfo));
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("Label29"), QString("V1.3"), 3000);

        SimProcess other;
        QVERIFY(other.ready());
        rig.use_ports_of(other);
        QVERIFY(rig.pick_port(other.name()));
        QCOMPARE(rig.text("Button5"), utf8("打开串口"));
        QVERIFY(!rig.context().communication.port_open());
        QCOMPARE(rig.context().usart.port, other.name());

        rig.click("Button5");
        QCOMPARE(rig.text("Button5"), utf8("关闭串口"));
        // Only the new board can answer now.
        rig.sim().stop();
        rig.child<QLineEdit>("Edit2")->clear();
        QVERIFY(rig.press_until_sent("Button7", kReadDeviceInfo));
        QTRY_VERIFY_WITH_TIMEOUT(rig.text("Edit2").startsWith("01 03 0A 03 E9 01 03 "), 3000);
        QCOMPARE(rig.boxes().count(), std::size_t{0});
    }

    void manualReadReachesTheBoardAndItsReplyIsAssembled() {
        SimWindow rig({"--fault-code", "7"});
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        QVERIFY(rig.press_until_sent("Button8", kReadLiveStatus));
        // 22 registers: address, function, byte count 44, 44 data bytes, CRC.
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("Edit2").size(), 49 * 3, 3000);
        QVERIFY(rig.text("Edit2").startsWith("01 03 2C "));
        QCOMPARE(rig.text("Label47"), utf8("电压过低"));
        QCOMPARE(rig.text("Label34"), QString("0"));
        QCOMPARE(rig.text("Label153"), QString("24"));
        QCOMPARE(rig.text("Label12"), utf8("未达到"));
        QVERIFY(rig.context().communication.idle());
        QCOMPARE(rig.boxes().count(), std::size_t{0});

        // The next request goes out at once, and its reply is assembled from scratch.
        QVERIFY(rig.press_until_sent("Button7", kReadDeviceInfo, 500));
        QTRY_VERIFY_WITH_TIMEOUT(rig.text("Edit2").startsWith("01 03 0A "), 3000);
        QCOMPARE(rig.text("Edit2").size(), 15 * 3);
    }

    void broadcastAddressFreesTheLinkAfterAPauseWithoutTimeout() {
        SimWindow rig;
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        rig.type_into("Edit52", "0");
        QTest::keyClick(rig.child<QLineEdit>("Edit52"), Qt::Key_Return);
        auto& link = rig.context().communication;
        {
            auto lock = link.lock();
            QCOMPARE(link.address, 0);
        }
        for (int round = 0; round < 3; ++round) {
            QVERIFY(link.idle());
            const auto sent = std::chrono::steady_clock::now();
            rig.click("Button7");
            QCOMPARE(rig.text("Edit1"), kBroadcastReadDeviceInfo);
            QVERIFY(!link.idle());
            // A command pressed during the pause sends nothing.
            rig.child<QLineEdit>("Edit1")->clear();
            rig.click("Button7");
            QCOMPARE(rig.text("Edit1"), QString());

            QTRY_VERIFY_WITH_TIMEOUT(link.idle(), 2000);
            const double pause = seconds_since(sent);
            QVERIFY2(pause > 0.28 && pause < 0.9, qPrintable(QString::number(pause)));
        }
        // Well past the reply time-out of the last request: still no warning.
        QTest::qWait(1500);
        QCOMPARE(rig.boxes().count(), std::size_t{0});
    }

    void writeWithConfirmationKeepsTheLinkLockedForHalfASecond() {
        // The parameter pages' writes raise the write lock; until they are wired, the
        // command is made through the link as those pages make it.
        SimWindow rig;
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        auto& link = rig.context().communication;
        const auto sent = std::chrono::steady_clock::now();
        {
            auto command = link.command();
            QVERIFY(command);
            command.raise_write_lock();
            command.write_register(48, 0);  // normal stop: harmless for the motor at rest
        }
        QCOMPARE(rig.text("Edit1"), kWriteNormalStop);
        QTRY_COMPARE_WITH_TIMEOUT(rig.boxes().count(), std::size_t{1}, 2000);
        QCOMPARE(QString::fromStdString(rig.boxes().shown()[0].box.text), utf8("设置成功！"));
        QCOMPARE(QString::fromStdString(rig.boxes().shown()[0].box.title), utf8("提示："));
        QCOMPARE(rig.boxes().shown()[0].box.kind, ui::BoxKind::Confirmation);

        // The reply has come, but the lock holds: a command pressed now sends nothing.
        QVERIFY2(!link.idle(), "the write lock ended with the reply");
        {
            auto lock = link.lock();
            QCOMPARE(link.waiting, 0);
        }
        rig.child<QLineEdit>("Edit1")->clear();
        rig.click("Button7");
        QCOMPARE(rig.text("Edit1"), QString());

        QTRY_VERIFY_WITH_TIMEOUT(link.idle(), 2000);
        const double locked = seconds_since(sent);
        QVERIFY2(locked > 0.48 && locked < 1.0, qPrintable(QString::number(locked)));
        QVERIFY(rig.press_until_sent("Button7", kReadDeviceInfo, 500));
        QTRY_VERIFY_WITH_TIMEOUT(rig.text("Edit2").startsWith("01 03 0A "), 3000);
        QCOMPARE(rig.boxes().count(), std::size_t{1});
    }
};

QTEST_MAIN(LinkWindowTest)
#include "link_window_test.moc"
