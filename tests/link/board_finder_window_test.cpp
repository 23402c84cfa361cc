// The search for boards ("查找设备…") in servocfg's window against servosim with two boards on
// one line.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <chrono>
#include <ctime>

#include "app/qt/board_finder_window.h"
#include "tests/link/sim_window.h"

namespace {

// The first board at 2 and the second at 5, each with its own identifier.
const std::vector<std::string> kTwoBoards{"--address",      "2",      "--id",     "4711",
                                          "--also-address", "5:1002", "--verbose"};

QStringList row(const QTreeWidget& list, int index) {
    QStringList columns;
    const QTreeWidgetItem* item = list.topLevelItem(index);
    for (int c = 0; item != nullptr && c < list.columnCount(); ++c)
        columns << item->text(c);
    return columns;
}

void press_accessibly(QWidget& button) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&button);
    QVERIFY(face != nullptr && face->actionInterface() != nullptr);
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}

}  // namespace

class BoardFinderWindowTest : public QObject {
    Q_OBJECT

    static app::BoardFinderWindow* open_finder(SimWindow& rig) {
        rig.child<QAction>("FindBoards1")->trigger();
        return rig.window().board_finder();
    }

  private Q_SLOTS:
    void findsBothBoardsAndPickingOneTalksToIt() {
        SimWindow rig(kTwoBoards);
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        auto* finder = open_finder(rig);
        QVERIFY(finder != nullptr && finder->isVisible());
        QCOMPARE(finder->windowTitle(), utf8("查找设备"));
        auto* from = finder->findChild<QSpinBox*>("SpinFrom");
        auto* to = finder->findChild<QSpinBox*>("SpinTo");
        QCOMPARE(from->value(), 1);
        QCOMPARE(to->value(), 247);
        from->setValue(1);
        to->setValue(8);

        QTest::mouseClick(finder->findChild<QPushButton*>("ButtonScan"), Qt::LeftButton);
        QVERIFY(finder->scanning());
        QVERIFY(rig.context().communication.held());
        // The port's settings are fixed while the search runs.
        QVERIFY(!rig.child<QComboBox>("ComboBox2")->isEnabled());
        QVERIFY(!rig.child<QWidget>("Edit52")->isEnabled());
        // The operator's read from slave 1 does not go out between the probes.
        rig.click("Button8");
        QTRY_VERIFY_WITH_TIMEOUT(!finder->scanning(), 10000);

        auto* list = finder->findChild<QTreeWidget*>("FoundList");
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(row(*list, 0),
                 (QStringList{"2", "9600", utf8("无+1停止位"), "4711", "V1.3", "5.00"}));
        QCOMPARE(row(*list, 1),
                 (QStringList{"5", "9600", utf8("无+1停止位"), "1002", "V1.3", "5.00"}));
        QCOMPARE(finder->findChild<QLabel*>("ScanStatus")->text(),
                 utf8("查找完成：找到 2 个设备。"));
        auto* progress = finder->findChild<QProgressBar*>("ScanProgress");
        QCOMPARE(progress->value(), progress->maximum());
        QCOMPARE(progress->maximum(), 8);
        QVERIFY(rig.child<QComboBox>("ComboBox2")->isEnabled());
        QVERIFY(!rig.context().communication.held());
        // An address nobody answers is no error: no box came up.
        QCOMPARE(rig.boxes().count(), std::size_t{0});
        // Every probe was a read of 0..4; none carried the status read of the click.
        const QString log = QString::fromStdString(rig.sim().stderr_text());
        QVERIFY2(!log.contains("00 10 00 16"), qPrintable(log));
        for (int slave = 1; slave <= 8; ++slave) {
            const QString probe =
                QString("%1 03 00 00 00 05 ").arg(slave, 2, 16, QChar('0')).toUpper();
            QVERIFY2(log.count(probe) == 1, qPrintable(probe));
        }

        // The second board, picked through the button's accessible press.
        list->setCurrentItem(list->topLevelItem(1));
        auto* pick = finder->findChild<QPushButton*>("ButtonPick");
        QVERIFY(pick->isEnabled());
        press_accessibly(*pick);
        QTRY_VERIFY(!finder->isVisible());
        QTRY_COMPARE(rig.text("Edit52"), QString("5"));
        QCOMPARE(rig.context().communication.address, 5);
        QVERIFY(rig.press_until_sent("Button7", "05 03 00 00 00 05 84 4D "));
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("Label28"), QString("1002"), 3000);

        // The backup of this board is proposed under its identifier, address and date.
        rig.boxes().answer_save(std::nullopt);
        rig.child<QAction>("N5")->trigger();
        const auto names = rig.boxes().proposed_names();
        QCOMPARE(names.size(), std::size_t{1});
        QCOMPARE(names[0], "1002_addr5_" + today() + ".ini");
    }

    void everyLineSettingIsTriedAndPickingOneSetsThePort() {
        SimWindow rig({"--address", "3", "--id", "77"});
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        auto* finder = open_finder(rig);
        finder->findChild<QSpinBox*>("SpinFrom")->setValue(3);
        finder->findChild<QSpinBox*>("SpinTo")->setValue(3);
        finder->findChild<QCheckBox*>("CheckEveryLine")->click();
        finder->findChild<QPushButton*>("ButtonScan")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!finder->scanning(), 10000);

        // A pseudo-terminal keeps no line setting, so the board answers at all 20 of them:
        // the setting in force first, then the fastest rates.
        auto* list = finder->findChild<QTreeWidget*>("FoundList");
        QCOMPARE(list->topLevelItemCount(), 20);
        QCOMPARE(row(*list, 0).mid(0, 4), (QStringList{"3", "9600", utf8("无+1停止位"), "77"}));
        QCOMPARE(row(*list, 1).mid(0, 3), (QStringList{"3", "115200", utf8("无+1停止位")}));
        QCOMPARE(row(*list, 2).mid(0, 3), (QStringList{"3", "115200", utf8("偶+1停止位")}));
        // The search put the port's line back: the settings in force never changed.
        QCOMPARE(rig.context().usart.baud_code, 12);
        QCOMPARE(rig.context().usart.mode_word(), 3);

        // Enter on 115200, even parity (the view's activation, as a double click).
        list->setFocus();
        list->setCurrentItem(list->topLevelItem(2));
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_COMPARE(rig.child<QComboBox>("ComboBox2")->currentIndex(), 4);
        QCOMPARE(rig.child<QComboBox>("ComboBox5")->currentIndex(), 1);
        QCOMPARE(rig.context().usart.baud_code, 16);
        QCOMPARE(rig.context().usart.mode_word(), 27);
        QCOMPARE(rig.text("Edit52"), QString("3"));
        QVERIFY(rig.press_until_sent("Button7", "03 03 00 00 00 05 84 2B "));
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("Label28"), QString("77"), 3000);
    }

    void stoppingEndsTheSearchAfterTheProbeInFlight() {
        SimWindow rig(kTwoBoards);
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        auto* finder = open_finder(rig);
        finder->findChild<QCheckBox*>("CheckEveryLine")->click();
        auto* scan = finder->findChild<QPushButton*>("ButtonScan");
        scan->click();
        QCOMPARE(scan->text(), utf8("停止"));
        auto* progress = finder->findChild<QProgressBar*>("ScanProgress");
        QCOMPARE(progress->maximum(), 20 * 247);
        QTRY_VERIFY_WITH_TIMEOUT(progress->value() >= 3, 5000);
        // The window keeps working meanwhile: the language switches.
        rig.child<QAction>("English1")->trigger();
        QCOMPARE(finder->windowTitle(), QString("Find boards"));
        QCOMPARE(scan->text(), QString("Stop"));
        QCOMPARE(rig.child<QAction>("FindBoards1")->text(), utf8("Find boards…"));

        const auto stop_at = std::chrono::steady_clock::now();
        scan->click();
        QTRY_VERIFY_WITH_TIMEOUT(!finder->scanning(), 2000);
        // One probe at most was still in flight: it waits no more than its time-out.
        QVERIFY(seconds_since(stop_at) < 0.5);
        QVERIFY(progress->value() < progress->maximum());
        QVERIFY(finder->findChild<QLabel*>("ScanStatus")->text().startsWith("Search stopped: "));
        QCOMPARE(scan->text(), QString("Start"));
        QVERIFY(!rig.context().communication.held());

        // The link is the operator's again.
        rig.type_into("Edit52", "2");
        QTest::keyClick(rig.child<QLineEdit>("Edit52"), Qt::Key_Return);
        QVERIFY(rig.press_until_sent("Button7", "02 03 00 00 00 05 85 FA "));
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("Label28"), QString("4711"), 3000);
    }

    // Every setting, 10..12, boards at 10 and 12: the common address 10 is asked at all 20
    // settings before 11 and 12 are asked at any, and each board is listed as it answers.
    void commonAddressesOfEverySettingComeFirst() {
        SimWindow rig({"--address", "12", "--also-address", "10:1002"});
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        auto* finder = open_finder(rig);
        finder->findChild<QSpinBox*>("SpinFrom")->setValue(10);
        finder->findChild<QSpinBox*>("SpinTo")->setValue(12);
        finder->findChild<QCheckBox*>("CheckEveryLine")->click();
        finder->findChild<QPushButton*>("ButtonScan")->click();
        auto* list = finder->findChild<QTreeWidget*>("FoundList");
        // Listed while the search still runs.
        QTRY_VERIFY_WITH_TIMEOUT(list->topLevelItemCount() >= 1, 5000);
        QVERIFY(finder->scanning());
        QTRY_VERIFY_WITH_TIMEOUT(!finder->scanning(), 20000);

        QCOMPARE(list->topLevelItemCount(), 40);
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(row(*list, i).at(0), QString("10"));
            QCOMPARE(row(*list, 20 + i).at(0), QString("12"));
            // The same order of settings for both: the one in force, then the fastest.
            QCOMPARE(row(*list, 20 + i).mid(1, 2), row(*list, i).mid(1, 2));
        }
        QCOMPARE(row(*list, 0).mid(0, 4), (QStringList{"10", "9600", utf8("无+1停止位"), "1002"}));
        QCOMPARE(row(*list, 1).mid(0, 3), (QStringList{"10", "115200", utf8("无+1停止位")}));
        QCOMPARE(row(*list, 20).mid(0, 3), (QStringList{"12", "9600", utf8("无+1停止位")}));
    }

    void stopAtTheFirstBoardFound() {
        SimWindow rig(kTwoBoards);
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        auto* finder = open_finder(rig);
        auto* first = finder->findChild<QCheckBox*>("CheckStopAtFirst");
        QVERIFY(first != nullptr);
        QCOMPARE(first->text(), utf8("找到第一个就停止"));
        rig.child<QAction>("English1")->trigger();
        QCOMPARE(first->text(), QString("Stop at the first board found"));
        first->click();
        finder->findChild<QCheckBox*>("CheckEveryLine")->click();
        finder->findChild<QPushButton*>("ButtonScan")->click();
        QVERIFY(finder->scanning());
        QVERIFY(!first->isEnabled());  // fixed while the search runs
        QTRY_VERIFY_WITH_TIMEOUT(!finder->scanning(), 5000);

        auto* list = finder->findChild<QTreeWidget*>("FoundList");
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(row(*list, 0).mid(0, 4), (QStringList{"2", "9600", "none+1stop", "4711"}));
        QCOMPARE(finder->findChild<QLabel*>("ScanStatus")->text(),
                 QString("The first board was found, the search stopped."));
        auto* progress = finder->findChild<QProgressBar*>("ScanProgress");
        QCOMPARE(progress->value(), 2);
        QVERIFY(first->isEnabled());
        QVERIFY(!rig.context().communication.held());
        // Nothing was asked after the board at 2 answered.
        const QString log = QString::fromStdString(rig.sim().stderr_text());
        QVERIFY2(log.count(" 03 00 00 00 05 ") == 2, qPrintable(log));
        QVERIFY2(!log.contains("03 03 00 00 00 05 "), qPrintable(log));
    }

    // With SERVOCFG_SCREENSHOT_FINDER=<folder>, the search window after finding two boards is
    // saved as servocfg_find.png and, in English, servocfg_en_find.png (run under Xvfb with a
    // CJK font for the pictures the README shows).
    void screenshotsOfTheSearch() {
        const QString folder = qEnvironmentVariable("SERVOCFG_SCREENSHOT_FINDER");
        if (folder.isEmpty())
            QSKIP("SERVOCFG_SCREENSHOT_FINDER not set");
        SimWindow rig({"--address", "2", "--id", "4711", "--also-address", "5:1002"});
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        auto* finder = open_finder(rig);
        finder->findChild<QSpinBox*>("SpinTo")->setValue(16);
        finder->findChild<QPushButton*>("ButtonScan")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!finder->scanning(), 20000);
        finder->resize(640, 360);
        QTest::qWait(100);
        QVERIFY(finder->grab().save(folder + "/servocfg_find.png"));
        rig.child<QAction>("English1")->trigger();
        QTest::qWait(100);
        QVERIFY(finder->grab().save(folder + "/servocfg_en_find.png"));
    }

    void aClosedPortIsSaidAndNothingStarts() {
        SimWindow rig(kTwoBoards);
        QVERIFY(rig.ready());
        auto* finder = open_finder(rig);
        finder->findChild<QPushButton*>("ButtonScan")->click();
        QVERIFY(!finder->scanning());
        QCOMPARE(rig.boxes().count(), std::size_t{1});
        QCOMPARE(QString::fromStdString(rig.boxes().shown()[0].box.text), utf8("串口未打开！"));
    }
};

QTEST_MAIN(BoardFinderWindowTest)
#include "board_finder_window_test.moc"
