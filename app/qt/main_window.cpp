#include "app/qt/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>

#include "app/qt/main_form_layout.h"
#include "app/qt/tform1.h"
#include "app/qt/tform2.h"

namespace app {

MainWindow::MainWindow(AppContext& context, ui::Dialogs& dialogs,
                       const std::string& settings_folder)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("mainform"));
    setWindowTitle(QString::fromUtf8("TKVD-40RQ无刷电机伺服控制板配置软件V1.3"));

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);
    build_port_settings_group(*client);
    build_device_info_group(*client);
    build_live_status_group(*client);
    QTabWidget* pages = build_pages(*client);
    build_motor_control_page(*pages->widget(0));
    build_comm_data_group(*client);
    build_menu();
    // Fixed single border: the window is exactly the menu bar plus the client area.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    form1_ = new TForm1(this);
    form2_ = new TForm2(this);

    bridge_ = std::make_unique<QtUiBridge>(*this, dialogs);
    bridge_->add_window(*form1_);
    bridge_->add_window(*form2_);
    core_ = std::make_unique<Tmainform>(context, *bridge_, *bridge_, dialogs, settings_folder);

    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setTimerType(Qt::PreciseTimer);
    timer1_->setInterval(10);
    connect(timer1_, &QTimer::timeout, this, [this] { core_->Timer1Timer(); });
    connect_handlers();
    timer1_->start();
}

MainWindow::~MainWindow() {
    shut_down();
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
    QMenu* options = add_menu("N2", "选项", QKeySequence(Qt::CTRL | Qt::Key_O));
    add_action(options, "English1", "English", {});
    add_action(options, "N6", "中文", {});
    add_action(nullptr, "N3", "关于", {});
}

void MainWindow::connect_handlers() {
    on_pick("ComboBox2", &Tmainform::ComboBox2Change);
    on_pick("ComboBox5", &Tmainform::ComboBox5Change);
    on_action("English1", &Tmainform::English1Click);
    on_action("N6", &Tmainform::N6Click);
    // Still to connect, each with its handler: Button1, Button4, Button5, Button6, Button7,
    // Button8, Button15, ComboBox1 (drop-down and pick), Edit52 (focus out), RadioGroup1,
    // N3, N4, N5.
}

template <typename Control>
Control* MainWindow::control(const char* name) const {
    auto* found = findChild<Control*>(QString::fromUtf8(name));
    Q_ASSERT_X(found != nullptr, "MainWindow::control", name);
    return found;
}

void MainWindow::on_click(const char* button, Handler handler) {
    connect(control<QAbstractButton>(button), &QAbstractButton::clicked, this,
            [this, handler] { (core_.get()->*handler)(); });
}

void MainWindow::on_pick(const char* combo_box, Handler handler) {
    connect(control<QComboBox>(combo_box), &QComboBox::activated, this,
            [this, handler] { (core_.get()->*handler)(); });
}

void MainWindow::on_action(const char* action, Handler handler) {
    connect(control<QAction>(action), &QAction::triggered, this,
            [this, handler] { (core_.get()->*handler)(); });
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_ || event->spontaneous())
        return;
    shown_ = true;
    core_->FormShow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    shut_down();
    QMainWindow::closeEvent(event);
}

void MainWindow::shut_down() {
    if (shut_down_ || !core_)
        return;
    shut_down_ = true;
    timer1_->stop();
    if (shown_)
        core_->FormDestroy();
    // A worker waiting on a box must be let go before it can be joined.
    bridge_->release();
    core_->exit();
}

}  // namespace app
