// What a typed value can put on the board, through servocfg's real window against servosim:
// a value its field cannot hold (however it is spelled) is refused by a box that names the
// field and its range, and nothing of its page goes out; an accepted one stores the words its
// field's type and step say. libmodbus reads the board back with servocfg's port closed.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <map>
#include <string>
#include <vector>

#include "tests/link/board_blocks.h"
#include "tests/link/modbus_master.h"
#include "tests/link/sim_window.h"
#include "tests/support/qt_text.h"

using Stored = QMap<int, int>;  // register -> word

namespace {

// What a test needs to work one page: its tab index, its read and write buttons, and the start of
// its read request. The request is Modbus function 03 with start register and count: "00 40 00 13"
// asks for 19 registers from 64. The checksum is left out, so the text is compared as a prefix.
struct Page {
    int index;
    const char* read;
    const char* write;
    const char* read_frame;
};

// Keyed by the "page" column of the test table; at() throws for a name that is not here.
const std::map<QString, Page> kPages = {
    {"motor", {1, "Button9", "Button10", "01 03 00 40 00 13"}},
    {"pid", {3, "Button13", "Button14", "01 03 00 A0 00 18"}},
    {"advanced", {4, "Button18", "Button19", "01 03 00 80 00 0D"}},
    {"general", {6, "Button2", "Button3", "01 03 00 D0 00 01"}},
};

// The parameter blocks and the general registers, as libmodbus reads them.
BoardWords read_board(const std::string& path) {
    // Needs servocfg's port closed, since this opens the line itself. The general registers 208 to
    // 215 are added to the same map, so one comparison covers both.
    BoardWords board = read_blocks(path);
    Master master(path);
    const auto general = master.read(208, 8);
    for (std::size_t i = 0; i < general.size(); ++i)
        board[208 + static_cast<int>(i)] = general[i];
    return board;
}

// Opens the port, reads the page and leaves it in front, its fields showing the reply.
bool read_page(SimWindow& rig, const Page& page) {
    // Expects the port to be closed on entry and leaves it open. Callers must close it before they
    // read the board themselves.
    if (!rig.open_simulator_port())
        return false;
    rig.show_page(page.index);
    // Emptied first, so that text appearing here later can only belong to the new reply.
    rig.child<QLineEdit>("Edit2")->clear();
    if (!rig.press_until_sent(page.read, page.read_frame))
        return false;
    // The reply is shown from the worker in one batch with its hex text.
    if (!QTest::qWaitFor([&] { return !rig.text("Edit2").isEmpty(); }, 3000))
        return false;
    // The hex text may appear before the batch has filled the page's fields; a value typed too
    // early could be overwritten by the reply.
    QTest::qWait(50);
    return rig.context().communication.idle();
}

// Types the text over the field's; a character no key gives arrives as an input method
// commits it.
void enter_text(SimWindow& rig, const char* field, const QString& text) {
    // One character beyond ASCII sends the whole text down the second path: "串,1,3,4,5,6" is
    // inserted, "$FFFFFFFF" is typed.
    bool keys = true;
    for (const QChar c : text)
        keys = keys && c.unicode() < 0x80;
    if (keys)
        return rig.type_into(field, text);
    auto* edit = rig.child<QLineEdit>(field);
    edit->setFocus();
    // insert() replaces the selection; without one the text would be added to the value already
    // there.
    edit->selectAll();
    edit->insert(text);
}

// The texts recorded since the last clear(), in the order the recorder lists them.
QStringList box_texts(SimWindow& rig) {
    QStringList texts;
    for (const auto& shown : rig.boxes().shown())
        texts << QString::fromStdString(shown.box.text);
    return texts;
}

}  // namespace

class FieldValuesWindowTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // A row has either a refusal and no words, or an empty refusal and the words the board must
    // then hold. The rows sit at the edges of each field's range, where a wrong conversion would
    // wrap or be cut to 16 bits.
    void typedValueReachesTheBoardOnlyWhenItsFieldHoldsIt_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");  // empty: accepted
        QTest::addColumn<Stored>("stored");    // when accepted
        const auto words = [](std::initializer_list<std::pair<int, int>> list) {
            Stored map;
            for (const auto& [address, word] : list)
                map.insert(address, word);
            return map;
        };
        // %1 takes the text exactly as typed, so the row with a leading blank expects that blank
        // in the message.
        const QString rated = utf8("额定电流(A)：“%1”超出取值范围 0.00～655.35");
        QTest::newRow("unsigned 0.01, -1") << "motor"
                                           << "Edit6"
                                           << "-1" << rated.arg("-1") << Stored{};
        QTest::newRow("unsigned 0.01, blank -1") << "motor"
                                                 << "Edit6"
                                                 << " -1" << rated.arg(" -1") << Stored{};
        // 655.35 in steps of 0.01 is 65535, the largest word.
        QTest::newRow("unsigned 0.01, 655.35") << "motor"
                                               << "Edit6"
                                               << "655.35" << QString() << words({{64, 65535}});
        // Steps of 0.1: 3.5 is stored as 35.
        QTest::newRow("unsigned 0.1, 3.5") << "motor"
                                           << "Edit18"
                                           << "3.5" << QString() << words({{66, 35}});
        // Cut to 16 bits this would become $FFFF, which the next row accepts; it has to be refused
        // as a whole.
        QTest::newRow("unsigned, $FFFFFFFF")
            << "motor"
            << "Edit12"
            << "$FFFFFFFF" << utf8("最大转速(RPM)：“$FFFFFFFF”超出取值范围 0～65535") << Stored{};
        QTest::newRow("unsigned, $FFFF") << "motor"
                                         << "Edit12"
                                         << "$FFFF" << QString() << words({{68, 65535}});
        QTest::newRow("phase, repeat")
            << "motor"
            << "Edit37"
            << "1,1,3,4,5,6"
            << utf8("电机相序数据：“1,1,3,4,5,6”不是六个互不相同的 0～6 数字，如 1,2,3,4,5,6")
            << Stored{};
        QTest::newRow("phase, no digit")
            << "motor"
            << "Edit37" << utf8("串,1,3,4,5,6")
            << utf8("电机相序数据：“串,1,3,4,5,6”不是六个互不相同的 0～6 数字，如 1,2,3,4,5,6")
            << Stored{};
        // Two digits go into each register, the first of the pair in the low byte: 6,5 becomes
        // 0x0506, 4,3 becomes 0x0304 and 2,1 becomes 0x0102.
        QTest::newRow("phase, order")
            << "motor"
            << "Edit37"
            << "6,5,4,3,2,1" << QString() << words({{77, 0x0506}, {78, 0x0304}, {79, 0x0102}});
        QTest::newRow("gain, -1") << "pid"
                                  << "Edit29"
                                  << "-1"
                                  << utf8("速度 PI 参数 Kp：“-1”超出取值范围 0.000～131071.999")
                                  << Stored{};
        // The gain is held in units of 1/32768 over two registers, high word first: 131071 * 32768
        // = 4294934528 = 65535 * 65536 + 32768.
        QTest::newRow("gain, 131071")
            << "pid"
            << "Edit29"
            << "131071" << QString() << words({{160, 65535}, {161, 32768}});
        // One more than the largest signed 32-bit value; wrapped, it would turn into -2147483648.
        QTest::newRow("signed pair, 2^31")
            << "advanced"
            << "Edit41"
            << "2147483648"
            << utf8("总行程(脉冲)：“2147483648”超出取值范围 -2147483648～2147483647") << Stored{};
        // -2 is 0xFFFFFFFE in two's complement, high word in the lower register: 65535, then
        // 65534.
        QTest::newRow("signed pair, -2")
            << "advanced"
            << "Edit41"
            << "-2" << QString() << words({{129, 65535}, {130, 65534}});
        // The next three rows spell the same number, 40000, in different ways. It is above 32767,
        // and none of the spellings may get through as the word 40000.
        const QString general = utf8("寄存器1：“%1”超出取值范围 -32768～32767");
        QTest::newRow("signed, 40000") << "general"
                                       << "Edit44"
                                       << "40000" << general.arg("40000") << Stored{};
        QTest::newRow("signed, 0x9C40") << "general"
                                        << "Edit44"
                                        << "0x9C40" << general.arg("0x9C40") << Stored{};
        QTest::newRow("signed, +40000") << "general"
                                        << "Edit44"
                                        << "+40000" << general.arg("+40000") << Stored{};
        // -25536 + 65536 = 40000: the very word the rows above were refused, here reached by a
        // value that the signed field does hold.
        QTest::newRow("signed, -25536") << "general"
                                        << "Edit44"
                                        << "-25536" << QString() << words({{208, 40000}});
    }

    void typedValueReachesTheBoardOnlyWhenItsFieldHoldsIt() {
        QFETCH(QString, page);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        QFETCH(Stored, stored);
        // Each row gets its own simulator, so words stored by one row cannot show up in the next.
        SimWindow rig;
        QVERIFY(rig.ready());
        // Taken before read_page() opens servocfg's port, as both use the same line.
        const BoardWords before = read_board(rig.sim().path());
        QVERIFY(!before.empty());
        const Page& p = kPages.at(page);
        QVERIFY(read_page(rig, p));
        // From here on, a recorded box comes from the typed value or its write.
        rig.boxes().clear();

        const std::string name = field.toStdString();
        enter_text(rig, name.c_str(), typed);
        rig.click(p.write);
        if (!refusal.isEmpty()) {
            // Said when the field is left for the button, and again by the write.
            QTRY_VERIFY(!rig.boxes().shown().empty());
            // One box or two may have come by now, so the texts are checked and not their number.
            for (const QString& text : box_texts(rig))
                QCOMPARE(text, refusal);
            // Edit1 shows the last request sent. Still the page's read request means that no write
            // followed it.
            QVERIFY(rig.text("Edit1").startsWith(p.read_frame));
            QCOMPARE(rig.text(name.c_str()), typed);  // kept for correction
        } else {
            // The request text changes once the write goes out; waiting for idle then lets the
            // exchange finish before the port is closed.
            QTRY_VERIFY(!rig.text("Edit1").startsWith(p.read_frame));
            QTRY_VERIFY_WITH_TIMEOUT(rig.context().communication.idle(), 3000);
            for (const QString& text : box_texts(rig))
                QCOMPARE(text, utf8("设置成功！"));
        }
        rig.click("Button5");  // closed, so that libmodbus has the line

        // The whole board is compared: a refused row must change nothing, and an accepted one
        // nothing but its own words, although the write covers the rest of the page too.
        BoardWords expected = before;
        for (auto it = stored.begin(); it != stored.end(); ++it)
            expected[it.key()] = static_cast<std::uint16_t>(it.value());
        QCOMPARE(read_board(rig.sim().path()), expected);
    }

    // Leaving the field is enough to hear of it; the write, pressed by a screen reader, refuses
    // it too and sends nothing. In English.
    void leavingTheFieldSaysSoAndAnAccessiblePressSendsNothing() {
        SimWindow rig;
        QVERIFY(rig.ready());
        const BoardWords before = read_board(rig.sim().path());
        QVERIFY(read_page(rig, kPages.at("motor")));
        rig.window().findChild<QAction*>("English1")->trigger();
        rig.boxes().clear();

        auto* edit = rig.child<QLineEdit>("Edit9");
        // Qt gives a widget keyboard focus only in the active window, and this test depends on the
        // field gaining and losing focus.
        rig.window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&rig.window()));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        rig.type_into("Edit9", "700");
        // Tab moves the focus on, which ends the editing without touching the write button.
        QTest::keyClick(edit, Qt::Key_Tab);
        // 700 in steps of 0.01 would be 70000, more than a word holds.
        const QString refusal = "Over current(A): 700 is out of range: 0.00 to 655.35";
        QTRY_COMPARE(box_texts(rig), QStringList{refusal});
        QVERIFY(!edit->hasFocus());

        // Cleared, and the field has already lost the focus, so the next refusal can only come
        // from the write itself.
        rig.boxes().clear();
        auto* write = rig.child<QPushButton>("Button10");
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(write);
        QVERIFY(face != nullptr && face->actionInterface() != nullptr);
        // Presses the button through its accessibility interface, with no mouse event sent by the
        // test.
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(box_texts(rig), QStringList{refusal});
        QVERIFY(rig.text("Edit1").startsWith("01 03 00 40 00 13"));
        QCOMPARE(rig.text("Edit9"), QString("700"));

        // Corrected, it goes.
        rig.type_into("Edit9", "7");
        // Function 10 (hex) writes the same 19 registers that the read fetched, so the corrected
        // value goes out with the whole page.
        QVERIFY(rig.press_until_sent("Button10", "01 10 00 40 00 13"));
        QTRY_VERIFY_WITH_TIMEOUT(rig.context().communication.idle(), 3000);
        rig.click("Button5");
        BoardWords expected = before;
        // Register 82 is the last of the motor block: 7 in steps of 0.01 is 700.
        expected[82] = 700;
        QCOMPARE(read_board(rig.sim().path()), expected);
    }
};

// Creates the QApplication and runs the private slots as tests; the slot ending in _data only
// supplies rows to its namesake.
QTEST_MAIN(FieldValuesWindowTest)
#include "field_values_window_test.moc"
