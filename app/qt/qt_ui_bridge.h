#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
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
// - update() and show() may be called from any thread. Everything is carried out on the UI
//   thread; updates made on the UI thread are applied at once (unless an update is being
//   applied further up the stack: then it takes its turn), so the core reads back what it
//   just set.
// - Updates are never held back by a box: they are applied as soon as the UI thread's
//   event loop runs, also inside the nested event loop of an open box, in the order made.
//   Only a thread that waits on its box is held, by itself, so its later updates come after
//   that box. A box appears after every update made before it; updates made after a box
//   may appear before it does when it has to wait for its turn.
// - Boxes are shown one at a time, in the order made: a box that arrives while another is
//   open waits until that one is dismissed, then it is shown from the event loop. The one
//   exception is a box raised on the UI thread while another box is open (a handler run
//   from inside that box's event loop) or while an update is being applied: its caller
//   needs it modal before returning and the box below cannot close first, so it is shown
//   at once on top.
// - show(box, true) from another thread blocks until its box was dismissed or release()
//   was called. show(box, false) only posts it. The receive context must never wait.
//   On the UI thread show() returns when the box was dismissed, after the boxes made
//   before it (unless the exception above applies); update() there never opens a box.
// - Bound: a new update drops the pending one of the same kind to the same control made
//   since the last pending box (the screen would only have flickered through it) and
//   goes to the end of the queue. What is applied is always what was made, in the order
//   made, less superseded updates, so the final state is the same and the backlog stays
//   within controls × kinds whatever the operator leaves open. Past kMaxPendingUpdates
//   the oldest pending update is dropped and a warning logged. Boxes are never dropped.
// - release(), at exit on the UI thread, drops what is queued, returns every waiting
//   show() at once and turns later calls into no-ops; the bridge itself must outlive every
//   thread that may still call it. A box already open stays until it is dismissed.
// - FormView reads are UI thread only.
//
// Controls are found by objectName under the main window. Names of the extra windows
// (Form1, Form2) name those windows; a control of an extra window is addressed as
// "Form2.Label1" (the About window reuses names of the main window), and an unqualified
// name that the main window lacks is looked up in the extra windows.
class QtUiBridge final : public QObject, public ui::UiSink, public ui::FormView {
    Q_OBJECT

  public:
    // Far above the controls × kinds that the form has, so coalescing alone keeps the
    // queue below it; the cap only guards against a caller inventing names.
    static constexpr std::size_t kMaxPendingUpdates = 1024;

    struct Backlog {
        std::size_t updates = 0;  // made, not yet applied
        std::size_t boxes = 0;    // made, not yet shown
    };

    QtUiBridge(QWidget& main_window, ui::Dialogs& dialogs);
    ~QtUiBridge() override;

    void add_window(QWidget& window);
    // A window made on first use: `make` runs (and the window it returns joins the others)
    // the first time the window `name` or one of its controls ("name.control") is asked for.
    void add_window_on_demand(const QString& name, std::function<QWidget&()> make);

    void update(ui::ControlUpdate change) override;
    void update_all(std::vector<ui::ControlUpdate> changes) override;
    void show(ui::MessageBox box, bool wait) override;

    [[nodiscard]] std::string text(std::string_view control) const override;
    [[nodiscard]] int selected_index(std::string_view control) const override;
    [[nodiscard]] bool checked(std::string_view control) const override;

    void release();
    [[nodiscard]] bool released() const;
    [[nodiscard]] Backlog backlog() const;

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
    using Queue = std::list<Item>;
    enum class Step { Idle, Applied, Shown };

    [[nodiscard]] bool enqueue_update(ui::ControlUpdate change, bool post);
    [[nodiscard]] bool enqueue_box(Item item, bool post);
    [[nodiscard]] bool enqueue_box_locked(Item item, bool post);
    void drop_oldest_update();
    void post_drain();
    void schedule();
    void drain();
    [[nodiscard]] Step step(bool may_open);
    void apply_updates();
    void show_own(Item item);
    void open_box(const Item& item);
    [[nodiscard]] bool done(const Waiter& waiter) const;
    void finish(const Item& item);
    void apply(const ui::ControlUpdate& change);
    [[nodiscard]] bool on_ui_thread() const;
    [[nodiscard]] QObject* search(const QString& name) const;

    QWidget& main_window_;
    ui::Dialogs& dialogs_;
    // A lookup adds the windows it makes on demand.
    mutable QList<QPointer<QWidget>> windows_;
    // Windows not made yet, by name; made (and removed from here) by search().
    mutable QHash<QString, std::function<QWidget&()>> on_demand_;
    mutable QHash<QString, QPointer<QObject>> cache_;

    mutable std::mutex mutex_;
    std::condition_variable dismissed_;
    Queue queue_;  // updates and boxes in the order made, not yet reached
    // The pending update of each kind and control made since the last queued box.
    std::unordered_map<std::string, Queue::iterator> latest_;
    std::size_t pending_updates_ = 0;
    std::deque<Item> boxes_;  // reached while another box was open: their turn comes next
    bool released_ = false;
    bool drain_posted_ = false;
    bool overflowing_ = false;  // a drop was logged since the queue was last empty

    // UI thread only.
    int open_boxes_ = 0;
    bool applying_ = false;
};

}  // namespace app
