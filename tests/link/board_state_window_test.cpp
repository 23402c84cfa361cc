// What the operator chose is what the board ends up holding, through the real window against
// servosim: a list item picked and written survives a language switch and a write of another
// field; a loaded backup survives bringing its pages to the front. libmodbus, an independent
// master, reads the board back while servocfg's port is closed.

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <map>
#include <string>
#include <vector>

#include "tests/link/board_blocks.h"
#include "tests/link/sim_window.h"
#include "tests/support/temp_dir.h"

namespace {

using Words = std::vector<std::uint16_t>;

}  // namespace

class BoardStateWindowTest : public QObject {
    Q_OBJECT

    // Presses a page's write button and waits for the confirmation.
    static bool write_page(SimWindow& rig, const char* button) {
        if (!QTest::qWaitFor([&] { return rig.context().communication.idle(); }, 3000))
            return false;
        rig.boxes().clear();
        rig.click(button);
        return QTest::qWaitFor([&] { return rig.boxes().count() == 1; }, 3000) &&
               rig.boxes().shown()[0].box.text == "设置成功！";
    }

  private Q_SLOTS:
    void aPickedItemSurvivesTheLanguageSwitchAndAWriteOfAnotherField() {
        SimWindow rig;
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        rig.show_page(4);
        rig.click("Button18");
        QTRY_VERIFY_WITH_TIMEOUT(!rig.text("Edit39").isEmpty(), 3000);

        // "限位行程学习", item 5, picked by the keyboard: the list's own activated signal.
        auto* homing = rig.child<QComboBox>("ComboBox13");
        homing->setFocus();
        QTest::keyClick(homing, Qt::Key_End);
        QTest::keyClick(homing, Qt::Key_Up);
        QCOMPARE(homing->currentIndex(), 5);
        auto* tabs = rig.child<QTabWidget>("PageControl1");
        QCOMPARE(tabs->tabText(4), utf8("高级参数 *"));
        QVERIFY(write_page(rig, "Button19"));
        // The mark goes once the worker has taken the acknowledgement.
        QTRY_COMPARE_WITH_TIMEOUT(tabs->tabText(4), utf8("高级参数"), 3000);

        rig.child<QAction>("English1")->trigger();
        QCOMPARE(homing->currentIndex(), -1);  // the English list has five items
        // A screen reader sets the speed: the edit's accessible value, not a key press.
        QAccessibleInterface* speed =
            QAccessible::queryAccessibleInterface(rig.child<QLineEdit>("Edit39"));
        QVERIFY(speed != nullptr);
        speed->setText(QAccessible::Value, "400");
        QCOMPARE(rig.text("Edit39"), QString("400"));
        QCOMPARE(tabs->tabText(4), QString("Advanced para *"));
        rig.boxes().clear();
        QVERIFY(QTest::qWaitFor([&] { return rig.context().communication.idle(); }, 3000));
        rig.click("Button19");
        QTRY_COMPARE_WITH_TIMEOUT(rig.boxes().count(), std::size_t{1}, 3000);
        QCOMPARE(QString::fromStdString(rig.boxes().shown()[0].box.text),
                 utf8("Loading successfully！"));

        rig.click("Button5");
        Master master(rig.sim().path());
        const Words words = master.read(128, 4);
        QCOMPARE(words, (Words{5, 100000 >> 16, 100000 & 0xFFFF, 400}));
    }

    void aLoadedBackupSurvivesBringingItsPagesToTheFront() {
        SimWindow rig;
        QVERIFY(rig.ready());
        // The machine's file: the board's own values but for two keys.
        const auto before = read_blocks(rig.sim().path());
        QCOMPARE(before.size(), std::size_t{74});
        TempDir dir;
        write_file(dir.file("machine.ini"),
                   machine_file(before, {{"default_speed", 1234}, {"run_mode", 2}}));

        QVERIFY(rig.open_simulator_port());
        rig.click("CheckBox4");  // "自动更新参数" ticked again, as it starts
        rig.boxes().answer_open(dir.file("machine.ini"));
        rig.child<QAction>("N4")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(rig.boxes().count(), std::size_t{1}, 3000);
        QCOMPARE(QString::fromStdString(rig.boxes().shown()[0].box.text), utf8("参数加载成功！"));
        auto* tabs = rig.child<QTabWidget>("PageControl1");
        for (int page : {1, 2, 3, 4})
            QVERIFY(tabs->tabText(page).endsWith(" *"));

        // Brought to the front, the pages are not read over the file's values.
        const QString last_sent = rig.text("Edit1");
        rig.show_page(1);
        rig.show_page(2);
        QTest::qWait(200);
        QCOMPARE(rig.text("Edit1"), last_sent);
        QCOMPARE(rig.text("Edit10"), QString("1234"));
        rig.show_page(1);
        QVERIFY(write_page(rig, "Button10"));
        rig.show_page(2);
        QVERIFY(write_page(rig, "Button12"));
        QTRY_COMPARE_WITH_TIMEOUT(tabs->tabText(2), utf8("系统参数"), 3000);
        QCOMPARE(tabs->tabText(1), utf8("电机参数"));
        QCOMPARE(tabs->tabText(3), utf8("PID 参数 *"));

        rig.click("Button5");
        auto after = read_blocks(rig.sim().path());
        QCOMPARE(after.at(67), std::uint16_t{1234});
        QCOMPARE(after.at(110), std::uint16_t{2});
        after[67] = before.at(67);
        after[110] = before.at(110);
        QVERIFY(after == before);
    }
};

QTEST_MAIN(BoardStateWindowTest)
#include "board_state_window_test.moc"
