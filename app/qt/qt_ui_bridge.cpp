/*
 * Queues control updates and message boxes from any thread in one list and carries them out on the
 * UI thread. Callers add items under the mutex and post a drain; step() then takes one item at a
 * time, releases the mutex, and applies the update or opens the box. A box that cannot open yet is
 * parked in a second list while the updates behind it go on. Lookups by name go through a cache,
 * then search the main window and the extra windows, making some of those on first use.
 */
#include "app/qt/qt_ui_bridge.h"

#include <QLoggingCategory>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <iterator>
#include <utility>

#include "app/qt/control_applier.h"

Q_LOGGING_CATEGORY(lcUi, "servocfg.ui")

namespace app {
namespace {

QString name_of(std::string_view name) {
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// Breadth first per level, and never into the subtrees in skip (the extra windows).
QObject* search_under(const QObject& parent, const QString& name, const QList<QObject*>& skip) {
    const auto& children = parent.children();
    for (QObject* child : children) {
        if (!skip.contains(child) && child->objectName() == name)
            return child;
    }
    // Each child's subtree is searched to the bottom before the next one, so a deep match under
    // the first child wins over a shallower one under the second.
    for (QObject* child : children) {
        if (skip.contains(child))
            continue;
        if (QObject* found = search_under(*child, name, skip))
            return found;
    }
    return nullptr;
}

// One pending update per kind and control.
std::string key_of(const ui::ControlUpdate& change) {
    // The control's name, a newline and one character for the kind: "Label1" with kind value 2
    // gives "Label1\n2".
    std::string key = change.control;
    key += '\n';
    key += static_cast<char>('0' + static_cast<int>(change.kind));
    return key;
}

// Puts the box-level state back even when a dialog throws.
struct Restore {
    int& open_boxes;
    bool& applying;
    bool was_applying;
    ~Restore() {
        --open_boxes;
        applying = was_applying;
    }
};

}  // namespace

QtUiBridge::QtUiBridge(QWidget& main_window, ui::Dialogs& dialogs)
    : main_window_(main_window), dialogs_(dialogs) {}

QtUiBridge::~QtUiBridge() {
    release();
}

void QtUiBridge::add_window(QWidget& window) {
    windows_.append(&window);
    // Extra windows are left out of the main window's own search, so a name cached earlier may now
    // resolve differently.
    cache_.clear();
}

bool QtUiBridge::on_ui_thread() const {
    return QThread::currentThread() == thread();
}

void QtUiBridge::update(ui::ControlUpdate change) {
    const bool here = on_ui_thread();
    // On the UI thread no drain is posted, since the queue is worked off right below.
    if (!enqueue_update(std::move(change), !here) || !here)
        return;
    apply_updates();
    // update() never opens a box (its caller may hold a lock): boxes it reached are shown
    // from the event loop.
    if (open_boxes_ == 0)
        schedule();
}

void QtUiBridge::update_all(std::vector<ui::ControlUpdate> changes) {
    if (on_ui_thread()) {
        for (auto& change : changes)
            update(std::move(change));
        return;
    }
    // One wake-up of the UI thread for the lot.
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // Only the last change posts: of three, the one at index 2. The mutex is taken per change,
        // so updates of other threads may fall in between.
        if (!enqueue_update(std::move(changes[i]), i + 1 == changes.size()))
            return;
    }
}

void QtUiBridge::show(ui::MessageBox box, bool wait) {
    if (on_ui_thread()) {
        // wait makes no difference here. The waiter serves to recognise this box in the lists and
        // to tell when it was dismissed.
        show_own({std::move(box), std::make_shared<Waiter>()});
        return;
    }
    if (!wait) {
        (void)enqueue_box({std::move(box), nullptr}, true);
        return;
    }
    auto waiter = std::make_shared<Waiter>();
    std::unique_lock lock(mutex_);
    // The mutex stays locked from queuing to waiting, and wait() gives it up only while asleep, so
    // the dismissal cannot slip in unnoticed between the two.
    if (!enqueue_box_locked({std::move(box), waiter}, true))
        return;
    dismissed_.wait(lock, [&] { return waiter->done || released_; });
}

bool QtUiBridge::enqueue_update(ui::ControlUpdate change, bool post) {
    std::lock_guard lock(mutex_);
    if (released_)
        return false;
    std::string key = key_of(change);
    // The superseded update leaves its place and the new one goes to the end: A=1, B=5 followed by
    // A=2 leaves B=5, A=2. The stored iterators stay valid because erasing from a std::list
    // touches no other element.
    if (auto it = latest_.find(key); it != latest_.end()) {
        queue_.erase(it->second);
        latest_.erase(it);
        --pending_updates_;
    }
    // Checked before adding, so the count never passes the cap: at 1024 one goes and one comes.
    if (pending_updates_ >= kMaxPendingUpdates)
        drop_oldest_update();
    queue_.push_back({std::move(change), nullptr});
    latest_.emplace(std::move(key), std::prev(queue_.end()));
    ++pending_updates_;
    if (post)
        post_drain();
    return true;
}

bool QtUiBridge::enqueue_box(Item item, bool post) {
    std::lock_guard lock(mutex_);
    return enqueue_box_locked(std::move(item), post);
}

// The caller holds mutex_; show() relies on this to go on to its wait under the same lock.
bool QtUiBridge::enqueue_box_locked(Item item, bool post) {
    if (released_)
        return false;
    queue_.push_back(std::move(item));
    // Updates made before the box must be on screen when it appears: later ones never
    // replace them.
    latest_.clear();
    if (post)
        post_drain();
    return true;
}

// Runs with mutex_ held. Boxes met on the way are passed over.
void QtUiBridge::drop_oldest_update() {
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        const auto* change = std::get_if<ui::ControlUpdate>(&it->what);
        if (change == nullptr)
            continue;
        // After a box was queued, the same key may belong to a newer update behind it; that entry
        // must stay.
        if (auto at = latest_.find(key_of(*change)); at != latest_.end() && at->second == it)
            latest_.erase(at);
        queue_.erase(it);
        --pending_updates_;
        // One warning per overflow: the flag is reset only when step() finds the queue empty.
        if (!overflowing_) {
            overflowing_ = true;
            qCWarning(lcUi) << "more than" << kMaxPendingUpdates
                            << "pending control updates: dropping the oldest";
        }
        return;
    }
}

// Needs mutex_ held, which guards drain_posted_. At most one drain waits in the event loop,
// however many items are added meanwhile.
void QtUiBridge::post_drain() {
    if (drain_posted_)
        return;
    drain_posted_ = true;
    QMetaObject::invokeMethod(
        this, [this] { drain(); }, Qt::QueuedConnection);
}

// Posts a drain for what a caller had to leave behind, parked boxes included.
void QtUiBridge::schedule() {
    std::lock_guard lock(mutex_);
    if (!released_ && (!queue_.empty() || !boxes_.empty()))
        post_drain();
}

void QtUiBridge::drain() {
    {
        std::lock_guard lock(mutex_);
        // Cleared before the work starts, since a step may open a box with its own event loop.
        // Were it still set, no new drain could be posted there and updates would wait until the
        // box closed.
        drain_posted_ = false;
    }
    while (step(true) != Step::Idle) {
    }
}

// Boxes reached on the way are parked in boxes_, not opened.
void QtUiBridge::apply_updates() {
    while (step(false) != Step::Idle) {
    }
}

QtUiBridge::Step QtUiBridge::step(bool may_open) {
    // Reached from a signal of the update being applied: the loop further up goes on with
    // the queue once that update is complete.
    if (applying_)
        return Step::Idle;
    const bool can_open = may_open && open_boxes_ == 0;
    Item item{ui::ControlUpdate{}, nullptr};
    {
        std::lock_guard lock(mutex_);
        if (released_)
            return Step::Idle;
        // Parked boxes were ahead of everything still queued, so they go first.
        if (can_open && !boxes_.empty()) {
            item = std::move(boxes_.front());
            boxes_.pop_front();
        } else {
            for (;;) {
                if (queue_.empty()) {
                    overflowing_ = false;
                    return Step::Idle;
                }
                const auto front = queue_.begin();
                if (const auto* change = std::get_if<ui::ControlUpdate>(&front->what)) {
                    // The entry must go before the element does, or it would keep a dangling
                    // iterator. It may already belong to a newer update, hence the comparison.
                    if (auto at = latest_.find(key_of(*change));
                        at != latest_.end() && at->second == front) {
                        latest_.erase(at);
                    }
                    --pending_updates_;
                    item = std::move(*front);
                    queue_.erase(front);
                    break;
                }
                item = std::move(*front);
                queue_.erase(front);
                if (can_open)
                    break;
                // Its turn comes when the open box is dismissed; the updates behind it go on.
                boxes_.push_back(std::move(item));
            }
        }
    }
    // The mutex is released by now: widget signals and a box's event loop can call back into
    // update() or show(), which lock it again.
    if (const auto* change = std::get_if<ui::ControlUpdate>(&item.what)) {
        apply(*change);
        return Step::Applied;
    }
    open_box(item);
    return Step::Shown;
}

void QtUiBridge::show_own(Item item) {
    // Kept apart because item is moved into the queue below.
    const auto waiter = item.waiter;
    // step() does nothing while an update is being applied, so the box bypasses the queue and
    // opens directly.
    if (applying_) {
        if (!released())
            open_box(item);
        return;
    }
    // Not posted, as this call works the queue off itself.
    if (!enqueue_box(std::move(item), false))
        return;
    if (open_boxes_ == 0) {
        // Everything made before it first, boxes of other threads included.
        while (!done(*waiter) && step(true) != Step::Idle) {
        }
        return;
    }
    // Inside another box's event loop: that box cannot close before this one returns.
    apply_updates();
    Item own{ui::MessageBox{}, nullptr};
    {
        std::lock_guard lock(mutex_);
        // apply_updates() has moved this box from the queue to the parked ones. Taking it out by
        // its waiter puts it ahead of boxes parked earlier, which keep waiting.
        const auto it = std::find_if(boxes_.begin(), boxes_.end(),
                                     [&](const Item& parked) { return parked.waiter == waiter; });
        // No longer there if release() emptied the lists in the meantime.
        if (it == boxes_.end())
            return;
        own = std::move(*it);
        boxes_.erase(it);
    }
    open_box(own);
}

void QtUiBridge::open_box(const Item& item) {
    {
        ++open_boxes_;
        // A box opened from a signal of an update runs its own event loop: updates flow in
        // it like in any other box.
        const bool was_applying = std::exchange(applying_, false);
        // Leaves scope before finish(), so the count is already down when the waiting caller is
        // woken.
        Restore restore{open_boxes_, applying_, was_applying};
        // What is still queued behind the box is carried out inside its event loop.
        schedule();
        dialogs_.message(std::get<ui::MessageBox>(item.what));
    }
    finish(item);
    // With another box still open below, no parked box could be shown yet.
    if (open_boxes_ == 0)
        schedule();
}

bool QtUiBridge::done(const Waiter& waiter) const {
    std::lock_guard lock(mutex_);
    return waiter.done || released_;
}

void QtUiBridge::finish(const Item& item) {
    if (!item.waiter)
        return;
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so a waiter between testing its condition and falling asleep cannot
        // miss the notification.
        item.waiter->done = true;
    }
    // All waiting threads share one condition variable; each wakes, tests its own flag and sleeps
    // again if it is not its turn.
    dismissed_.notify_all();
}

void QtUiBridge::apply(const ui::ControlUpdate& change) {
    // While set, step() returns at once, so an update made from a signal of this control waits in
    // the queue. The guard below clears the flag on every way out.
    applying_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{applying_};
    QObject* control = find(change.control);
    if (control == nullptr) {
        qCWarning(lcUi) << "no control named" << qt_text(change.control);
        return;
    }
    if (!apply_update(*control, change)) {
        qCWarning(lcUi) << "control" << qt_text(change.control) << "does not take update kind"
                        << static_cast<int>(change.kind);
    }
}

void QtUiBridge::release() {
    {
        std::lock_guard lock(mutex_);
        // Set together with the clearing, so nothing can be queued afterwards; waiting callers see
        // it and return though their boxes are gone. A second call, as from the destructor, does
        // no harm.
        released_ = true;
        queue_.clear();
        latest_.clear();
        boxes_.clear();
        pending_updates_ = 0;
    }
    dismissed_.notify_all();
}

QtUiBridge::Backlog QtUiBridge::backlog() const {
    std::lock_guard lock(mutex_);
    // What the queue holds beyond updates is boxes: 5 items with 3 updates, plus 1 parked box,
    // give 3 updates and 3 boxes.
    return {pending_updates_, queue_.size() - pending_updates_ + boxes_.size()};
}

bool QtUiBridge::released() const {
    std::lock_guard lock(mutex_);
    return released_;
}

QObject* QtUiBridge::find(std::string_view name) const {
    const QString key = name_of(name);
    // A QPointer turns null when its object is destroyed, and the name is then searched anew.
    // Misses are not cached, so a control created later is still found.
    if (auto it = cache_.constFind(key); it != cache_.constEnd() && !it.value().isNull()) {
        return it.value().data();
    }
    QObject* found = search(key);
    if (found != nullptr)
        cache_.insert(key, found);
    return found;
}

void QtUiBridge::add_window_on_demand(const QString& name, std::function<QWidget&()> make) {
    on_demand_.insert(name, std::move(make));
}

QObject* QtUiBridge::search(const QString& name) const {
    // "Form2.Label1" gives "Form2". Without a dot indexOf() returns -1, for which left() returns
    // the whole name.
    const QString window_name = name.left(name.indexOf(QLatin1Char('.')));
    if (const auto make = on_demand_.find(window_name); make != on_demand_.end()) {
        // Taken out of the table before it runs, so a lookup made while the window is being built
        // cannot build it a second time.
        const auto made = std::move(make.value());
        on_demand_.erase(make);
        windows_.append(&made());
        cache_.clear();
    }
    QList<QObject*> windows;
    for (const auto& window : windows_) {
        if (!window.isNull())
            windows.append(window.data());
    }
    const auto dot = name.indexOf(QLatin1Char('.'));
    // A qualified name is looked up only in the extra window it names, with no fallback to the
    // main window.
    if (dot > 0) {
        const QString window_name = name.left(dot);
        const QString control = name.mid(dot + 1);
        for (QObject* window : windows) {
            if (window->objectName() == window_name)
                return search_under(*window, control, {});
        }
        return nullptr;
    }
    if (main_window_.objectName() == name)
        return &main_window_;
    // The extra windows are skipped even where they are children of the main window, so its own
    // controls win over theirs.
    if (QObject* found = search_under(main_window_, name, windows))
        return found;
    // Window names are tried before the controls inside them.
    for (QObject* window : windows) {
        if (window->objectName() == name)
            return window;
    }
    for (QObject* window : windows) {
        if (QObject* found = search_under(*window, name, {}))
            return found;
    }
    return nullptr;
}

// A control that is not found reads as empty text here, as -1 in selected_index() and as false in
// checked().
std::string QtUiBridge::text(std::string_view control) const {
    Q_ASSERT(on_ui_thread());
    const QObject* found = find(control);
    return found != nullptr ? control_text(*found).toStdString() : std::string{};
}

int QtUiBridge::selected_index(std::string_view control) const {
    Q_ASSERT(on_ui_thread());
    const QObject* found = find(control);
    return found != nullptr ? control_index(*found) : -1;
}

bool QtUiBridge::checked(std::string_view control) const {
    Q_ASSERT(on_ui_thread());
    const QObject* found = find(control);
    return found != nullptr && control_checked(*found);
}

}  // namespace app
