#pragma once

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "app/qt/control_applier.h"
#include "app/qt/qt_ui_bridge.h"

using ui::ControlUpdate;

// A box is "open" while message() runs its callback, which stands for the operator: it
// spins the event loop with QTest::qWaitFor like a modal box's nested loop, and returning
// dismisses the box. Each box records what Label28 showed when it appeared.
class ScriptedDialogs final : public ui::Dialogs {
  public:
    void message(const ui::MessageBox& box) override {
        const QString text = QString::fromStdString(box.text);
        texts.push_back(text);
        label_at_box.push_back(label != nullptr ? label->text() : QString());
        events << "open " + text;
        max_depth = std::max(max_depth, ++depth);
        if (on_box)
            on_box(text);
        --depth;
        events << "close " + text;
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
    QStringList events;
    int depth = 0;
    int max_depth = 0;
    std::function<void(const QString&)> on_box;
};

// Where a box comes from: an operator command on the UI thread, the receive context
// (posted, nobody waits) or the worker (waits until dismissed).
enum class Source { UiThread, Posted, Worker };

// Threads of a test, joined before the bridge goes even when a check fails early.
class Threads {
  public:
    ~Threads() { join(); }
    template <typename F>
    void start(F&& body) {
        threads_.emplace_back(std::forward<F>(body));
    }
    void join() {
        for (auto& thread : threads_) {
            if (thread.joinable())
                thread.join();
        }
        threads_.clear();
    }

  private:
    std::vector<std::thread> threads_;
};

// True when every entry of applied appears in made, in the same order.
inline bool in_order(const QStringList& applied, const QStringList& made) {
    qsizetype at = 0;
    for (const QString& entry : applied) {
        while (at < made.size() && made[at] != entry)
            ++at;
        if (at == made.size())
            return false;
        ++at;
    }
    return true;
}

inline constexpr int kDeadlineMs = 10000;

Q_DECLARE_METATYPE(Source)

// A real bridge over a small widget tree with the names of the main window, and an About
// window that reuses one of them. Test classes call build() and tear_down() from their
// init() and cleanup().
class UiBridgeRig {
  protected:
    QWidget* root_ = nullptr;
    QWidget* form2_ = nullptr;
    ScriptedDialogs* dialogs_ = nullptr;
    app::QtUiBridge* bridge_ = nullptr;
    QStringList changes_;  // "Edit1=text" for every text change of Edit1 and Edit2
    std::atomic<int> worker_returns_{0};

    template <typename T>
    T* child(const char* name) {
        return qobject_cast<T*>(bridge_->find(name));
    }
    QString text_of(const char* name) { return QString::fromStdString(bridge_->text(name)); }

    // Raises a box from source; from the UI thread it returns once the box was dismissed.
    void raise(Source source, const std::string& text, Threads& threads) {
        switch (source) {
            case Source::UiThread:
                bridge_->show({ui::BoxKind::ErrorReport, {}, text}, true);
                break;
            case Source::Posted:
                threads.start([this, text] {
                    bridge_->show({ui::BoxKind::Confirmation, "提示：", text}, false);
                });
                break;
            case Source::Worker:
                threads.start([this, text] {
                    bridge_->show({ui::BoxKind::Warning, "警告：", text}, true);
                    ++worker_returns_;
                });
                break;
        }
    }

    // Returns once the bridge has reached every box made so far: a marker update made by a
    // fresh thread after they were queued comes behind them.
    bool bridge_reached_boxes(std::size_t boxes, const QString& marker) {
        if (!QTest::qWaitFor([&] { return bridge_->backlog().boxes >= boxes; }, kDeadlineMs))
            return false;
        std::thread([&] {
            bridge_->update(ControlUpdate::set_text("Label1", marker.toStdString()));
        }).join();
        return QTest::qWaitFor([&] { return text_of("Label1") == marker; }, kDeadlineMs);
    }

    void build() {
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
        for (const char* name : {"Edit1", "Edit2", "Edit3"}) {
            auto* edit = new QLineEdit(root_);
            edit->setObjectName(name);
            QObject::connect(edit, &QLineEdit::textChanged, root_,
                             [this, name](const QString& text) {
                                 changes_ << QString("%1=%2").arg(name, text);
                             });
        }
        (new QPlainTextEdit(root_))->setObjectName("Memo1");
        (new QProgressBar(root_))->setObjectName("ProgressBar1");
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
        changes_.clear();
        worker_returns_ = 0;
    }

    void tear_down() {
        delete bridge_;
        delete dialogs_;
        delete root_;
    }
};
