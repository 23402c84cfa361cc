// servocfg's parameter pages against servosim, through the real window: whatever the board
// holds, reading a page and writing it straight back leaves the board's registers as they
// were. libmodbus, an independent master, puts random contents into the board and reads
// them back while servocfg's port is closed.

#include <QComboBox>
#include <QTest>
#include <clocale>
#include <random>
#include <string>
#include <vector>

#include "tests/link/modbus_master.h"
#include "tests/link/page_blocks.h"
#include "tests/link/sim_window.h"

class PagesWindowTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void pagesReadWhenOpenedOrBroughtToTheFront() {
        SimWindow rig;
        QVERIFY(rig.ready());
        // Opening with "自动更新参数" ticked reads the page in front: the advanced one.
        QVERIFY(rig.pick_port(rig.sim().name()));
        rig.click("Button5");
        QCOMPARE(rig.text("Edit1"), QString("01 03 00 80 00 0D 85 E7 "));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.text("Edit41").isEmpty(), 3000);
        QCOMPARE(rig.text("Edit41"), QString("100000"));
        // Bringing a page to the front reads its block.
        QVERIFY(QTest::qWaitFor([&] { return rig.context().communication.idle(); }, 3000));
        rig.show_page(3);
        QCOMPARE(rig.text("Edit1"), QString("01 03 00 A0 00 18 45 E2 "));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.text("Edit29").isEmpty(), 3000);
        QVERIFY(QTest::qWaitFor([&] { return rig.context().communication.idle(); }, 3000));
        rig.show_page(1);
        QCOMPARE(rig.text("Edit1"), QString("01 03 00 40 00 13 05 D3 "));
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("Edit37"), QString("1,2,3,4,5,6"), 3000);
        QCOMPARE(rig.boxes().count(), std::size_t{0});
    }

    void generalRegistersWriteAndReadBack() {
        SimWindow rig;
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        rig.show_page(6);
        // Start register 8 by the keyboard: the count list offers only 1.
        auto* start = rig.child<QComboBox>("ComboBox14");
        start->setFocus();
        for (int i = 0; i < 7; ++i)
            QTest::keyClick(start, Qt::Key_Down);
        QCOMPARE(start->currentIndex(), 7);
        QCOMPARE(rig.child<QComboBox>("ComboBox15")->count(), 1);
        QTest::keyClick(start, Qt::Key_Home);
        QCOMPARE(rig.child<QComboBox>("ComboBox15")->count(), 8);

        rig.type_into("Edit44", "-1");
        rig.click("Button3");
        QCOMPARE(rig.text("Edit1"), QString("01 06 00 D0 FF FF 89 83 "));
        rig.type_into("Edit44", "0");
        QVERIFY(QTest::qWaitFor([&] { return rig.context().communication.idle(); }, 3000));
        rig.click("Button2");
        QCOMPARE(rig.text("Edit1"), QString("01 03 00 D0 00 01 85 F3 "));
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("Edit44"), QString("-1"), 3000);
        QCOMPARE(rig.boxes().count(), std::size_t{0});  // one register: no confirmation
    }

    // With SERVOCFG_SCREENSHOT_READ=<folder>, each parameter page as read from the simulator
    // is saved as servocfg_page_<N>_read.png (run under Xvfb with QT_QPA_PLATFORM=xcb).
    void screenshotsOfReadPages() {
        const QString folder = qEnvironmentVariable("SERVOCFG_SCREENSHOT_READ");
        if (folder.isEmpty())
            QSKIP("SERVOCFG_SCREENSHOT_READ not set");
        SimWindow rig;
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        for (const Block& b : kBlocks) {
            rig.show_page(b.page);
            QVERIFY(QTest::qWaitFor([&] { return rig.context().communication.idle(); }, 3000));
            rig.child<QLineEdit>("Edit2")->clear();
            rig.click(b.read_button);
            QTRY_VERIFY_WITH_TIMEOUT(rig.text("Edit2").startsWith("01 03 "), 3000);
            QTest::qWait(100);  // let the window paint the values before it is grabbed
            const QString file = folder + QString("/servocfg_page_%1_read.png").arg(b.page + 1);
            QVERIFY(rig.window().grab().save(file));
        }
    }

    // Run under a locale whose decimal point is a comma: the fields still take ".".
    void typedDecimalsUnderACommaLocale() {
        if (std::string(std::localeconv()->decimal_point) != ",")
            QSKIP("no comma locale in force (LC_ALL=de_DE.UTF-8 with its LOCPATH)");
        SimWindow rig;
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        rig.show_page(2);
        rig.click("Button11");
        QTRY_VERIFY_WITH_TIMEOUT(!rig.text("Edit24").isEmpty(), 3000);
        rig.type_into("Edit20", "0.53");
        rig.type_into("Edit24", "1.5");
        QVERIFY(QTest::qWaitFor([&] { return rig.context().communication.idle(); }, 3000));
        rig.click("Button12");
        QTRY_COMPARE_WITH_TIMEOUT(rig.boxes().count(), std::size_t{1}, 3000);
        QCOMPARE(QString::fromStdString(rig.boxes().shown()[0].box.text), utf8("设置成功！"));
        rig.click("Button5");
        Master master(rig.sim().path());
        const auto words = master.read(98, 5);
        QCOMPARE(words.size(), std::size_t{5});
        QCOMPARE(words[0], std::uint16_t{53});
        QCOMPARE(words[4], std::uint16_t{150});
    }

    void readThenWriteLeavesTheBlockUnchanged_data() {
        QTest::addColumn<int>("block");
        for (int i = 0; i < 4; ++i)
            QTest::newRow(kBlocks[i].name) << i;
    }

    void readThenWriteLeavesTheBlockUnchanged() {
        QFETCH(int, block);
        const Block& b = kBlocks[block];
        SimWindow rig;
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        rig.show_page(b.page);
        rig.click("Button5");  // closed: the port is libmodbus's while it sets the board
        QVERIFY(!rig.context().communication.port_open());

        std::mt19937 random(static_cast<unsigned>(block) + 17);
        constexpr int kRounds = 50;
        for (int round = 0; round < kRounds; ++round) {
            std::vector<std::uint16_t> board(static_cast<std::size_t>(b.count));
            for (auto& w : board) {
                // Small values too, so that lists and flags also see values inside their range.
                w = static_cast<std::uint16_t>(round % 2 ? random() : random() % 8);
            }
            {
                Master master(rig.sim().path());
                QVERIFY2(master.write(b.start, board), "libmodbus could not set the board");
            }
            rig.click("Button5");
            QVERIFY(rig.context().communication.port_open());
            const std::size_t boxes = rig.boxes().count();
            rig.child<QLineEdit>("Edit2")->clear();
            // The last round's write lock may still hold the link for a moment.
            QVERIFY(QTest::qWaitFor([&] { return rig.context().communication.idle(); }, 3000));
            rig.click(b.read_button);
            QTRY_VERIFY2_WITH_TIMEOUT(rig.text("Edit2").startsWith("01 03 "),
                                      qPrintable(QString("round %1, sent %2, boxes %3")
                                                     .arg(round)
                                                     .arg(rig.text("Edit1"))
                                                     .arg(rig.boxes().count())),
                                      3000);
            // The write goes out once the read has let the link go.
            QVERIFY(QTest::qWaitFor([&] { return rig.context().communication.idle(); }, 3000));
            rig.click(b.write_button);
            QVERIFY2(rig.text("Edit1").startsWith("01 10 "), qPrintable(rig.text("Edit1")));
            QTRY_COMPARE_WITH_TIMEOUT(rig.boxes().count(), boxes + 1, 3000);
            QCOMPARE(QString::fromStdString(rig.boxes().shown().back().box.text),
                     utf8("设置成功！"));
            rig.click("Button5");
            QVERIFY(!rig.context().communication.port_open());

            Master master(rig.sim().path());
            const auto after = master.read(b.start, b.count);
            QCOMPARE(after, board);
        }
    }
};

QTEST_MAIN(PagesWindowTest)
#include "pages_window_test.moc"
