/*
 * Opens the real main window on a fake serial port and compares its register pages with tables
 * written out here. One test checks captions and their place beside a field, one the list entries
 * and start values, and one the geometry of every tab page. Each begins with open_window(), and
 * cleanup() takes the window down again, so no test sees values left by another. Widgets are found
 * by object name, while texts, selections and check marks are also read through the window's
 * bridge.
 */
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "app/qt/main_window.h"
#include "tests/support/fake_serial.h"
#include "tests/support/qt_text.h"
#include "tests/support/temp_dir.h"
#include "ui/memory_form.h"

// The register pages of the main window as the form defines them: captions, lists and start
// values, and a layout that shows every text whole.

class RegisterPagesTest : public QObject {
    Q_OBJECT

  private:
    TempDir dir_;
    FakeSerial serial_;
    std::unique_ptr<AppContext> context_;
    ui::MemoryForm dialogs_;
    // Declared last so that it is destroyed first: the window is built from the context, the
    // dialogs and the directory above, and the context from the serial port. A new member that the
    // window uses belongs before it.
    std::unique_ptr<app::MainWindow> window_;

    // Searches the whole window, nested widgets included, and gives null when no widget has both
    // this name and this type. A wrong type in the call therefore looks just like a missing
    // widget.
    template <typename T>
    T* child(const char* name) {
        return window_->findChild<T*>(utf8(name));
    }
    // The context has to exist before the window that is built on it. Waiting until the window is
    // exposed matters for the geometry checks, since the layout has not settled its final sizes
    // before the window is shown.
    void open_window() {
        context_ = std::make_unique<AppContext>(serial_);
        window_ = std::make_unique<app::MainWindow>(*context_, dialogs_, dir_.path());
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

  private Q_SLOTS:
    // Qt Test calls this slot after every test function, also after one that failed. The window
    // goes first because it was constructed with a reference to the context.
    void cleanup() {
        window_.reset();
        context_.reset();
    }

    void registerPagesHoldTheirCaptionsWithFormTexts() {
        // Captions, units and buttons with their form texts, each on its page and on the row of
        // the field it names: a caption just before its field, a unit just after it.
        open_window();
        // Says on which side of its field a control stands. Alone is for buttons and check boxes
        // that name no field; their field is null, so the loop must leave them before it looks the
        // field up.
        enum Side { Before, After, Alone };
        struct Caption {
            const char* page;
            const char* control;
            const char* text;
            const char* field;
            Side side;
        };
        // A label between two fields has two rows: Label161, the dash of a range, comes after
        // Edit22 and before Edit23. The field may itself be a label, as in the PI rows, where the
        // heading Label90 stands before Label166 and that one before Edit29. So each link of such
        // a chain is checked on its own.
        const Caption captions[] = {
            {"TabSheet2", "Label53", "额定电流(A)", "Edit6", Before},
            {"TabSheet2", "Label54", "最大负载电流(A)", "Edit7", Before},
            {"TabSheet2", "Label66", "减速器减速比", "Edit18", Before},
            {"TabSheet2", "Label160", ":1", "Edit18", After},
            {"TabSheet2", "Label57", "默认转速(RPM)", "Edit10", Before},
            {"TabSheet2", "Label59", "最大转速(RPM)", "Edit12", Before},
            {"TabSheet2", "Label58", "默认加速加速度(RPM/S)", "Edit11", Before},
            {"TabSheet2", "Label60", "最大加速加速度(RPM/S)", "Edit13", Before},
            {"TabSheet2", "Label61", "默认减速加速度(RPM/S)", "Edit14", Before},
            {"TabSheet2", "Label62", "最大减速加速度(RPM/S)", "Edit15", Before},
            {"TabSheet2", "Label63", "位置控制允许误差", "Edit16", Before},
            {"TabSheet2", "Label64", "脉冲", "Edit16", After},
            {"TabSheet2", "CheckBox9", "位置控制超调后进行校正", nullptr, Alone},
            {"TabSheet2", "Label65", "电机极对数(对)", "Edit17", Before},
            {"TabSheet2", "Label68", "速度闭环方式", "ComboBox4", Before},
            {"TabSheet2", "Label69", "电机相序数据", "Edit37", Before},
            {"TabSheet2", "Label102", "电机学习状态", "ComboBox8", Before},
            {"TabSheet2", "Label55", "最小转速(RPM)", "Edit8", Before},
            {"TabSheet2", "Label56", "过流关闭电流(A)", "Edit9", Before},
            {"TabSheet2", "Button9", "读    取", nullptr, Alone},
            {"TabSheet2", "Button10", "设    置", nullptr, Alone},
            {"TabSheet3", "Label70", "限位触发极性", "ComboBox6", Before},
            {"TabSheet3", "Label71", "数字信号极性", "ComboBox7", Before},
            {"TabSheet3", "Label75", "脉冲信号倍率", "Edit20", Before},
            {"TabSheet3", "Label76", "模拟信号范围", "Edit22", Before},
            {"TabSheet3", "Label161", "-", "Edit22", After},
            {"TabSheet3", "Label161", "-", "Edit23", Before},
            {"TabSheet3", "Label162", "mV", "Edit23", After},
            {"TabSheet3", "Label77", "逻辑电平阀值(mV)", "Edit21", Before},
            {"TabSheet3", "Label80", "模拟信号调整y=", "Edit24", Before},
            {"TabSheet3", "Label163", "x+", "Edit24", After},
            {"TabSheet3", "Label163", "x+", "Edit25", Before},
            {"TabSheet3", "Label164", "mV", "Edit25", After},
            {"TabSheet3", "Label83", "电压比较死区(mV)", "Edit26", Before},
            {"TabSheet3", "Label84", "串口波特率", "ComboBox11", Before},
            {"TabSheet3", "Label85", "检验方式", "ComboBox12", Before},
            {"TabSheet3", "Label86", "通信中断", "Edit27", Before},
            {"TabSheet3", "Label88", "秒制动", "Edit27", After},
            {"TabSheet3", "Label87", "堵转", "Edit28", Before},
            {"TabSheet3", "Label89", "毫秒停机", "Edit28", After},
            {"TabSheet3", "Label165", "OUT1输出方式", "ComboBox9", Before},
            {"TabSheet3", "Label132", "运行模式", "ComboBox17", Before},
            {"TabSheet3", "Label133", "控制方式", "ComboBox18", Before},
            {"TabSheet3", "Label131", "逻辑电平类型", "ComboBox16", Before},
            {"TabSheet3", "Label130", "设备地址", "Edit53", Before},
            {"TabSheet3", "Button11", "读    取", nullptr, Alone},
            {"TabSheet3", "Button12", "设    置", nullptr, Alone},
            {"TabSheet4", "Label90", "速度 PI 参数：", "Label166", Before},
            {"TabSheet4", "Label166", "Kp", "Edit29", Before},
            {"TabSheet4", "Label167", "Ki", "Edit30", Before},
            {"TabSheet4", "Label168", "Kd", "Edit57", Before},
            {"TabSheet4", "Label93", "D轴 PI 参数：", "Label169", Before},
            {"TabSheet4", "Label169", "Kp", "Edit31", Before},
            {"TabSheet4", "Label170", "Ki", "Edit32", Before},
            {"TabSheet4", "Label171", "Kd", "Edit58", Before},
            {"TabSheet4", "Label96", "Q轴(扭矩) PI 参数：", "Label172", Before},
            {"TabSheet4", "Label172", "Kp", "Edit33", Before},
            {"TabSheet4", "Label173", "Ki", "Edit34", Before},
            {"TabSheet4", "Label174", "Kd", "Edit62", Before},
            {"TabSheet4", "Label99", "位置 PI 参数：", "Label175", Before},
            {"TabSheet4", "Label175", "Kp", "Edit35", Before},
            {"TabSheet4", "Label176", "Ki", "Edit36", Before},
            {"TabSheet4", "Label177", "Kd", "Edit63", Before},
            {"TabSheet4", "Button13", "读    取", nullptr, Alone},
            {"TabSheet4", "Button14", "设    置", nullptr, Alone},
            {"TabSheet5", "Label104", "复位模式", "ComboBox13", Before},
            {"TabSheet5", "Label105", "总行程", "Edit41", Before},
            {"TabSheet5", "Label110", "脉冲", "Edit41", After},
            {"TabSheet5", "Label109", "复位速度", "Edit39", Before},
            {"TabSheet5", "Label178", "RPM", "Edit39", After},
            {"TabSheet5", "Label111", "复位扭矩", "Edit42", Before},
            {"TabSheet5", "Label179", "mA", "Edit42", After},
            {"TabSheet5", "Label113", "输入误差范围", "Edit43", Before},
            {"TabSheet5", "Label180", "%", "Edit43", After},
            {"TabSheet5", "CheckBox10", "限位后重新复位", nullptr, Alone},
            {"TabSheet5", "CheckBox2", "掉电位置记忆", nullptr, Alone},
            {"TabSheet5", "Label74", "正转预设值", "Edit19", Before},
            {"TabSheet5", "Label72", "反转预设值", "Edit38", Before},
            {"TabSheet5", "Label181", "驱动模式", "ComboBox21", Before},
            {"TabSheet5", "Label182", "扭矩信号输出值", "Edit56", Before},
            {"TabSheet5", "Label183", "mA", "Edit56", After},
            {"TabSheet5", "Label184", "锁相电流", "Edit64", Before},
            {"TabSheet5", "Label185", "mA", "Edit64", After},
            {"TabSheet5", "Button18", "读    取", nullptr, Alone},
            {"TabSheet5", "Button19", "设    置", nullptr, Alone},
            {"TabSheet7", "Label5", "寄存器1", "Edit44", Before},
            {"TabSheet7", "Label120", "寄存器2", "Edit45", Before},
            {"TabSheet7", "Label121", "寄存器3", "Edit46", Before},
            {"TabSheet7", "Label122", "寄存器4", "Edit47", Before},
            {"TabSheet7", "Label123", "寄存器5", "Edit48", Before},
            {"TabSheet7", "Label124", "寄存器6", "Edit49", Before},
            {"TabSheet7", "Label125", "寄存器7", "Edit50", Before},
            {"TabSheet7", "Label126", "寄存器8", "Edit51", Before},
            {"TabSheet7", "Label127", "起始寄存器", "ComboBox14", Before},
            {"TabSheet7", "Label128", "数量", "ComboBox15", Before},
            {"TabSheet7", "Button2", "读    取", nullptr, Alone},
            {"TabSheet7", "Button3", "设    置", nullptr, Alone},
        };
        // In pixels, measured from the last column of the left widget to the first column of the
        // right one. QRect::right() is left + width - 1, so widgets that touch are 1 apart and a
        // distance of 8 leaves 7 free columns between them.
        constexpr int kMostApart = 8;
        for (const auto& caption : captions) {
            auto* page = child<QWidget>(caption.page);
            // Searching from the page and not from the window also proves that the control sits on
            // the page named in the table.
            auto* control = page->findChild<QWidget*>(caption.control);
            QVERIFY2(control != nullptr, caption.control);
            QCOMPARE(QString::fromStdString(window_->bridge().text(caption.control)),
                     utf8(caption.text));
            if (caption.side == Alone)
                continue;
            auto* field = page->findChild<QWidget*>(caption.field);
            QVERIFY2(field != nullptr, caption.field);
            // Puts the pair into the expected reading order, so one set of checks serves both
            // sides. For Label64, which comes after Edit16, left is Edit16 and right is Label64.
            // Both rectangles are relative to the parent widget and can be compared only when the
            // two share one.
            const QRect left = (caption.side == Before ? control : field)->geometry();
            const QRect right = (caption.side == Before ? field : control)->geometry();
            const QByteArray pair = QByteArray(caption.control) + " / " + caption.field;
            // Centres are whole pixels, so two widgets of different height centred on one row can
            // differ by 1 through rounding: from y 0, height 20 has its centre at 9 and height 21
            // at 10.
            QVERIFY2(std::abs(left.center().y() - right.center().y()) <= 1, pair);
            // The first half demands the right order without a shared column, the second limits
            // the gap. Without the first, a swapped pair would pass, since its distance is
            // negative.
            QVERIFY2(left.right() < right.left() && right.left() - left.right() <= kMostApart,
                     pair);
        }
    }

    void registerPagesStartWithFormItemsAndNoValues() {
        open_window();
        auto& bridge = window_->bridge();
        const QStringList numbers = {"1", "2", "3", "4", "5", "6", "7", "8"};
        // The two entries shared by ComboBox6 and ComboBox7, which add one and two entries of
        // their own after them. The order counts, because the lists are compared entry by entry.
        const QStringList levels = {utf8("低电平/闭合"), utf8("高电平/断开")};
        struct List {
            const char* control;
            QStringList items;
            // The expected selection at start: -1 means that nothing is selected, which holds for
            // every list except ComboBox14 and ComboBox15. Those two start on their first entry,
            // the text 1.
            int index;
        };
        const List lists[] = {
            {"ComboBox4", {utf8("单速度闭环"), utf8("速度电流双闭环")}, -1},
            {"ComboBox8", {utf8("未学习"), utf8("已学习")}, -1},
            {"ComboBox6", levels + QStringList{utf8("禁用限位")}, -1},
            {"ComboBox7", levels + QStringList{utf8("下降沿/闭合瞬间"), utf8("上升沿/断开瞬间")},
             -1},
            {"ComboBox11", {"9600", "19200", "38400", "57600", "115200"}, -1},
            {"ComboBox12",
             {utf8("无+1停止位"), utf8("偶+1停止位"), utf8("奇+1停止位"), utf8("无+2停止位")},
             -1},
            {"ComboBox9",
             {utf8("不输出"), utf8("长输出"), utf8("位置完成信号"), utf8("故障信号"),
              utf8("FG信号"), utf8("停机信号"), utf8("扭矩达到信号"), utf8("用户编程"),
              utf8("通讯控制")},
             -1},
            {"ComboBox17", {utf8("速度闭环"), utf8("力矩闭环"), utf8("位置闭环")}, -1},
            {"ComboBox18",
             {utf8("单电位器"), utf8("双电位器独立"), utf8("双电位器协同"), utf8("单模拟信号"),
              utf8("差分模拟信号"), utf8("双模拟信号独立"), utf8("双模拟信号协同"), utf8("PWM信号"),
              utf8("频率信号"), utf8("脉冲信号"), utf8("预设单信号"), utf8("预设双信号"),
              utf8("遥感PWM")},
             -1},
            {"ComboBox16", {utf8("开关量"), utf8("逻辑电平")}, -1},
            {"ComboBox13",
             {utf8("不复位"), utf8("SQ1复位"), utf8("SQ2复位"), utf8("正向堵转复位"),
              utf8("反向堵转复位"), utf8("限位行程学习"), utf8("堵转行程学习")},
             -1},
            {"ComboBox21", {utf8("方波驱动"), utf8("FOC驱动")}, -1},
            {"ComboBox14", numbers, 0},
            {"ComboBox15", numbers, 0},
        };
        // Collects the names that were checked, so that the loop over the pages can report a combo
        // box that is on a page but has no row in the table. A new combo box therefore needs a row
        // here.
        QStringList listed;
        for (const auto& list : lists) {
            auto* combo = child<QComboBox>(list.control);
            QVERIFY2(combo != nullptr, list.control);
            // A list that could be edited would take text outside its entries, for which there is
            // no index.
            QVERIFY2(!combo->isEditable(), list.control);
            QCOMPARE(items_of(*combo), list.items);
            QCOMPARE(bridge.selected_index(list.control), list.index);
            listed << list.control;
        }

        // Everything else on the pages: no value until a read, the general registers 0.
        for (const char* page : {"TabSheet2", "TabSheet3", "TabSheet4", "TabSheet5", "TabSheet7"}) {
            const QString start = QString(page) == "TabSheet7" ? "0" : "";
            for (const auto* combo : child<QWidget>(page)->findChildren<QComboBox*>())
                QVERIFY2(listed.contains(combo->objectName()), qPrintable(combo->objectName()));
            // The search goes down through all levels, hence the parent test below: only a line
            // edit placed directly on the page counts as a field with a start value.
            for (const auto* edit : child<QWidget>(page)->findChildren<QLineEdit*>()) {
                if (edit->parent() != child<QWidget>(page))
                    continue;  // a combo box's own line edit
                QCOMPARE(edit->text(), start);
                // An empty field must still accept input, so a value can be typed before anything
                // has been read.
                QVERIFY2(edit->isEnabled() && !edit->isReadOnly(), qPrintable(edit->objectName()));
            }
            for (const auto* box : child<QWidget>(page)->findChildren<QCheckBox*>())
                QVERIFY2(!bridge.checked(box->objectName().toStdString()),
                         qPrintable(box->objectName()));
        }
    }

    // Goes through every tab of PageControl1, not only the register pages, so a control added to
    // any page has to meet these rules too.
    void pageControlsFitTheirPageWithoutOverlapOrClippedText() {
        open_window();
        auto* pages = child<QTabWidget>("PageControl1");
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);  // a page is sized when it comes to the front
            QWidget* page = pages->widget(i);
            // Direct children only, because the inner parts of a composite widget lie inside it
            // and would count as overlaps. Their geometry is relative to the page, which is what
            // makes the comparison with page->rect() valid.
            const auto controls = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            for (int a = 0; a < controls.size(); ++a) {
                const QString name = controls[a]->objectName();
                const QRect at = controls[a]->geometry();
                // The whole rectangle has to lie inside, edges included. The message gives
                // position, size and page size, enough to see which side sticks out.
                QVERIFY2(page->rect().contains(at),
                         qPrintable(QString("%1 %2,%3 %4x%5 outside %6x%7")
                                        .arg(name)
                                        .arg(at.x())
                                        .arg(at.y())
                                        .arg(at.width())
                                        .arg(at.height())
                                        .arg(page->width())
                                        .arg(page->height())));
                // Starting after a compares each pair once: four controls make six comparisons.
                for (int b = a + 1; b < controls.size(); ++b) {
                    // Rectangles intersect only when they share a pixel. A control at x 0 with
                    // width 10 covers columns 0 to 9, so a neighbour starting at 10 touches it and
                    // still passes.
                    QVERIFY2(!at.intersects(controls[b]->geometry()),
                             qPrintable(name + " overlaps " + controls[b]->objectName()));
                }
                // The size hint of a text control is what its text needs.
                if (qobject_cast<QLabel*>(controls[a]) ||
                    qobject_cast<QAbstractButton*>(controls[a]) ||
                    qobject_cast<QComboBox*>(controls[a])) {
                    // Only the width is compared, and only for labels, buttons and combo boxes;
                    // line edits are left out because their hint does not follow their text.
                    QVERIFY2(at.width() >= controls[a]->sizeHint().width(), qPrintable(name));
                }
            }
        }
    }
};

// Defines main(), which creates the application object and runs the private slots as tests. The
// moc file included after it is needed because a class with Q_OBJECT is declared in this source
// file and not in a header.
QTEST_MAIN(RegisterPagesTest)
#include "register_pages_test.moc"
