#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <atomic>
#include <functional>
#include <thread>

#include "app/qt/control_applier.h"
#include "app/qt/qt_ui_bridge.h"

using ui::ControlUpdate;

namespace {

// Boxes are "shown" by running a callback in their place, as a modal box's nested event
// loop would; each box records what Label28 showed while it was up.
class ScriptedDialogs final : public ui::Dialogs {
  public:
    void message(const ui::MessageBox& box) override {
        texts.push_back(QString::fromStdString(box.text));
        label_at_box.push_back(label != nullptr ? label->text() : QString());
        if (on_box)
            on_box();
    }
    std::optional<std::string> open_file(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> save_file(const std::string&, const std::string&) override {
        return std::nullopt;
    }

    QLabel* label = nullptr;
    QStringList texts;
    QStringList label_at_box;
    std::function<void()> on_box;
};

}  // namespace

class UiBridgeTest : public QObject {
    Q_OBJECT

  private:
    QWidget* root_ = nullptr;
    QWidget* form2_ = nullptr;
    ScriptedDialogs* dialogs_ = nullptr;
    app::QtUiBridge* bridge_ = nullptr;

    template <typename T>
    T* child(const char* name) {
        return qobject_cast<T*>(bridge_->find(name));
    }

  private Q_SLOTS:
    void init() {
        root_ = new QWidget;
        root_->setObjectName("mainform");
        auto* label = new QLabel("--", root_);
        label->setObjectName("Label28");
        (new QLabel("main", root_))->setObjectName("Label1");
        auto* inner = new QWidget(root_);  // a control nested deeper
        auto* combo = new QComboBox(inner);
        combo->setObjectName("ComboBox2");
        combo->addItems({"9600", "19200", "38400", "57600", "115200"});
        auto* group = new QGroupBox("启动方式", root_);
        group->setObjectName("RadioGroup1");
        app::set_radio_items(*group, {"a", "b", "c"});
        auto* tabs = new QTabWidget(root_);
        tabs->setObjectName("PageControl1");
        for (int i = 1; i <= 3; ++i) {
            auto* page = new QWidget;
            page->setObjectName(QString("TabSheet%1").arg(i));
            tabs->addTab(page, QString("page %1").arg(i));
        }
        auto* edit = new QLineEdit(root_);
        edit->setObjectName("Edit3");
        auto* action = new QAction("English", root_);
        action->setObjectName("English1");
        form2_ = new QWidget(root_, Qt::Window);
        form2_->setObjectName("Form2");
        (new QLabel("about", form2_))->setObjectName("Label1");
        (new QLabel("only here", form2_))->setObjectName("Label107");

        dialogs_ = new ScriptedDialogs;
        dialogs_->label = label;
        bridge_ = new app::QtUiBridge(*root_, *dialogs_);
        bridge_->add_window(*form2_);
    }

    void cleanup() {
        delete bridge_;
        delete dialogs_;
        delete root_;
    }

    void updatesOnTheUiThreadApplyAtOnce() {
        bridge_->update(ControlUpdate::select("ComboBox2", 3));
        QCOMPARE(bridge_->selected_index("ComboBox2"), 3);
        bridge_->update(ControlUpdate::select("ComboBox2", 7));
        QCOMPARE(bridge_->selected_index("ComboBox2"), -1);

        QCOMPARE(bridge_->selected_index("RadioGroup1"), -1);
        bridge_->update(ControlUpdate::select("RadioGroup1", 2));
        QCOMPARE(bridge_->selected_index("RadioGroup1"), 2);
        bridge_->update(ControlUpdate::select("RadioGroup1", -1));
        QCOMPARE(bridge_->selected_index("RadioGroup1"), -1);
        bridge_->update(ControlUpdate::set_items("RadioGroup1", {"x", "y"}));
        QCOMPARE(child<QGroupBox>("RadioGroup1")
                     ->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly)
                     .size(),
                 2);
        bridge_->update(ControlUpdate::select("RadioGroup1", 1));
        QCOMPARE(bridge_->selected_index("RadioGroup1"), 1);
        bridge_->update(ControlUpdate::set_text("RadioGroup1", "Start mode"));
        QCOMPARE(bridge_->text("RadioGroup1"), std::string("Start mode"));

        bridge_->update(ControlUpdate::set_items("ComboBox2", {"a", "b"}));
        QCOMPARE(child<QComboBox>("ComboBox2")->count(), 2);
        QCOMPARE(bridge_->selected_index("ComboBox2"), -1);

        bridge_->update(ControlUpdate::select("PageControl1", 2));
        QCOMPARE(bridge_->selected_index("PageControl1"), 2);
        bridge_->update(ControlUpdate::set_text("TabSheet2", "Motor para"));
        QCOMPARE(child<QTabWidget>("PageControl1")->tabText(1), QString("Motor para"));
        QCOMPARE(bridge_->text("TabSheet2"), std::string("Motor para"));

        bridge_->update(ControlUpdate::set_text("mainform", "Title"));
        QCOMPARE(root_->windowTitle(), QString("Title"));
        bridge_->update(ControlUpdate::set_text("English1", "E"));
        QCOMPARE(child<QAction>("English1")->text(), QString("E"));
        bridge_->update(ControlUpdate::set_text("Edit3", "-300"));
        QCOMPARE(bridge_->text("Edit3"), std::string("-300"));
        bridge_->update(ControlUpdate::enable("Edit3", false));
        QVERIFY(!child<QLineEdit>("Edit3")->isEnabled());
    }

    void namesOfExtraWindowsAreQualified() {
        bridge_->update(ControlUpdate::set_text("Label1", "send"));
        bridge_->update(ControlUpdate::set_text("Form2.Label1", "Version：V1.3"));
        QCOMPARE(bridge_->text("Label1"), std::string("send"));
        QCOMPARE(bridge_->text("Form2.Label1"), std::string("Version：V1.3"));
        QCOMPARE(bridge_->text("Label107"), std::string("only here"));
        bridge_->update(ControlUpdate::show("Form2", true));
        QVERIFY(form2_->isVisible());
        bridge_->update(ControlUpdate::show("Form2", false));
        QVERIFY(!form2_->isVisible());
        // Unknown names are skipped.
        bridge_->update(ControlUpdate::set_text("Label999", "x"));
        QCOMPARE(bridge_->text("Label999"), std::string());
    }

    void updatesFromAnotherThreadKeepTheirOrderAroundABox() {
        QStringList label_during_box;
        dialogs_->on_box = [&] {
            if (dialogs_->texts.size() == 1) {
                // Posted while the first box is up: its drain request arrives inside the
                // box's nested event loop and must wait behind everything queued before.
                std::thread([&] {
                    bridge_->update(ControlUpdate::set_text("Label28", "during"));
                }).join();
            }
            QTest::qWait(50);
            label_during_box << dialogs_->label->text();
        };
        std::thread worker([&] {
            for (int i = 0; i < 100; ++i) {
                bridge_->update(ControlUpdate::set_text("Label28", std::to_string(i)));
            }
            bridge_->update(ControlUpdate::set_items("ComboBox2", {"a", "b", "c"}));
            bridge_->update(ControlUpdate::select("ComboBox2", 2));
            bridge_->show({ui::BoxKind::Warning, "警告：", "first"}, false);
            bridge_->update(ControlUpdate::set_text("Label28", "after"));
            bridge_->show({ui::BoxKind::Warning, "警告：", "second"}, false);
        });
        worker.join();
        QTRY_COMPARE(dialogs_->texts.size(), 2);
        QCOMPARE(dialogs_->texts, QStringList({"first", "second"}));
        QCOMPARE(dialogs_->label_at_box, QStringList({"99", "after"}));
        QCOMPARE(label_during_box, QStringList({"99", "after"}));
        QCOMPARE(bridge_->selected_index("ComboBox2"), 2);
        QTRY_COMPARE(bridge_->text("Label28"), std::string("during"));
    }

    void aWaitingWorkerReturnsWhenTheBoxIsDismissed() {
        std::atomic<bool> returned{false};
        bool returned_while_up = true;
        dialogs_->on_box = [&] {
            QTest::qWait(50);
            returned_while_up = returned;
        };
        std::thread worker([&] {
            bridge_->show({ui::BoxKind::Warning, "警告：", "通信超时！"}, true);
            returned = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(returned, 10000);
        worker.join();
        QVERIFY(!returned_while_up);
        QCOMPARE(dialogs_->texts, QStringList({"通信超时！"}));
    }

    void releaseLetsAWaitingWorkerGoWhileItsBoxIsUp() {
        std::atomic<bool> returned{false};
        bool returned_while_up = false;
        dialogs_->on_box = [&] {
            // The window closes while the worker's box is still up.
            bridge_->release();
            returned_while_up = QTest::qWaitFor([&] { return returned.load(); }, 10000);
        };
        std::thread worker([&] {
            bridge_->show({ui::BoxKind::Warning, "警告：", "通信超时！"}, true);
            returned = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(returned, 10000);
        worker.join();
        QVERIFY(returned_while_up);

        // After release nothing is shown and nobody waits.
        std::thread late([&] {
            bridge_->show({ui::BoxKind::Warning, "警告：", "late"}, true);
            bridge_->update(ControlUpdate::set_text("Label28", "late"));
        });
        late.join();
        QCoreApplication::processEvents();
        QCOMPARE(dialogs_->texts.size(), 1);
        QVERIFY(bridge_->text("Label28") != "late");
    }
};

QTEST_MAIN(UiBridgeTest)
#include "ui_bridge_test.moc"
