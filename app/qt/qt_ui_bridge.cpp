#include "app/qt/qt_ui_bridge.h"

#include <QLoggingCategory>
#include <QThread>
#include <QWidget>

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
    for (QObject* child : children) {
        if (skip.contains(child))
            continue;
        if (QObject* found = search_under(*child, name, skip))
            return found;
    }
    return nullptr;
}

}  // namespace

QtUiBridge::QtUiBridge(QWidget& main_window, ui::Dialogs& dialogs)
    : main_window_(main_window), dialogs_(dialogs) {}

QtUiBridge::~QtUiBridge() {
    release();
}

void QtUiBridge::add_window(QWidget& window) {
    windows_.append(&window);
    cache_.clear();
}

bool QtUiBridge::on_ui_thread() const {
    return QThread::currentThread() == thread();
}

void QtUiBridge::update(ui::ControlUpdate change) {
    enqueue({std::move(change), nullptr});
}

void QtUiBridge::show(ui::MessageBox box, bool wait) {
    if (on_ui_thread() || !wait) {
        enqueue({std::move(box), nullptr});
        return;
    }
    auto waiter = std::make_shared<Waiter>();
    std::unique_lock lock(mutex_);
    if (released_)
        return;
    queue_.push_back({std::move(box), waiter});
    if (!drain_posted_) {
        drain_posted_ = true;
        QMetaObject::invokeMethod(
            this, [this] { drain(); }, Qt::QueuedConnection);
    }
    dismissed_.wait(lock, [&] { return waiter->done || released_; });
}

void QtUiBridge::enqueue(Item item) {
    const bool here = on_ui_thread();
    {
        std::lock_guard lock(mutex_);
        if (released_)
            return;
        queue_.push_back(std::move(item));
        if (!here && !drain_posted_) {
            drain_posted_ = true;
            QMetaObject::invokeMethod(
                this, [this] { drain(); }, Qt::QueuedConnection);
        }
    }
    if (here)
        drain();
}

bool QtUiBridge::next(Item& item) {
    std::lock_guard lock(mutex_);
    if (released_ || queue_.empty())
        return false;
    item = std::move(queue_.front());
    queue_.pop_front();
    return true;
}

void QtUiBridge::finish(const Item& item) {
    if (!item.waiter)
        return;
    {
        std::lock_guard lock(mutex_);
        item.waiter->done = true;
    }
    dismissed_.notify_all();
}

void QtUiBridge::drain() {
    {
        std::lock_guard lock(mutex_);
        drain_posted_ = false;
    }
    // A box's nested event loop may bring us here again; the outer loop goes on with the
    // queue once the box is dismissed, which keeps everything in order.
    if (draining_)
        return;
    draining_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{draining_};

    Item item{ui::ControlUpdate{}, nullptr};
    while (next(item)) {
        carry_out(item);
        finish(item);
    }
}

void QtUiBridge::carry_out(const Item& item) {
    if (const auto* box = std::get_if<ui::MessageBox>(&item.what)) {
        dialogs_.message(*box);
        return;
    }
    const auto& change = std::get<ui::ControlUpdate>(item.what);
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
        released_ = true;
        queue_.clear();
    }
    dismissed_.notify_all();
}

bool QtUiBridge::released() const {
    std::lock_guard lock(mutex_);
    return released_;
}

QObject* QtUiBridge::find(std::string_view name) const {
    const QString key = name_of(name);
    if (auto it = cache_.constFind(key); it != cache_.constEnd() && !it.value().isNull()) {
        return it.value().data();
    }
    QObject* found = search(key);
    if (found != nullptr)
        cache_.insert(key, found);
    return found;
}

QObject* QtUiBridge::search(const QString& name) const {
    QList<QObject*> windows;
    for (const auto& window : windows_) {
        if (!window.isNull())
            windows.append(window.data());
    }
    const auto dot = name.indexOf(QLatin1Char('.'));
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
    if (QObject* found = search_under(main_window_, name, windows))
        return found;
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
