// One board, one line, one operation: servocfg's window against servosim with two boards on
// one line (slave 1, and slave 5 as "--also-address"). Each operation keeps the board it
// started with, only one runs at a time, its window closes only by stopping it, and values
// read from one board do not reach another unasked. Both boards are read back with libmodbus
// after each case.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include "app/qt/board_finder_window.h"
#include "app/qt/compare_window.h"
#include "app/qt/tform1.h"
#include "tests/link/board_blocks.h"
#include "tests/link/sim_window.h"
#include "tests/support/program_files.h"
#include "tests/support/temp_dir.h"

namespace {

const std::vector<std::string> kTwoBoards{"--id", "1001", "--also-address", "5:1002"};

QStringList box_texts(SimWindow& rig) {
    QStringList texts;
    for (const auto& shown : rig.boxes().shown())
        texts << QString::fromStdString(shown.box.text);
    return texts;
}

// Types an address and leaves the field, as the operator does.
void type_address(SimWindow& rig, const QString& address) {
    rig.type_into("Edit52", address);
    QTest::keyClick(rig.child<QLineEdit>("Edit52"), Qt::Key_Return);
}

// The address field changed behind its disabled state (an accessibility client, a script):
// the group refuses it.
void force_address(SimWindow& rig, const QString& address) {
    auto* edit = rig.child<QLineEdit>("Edit52");
    edit->setText(address);
    Q_EMIT edit->editingFinished();
}

void press_accessibly(QWidget& button) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&button);
    QVERIFY(face != nullptr && face->actionInterface() != nullptr);
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

bool line_fields_enabled(SimWindow& rig, bool enabled) {
    for (const char* field : {"ComboBox1", "ComboBox2", "ComboBox5", "Edit52"}) {
        if (rig.child<QWidget>(field)->isEnabled() != enabled)
            return false;
    }
    return true;
}

}  // namespace

class LineOperationWindowTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Escape on the progress window of a write of every page stops the run before its next
    // request; the window stays up until then, the address cannot change meanwhile, and the
    // closing box says what reached the board at 1. The board at 5 is untouched.
    void escapeStopsWriteAllAndTheAddressStaysPut_data() {
        QTest::addColumn<bool>("stop_button");
        QTest::newRow("Escape") << false;
        QTest::newRow("Stop button, pressed accessibly") << true;
    }

    void escapeStopsWriteAllAndTheAddressStaysPut() {
        QFETCH(bool, stop_button);
        SimWindow rig(kTwoBoards);
        QVERIFY(rig.ready());
        const BoardWords board1 = read_blocks(rig.sim().path(), 1);
        const BoardWords board5 = read_blocks(rig.sim().path(), 5);
        QCOMPARE(board1.size(), std::size_t{74});
        TempDir dir;
        write_file(dir.file("machine.ini"), machine_file(board1, {{"default_speed", 1234},
                                                                  {"run_mode", 2},
                                                                  {"speed_pi_p_l", 4321},
                                                                  {"position_reset_speed", 321}}));
        QVERIFY(rig.open_simulator_port());
        rig.boxes().answer_open(dir.file("machine.ini"));
        rig.child<QAction>("N4")->trigger();
        QTRY_COMPARE(rig.boxes().count(), std::size_t{1});

        rig.boxes().clear();
        rig.child<QAction>("WriteAll1")->trigger();
        auto* form3 = rig.child<QWidget>("Form3");
        QVERIFY(form3->isVisible());
        QVERIFY(line_fields_enabled(rig, false));
        // Four blocks, each write held 0.5 s by the board's write lock: the run goes on.
        force_address(rig, "5");
        QCOMPARE(rig.context().communication.address, 1);
        if (stop_button)
            press_accessibly(*form3->findChild<QPushButton*>("stop_run"));
        else
            QTest::keyClick(form3, Qt::Key_Escape);
        // Not hidden by the key: it goes when the run has stopped.
        QVERIFY(form3->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!form3->isVisible(), 5000);
        QTRY_VERIFY(line_fields_enabled(rig, true));
        QCOMPARE(rig.text("Edit52"), QString("1"));

        // The refusal of the address and the closing box, in the order the threads made them.
        QStringList boxes = box_texts(rig);
        QCOMPARE(boxes.size(), 2);
        if (!boxes[0].startsWith(utf8("“写入全部参数”正在进行")))
            boxes.swapItemsAt(0, 1);
        QVERIFY2(boxes[0].startsWith(utf8("“写入全部参数”正在进行")), qPrintable(boxes[0]));
        QVERIFY2(boxes[1].contains(utf8("操作员停止")), qPrintable(boxes[1]));
        QVERIFY2(boxes[1].contains(utf8("已写入地址 1 的设备：")), qPrintable(boxes[1]));
        // Nothing goes out after the stop; what went out before it went to 1.
        const QString last = rig.text("Edit1");
        QTest::qWait(700);
        QCOMPARE(rig.text("Edit1"), last);
        QVERIFY2(last.isEmpty() || last.startsWith("01 "), qPrintable(last));

        rig.click("Button5");
        QCOMPARE(read_blocks(rig.sim().path(), 5), board5);
        // Board 1 holds its own values or the file's, block by block, nothing else.
        const BoardWords after = read_blocks(rig.sim().path(), 1);
        QCOMPARE(after.at(113), std::uint16_t{1});
        QVERIFY(after.at(67) == board1.at(67) || after.at(67) == 1234);
    }

    // The broadcast address 0 has no replies: every operation that needs one is refused in the
    // same words, nothing is sent, and address 1 works at once afterwards.
    void theBroadcastAddressIsRefused() {
        SimWindow rig(kTwoBoards);
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        TempDir dir;
        write_program(dir.file("p.uprg"), sample_program(3));
        rig.boxes().answer_open(dir.file("p.uprg"));
        rig.click("Button21");
        type_address(rig, "0");
        QCOMPARE(rig.context().communication.address, 0);
        rig.boxes().clear();
        rig.child<QAction>("CompareWithBoard1")->trigger();
        rig.child<QAction>("WriteAll1")->trigger();
        rig.click("Button22");
        QCOMPARE(box_texts(rig),
                 (QStringList{utf8("广播地址不能与设备比较！"), utf8("广播地址不能写入全部参数！"),
                              utf8("广播地址不能下载程序！")}));
        QCOMPARE(rig.text("Edit1"), QString());
        QVERIFY(!rig.child<QWidget>("Form3")->isVisible());
        QVERIFY(!rig.window().form1().isVisible());

        type_address(rig, "1");
        rig.child<QAction>("CompareWithBoard1")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(rig.window().compare_window().isVisible(), 5000);
    }

    // A download and a search for boards, started in either order: the second is refused
    // with the name of the one running, the line fields stay disabled until it ends, a baud
    // rate picked meanwhile is refused, and the first ends on its own.
    void aDownloadAndASearchExcludeEachOther() {
        SimWindow rig(kTwoBoards);
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        TempDir dir;
        write_program(dir.file("p.uprg"), sample_program(20));
        rig.boxes().answer_open(dir.file("p.uprg"));
        rig.show_page(5);
        rig.click("Button21");

        // Search first.
        rig.child<QAction>("FindBoards1")->trigger();
        auto* finder = rig.window().board_finder();
        finder->findChild<QSpinBox*>("SpinTo")->setValue(8);
        finder->findChild<QPushButton*>("ButtonScan")->click();
        QVERIFY(finder->scanning());
        rig.boxes().clear();
        // The accessible press clicks a moment later, as an animated click does.
        press_accessibly(*rig.child<QPushButton>("Button22"));
        QTRY_COMPARE(box_texts(rig), QStringList{utf8("“查找设备”正在进行：请等它结束或停止它，再"
                                                      "开始其他操作或更改通讯设置。")});
        QVERIFY(!rig.window().form1().isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!finder->scanning(), 10000);
        QVERIFY(line_fields_enabled(rig, true));
        finder->close();

        // Download first.
        rig.boxes().clear();
        rig.click("Button22");
        QVERIFY(rig.window().form1().isVisible());
        QVERIFY(line_fields_enabled(rig, false));
        rig.child<QAction>("FindBoards1")->trigger();
        finder->findChild<QPushButton*>("ButtonScan")->click();
        QVERIFY(!finder->scanning());
        auto* baud = rig.child<QComboBox>("ComboBox2");
        baud->setCurrentIndex(1);
        Q_EMIT baud->activated(1);
        QCOMPARE(baud->currentIndex(), 0);
        QCOMPARE(rig.context().usart.baud_code, 12);
        QTRY_VERIFY2_WITH_TIMEOUT(
            !rig.window().form1().isVisible(),
            qPrintable(box_texts(rig).join(" / ") + " | " + rig.text("Edit1")), 15000);
        QTRY_VERIFY(line_fields_enabled(rig, true));
        const QStringList boxes = box_texts(rig);
        QCOMPARE(boxes.size(), 3);
        QVERIFY(boxes[0].startsWith(utf8("“程序下载”正在进行")));
        QVERIFY(boxes[1].startsWith(utf8("“程序下载”正在进行")));
        QCOMPARE(boxes[2], utf8("程序下载成功！"));
    }

    // Escape on the download's window stops it before its next chunk: the window stays up
    // until then, and the boxes say that it stopped and what the board holds.
    void escapeStopsTheDownload() {
        SimWindow rig;
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        TempDir dir;
        write_program(dir.file("p.uprg"), sample_program(60));
        rig.boxes().answer_open(dir.file("p.uprg"));
        rig.show_page(5);
        rig.click("Button21");
        rig.boxes().clear();
        rig.click("Button22");
        TForm1& form1 = rig.window().form1();
        QVERIFY(form1.isVisible());
        QTRY_VERIFY(rig.text("Edit1").startsWith("01 41 08 03 C0 00 "));
        QTest::keyClick(&form1, Qt::Key_Escape);
        QVERIFY(form1.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!form1.isVisible(), 3000);
        QTRY_COMPARE(box_texts(rig),
                     (QStringList{utf8("程序下载已停止。"),
                                  utf8("程序下载未完成：板上程序不完整，请重新下载！")}));
        QVERIFY(line_fields_enabled(rig, true));
        QCOMPARE(rig.context().pro_load.ended(), PRO_LOAD::Ended::Stopped);
        QVERIFY(rig.context().pro_load.chunks_acknowledged() < rig.context().pro_load.chunks());
    }

    // Pages read from the board at 1 and then the address changed to 5: the status line says
    // whose values the pages show, and a page's write and the write of every page ask before
    // they send board 1's values to board 5. Answered no, board 5 is untouched.
    void pagesReadFromOneBoardAreNotWrittenToAnotherUnasked() {
        SimWindow rig(kTwoBoards);
        QVERIFY(rig.ready());
        const BoardWords board5 = read_blocks(rig.sim().path(), 5);
        QVERIFY(rig.open_simulator_port());
        rig.show_page(2);
        QVERIFY(rig.press_until_sent("Button11", "01 03 00 60 00 12 "));
        QTRY_COMPARE(rig.text("Edit53"), QString("1"));
        QTRY_VERIFY(rig.text("pages_board").contains(utf8("地址 1")));
        rig.type_into("Edit27", "9");
        rig.window().core().field_edited("Edit27");
        type_address(rig, "5");
        QTRY_VERIFY(rig.text("pages_board").contains(utf8("不是当前设备")));

        rig.boxes().clear();
        const QString sent = rig.text("Edit1");
        rig.boxes().answer_ask(false);
        rig.click("Button12");
        rig.boxes().answer_ask(false);
        rig.child<QAction>("WriteAll1")->trigger();
        const QStringList boxes = box_texts(rig);
        QCOMPARE(boxes.size(), 2);
        for (const QString& box : boxes) {
            QVERIFY2(box.contains(utf8("读自地址 1（")) && box.contains(utf8("写入地址 5（")),
                     qPrintable(box));
        }
        QTest::qWait(300);
        QCOMPARE(rig.text("Edit1"), sent);

        // Read from board 5, the pages are its own: its write goes without a question.
        QVERIFY(rig.press_until_sent("Button11", "05 03 00 60 00 12 "));
        QTRY_COMPARE(rig.text("Edit53"), QString("5"));
        QTRY_VERIFY(!rig.text("pages_board").contains(utf8("不是当前设备")));
        rig.click("Button5");
        QCOMPARE(read_blocks(rig.sim().path(), 5), board5);
    }

    // A field typed into while the page's automatic read is on its way keeps the edit and its
    // mark when the reply comes, and the page's write sends the edit.
    void anEditDuringAnAutomaticReadIsKept() {
        SimWindow rig({"--delay-ms", "500"});
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        rig.click("CheckBox4");
        QVERIFY(rig.child<QWidget>("CheckBox4")->property("checked").toBool());
        rig.show_page(1);
        QTRY_VERIFY(rig.text("Edit1").startsWith("01 03 00 40 00 13 "));
        rig.type_into("Edit10", "1777");
        rig.window().core().field_edited("Edit10");
        QTRY_VERIFY_WITH_TIMEOUT(rig.text("Edit2").startsWith("01 03 26 "), 3000);
        QCOMPARE(rig.text("Edit10"), QString("1777"));
        auto* tabs = rig.child<QTabWidget>("PageControl1");
        QVERIFY(tabs->tabText(1).endsWith(" *"));
        QVERIFY(!rig.text("Edit6").isEmpty());  // the other fields show the board

        QVERIFY(rig.press_until_sent("Button10", "01 10 00 40 00 13 "));
        QTRY_VERIFY_WITH_TIMEOUT(rig.text("Edit2").startsWith("01 10 00 40 00 13 "), 3000);
        rig.click("Button5");
        QCOMPARE(read_blocks(rig.sim().path(), 1).at(67), std::uint16_t{1777});
    }

    // libmodbus changes the board behind the window's back: the comparison shows the page's
    // value against the board's as a difference, and the page's write sends what the page
    // shows, not what the comparison read.
    void aComparisonDoesNotChangeWhatThePagesStandFor() {
        SimWindow rig;
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        rig.show_page(1);
        QVERIFY(rig.press_until_sent("Button9", "01 03 00 40 00 13 "));
        QTRY_VERIFY(!rig.text("Edit10").isEmpty());
        const QString shown = rig.text("Edit10");
        rig.click("Button5");
        {
            Master master(rig.sim().path());
            QVERIFY(master.write(67, {3500}));
        }
        rig.click("Button5");
        rig.child<QAction>("CompareWithBoard1")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(rig.window().compare_window().isVisible(), 5000);
        auto* table = rig.window().compare_window().findChild<QTableWidget*>();
        QVERIFY(table != nullptr);
        bool found = false;
        for (int r = 0; r < table->rowCount(); ++r) {
            const QString keys = table->item(r, 0)->text() + table->item(r, 1)->text();
            if (!keys.contains("default_speed") && !keys.contains(utf8("默认转速")))
                continue;
            found = true;
            QString row;
            for (int c = 0; c < table->columnCount(); ++c)
                row += table->item(r, c)->text() + "|";
            QVERIFY2(row.contains("|" + shown + "|") && row.contains("|3500|"), qPrintable(row));
            QVERIFY2(!table->item(r, 4)->text().isEmpty(), qPrintable(row));  // a difference
        }
        QVERIFY(found);
        QVERIFY(rig.text("pages_board").contains(utf8("地址 1")));
        rig.window().compare_window().close();
        QCOMPARE(rig.text("Edit10"), shown);

        QVERIFY(rig.press_until_sent("Button10", "01 10 00 40 00 13 "));
        QTRY_VERIFY_WITH_TIMEOUT(rig.text("Edit2").startsWith("01 10 00 40 00 13 "), 3000);
        rig.click("Button5");
        QCOMPARE(QString::number(read_blocks(rig.sim().path(), 1).at(67)), shown);
    }

    // With SERVOCFG_SCREENSHOT_BOARDS=<folder>, the window whose system page was read from the
    // board at 1 and then talks to the board at 5 is saved as servocfg_other_board.png, and
    // the progress window of a write of every page as servocfg_write_all.png.
    void screenshotsOfTheBoardInUse() {
        const QString folder = qEnvironmentVariable("SERVOCFG_SCREENSHOT_BOARDS");
        if (folder.isEmpty())
            QSKIP("SERVOCFG_SCREENSHOT_BOARDS not set");
        SimWindow rig(kTwoBoards);
        QVERIFY(rig.ready());
        QVERIFY(rig.open_simulator_port());
        rig.show_page(2);
        QVERIFY(rig.press_until_sent("Button11", "01 03 00 60 00 12 "));
        QTRY_COMPARE(rig.text("Edit53"), QString("1"));
        type_address(rig, "5");
        QTRY_VERIFY(rig.text("pages_board").contains(utf8("不是当前设备")));
        QTest::qWait(100);
        QVERIFY(rig.window().grab().save(folder + "/servocfg_other_board.png"));

        type_address(rig, "1");
        rig.type_into("Edit27", "9");
        rig.window().core().field_edited("Edit27");
        rig.child<QAction>("WriteAll1")->trigger();
        auto* form3 = rig.child<QWidget>("Form3");
        QVERIFY(form3->isVisible());
        QTest::qWait(100);
        QVERIFY(form3->grab().save(folder + "/servocfg_write_all.png"));
        QTRY_VERIFY_WITH_TIMEOUT(!form3->isVisible(), 5000);
    }
};

QTEST_MAIN(LineOperationWindowTest)
#include "line_operation_window_test.moc"
