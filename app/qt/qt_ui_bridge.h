#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <variant>

#include "ui/dialogs.h"
#include "ui/form_view.h"
#include "ui/ui_sink.h"

class QWidget;

namespace app {

// Carries the core's control updates and message boxes to the widgets, and reads the form
// for the core.
//
// Threading rules:
// - update() and show() may be called from any thread. Everything goes into one queue and
//   is carried out on the UI thread in the order made: a box and the updates made after it
//   stay behind it until it is dismissed.
// - Called on the UI thread, update() and show() drain the queue at once, so the core can
//   read back what it just set and a box returns when dismissed. The one exception: while
//   the queue is being drained (a box's nested event loop is running, or a signal of an
//   applied update re-entered the core) new items wait their turn in the queue.
// - show(box, true) from another thread blocks until the box was dismissed or release()
//   was called. show(box, false) only posts it. The receive context must never wait.
// - release(), at exit on the UI thread, drops what is queued, returns every waiting
//   show() at once and turns later calls into no-ops; the bridge itself must outlive every
//   thread that may still call it.
// - FormView reads are UI thread only.
//
// Controls are found by objectName under the main window. Names of the extra windows
// (Form1, Form2) name those windows; a control of an extra window is addressed as
// "Form2.Label1" (the About window reuses names of the main window), and an unqualified
// name that the main window lacks is looked up in the extra windows.
class QtUiBridge final : public QObject, public ui::UiSink, public ui::FormView {
    Q_OBJECT

  public:
    QtUiBridge(QWidget& main_window, ui::Dialogs& dialogs);
    ~QtUiBridge() override;

    void add_window(QWidget& window);

    void update(ui::ControlUpdate change) override;
    void show(ui::MessageBox box, bool wait) override;

    [[nodiscard]] std::string text(std::string_view control) const override;
    [[nodiscard]] int selected_index(std::string_view control) const override;
    [[nodiscard]] bool checked(std::string_view control) const override;

    void release();
    [[nodiscard]] bool released() const;

    // The control with that form name, or nullptr.
    [[nodiscard]] QObject* find(std::string_view name) const;

  private:
    struct Waiter {
        bool done = false;
    };
    struct Item {
        std::variant<ui::ControlUpdate, ui::MessageBox> what;
        std::shared_ptr<Waiter> waiter;  // set for a box whose caller waits
    };

    void enqueue(Item item);
    void drain();
    [[nodiscard]] bool next(Item& item);
    void finish(const Item& item);
    void carry_out(const Item& item);
    [[nodiscard]] bool on_ui_thread() const;
    [[nodiscard]] QObject* search(const QString& name) const;

    QWidget& main_window_;
    ui::Dialogs& dialogs_;
    QList<QPointer<QWidget>> windows_;
    mutable QHash<QString, QPointer<QObject>> cache_;

    mutable std::mutex mutex_;
    std::condition_variable dismissed_;
    std::deque<Item> queue_;
    bool released_ = false;
    bool drain_posted_ = false;
    bool draining_ = false;  // UI thread only
};

}  // namespace app
