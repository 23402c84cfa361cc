/*
 * Drives the real main window with mouse and key events beside a simulator child process, so a
 * test works as an operator does. The SimWindow constructor points XDG_RUNTIME_DIR at the
 * simulator's folder before it builds the window, and the destructor puts the old value back.
 * Tests check ready(), open the port, then press buttons and read the controls by object name.
 * StampedDialogs records boxes as they come up, and Watchdog ends the whole process from its own
 * thread when its limit passes first.
 */
#include "tests/link/sim_window.h"

#include <signal.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <cstdio>
#include <cstdlib>

void StampedDialogs::message(const ui::MessageBox& box) {
    // Recorded before the hook runs, so a hook that looks at shown() or count() already finds this
    // box. Without a watched field the Edit2 text is empty.
    shown_.push_back(
        {box, std::chrono::steady_clock::now(), edit2_ != nullptr ? edit2_->text() : QString()});
    if (on_box_)
        on_box_(box);
    memory_.message(box);
}

Watchdog::Watchdog(std::chrono::seconds limit, std::string what) {
    thread_ = std::thread([this, limit, what = std::move(what)] {
        std::unique_lock lock(mutex_);
        // The predicate covers a spurious wake-up and a done_ set before this thread began to
        // wait; false means the limit passed with done_ still unset.
        if (!done_changed_.wait_for(lock, limit, [this] { return done_; })) {
            // _Exit runs no destructors, so nothing else would end these children.
            for (const int pid : children_) {
                ::kill(pid, SIGKILL);
            }
            std::fprintf(stderr, "FAIL!  : watchdog: %s did not finish within %lld s\n",
                         what.c_str(), static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::_Exit(EXIT_FAILURE);
        }
    });
}

void Watchdog::also_kill(int pid) {
    std::lock_guard lock(mutex_);
    // For kill(), 0 means the caller's whole process group and a negative number a group or every
    // process, so only real pids are kept.
    if (pid > 0)
        children_.push_back(pid);
}

Watchdog::~Watchdog() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    // The lock is released by now: the thread must retake the mutex to leave its wait, and joining
    // while holding it would deadlock.
    done_changed_.notify_all();
    thread_.join();
}

SimWindow::SimWindow(std::vector<std::string> sim_args, ui::Dialogs* dialogs)
    : sim_(std::make_unique<SimProcess>(std::move(sim_args))) {
    // Saved before use_ports_of overwrites it. The flag keeps an unset variable apart from an
    // empty one, so the destructor can restore either.
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR")) {
        had_runtime_dir_ = true;
        saved_runtime_dir_ = dir;
    }
    use_ports_of(*sim_);
    window_ = std::make_unique<app::MainWindow>(context_, dialogs != nullptr ? *dialogs : boxes_,
                                                settings_dir_.path());
    boxes_.watch_edit2(child<QLineEdit>("Edit2"));
    window_->show();
    ready_ = sim_->ready() && QTest::qWaitForWindowExposed(window_.get());
}

SimWindow::~SimWindow() {
    // The window first: it stops the worker and closes the port before the simulator goes.
    window_.reset();
    sim_.reset();
    if (had_runtime_dir_) {
        ::setenv("XDG_RUNTIME_DIR", saved_runtime_dir_.c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
}

void SimWindow::use_ports_of(const SimProcess& other) {
    ::setenv("XDG_RUNTIME_DIR", other.runtime_dir().c_str(), 1);
}

QString SimWindow::text(const char* label_or_edit) const {
    if (auto* label = child<QLabel>(label_or_edit))
        return label->text();
    if (auto* edit = child<QLineEdit>(label_or_edit))
        return edit->text();
    if (auto* button = child<QAbstractButton>(label_or_edit))
        return button->text();
    // A wrong name comes back as readable text, so a failed comparison shows which control was
    // missing.
    return QStringLiteral("<no control %1>").arg(QString::fromUtf8(label_or_edit));
}

void SimWindow::click(const char* name) {
    auto* button = child<QAbstractButton>(name);
    Q_ASSERT_X(button != nullptr, "SimWindow::click", name);
    QTest::mouseClick(button, Qt::LeftButton);
}

void SimWindow::type_into(const char* edit, const QString& text) {
    auto* field = child<QLineEdit>(edit);
    Q_ASSERT_X(field != nullptr, "SimWindow::type_into", edit);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    // Typing an empty string sends no keys and would leave the selected text in place, so it is
    // deleted instead.
    if (text.isEmpty()) {
        QTest::keyClick(field, Qt::Key_Delete);
    } else {
        QTest::keyClicks(field, text);
    }
}

void SimWindow::show_page(int index) {
    auto* pages = child<QTabWidget>("PageControl1");
    QTabBar* bar = pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

void SimWindow::pick_radio(const char* group, int index) {
    // The index counts the radio buttons that are direct children of the group box, from 0.
    const auto buttons =
        child<QGroupBox>(group)->findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly);
    Q_ASSERT(index >= 0 && index < buttons.size());
    QTest::mouseClick(buttons[index], Qt::LeftButton);
}

QStringList SimWindow::port_entries() const {
    auto* combo = child<QComboBox>("ComboBox1");
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries << combo->itemText(i);
    return entries;
}

bool SimWindow::pick_port(const std::string& name) {
    auto* combo = child<QComboBox>("ComboBox1");
    combo->showPopup();  // the list is filled afresh as it opens
    QAbstractItemView* view = combo->view();
    if (!QTest::qWaitFor([view] { return view->isVisible(); }, 5000))
        return false;
    // The trailing space makes the whole name match: a name ending in 1 does not pick the entry of
    // one ending in 10.
    const QString prefix = QString::fromStdString(name) + QLatin1Char(' ');
    const QStringList entries = port_entries();
    int index = -1;
    for (int i = 0; i < entries.size() && index < 0; ++i) {
        if (entries[i].startsWith(prefix))
            index = i;
    }
    if (index < 0) {
        qWarning() << "no port list entry for" << prefix << "in" << port_entries();
        combo->hidePopup();
        return false;
    }
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the view
    // itself.
    const QRect item = view->visualRect(view->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
    if (!QTest::qWaitFor([view] { return !view->isVisible(); }, 5000) ||
        combo->currentIndex() != index) {
        qWarning() << "the click on entry" << index << "picked" << combo->currentIndex();
        return false;
    }
    return true;
}

bool SimWindow::open_simulator_port() {
    auto* read_on_open = child<QAbstractButton>("CheckBox4");
    if (read_on_open->isChecked())
        click("CheckBox4");
    // Checked again after the click, so the port is not opened while the box is still ticked.
    if (read_on_open->isChecked() || !pick_port(sim_->name()))
        return false;
    click("Button5");
    return text("Button5") == QString::fromUtf8("关闭串口") && context_.communication.port_open();
}

bool SimWindow::press_until_sent(const char* button, const QString& frame, int timeout_ms) {
    auto* edit1 = child<QLineEdit>("Edit1");
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeout_ms) {
        // Each wait gets only what is left of the budget: after 4200 of 5000 ms, at most 800 ms.
        if (!QTest::qWaitFor([this] { return context_.communication.idle(); },
                             static_cast<int>(timeout_ms - clock.elapsed()))) {
            return false;
        }
        // Emptied first, so the same frame left from an earlier request cannot pass for a new one.
        edit1->clear();
        click(button);
        // The command shows its frame before the click returns, when it went out.
        if (edit1->text().startsWith(frame))
            return true;
    }
    return false;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return seconds_between(start, std::chrono::steady_clock::now());
}

double seconds_between(std::chrono::steady_clock::time_point from,
                       std::chrono::steady_clock::time_point to) {
    // Keeps fractions, so 1500 ms gives 1.5; the result is negative when to lies before from.
    return std::chrono::duration<double>(to - from).count();
}
