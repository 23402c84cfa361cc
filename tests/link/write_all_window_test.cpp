// Commissioning from the menus through the real window against servosim: load a machine file,
// compare with the board, write every page, and the board holds the file, read back word by
// word with libmodbus. A board that drops a reply stops the write at that block.

#include <QAction>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <map>
#include <string>
#include <vector>

#include "app/qt/compare_window.h"
#include "app/qt/control_applier.h"
#include "backup/backup_layout.h"
#include "sim/fault_injector.h"
#include "tests/link/board_blocks.h"
#include "tests/link/sim_window.h"
#include "tests/support/temp_dir.h"

namespace {

using Words = std::vector<std::uint16_t>;
using Board = BoardWords;

// The first seed with which servosim lets the first `good` replies through and drops the
// next: the injector draws the same values for every reply, whatever it is.
std::uint32_t seed_dropping_reply(int good) {
    const modbus::Frame ack{0x01, 0x10, 0x00, 0x40, 0x00, 0x13, 0x00, 0x00};
    for (std::uint32_t seed = 1;; ++seed) {
        sim::FaultSettings settings;
        settings.seed = seed;
        settings.drop = 0.5;
        sim::FaultInjector faults(settings);
        int passed = 0;
        while (passed < good && !faults.apply(ack).empty())
            ++passed;
        if (passed == good && faults.apply(ack).empty())
            return seed;
    }
}

bool marked(SimWindow& rig, const char* field) {
    return rig.child<QWidget>(field)->property(app::kDiffersFromBoard).toBool();
}

}  // namespace

class WriteAllWindowTest : public QObject {
    Q_OBJECT

    // Loads the file through "加载备份参数".
    static bool load(SimWindow& rig, const std::string& path) {
        rig.boxes().clear();
        rig.boxes().answer_open(path);
        rig.child<QAction>("N4")->trigger();
        return QTest::qWaitFor([&] { return rig.boxes().count() == 1; }, 3000);
    }

  private Q_SLOTS:
    void compareThenWriteAllLeavesTheBoardHoldingTheFile_data() {
        QTest::addColumn<bool>("english");
        QTest::newRow("Chinese") << false;
        QTest::newRow("English") << true;
    }

    void compareThenWriteAllLeavesTheBoardHoldingTheFile() {
        QFETCH(bool, english);
        SimWindow rig;
        QVERIFY(rig.ready());
        const Board before = read_blocks(rig.sim().path());
        QCOMPARE(before.size(), std::size_t{74});
        // Three keys changed: a speed, the run mode and the low word of a gain.
        const std::map<std::string, std::uint16_t> changed = {
            {"default_speed", 1234},
            {"run_mode", 2},
            {"speed_pi_p_l", static_cast<std::uint16_t>(before.at(161) + 7)}};
        TempDir dir;
        write_file(dir.file("machine.ini"), machine_file(before, changed));

        QVERIFY(rig.open_simulator_port());
        if (english)
            rig.child<QAction>("English1")->trigger();
        QVERIFY(load(rig, dir.file("machine.ini")));

        // Compare: the board's blocks are read, the window lists exactly the three keys.
        rig.boxes().clear();
        rig.child<QAction>("CompareWithBoard1")->trigger();
        auto& compare = rig.window().compare_window();
        QTRY_VERIFY_WITH_TIMEOUT(compare.isVisible(), 5000);
        QCOMPARE(rig.boxes().count(), std::size_t{0});
        std::vector<std::string> keys;
        for (const auto& row : compare.rows()) {
            if (row.differs)
                keys.insert(keys.end(), row.keys.begin(), row.keys.end());
        }
        QCOMPARE(keys, (std::vector<std::string>{"default_speed", "run_mode", "speed_pi_p_h",
                                                 "speed_pi_p_l"}));
        auto* table = compare.findChild<QTableWidget*>("CompareTable");
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->item(0, 1)->text(),
                 english ? QString("Default speed(RPM)") : utf8("默认转速(RPM)"));
        QCOMPARE(table->item(0, 2)->text(), QString("1234"));
        QCOMPARE(table->item(1, 2)->text(),
                 english ? QString("Position closed-loop") : utf8("位置闭环"));
        // All rows on request.
        compare.findChild<QAbstractButton*>("CheckBox40")->click();
        QCOMPARE(table->rowCount(), 59);
        // The fields that differ are framed on their pages; the others are not.
        QVERIFY(marked(rig, "Edit10"));
        QVERIFY(marked(rig, "Edit29"));
        QVERIFY(marked(rig, "ComboBox17"));
        QVERIFY(!marked(rig, "Edit6"));
        // The pages kept the file's values.
        QCOMPARE(rig.text("Edit10"), QString("1234"));
        compare.close();

        // Write all: one closing box, no "设置成功！" per block.
        rig.boxes().clear();
        rig.child<QAction>("WriteAll1")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(rig.boxes().count(), std::size_t{1}, 10000);
        const auto& box = rig.boxes().shown()[0].box;
        QCOMPARE(box.kind, ui::BoxKind::Confirmation);
        QCOMPARE(QString::fromStdString(box.text),
                 english ? QString("All parameters written and read back the same！\nWritten to "
                                   "the board at address 1: Motor para, Systerm para, PI para, "
                                   "Advanced para")
                         : utf8("全部参数写入成功，回读一致！\n已写入地址 1 的设备：电机参数、"
                                "系统参数、PI 参数、高级参数"));
        QVERIFY(!marked(rig, "Edit10"));
        QVERIFY(!marked(rig, "Edit29"));
        QVERIFY(!marked(rig, "ComboBox17"));
        auto* tabs = rig.child<QTabWidget>("PageControl1");
        QVERIFY(!tabs->tabText(1).endsWith(" *"));

        rig.click("Button5");
        Board after = read_blocks(rig.sim().path());
        QCOMPARE(after.at(67), std::uint16_t{1234});
        QCOMPARE(after.at(110), std::uint16_t{2});
        QCOMPARE(after.at(161), changed.at("speed_pi_p_l"));
        for (const auto& [name, word] : changed) {
            for (const auto& key : backup::backup_keys()) {
                if (key.name == name)
                    after[key.address] = before.at(key.address);
            }
        }
        QVERIFY(after == before);
    }

    void aDroppedReplyStopsTheWriteAtThatBlock() {
        // The board's blocks read here take four replies, the comparison four, the motor
        // block's write and read-back two more: the system block's acknowledgement is the one
        // dropped.
        SimWindow rig({"--drop", "0.5", "--seed", std::to_string(seed_dropping_reply(10))});
        QVERIFY(rig.ready());
        const Board before = read_blocks(rig.sim().path());
        QCOMPARE(before.size(), std::size_t{74});
        TempDir dir;
        write_file(dir.file("machine.ini"), machine_file(before, {{"default_speed", 1234},
                                                                  {"run_mode", 2},
                                                                  {"position_reset_speed", 321}}));
        QVERIFY(rig.open_simulator_port());
        QVERIFY(load(rig, dir.file("machine.ini")));
        // Compared first, the board's line settings are known to stay: no warning, and the
        // system block goes second.
        rig.child<QAction>("CompareWithBoard1")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(rig.window().compare_window().isVisible(), 5000);
        rig.window().compare_window().close();

        rig.boxes().clear();
        rig.child<QAction>("WriteAll1")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(rig.boxes().count(), std::size_t{2}, 10000);
        QCOMPARE(QString::fromStdString(rig.boxes().shown()[0].box.text), utf8("通信超时！"));
        QCOMPARE(QString::fromStdString(rig.boxes().shown()[1].box.text),
                 utf8("写入全部参数中止于“系统参数”：设备未确认写入，可能已部分写入。\n"
                      "已写入地址 1 的设备：电机参数\n未写入：PI 参数、高级参数"));
        QVERIFY(!rig.child<QWidget>("Form3")->isVisible());
        // Nothing goes out after the stop.
        const QString last = rig.text("Edit1");
        QTest::qWait(700);
        QCOMPARE(rig.text("Edit1"), last);
        QVERIFY(last.startsWith("01 10 00 60"));
    }

    // With SERVOCFG_SCREENSHOT_COMPARE=<folder>, the comparison after loading a machine file
    // is saved as servocfg_compare.png and servocfg_en_compare.png, and the motor page with
    // its marked fields as servocfg_compare_marks.png.
    void screenshotsOfTheComparison() {
        const QString folder = qEnvironmentVariable("SERVOCFG_SCREENSHOT_COMPARE");
        if (folder.isEmpty())
            QSKIP("SERVOCFG_SCREENSHOT_COMPARE not set");
        SimWindow rig;
        QVERIFY(rig.ready());
        const Board before = read_blocks(rig.sim().path());
        TempDir dir;
        write_file(dir.file("machine.ini"), machine_file(before, {{"default_speed", 1500},
                                                                  {"max_speed", 3600},
                                                                  {"run_mode", 2},
                                                                  {"speed_pi_p_l", 16400},
                                                                  {"position_reset_speed", 321}}));
        QVERIFY(rig.open_simulator_port());
        QVERIFY(load(rig, dir.file("machine.ini")));
        auto& compare = rig.window().compare_window();
        for (const bool english : {false, true}) {
            if (english)
                rig.child<QAction>("English1")->trigger();
            rig.child<QAction>("CompareWithBoard1")->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(compare.isVisible(), 5000);
            QTest::qWait(200);
            QVERIFY(compare.grab().save(
                folder + (english ? "/servocfg_en_compare.png" : "/servocfg_compare.png")));
            if (!english) {
                compare.close();
                rig.show_page(1);
                QTest::qWait(200);
                QVERIFY(rig.window().grab().save(folder + "/servocfg_compare_marks.png"));
            }
            compare.close();
        }
    }
};

QTEST_MAIN(WriteAllWindowTest)
#include "write_all_window_test.moc"
