/*
 * Checks the main window as the operator meets it: the frame, the controls with their start
 * values, settings kept between runs, the port list, the timer, the slave address field and the
 * message boxes. Each test prepares the settings file or the port names first, opens the window on
 * the fixture, acts through real widgets, and reads the result from the controls, the shared
 * context, the frames sent or the boxes recorded. Closing the window is part of several tests,
 * because that is when the settings are written and the worker stops. The last test only saves
 * images, and only when asked to through the environment.
 */
#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <memory>

#include "app/qt/main_window.h"
#include "app/qt/qt_dialogs.h"
#include "app/qt/tform1.h"
#include "app/qt/tform2.h"
#include "device/register_map.h"
#include "tests/support/fake_serial.h"
#include "tests/support/qt_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_fixture.h"
#include "ui/memory_form.h"

// The fixture supplies the window, the context and the recorded dialogs, serial line and ports
// that the tests look into. Its set_up and tear_down run around each test, so anything a test
// needs before the window exists has to be arranged inside that test, ahead of open_window.
class MainWindowTest : public QObject, WindowFixture {
    Q_OBJECT

  private:
    // The search needs both the name and the type to match and gives null otherwise, so a control
    // that changes its class is no longer found here. Many uses below dereference the result
    // directly.
    template <typename T>
    T* child(const char* name) {
        return window_->findChild<T*>(utf8(name));
    }

  private Q_SLOTS:
    void init() { set_up(); }

    void cleanup() { tear_down(); }

    void frameHasCaptionFixedClientSizeAndMenu() {
        open_window();
        QCOMPARE(window_->windowTitle(), utf8("TKVD-40RQ无刷电机伺服控制板配置软件V1.3"));
        // The size is taken from the central widget, as the window itself also holds the menu bar.
        QCOMPARE(window_->centralWidget()->size(), QSize(702, 587));
        QVERIFY(!(window_->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(window_->windowFlags() & Qt::WindowMinimizeButtonHint);
        // Equal minimum and maximum sizes are what fixes the size; the missing maximize button
        // alone would not stop dragging at the edge.
        QCOMPARE(window_->minimumSize(), window_->maximumSize());

        QCOMPARE(child<QMenu>("N1")->title(), utf8("文件"));
        QCOMPARE(child<QMenu>("N2")->title(), utf8("选项"));
        // An empty keys text stands for an action without a shortcut: it makes an empty
        // QKeySequence, which equals that of an action with none set.
        struct Item {
            const char* name;
            const char* text;
            const char* keys;
        };
        const Item items[] = {{"N4", "加载备份参数", "Ctrl+L"},
                              {"N5", "参数备份", "Ctrl+S"},
                              {"English1", "English", ""},
                              {"N6", "中文", ""},
                              {"N3", "关于", ""}};
        for (const auto& item : items) {
            auto* action = child<QAction>(item.name);
            QVERIFY2(action != nullptr, item.name);
            QCOMPARE(action->text(), utf8(item.text));
            QCOMPARE(action->shortcut(), QKeySequence(utf8(item.keys)));
        }
        QVERIFY(child<QMenu>("N1")->actions().contains(child<QAction>("N4")));
        QVERIFY(child<QMenu>("N2")->actions().contains(child<QAction>("N6")));

        auto* timer = child<QTimer>("Timer1");
        QVERIFY(timer != nullptr);
        // Qt's default coarse timers may be off by about five percent. The timeout of a request is
        // measured against the clock, so the precise kind is required.
        QCOMPARE(timer->timerType(), Qt::PreciseTimer);

        // Both further windows are built together with the main window and stay hidden until they
        // are needed.
        QVERIFY(!window_->form1().isVisible());
        QVERIFY(!window_->form2().isVisible());
        QCOMPARE(window_->form1().objectName(), QString("Form1"));
        QCOMPARE(window_->form2().objectName(), QString("Form2"));
        auto* bar = window_->form1().findChild<QProgressBar*>("ProgressBar1");
        QVERIFY(bar != nullptr);
        QCOMPARE(bar->maximum(), 100);
    }

    void areasHoldTheirControlsWithFormValues() {
        open_window();
        auto* pages = child<QTabWidget>("PageControl1");
        QVERIFY(pages != nullptr);
        const QStringList tabs = {utf8("电机控制"),  utf8("电机参数"), utf8("系统参数"),
                                  utf8("PID 参数"),  utf8("高级参数"), utf8("用户程序"),
                                  utf8("通用寄存器")};
        QCOMPARE(pages->count(), tabs.size());
        for (int i = 0; i < pages->count(); ++i) {
            // The position of a tab and the number in its object name go together: index 0 is
            // TabSheet1, index 3 with the PID parameters is TabSheet4. Moving a page means
            // changing both.
            QCOMPARE(pages->tabText(i), tabs[i]);
            QCOMPARE(pages->widget(i)->objectName(), QString("TabSheet%1").arg(i + 1));
        }
        // The window opens on the fifth page, the advanced parameters, not on the first.
        QCOMPARE(pages->currentIndex(), 4);

        const std::pair<const char*, const char*> groups[] = {
            {"GroupBox3", "通讯设置"},  {"GroupBox1", "设备信息"},   {"GroupBox2", "实时信息"},
            {"GroupBox4", "通讯数据"},  {"RadioGroup1", "启动方式"}, {"RadioGroup2", "停止方式"},
            {"RadioGroup3", "测试方式"}};
        for (const auto& [name, title] : groups) {
            QVERIFY2(child<QGroupBox>(name) != nullptr, name);
            QCOMPARE(child<QGroupBox>(name)->title(), utf8(title));
        }

        QCOMPARE(items_of(*child<QComboBox>("ComboBox2")),
                 QStringList({"9600", "19200", "38400", "57600", "115200"}));
        QCOMPARE(items_of(*child<QComboBox>("ComboBox5")),
                 QStringList({utf8("无+1停止位"), utf8("偶+1停止位"), utf8("奇+1停止位"),
                              utf8("无+2停止位")}));
        // The list takes typed text as well as a choice, and it is empty here because this test
        // names no ports.
        QVERIFY(child<QComboBox>("ComboBox1")->isEditable());
        QCOMPARE(child<QComboBox>("ComboBox1")->count(), 0);
        QCOMPARE(child<QLineEdit>("Edit52")->text(), QString("1"));
        QCOMPARE(child<QLabel>("Label129")->text(), utf8("(1~255,0为广播)"));
        QCOMPARE(child<QPushButton>("Button5")->text(), utf8("打开串口"));
        QVERIFY(child<QCheckBox>("CheckBox4")->isChecked());
        QVERIFY(!child<QCheckBox>("CheckBox1")->isChecked());
        QCOMPARE(child<QLabel>("Label1")->text(), utf8("发送"));
        QCOMPARE(child<QLabel>("Label7")->text(), utf8("接收"));

        // Value labels start with "--".
        for (const char* name :
             {"Label28",  "Label29",  "Label30",  "Label33", "Label34", "Label35",
              "Label140", "Label37",  "Label38",  "Label39", "Label40", "Label41",
              "Label42",  "Label43",  "Label44",  "Label45", "Label46", "Label32",
              "Label12",  "Label153", "Label155", "Label47"}) {
            QVERIFY2(child<QLabel>(name) != nullptr, name);
            QCOMPARE(child<QLabel>(name)->text(), QString("--"));
        }

        // User program page: the board's values unknown, no program loaded.
        QCOMPARE(child<QLabel>("Label115")->text(), QString("----"));
        QCOMPARE(child<QLabel>("Label117")->text(), QString("----"));
        QCOMPARE(child<QLabel>("Label107")->text(), utf8("程序版本："));
        QCOMPARE(child<QLabel>("Label116")->text(), utf8("过程步骤总数："));
        QCOMPARE(child<QPushButton>("Button20")->text(), utf8("读取信息"));
        QCOMPARE(child<QPushButton>("Button21")->text(), utf8("浏  览"));
        QCOMPARE(child<QPushButton>("Button22")->text(), utf8("下  载"));
        QVERIFY(child<QLineEdit>("Edit40")->isReadOnly());
        QVERIFY(child<QLineEdit>("Edit40")->text().isEmpty());
        QVERIFY(child<QPlainTextEdit>("Memo1")->isReadOnly());

        // Motor control page: start values and enabled states.
        auto& bridge = window_->bridge();
        // At the start the first start mode is selected, so only the speed field of the three is
        // open. The position fields Edit5 and ComboBox3 are locked together, as in the toggle test
        // further down.
        QCOMPARE(child<QLineEdit>("Edit3")->text(), QString("200"));
        QVERIFY(child<QLineEdit>("Edit3")->isEnabled());
        QCOMPARE(child<QLineEdit>("Edit4")->text(), QString("10"));
        QVERIFY(!child<QLineEdit>("Edit4")->isEnabled());
        QCOMPARE(child<QLineEdit>("Edit5")->text(), QString("10000"));
        QVERIFY(!child<QLineEdit>("Edit5")->isEnabled());
        QCOMPARE(items_of(*child<QComboBox>("ComboBox3")),
                 QStringList({utf8("绝对位置"), utf8("相对位置")}));
        QCOMPARE(child<QComboBox>("ComboBox3")->currentIndex(), 0);
        QVERIFY(!child<QComboBox>("ComboBox3")->isEnabled());
        for (const char* group : {"RadioGroup1", "RadioGroup2", "RadioGroup3"}) {
            QCOMPARE(bridge.selected_index(group), 0);
        }
        QCOMPARE(child<QPushButton>("Button1")->text(), utf8("启  动"));
        QCOMPARE(child<QPushButton>("Button4")->text(), utf8("停  止"));
        QCOMPARE(child<QPushButton>("Button6")->text(), utf8("测  试"));
        // The start value was 0, so reading 3 afterwards shows that the bridge both sets the
        // selection and reads it back. The index counts from zero, so the group has at least four
        // items.
        bridge.update(ui::ControlUpdate::select("RadioGroup3", 3));
        QCOMPARE(bridge.selected_index("RadioGroup3"), 3);
    }

    void registerMapFieldsOfTheBuiltAreasExist() {
        // Every field of the map is a real control, and a page's block lies on that page.
        open_window();
        // A run of register addresses, both ends included, and the page where their fields must
        // lie.
        struct Block {
            int first;
            int last;
            const char* page;
        };
        // Address 64 belongs to TabSheet2 and so does 82, but 83 belongs to no block. The blocks
        // are not in page order: TabSheet5 comes before TabSheet4. A register added past the end
        // of a block needs the block extended, or its page goes unchecked.
        const Block blocks[] = {{64, 82, "TabSheet2"},
                                {96, 113, "TabSheet3"},
                                {128, 140, "TabSheet5"},
                                {160, 183, "TabSheet4"},
                                {208, 215, "TabSheet7"}};
        for (const auto& row : register_map()) {
            // A register without a field name has no control to look for.
            if (row.field.empty())
                continue;
            // Built from pointer and length, so the name need not end in a null character.
            const QString name = QString::fromUtf8(row.field.data(), row.field.size());
            auto* control = window_->findChild<QWidget*>(name);
            QVERIFY2(control != nullptr, qPrintable(name));
            for (const auto& block : blocks) {
                // An address outside all the blocks passes with its control merely existing,
                // anywhere in the window.
                if (row.address >= block.first && row.address <= block.last) {
                    QVERIFY2(child<QWidget>(block.page)->isAncestorOf(control), qPrintable(name));
                }
            }
        }
        QVERIFY(child<QLabel>("Label41") != nullptr);  // the differential voltage
    }

    void everyControlNameExists() {
        open_window();
        // Names used across the program to reach controls, grouped by area. Renaming a control in
        // the window without changing it here makes the test name the control that was lost.
        const char* const names[] = {
            "mainform", "N1", "N2", "N3", "N4", "N5", "English1", "N6", "Timer1", "GroupBox3",
            "Label2", "ComboBox1", "Label3", "ComboBox2", "Label6", "ComboBox5", "Button5",
            "Label4", "Edit52", "Label129", "CheckBox4", "GroupBox1", "Label8", "Label9", "Label10",
            "Label28", "Label29", "Label30", "Button7", "GroupBox2", "Label13", "Label14",
            "Label15", "Label16", "Label17", "Label18", "Label19", "Label20", "Label21", "Label22",
            "Label23", "Label24", "Label25", "Label26", "Label31", "Label11", "Label152",
            "Label154", "Label27", "Label33", "Label34", "Label35", "Label140", "Label37",
            "Label38", "Label39", "Label40", "Label41", "Label42", "Label43", "Label44", "Label45",
            "Label46", "Label32", "Label12", "Label153", "Label155", "Label47", "CheckBox1",
            "Button8", "Button15", "PageControl1", "TabSheet1", "TabSheet2", "TabSheet3",
            "TabSheet4", "TabSheet5", "TabSheet6", "TabSheet7", "Label49", "Edit3", "Label50",
            "Edit4", "Label51", "Edit5", "Label52", "ComboBox3", "RadioGroup1", "Button1",
            "RadioGroup2", "Button4", "RadioGroup3", "Button6", "GroupBox4", "Label1", "Edit1",
            "Label7", "Edit2", "Form1", "Form2",
            // motor parameters
            "Label53", "Edit6", "Label54", "Edit7", "Label66", "Edit18", "Label57", "Edit10",
            "Label59", "Edit12", "Label58", "Edit11", "Label60", "Edit13", "Label61", "Edit14",
            "Label62", "Edit15", "Label63", "Edit16", "Label64", "CheckBox9", "Label65", "Edit17",
            "Label68", "ComboBox4", "Label69", "Edit37", "Label102", "ComboBox8", "Label55",
            "Edit8", "Label56", "Edit9", "Button9", "Button10",
            // system parameters
            "Label70", "ComboBox6", "Label71", "ComboBox7", "Label75", "Edit20", "Label76",
            "Edit22", "Edit23", "Label77", "Edit21", "Label80", "Edit24", "Edit25", "Label83",
            "Edit26", "Label84", "ComboBox11", "Label85", "ComboBox12", "Label86", "Edit27",
            "Label88", "Label87", "Edit28", "Label89", "ComboBox9", "Label132", "ComboBox17",
            "Label133", "ComboBox18", "Label131", "ComboBox16", "Label130", "Edit53", "Button11",
            "Button12",
            // PID parameters
            "Label90", "Label93", "Label96", "Label99", "Edit29", "Edit30", "Edit57", "Edit31",
            "Edit32", "Edit58", "Edit33", "Edit34", "Edit62", "Edit35", "Edit36", "Edit63",
            "Button13", "Button14",
            // advanced parameters
            "Label74", "Edit19", "Label72", "Edit38", "Label104", "ComboBox13", "Label105",
            "Edit41", "Label110", "Label109", "Edit39", "Label111", "Edit42", "CheckBox10",
            "Label113", "Edit43", "CheckBox2", "ComboBox21", "Edit56", "Edit64", "Button18",
            "Button19",
            // general registers
            "Label5", "Edit44", "Label120", "Edit45", "Label121", "Edit46", "Label122", "Edit47",
            "Label123", "Edit48", "Label124", "Edit49", "Label125", "Edit50", "Label126", "Edit51",
            "Label127", "ComboBox14", "Label128", "ComboBox15", "Button2", "Button3",
            // user program
            "GroupBox8", "Label107", "Label116", "Label115", "Label117", "Button20", "GroupBox7",
            "Label118", "Edit40", "Button21", "Label119", "Memo1", "Button22"};
        for (const char* name : names) {
            QVERIFY2(window_->bridge().find(name) != nullptr, name);
            // The main window can be reached by name through the bridge, but findChild searches
            // only below the window and would never return the window itself.
            if (QString(name) != "mainform") {
                QVERIFY2(window_->findChild<QObject*>(utf8(name)) != nullptr, name);
            }
        }
        // A control of another window is reached by putting that window's name and a dot in front.
        QVERIFY(window_->bridge().find("Form1.ProgressBar1") != nullptr);
    }

    void showRestoresSettingsAndCloseSavesThem() {
        // The numbers are written in different ways on purpose: 0x3 and $2 are both read as
        // hexadecimal, and english=5 counts as 1 in the context. The comment line at the top is
        // there to see whether saving keeps it.
        write_file(dir_->file("paraset.ini"),
                   "; kept\n[USART_PARA]\nbaudrate=0x3\ncheck=$2\n[SYSTERM]\nenglish=5\n");
        open_window();
        QCOMPARE(child<QComboBox>("ComboBox2")->currentIndex(), 3);
        QCOMPARE(child<QComboBox>("ComboBox5")->currentIndex(), 2);
        // The code is twelve above the list index in both places where it is checked: index 3
        // gives 15 here, and index 1 gives 13 after the operator's choice.
        QCOMPARE(context_->usart.baud_code, 15);
        QCOMPARE(context_->usart.mode_word(), 11);
        QCOMPARE(context_->english_ui.load(), 1);
        QVERIFY(window_->core().worker_running());

        // The operator picks a rate and Chinese.
        auto* baud = child<QComboBox>("ComboBox2");
        // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user.
        // The signal is therefore sent by hand, and without it the context would keep the old
        // rate.
        baud->setCurrentIndex(1);
        Q_EMIT baud->activated(1);
        QCOMPARE(context_->usart.baud_code, 13);
        child<QAction>("N6")->trigger();
        QCOMPARE(context_->english_ui.load(), 0);

        window_->close();
        // The worker has to be finished when close returns, as the window and the context go away
        // soon after.
        QVERIFY(!window_->core().worker_running());
        // Saving writes plain decimal numbers, so 0x3 has become the newly chosen 1 and $2 has
        // become 2, while the comment line stays. No port line appears because no port was chosen.
        QCOMPARE(read_file(dir_->file("paraset.ini")),
                 std::string("; kept\n[USART_PARA]\nbaudrate=1\ncheck=2\n[SYSTERM]\nenglish=0\n"));
        QVERIFY(dialogs_->boxes().empty());
    }

    void portListIsFilledAtStartWithThePortUsedLastSelected() {
        // Two sources feed the list: the port names and the descriptions with the port in
        // brackets. ttyUSB3 has no description in this setup.
        ports_->names = {"ttyS0", "ttySIM0", "ttyUSB3"};
        ports_->friendly = {"Simulated servo board (ttySIM0)", "Serial port (ttyS0)"};
        write_file(dir_->file("paraset.ini"), "[USART_PARA]\nbaudrate=1\nport=ttySIM0\n");
        open_window();
        auto* list = child<QComboBox>("ComboBox1");
        // The order follows the names, not the descriptions. From "Serial port (ttyS0)" comes
        // "ttyS0 Serial port ": the port goes to the front and the space before the bracket stays
        // at the end. ttyUSB3, which has no description, is left out.
        QCOMPARE(items_of(*list),
                 QStringList({"ttyS0 Serial port ", "ttySIM0 Simulated servo board "}));
        QCOMPARE(list->currentIndex(), 1);
        QCOMPARE(list->lineEdit()->cursorPosition(), 0);  // the name shows, not the end
        QCOMPARE(context_->usart.port, std::string("ttySIM0"));

        // Chosen, not opened: one press opens it. Dropping the list down keeps it shown.
        QTest::mouseClick(child<QPushButton>("Button5"), Qt::LeftButton);
        QCOMPARE(serial_->opened_port, std::string("ttySIM0"));
        QCOMPARE(context_->usart.port_open, 1);
        // Dropping the list down must not lose the selection, even if the entries are read again
        // at that moment.
        list->showPopup();
        QCOMPARE(list->currentIndex(), 1);
        list->hidePopup();

        // Another port picked in the list is the one kept.
        list->setCurrentIndex(0);
        // As with the rate, activated has to be sent by hand to stand for the operator's choice.
        // Index 0 is ttyS0, which the saved file must then name.
        Q_EMIT list->activated(0);
        window_->close();
        // Keys that the file did not have, check and english, are added with their present values,
        // and the section that was missing is added at the end.
        QCOMPARE(read_file(dir_->file("paraset.ini")),
                 std::string("[USART_PARA]\nbaudrate=1\nport=ttyS0\ncheck=0\n"
                             "[SYSTERM]\nenglish=0\n"));
    }

    void aPortUsedLastThatIsGoneIsNotChosenAndStaysStored() {
        ports_->names = {"ttyS0"};
        ports_->friendly = {"Serial port (ttyS0)"};
        write_file(dir_->file("paraset.ini"), "[USART_PARA]\nport=ttyUSB0\n");
        open_window();
        auto* list = child<QComboBox>("ComboBox1");
        QCOMPARE(list->count(), 1);
        // An index of -1 means that nothing is selected, although one port is listed. Choosing
        // ttyS0 by default could open a device the operator never picked.
        QCOMPARE(list->currentIndex(), -1);
        QCOMPARE(context_->usart.port, std::string());
        window_->close();
        // The stored port survives a run in which it was unplugged, so it can be chosen again once
        // it is back. An empty port in the context must therefore not overwrite the stored one.
        QVERIFY(read_file(dir_->file("paraset.ini")).find("port=ttyUSB0\n") != std::string::npos);
    }

    void aScreenReadersToggleOnAStartModeEnablesItsFields() {
        open_window();
        struct Case {
            int item;
            bool speed, torque, position;  // Edit3, Edit4, Edit5 and ComboBox3
        };
        // The order 1, 2, 0 matters: the group starts on item 0, so each toggle really changes the
        // selection. Ending on 0 leaves the group as it was found. Item 1 opens the torque field,
        // item 2 speed and position, item 0 speed alone.
        const Case cases[] = {
            {1, false, true, false}, {2, true, false, true}, {0, true, false, false}};
        // The buttons are looked up inside the lambda on each call, since pointers kept from
        // before a language switch would refer to buttons that were replaced.
        const auto check_modes = [&] {
            const auto buttons = child<QGroupBox>("RadioGroup1")
                                     ->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
            QCOMPARE(buttons.size(), 3);
            for (const auto& c : cases) {
                QAccessibleInterface* item = QAccessible::queryAccessibleInterface(buttons[c.item]);
                QVERIFY(item != nullptr && item->actionInterface() != nullptr);
                const QString toggle = QAccessibleActionInterface::toggleAction();
                QVERIFY(item->actionInterface()->actionNames().contains(toggle));
                // The action is sent through the accessibility interface, the way a screen reader
                // does it, with no mouse press or key. Code that listens only for clicks by mouse
                // would miss it.
                item->actionInterface()->doAction(toggle);
                QVERIFY(buttons[c.item]->isChecked());
                // The first comparison may wait in the event loop, as the fields need not change
                // within the action itself. After it the other fields are expected to be in their
                // final state.
                QTRY_COMPARE(child<QLineEdit>("Edit4")->isEnabled(), c.torque);
                QCOMPARE(child<QLineEdit>("Edit3")->isEnabled(), c.speed);
                QCOMPARE(child<QLineEdit>("Edit5")->isEnabled(), c.position);
                QCOMPARE(child<QComboBox>("ComboBox3")->isEnabled(), c.position);
            }
        };
        check_modes();
        // The switch of language makes new buttons: they answer the same way.
        child<QAction>("English1")->trigger();
        // Waits until the group holds exactly three buttons, so that the second pass starts only
        // when the exchange of buttons is complete.
        QTRY_COMPARE(child<QGroupBox>("RadioGroup1")
                         ->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly)
                         .size(),
                     3);
        check_modes();
    }

    void unwritableSettingsFileIsReportedOnClose() {
        // A plain file stands where the settings folder should be. Nothing can be created below
        // it, whatever rights the user running the test has, which a write-protected folder would
        // not ensure.
        write_file(dir_->file("afile"), "x");
        // The window is built here and not by open_window, because it needs a settings path other
        // than the fixture's. It still goes into window_, so tear_down finds it in the usual
        // place.
        window_ =
            std::make_unique<app::MainWindow>(*context_, *dialogs_, dir_->file("afile") + "/");
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        window_->close();
        const auto boxes = dialogs_->boxes();
        QCOMPARE(boxes.size(), std::size_t{1});
        QCOMPARE(boxes[0].kind, ui::BoxKind::ErrorReport);
        // The report names the full path. The full stop at the end is added by ui::error_report,
        // as the test of the message boxes shows.
        QCOMPARE(
            QString::fromStdString(boxes[0].text),
            QString::fromStdString("Unable to write to " + dir_->file("afile") + "/paraset.ini."));
        // A failed save must not keep the window from stopping its worker.
        QVERIFY(!window_->core().worker_running());
    }

    void timer1SleepsUntilSomethingAgesAndAgesARequestByTheClock() {
        open_window();
        auto* timer = child<QTimer>("Timer1");
        // Port closed, nothing ageing: no wake-ups at all.
        QVERIFY(!timer->isActive());
        child<QCheckBox>("CheckBox4")->setChecked(false);  // opening reads no page
        // The port is set in the context directly, so no entry of the port list is needed before
        // Button5 opens it.
        context_->usart.port = "ttyX";
        QTest::mouseClick(child<QPushButton>("Button5"), Qt::LeftButton);
        QCOMPARE(context_->usart.port_open, 1);
        QVERIFY(!timer->isActive());

        // A read nobody answers times out one second after it was sent.
        const auto sent = std::chrono::steady_clock::now();
        QTest::mouseClick(child<QPushButton>("Button7"), Qt::LeftButton);
        QCOMPARE(serial_->frames().size(), std::size_t{1});
        // The limit of 3000 ms only ends a test that hangs; the real bounds are checked below.
        QTRY_COMPARE_WITH_TIMEOUT(dialogs_->boxes().size(), std::size_t{1}, 3000);
        const double waited =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        // The lower bound leaves a hundredth of a second for timer rounding. The upper one allows
        // for the polling of the wait and a busy machine, yet would catch a timeout that took two
        // seconds.
        QVERIFY2(waited > 0.99 && waited < 1.6, qPrintable(QString::number(waited)));
        QCOMPARE(QString::fromStdString(dialogs_->boxes()[0].text), utf8("通信超时！"));
        // With the request given up nothing is left to age, so the timer must go back to sleep by
        // itself.
        QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), 1000);

        // The automatic refresh keeps it running while the port is open.
        child<QCheckBox>("CheckBox1")->setChecked(true);
        QVERIFY(timer->isActive());
        child<QCheckBox>("CheckBox1")->setChecked(false);
        // Unticking the box need not stop the timer at once, so it gets up to 1500 ms to notice
        // that there is no more work.
        QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), 1500);
    }

    void refusedSlaveAddressPutsTheAddressInForceBack() {
        open_window();
        // Keyboard focus moves only in an active window. Without this wait the field might never
        // lose the focus, and its check would not run.
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        auto* edit = child<QLineEdit>("Edit52");
        auto* other = child<QLineEdit>("Edit3");
        // Ctrl+A selects the old text so that the typing replaces it; otherwise "300" would be
        // added to the "1" already there. Moving the focus to Edit3 is what makes the field check
        // its entry.
        const auto type_and_leave = [&](const char* text) {
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, utf8(text));
            other->setFocus();
        };
        // The address is read under the lock of the communication state, which is released on
        // return. The cast lets QCOMPARE match it with a plain int and print it as a number.
        const auto address = [&] {
            auto lock = context_->communication.lock();
            return static_cast<int>(context_->communication.address);
        };
        // The same wrong entry is made twice, because putting the old address back must not stop
        // the next refusal from being reported. The number of boxes is expected to grow by one in
        // each round.
        for (int round = 1; round <= 2; ++round) {
            type_and_leave("300");
            QTRY_COMPARE_WITH_TIMEOUT(dialogs_->boxes().size(), std::size_t(round), 1000);
            QCOMPARE(QString::fromStdString(dialogs_->boxes().back().text),
                     QString("'300' is not a valid slave address (0..255)."));
            QCOMPARE(edit->text(), QString("1"));
            QCOMPARE(address(), 1);
        }
        // Text that is not a number is refused in the same way, which brings the count to three.
        type_and_leave("x");
        QTRY_COMPARE_WITH_TIMEOUT(dialogs_->boxes().size(), std::size_t{3}, 1000);
        QCOMPARE(edit->text(), QString("1"));
        type_and_leave("7");
        QCOMPARE(address(), 7);
        type_and_leave("256");
        QTRY_COMPARE_WITH_TIMEOUT(dialogs_->boxes().size(), std::size_t{4}, 1000);
        // 256 is the first value above the range. The field returns to 7, the last address
        // accepted, and not to the 1 it had at the start.
        QCOMPARE(edit->text(), QString("7"));
        QCOMPARE(address(), 7);
    }

    void messageBoxesHaveTheirIconsAndTitles() {
        // The texts come as a pair, Chinese first and then English, and false selects the Chinese
        // one. The "x" in the second place would show up if the wrong half were taken.
        const auto warning = app::make_message_box(ui::warning({"串口未打开！", "x"}, false));
        QCOMPARE(warning->icon(), QMessageBox::Warning);
        QCOMPARE(warning->windowTitle(), utf8("警告："));
        QCOMPARE(warning->text(), utf8("串口未打开！"));
        QCOMPARE(warning->standardButtons(), QMessageBox::Ok);
        // The box has no parent window, so application modality is what blocks the main window,
        // and the stay-on-top flag is what keeps the box from being hidden behind it.
        QCOMPARE(warning->windowModality(), Qt::ApplicationModal);
        QVERIFY(warning->parent() == nullptr);
        QVERIFY(warning->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

        const auto tips = app::make_message_box(ui::confirmation({"设置成功！", "x"}, false));
        QCOMPARE(tips->icon(), QMessageBox::Information);
        QCOMPARE(tips->windowTitle(), utf8("提示："));
        QCOMPARE(tips->windowModality(), Qt::ApplicationModal);
        QVERIFY(tips->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

        // The report and the plain box carry the application name as their title, so it has to be
        // set before they are made. It stays set for the rest of the process.
        QCoreApplication::setApplicationName("servocfg");
        const auto report = app::make_message_box(ui::error_report("Unable to write to /x"));
        QCOMPARE(report->icon(), QMessageBox::Critical);
        QCOMPARE(report->windowTitle(), QString("servocfg"));
        // The caller passes the sentence without its full stop, and error_report adds it.
        QCOMPARE(report->text(), QString("Unable to write to /x."));

        const auto plain = app::make_message_box(ui::plain({"线程创建失败！", "x"}, false));
        QCOMPARE(plain->icon(), QMessageBox::NoIcon);
        QCOMPARE(plain->windowTitle(), QString("servocfg"));
    }

    // With SERVOCFG_SCREENSHOT=<file.png> the window is saved as an image, and with
    // SERVOCFG_SCREENSHOT_PAGES=<folder> the window once for each page that has controls, that
    // page in front, as <folder>/servocfg_page_<N>.png, and the About window as
    // <folder>/servocfg_about.png. Then the same in English, switched by the menu:
    // <file>_en.png, <folder>/servocfg_en_page_<N>.png and servocfg_en_about.png. Run under Xvfb
    // with QT_QPA_PLATFORM=xcb to see real fonts.
    void screenshotOnRequest() {
        const QString path = qEnvironmentVariable("SERVOCFG_SCREENSHOT");
        const QString folder = qEnvironmentVariable("SERVOCFG_SCREENSHOT_PAGES");
        // With neither variable set the test counts as skipped, so an ordinary run writes no
        // images.
        if (path.isEmpty() && folder.isEmpty())
            QSKIP("neither SERVOCFG_SCREENSHOT nor SERVOCFG_SCREENSHOT_PAGES set");
        open_window();
        auto* pages = child<QTabWidget>("PageControl1");
        // Remembered because saving the pages moves the tabs: without going back to it, the
        // English picture of the whole window would show the last page saved.
        const int first_page = pages->currentIndex();
        // The empty suffix comes first, since the window starts in Chinese and is switched to
        // English only for the second pass.
        for (const QString& language : {QString(), QString("_en")}) {
            if (!language.isEmpty()) {
                child<QAction>("English1")->trigger();
                pages->setCurrentIndex(first_page);
            }
            if (!path.isEmpty()) {
                QString file = path;
                // The suffix goes in front of the extension: in "shot.png", eight characters long,
                // it is inserted at position 4 and gives "shot_en.png". A name without .png gets
                // it at the end.
                file.insert(file.endsWith(".png") ? file.size() - 4 : file.size(), language);
                QVERIFY2(window_->grab().save(file), qPrintable(file));
            }
            if (folder.isEmpty())
                continue;
            // The About window is opened and closed again in each pass, because its lines take the
            // language in force only when it opens.
            child<QAction>("N3")->trigger();
            const QString about_path =
                QDir(folder).filePath(QString("servocfg%1_about.png").arg(language));
            QVERIFY2(window_->form2().grab().save(about_path), qPrintable(about_path));
            window_->form2().close();
            for (int i = 0; i < pages->count(); ++i) {
                // A page without children would give an empty picture and is left out. The
                // numbering does not close up, so the number in a file name still matches the
                // page's TabSheet number.
                if (pages->widget(i)->children().isEmpty())
                    continue;
                pages->setCurrentIndex(i);
                const QString page_path = QDir(folder).filePath(
                    QString("servocfg%1_page_%2.png").arg(language).arg(i + 1));
                // Saving does not create the folder, so it has to exist beforehand; otherwise the
                // test fails here with the path in its message.
                QVERIFY2(window_->grab().save(page_path), qPrintable(page_path));
            }
        }
    }
};

// Creates the application object, which the widgets need before the first one is built, and then
// runs the slots in the order they are declared.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
