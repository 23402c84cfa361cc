#include "app/qt/main_window.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QChildEvent>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include "app/qt/board_finder_window.h"
#include "app/qt/bus_monitor_window.h"
#include "app/qt/compare_window.h"
#include "app/qt/control_applier.h"
#include "app/qt/main_form_layout.h"
#include "app/qt/port_combo_box.h"
#include "app/qt/progress_form.h"
#include "app/qt/tform1.h"
#include "app/qt/tform2.h"
#include "plot/plot_texts.h"
#include "servocfg_version.h"
#include "ui/message_box.h"

namespace app {
namespace {
// Marks a radio button whose handler is connected.
constexpr const char* kHooked = "servocfgHooked";
}  // namespace

MainWindow::MainWindow(AppContext& context, ui::Dialogs& dialogs,
                       const std::string& settings_folder)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint),
      context_(context),
      dialogs_(dialogs) {
    setObjectName(QStringLiteral("mainform"));
    setWindowTitle(QString::fromUtf8("TKVD-40RQ无刷电机伺服控制板配置软件V" SERVOCFG_VERSION));

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);
    build_port_settings_group(*client);
    build_device_info_group(*client);
    build_live_status_group(*client);
    QTabWidget* pages = build_pages(*client);
    build_motor_control_page(*pages->widget(0));
    build_motor_parameter_page(*pages->widget(1));
    build_system_parameter_page(*pages->widget(2));
    build_pid_page(*pages->widget(3));
    build_advanced_page(*pages->widget(4));
    build_user_program_page(*pages->widget(5));
    build_general_register_page(*pages->widget(6));
    build_comm_data_group(*client);
    build_menu();
    // The status line says which board the parameter pages show values of.
    auto* pages_board = new QLabel(statusBar());
    pages_board->setObjectName(QStringLiteral("pages_board"));
    statusBar()->addWidget(pages_board, 1);
    statusBar()->setSizeGripEnabled(false);
    // Fixed single border: the window is exactly the menu bar plus the client area.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    form1_ = new TForm1(this);

    bridge_ = std::make_unique<QtUiBridge>(*this, dialogs);
    bridge_->add_window(*form1_);
    core_ = std::make_unique<Tmainform>(context, *bridge_, *bridge_, dialogs, settings_folder);
    auto* form3 = new ProgressForm(this);
    form3_ = form3;
    bridge_->add_window(*form3_);
    connect(form1_, &TForm1::stop_requested, this, [this] { core_->stop_line_operation(); });
    connect(form3, &ProgressForm::stop_requested, this, [this] { core_->stop_line_operation(); });
    // The About window and the comparison window are made when first shown.
    bridge_->add_window_on_demand(QStringLiteral("Form2"),
                                  [this]() -> QWidget& { return form2(); });
    bridge_->add_window_on_demand(QStringLiteral("FormCompare"),
                                  [this]() -> QWidget& { return compare_window(); });

    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setTimerType(Qt::PreciseTimer);
    timer1_->setSingleShot(true);
    timer1_->setInterval(kTickMs);
    connect(timer1_, &QTimer::timeout, this, [this] { on_timer1(); });
    timer1_start_ = COMMUNICATION::Clock::now();
    // A request sent from any thread starts something ageing.
    core_->set_ageing_started([this] {
        QMetaObject::invokeMethod(
            this, [this] { reschedule_timer1(); }, Qt::QueuedConnection);
    });
    connect_handlers();
}

MainWindow::~MainWindow() {
    shut_down();
    // The tool windows use the core, the bridge and the context: they go first, while all of
    // it is still whole.
    delete bus_monitor_;
    bus_monitor_ = nullptr;
    delete plot_;
    plot_ = nullptr;
    delete finder_;
    finder_ = nullptr;
    // Widgets still signal while they are torn down (a field losing the focus finishes its
    // edit): cut every connection to the handlers before the core goes.
    for (QObject* child : findChildren<QObject*>()) {
        disconnect(child, nullptr, this, nullptr);
    }
    core_.reset();
    bridge_.reset();
}

void MainWindow::build_menu() {
    auto add_action = [this](QMenu* menu, const char* name, const char* text,
                             const QKeySequence& keys) {
        auto* action = new QAction(QString::fromUtf8(text), this);
        action->setObjectName(QString::fromUtf8(name));
        action->setShortcut(keys);
        if (menu != nullptr) {
            menu->addAction(action);
        } else {
            menuBar()->addAction(action);
        }
        return action;
    };
    auto add_menu = [this](const char* name, const char* title, const QKeySequence& keys) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(title));
        menu->setObjectName(QString::fromUtf8(name));
        // The shortcut opens the submenu, as the form's menu shortcut does.
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this,
                [this, menu] { menuBar()->setActiveAction(menu->menuAction()); });
        return menu;
    };

    QMenu* file = add_menu("N1", "文件", QKeySequence(Qt::CTRL | Qt::Key_F));
    add_action(file, "N4", "加载备份参数", QKeySequence(Qt::CTRL | Qt::Key_L));
    add_action(file, "N5", "参数备份", QKeySequence(Qt::CTRL | Qt::Key_S));
    file->addSeparator();
    add_action(file, "CompareWithBoard1", "与设备比较…", QKeySequence(Qt::CTRL | Qt::Key_K));
    add_action(file, "WriteAll1", "写入全部参数…", QKeySequence(Qt::CTRL | Qt::Key_W));
    QMenu* options = add_menu("N2", "选项", QKeySequence(Qt::CTRL | Qt::Key_O));
    add_action(options, "English1", "English", {});
    add_action(options, "N6", "中文", {});
    options->addSeparator();
    add_action(options, "BusMonitor1", "通讯监视…", QKeySequence(Qt::CTRL | Qt::Key_M));
    add_action(options, "LivePlot1", "实时曲线…", QKeySequence(Qt::CTRL | Qt::Key_P));
    add_action(options, "FindBoards1", "查找设备…", QKeySequence(Qt::CTRL | Qt::Key_B));
    add_action(nullptr, "N3", "关于", {});
}

void MainWindow::connect_handlers() {
    on_pick("ComboBox2", &Tmainform::ComboBox2Change);
    on_pick("ComboBox5", &Tmainform::ComboBox5Change);
    on_action("N4", &Tmainform::N4Click);
    on_action("N5", &Tmainform::N5Click);
    on_action("CompareWithBoard1", &Tmainform::CompareWithBoard1Click);
    on_action("WriteAll1", &Tmainform::WriteAll1Click);
    on_action("English1", &Tmainform::English1Click);
    on_action("N6", &Tmainform::N6Click);
    on_action("N3", &Tmainform::N3Click);
    connect(findChild<QAction*>(QStringLiteral("BusMonitor1")), &QAction::triggered, this,
            [this] { open_bus_monitor(); });
    connect(control<QAction>("LivePlot1"), &QAction::triggered, this, [this] { open_plot(); });
    connect(control<QAction>("FindBoards1"), &QAction::triggered, this, [this] { open_finder(); });
    core_->set_language_changed([this] { language_changed(); });

    core_->about().set_open_url([](const std::string& url) {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    });

    auto& core = *core_;
    auto* ports = control<PortComboBox>("ComboBox1");
    connect(ports, &PortComboBox::aboutToShowPopup, this,
            [&core] { core.port_settings().ComboBox1DropDown(); });
    connect(ports, &QComboBox::activated, this, [this, &core, ports] {
        core.port_settings().ComboBox1Change();
        // The port's name leads the entry: show it rather than the end of the device name.
        ports->lineEdit()->setCursorPosition(0);
        reschedule_timer1();
    });
    connect(ports->lineEdit(), &QLineEdit::editingFinished, this, [this, &core, ports] {
        core.port_settings().ComboBox1Typed();
        // A typed name leads too ("tcp:…" rather than the end of the address).
        ports->lineEdit()->setCursorPosition(0);
        reschedule_timer1();
    });
    on_click("Button5", [&core] { core.port_settings().Button5Click(); });
    on_edit_done("Edit52", [&core] { core.port_settings().Edit52Exit(); });

    on_click("Button7", [&core] { core.device_info().Button7Click(); });
    on_click("Button8", [&core] { core.live_status().Button8Click(); });
    on_click("Button15", [&core] { core.live_status().Button15Click(); });
    connect(control<QCheckBox>("CheckBox1"), &QCheckBox::toggled, this, [this, &core] {
        core.CheckBox1Click();
        reschedule_timer1();
    });

    on_click("Button1", [&core] { core.motor_control().Button1Click(); });
    on_click("Button4", [&core] { core.motor_control().Button4Click(); });
    on_click("Button6", [&core] { core.motor_control().Button6Click(); });
    on_radio_click("RadioGroup1", [&core] { core.motor_control().RadioGroup1Click(); });

    auto& pages = core.parameter_pages();
    on_click("Button9", [&pages] { pages.motor.Button9Click(); });
    on_click("Button10", [&pages] { pages.motor.Button10Click(); });
    on_click("Button11", [&pages] { pages.system.Button11Click(); });
    on_click("Button12", [&pages] { pages.system.Button12Click(); });
    on_click("Button13", [&pages] { pages.pid.Button13Clickk(); });
    on_click("Button14", [&pages] { pages.pid.Button14Click(); });
    on_click("Button18", [&pages] { pages.advanced.Button18Click(); });
    on_click("Button19", [&pages] { pages.advanced.Button19Click(); });
    // A page brought to the front reads its block (TabSheet2Show .. TabSheet5Show).
    connect(control<QTabWidget>("PageControl1"), &QTabWidget::currentChanged, this,
            [this, &core](int index) {
                core.PageControl1Change(index);
                reschedule_timer1();
            });

    connect_field_edits();

    auto& general = core.general_registers();
    on_click("Button2", [&general] { general.Button2Click(); });
    on_click("Button3", [&general] { general.Button3Click(); });
    connect(control<QComboBox>("ComboBox14"), &QComboBox::activated, this,
            [&general] { general.ComboBox14Change(); });

    auto& program = core.user_program();
    on_click("Button20", [&program] { program.Button20Click(); });
    on_click("Button21", [&program] { program.Button21Click(); });
    on_click("Button22", [&program] { program.Button22Click(); });
    connect(control<QCheckBox>("CheckBox11"), &QCheckBox::toggled, this,
            [&program](bool on) { program.CheckBox11Click(on); });
}

void MainWindow::connect_field_edits() {
    for (const PageField& field : page_fields()) {
        const QString name = QString::fromUtf8(field.field.data(), qsizetype(field.field.size()));
        QObject* control = findChild<QObject*>(name);
        Q_ASSERT_X(control != nullptr, "MainWindow::connect_field_edits", field.field.data());
        auto edited = [this, name = field.field] { core_->field_edited(name); };
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            connect(edit, &QLineEdit::textChanged, this, [edit, edited] {
                if (!edit->property(kProgramText).toBool())
                    edited();
            });
            on_edit_done(name.toUtf8().constData(),
                         [this, name = field.field] { core_->field_left(name); });
        } else if (auto* list = qobject_cast<QComboBox*>(control)) {
            connect(list, &QComboBox::activated, this, edited);
        } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
            connect(box, &QCheckBox::clicked, this, edited);
        }
    }
}

void MainWindow::open_plot() {
    if (plot_ == nullptr) {
        if (make_plot_ == nullptr) {
            std::string why;
            make_plot_ = load_live_plot_module(why);
            if (make_plot_ == nullptr) {
                const bool english = context_.english_ui.load() != 0;
                bridge_->show(
                    ui::error_report(std::string(plot::kPlotModuleMissing.pick(english)) + why),
                    false);
                return;
            }
        }
        plot_ = make_plot_(
            {*core_, dialogs_, *bridge_, context_.english_ui, core_->settings_file(), this});
        connect(plot_, &LivePlot::samplingChanged, this, [this] { reschedule_timer1(); });
        // After the core's handlers, which take the new line settings first.
        for (const char* list : {"ComboBox2", "ComboBox5"}) {
            connect(control<QComboBox>(list), &QComboBox::activated, plot_,
                    [this] { plot_->line_settings_changed(); });
        }
    }
    plot_->show();
    plot_->raise();
    plot_->activateWindow();
}

void MainWindow::open_finder() {
    if (finder_ == nullptr) {
        finder_ = new BoardFinderWindow(*core_, context_.english_ui, this);
        connect(finder_, &BoardFinderWindow::scanChanged, this, [this] { reschedule_timer1(); });
        connect(finder_, &BoardFinderWindow::boardPicked, this, [this] {
            // The line changed as if picked in the lists.
            if (plot_ != nullptr)
                plot_->line_settings_changed();
            reschedule_timer1();
        });
    }
    finder_->open_window();
}

TForm2& MainWindow::form2() {
    if (form2_ == nullptr) {
        form2_ = new TForm2(this);
        auto& about = core_->about();
        connect(form2_, &TForm2::shown, this, [&about] { about.FormShow(); });
        connect(form2_, &TForm2::label5Clicked, this, [&about] { about.Label5Click(); });
        connect(form2_, &TForm2::label6Clicked, this, [&about] { about.Label6Click(); });
    }
    return *form2_;
}

CompareWindow& MainWindow::compare_window() {
    if (compare_ == nullptr)
        compare_ = new CompareWindow(*core_, this);
    return *compare_;
}

void MainWindow::language_changed() {
    if (compare_ != nullptr)
        compare_->apply_language();
    if (finder_ != nullptr)
        finder_->apply_language();
    if (plot_ != nullptr)
        plot_->apply_language();
    if (bus_monitor_ != nullptr)
        bus_monitor_->language_changed();
}

void MainWindow::on_click(const char* button, std::function<void()> handler) {
    connect(control<QAbstractButton>(button), &QAbstractButton::clicked, this,
            [this, handler = std::move(handler)] {
                handler();
                reschedule_timer1();
            });
}

void MainWindow::on_edit_done(const char* edit, std::function<void()> handler) {
    // A box shown by the handler takes the focus and would finish the edit again.
    connect(control<QLineEdit>(edit), &QLineEdit::editingFinished, this,
            [handler = std::move(handler), busy = std::make_shared<bool>(false)] {
                if (*busy)
                    return;
                *busy = true;
                handler();
                *busy = false;
            });
}

void MainWindow::on_radio_click(const char* group, std::function<void()> handler) {
    // The items are rebuilt when the language changes: connect each button as it is added.
    // The handler hangs on the button becoming checked, not on clicked(): a screen reader's
    // toggle action checks a button without a click.
    auto* box = control<QGroupBox>(group);
    auto shared = std::make_shared<std::function<void()>>(std::move(handler));
    auto hook = [this, shared](QRadioButton* button) {
        // Once per button: it is met when made and again when polished.
        if (button->property(kHooked).toBool())
            return;
        button->setProperty(kHooked, true);
        connect(button, &QRadioButton::toggled, this, [shared](bool checked) {
            if (checked)
                (*shared)();
        });
    };
    for (auto* button : box->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly)) {
        hook(button);
    }
    radio_hooks_[box] = hook;
    box->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // A button being made is not yet a QRadioButton when it is added (ChildAdded comes from
    // its QObject part): it is taken when polished, which the applier does as it makes it.
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) {
        auto it = radio_hooks_.find(watched);
        auto* child = static_cast<QChildEvent*>(event)->child();
        if (it != radio_hooks_.end() && child->isWidgetType()) {
            if (auto* button = qobject_cast<QRadioButton*>(child))
                it->second(button);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

template <typename Control>
Control* MainWindow::control(const char* name) const {
    auto* found = findChild<Control*>(QString::fromUtf8(name));
    Q_ASSERT_X(found != nullptr, "MainWindow::control", name);
    return found;
}

void MainWindow::on_click(const char* button, Handler handler) {
    connect(control<QAbstractButton>(button), &QAbstractButton::clicked, this, [this, handler] {
        (core_.get()->*handler)();
        reschedule_timer1();
    });
}

void MainWindow::on_pick(const char* combo_box, Handler handler) {
    connect(control<QComboBox>(combo_box), &QComboBox::activated, this, [this, handler] {
        (core_.get()->*handler)();
        reschedule_timer1();
    });
}

void MainWindow::on_action(const char* action, Handler handler) {
    connect(control<QAction>(action), &QAction::triggered, this,
            [this, handler] { (core_.get()->*handler)(); });
}

void MainWindow::on_timer1() {
    run_due_ticks();
    reschedule_timer1();
}

void MainWindow::run_due_ticks() {
    // Every elapsed 10 ms is one tick of Timer1, whenever the event fires: the timer sleeps
    // until the next moment something falls due and then catches up on the ticks in order.
    // Each tick carries the moment it fell due, so one from before a request does not age it.
    // A burst stops after the step that raises the second's flag, so that a later step of
    // the same burst cannot lower it before the worker saw it; the rest follows in 10 ms.
    using namespace std::chrono;
    const auto now = COMMUNICATION::Clock::now();
    qint64 due = duration_cast<milliseconds>(now - timer1_start_).count() / kTickMs - ticks_done_;
    if (due > kMaxCatchUp) {
        ticks_done_ += due - kMaxCatchUp;  // after a long stall only the last minute matters
        due = kMaxCatchUp;
    }
    burst_pending_ = false;
    for (qint64 i = 0; i < due; ++i) {
        ++ticks_done_;
        if (core_->Timer1Timer(timer1_start_ + milliseconds(ticks_done_ * kTickMs))) {
            burst_pending_ = i + 1 < due;
            break;
        }
    }
}

void MainWindow::reschedule_timer1() {
    using namespace std::chrono;
    if (shut_down_)
        return;
    const auto now = COMMUNICATION::Clock::now();
    if (!timer1_->isActive() && !burst_pending_) {
        // Waking from sleep: the ticks slept through aged nothing; skip them.
        const qint64 elapsed = duration_cast<milliseconds>(now - timer1_start_).count() / kTickMs;
        ticks_done_ = std::max(ticks_done_, elapsed);
        core_->catch_up(timer1_start_ + milliseconds(ticks_done_ * kTickMs));
    }
    const auto due = core_->next_due();
    if (!due && !burst_pending_) {
        timer1_->stop();  // nothing ages: no wake-ups at all
        return;
    }
    qint64 wait_ms = kTickMs;
    if (!burst_pending_) {
        const auto at = timer1_start_ + milliseconds((ticks_done_ + *due) * kTickMs);
        wait_ms = std::max<qint64>(0, duration_cast<milliseconds>(at - now + 999us).count());
    }
    timer1_->start(static_cast<int>(std::min<qint64>(wait_ms, kMaxCatchUp * kTickMs)));
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_ || event->spontaneous())
        return;
    shown_ = true;
    // The first focus goes to the port button, not into a text field: a blinking cursor
    // would wake the program twice a second while it has nothing to do.
    control<QPushButton>("Button5")->setFocus(Qt::OtherFocusReason);
    core_->FormShow();
    reschedule_timer1();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    shut_down();
    QMainWindow::closeEvent(event);
}

void MainWindow::open_bus_monitor() {
    if (bus_monitor_ == nullptr) {
        bus_monitor_ = new BusMonitorWindow(
            context_.communication, dialogs_, *bridge_,
            [&context = context_] { return context.english(); }, core_->settings_file(), this);
    }
    bus_monitor_->open();
}

void MainWindow::shut_down() {
    if (shut_down_ || !core_)
        return;
    shut_down_ = true;
    timer1_->stop();
    if (plot_ != nullptr)
        plot_->program_ends();
    if (shown_)
        core_->FormDestroy();
    if (bus_monitor_ != nullptr && bus_monitor_->isVisible())
        bus_monitor_->save_geometry();
    // A worker waiting on a box must be let go before it can be joined.
    bridge_->release();
    core_->exit();
}

}  // namespace app
