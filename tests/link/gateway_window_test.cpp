// servocfg's window on a line behind a serial device server: servosim's TCP side stands in for
// the server. A typed tcp:HOST:PORT port leaves the line settings to the server (disabled, with
// the note beside them), reads and writes the board, is kept as the last port, and a server
// that goes away is reported with the cause. libmodbus checks the board through its
// pseudo-terminal.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <fstream>
#include <sstream>

#include "tests/link/modbus_master.h"
#include "tests/link/sim_window.h"

namespace {

const QString kStartSpeed200 = "01 06 00 31 00 C8 D9 93 ";
constexpr int kTargetSpeed = 0x31;

void type_port(SimWindow& rig, const std::string& port) {
    auto* ports = rig.child<QComboBox>("ComboBox1");
    ports->setFocus();
    ports->lineEdit()->selectAll();
    QTest::keyClicks(ports->lineEdit(), QString::fromStdString(port));
    QTest::keyClick(ports->lineEdit(), Qt::Key_Return);
}

bool enabled(SimWindow& rig, const char* field) {
    return rig.child<QWidget>(field)->isEnabled();
}

}  // namespace

class GatewayWindowTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void aTypedGatewayPortReadsAndWritesTheBoard() {
        SimWindow rig({"--tcp", "127.0.0.1:0"});
        QVERIFY(rig.ready());
        const std::string port = rig.sim().tcp_port();
        QVERIFY(!port.empty());
        auto* read_on_open = rig.child<QAbstractButton>("CheckBox4");
        if (read_on_open->isChecked())
            rig.click("CheckBox4");

        auto* note = rig.child<QLabel>("line_set_by_gateway");
        QVERIFY(note != nullptr);
        QVERIFY(!note->isVisible());
        type_port(rig, port);
        QCOMPARE(rig.context().usart.port, port);
        // The server sets the line: baud rate and framing are not the operator's to choose.
        QTRY_VERIFY(!enabled(rig, "ComboBox2") && !enabled(rig, "ComboBox5"));
        QVERIFY(enabled(rig, "ComboBox1") && enabled(rig, "Edit52"));
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), utf8("网关设定串口参数"));

        rig.click("Button5");
        QCOMPARE(rig.text("Button5"), utf8("关闭串口"));
        QVERIFY(rig.press_until_sent("Button7", kReadDeviceInfo));
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("Label28"), QString("1001"), 3000);
        // With SERVOCFG_SCREENSHOT_GATEWAY=<file>, the window as it reads a board behind a
        // serial device server (run under Xvfb with QT_QPA_PLATFORM=xcb).
        if (const QString file = qEnvironmentVariable("SERVOCFG_SCREENSHOT_GATEWAY");
            !file.isEmpty()) {
            QTest::qWait(100);
            QVERIFY(rig.window().grab().save(file));
        }

        rig.show_page(0);
        rig.pick_radio("RadioGroup1", 0);
        rig.type_into("Edit3", "200");
        QVERIFY(rig.press_until_sent("Button1", kStartSpeed200));
        QTRY_VERIFY_WITH_TIMEOUT(rig.context().communication.idle(), 3000);
        {
            Master master(rig.sim().path());
            QCOMPARE(master.read(kTargetSpeed, 1), std::vector<std::uint16_t>{200});
        }
        QVERIFY(rig.press_until_sent("Button4", kWriteNormalStop));
        QCOMPARE(rig.boxes().count(), std::size_t{0});

        // The port is kept for the next start, though no port list holds it.
        const std::string settings = rig.window().core().settings_file();
        rig.window().close();
        std::ifstream in(settings);
        std::stringstream text;
        text << in.rdbuf();
        QVERIFY2(text.str().find("port=" + port + "\n") != std::string::npos, text.str().c_str());
    }

    void aDevicePortTakesTheLineSettingsAgain() {
        SimWindow rig({"--tcp", "127.0.0.1:0"});
        QVERIFY(rig.ready());
        type_port(rig, rig.sim().tcp_port());
        QTRY_VERIFY(!enabled(rig, "ComboBox2"));
        QVERIFY(rig.open_simulator_port());
        QVERIFY(enabled(rig, "ComboBox2") && enabled(rig, "ComboBox5"));
        QVERIFY(!rig.child<QLabel>("line_set_by_gateway")->isVisible());
    }

    void aServerThatGoesAwayIsReportedWithTheCause() {
        SimWindow rig({"--tcp", "127.0.0.1:0"});
        QVERIFY(rig.ready());
        auto* read_on_open = rig.child<QAbstractButton>("CheckBox4");
        if (read_on_open->isChecked())
            rig.click("CheckBox4");
        const std::string port = rig.sim().tcp_port();
        type_port(rig, port);
        rig.click("Button5");
        QVERIFY(rig.press_until_sent("Button7", kReadDeviceInfo));
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("Label28"), QString("1001"), 3000);

        rig.sim().kill_now();
        // The request that finds the connection gone ends at once, naming why.
        const auto named = [&rig] {
            for (const auto& shown : rig.boxes().shown()) {
                if (shown.box.text.find("连接已被对方关闭") != std::string::npos)
                    return true;
            }
            return false;
        };
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (named())
                    return true;
                if (rig.context().communication.idle())
                    rig.click("Button7");
                return false;
            },
            10000));
        rig.click("Button5");
        QCOMPARE(rig.text("Button5"), utf8("打开串口"));
    }
};

QTEST_MAIN(GatewayWindowTest)
#include "gateway_window_test.moc"
