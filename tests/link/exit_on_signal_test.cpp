// servocfg put together as its main() does (application, window, real message boxes, the
// SIGTERM handler), ended by its process id while a worker's time-out warning is on screen:
// the program must end, not wait for someone to dismiss the box.

#include <gtest/gtest.h>
#include <signal.h>

#include <QMessageBox>
#include <QTimer>
#include <filesystem>

#include "app/qt/close_on_signal.h"
#include "app/qt/qt_dialogs.h"
#include "app/qt/servo_application.h"
#include "tests/link/sim_window.h"

TEST(ExitOnSignal, SigtermWithATimeoutWarningOnScreenEndsTheProgram) {
    Watchdog watchdog(std::chrono::seconds(40), "ending on SIGTERM with a warning on screen");
    int argc = 1;
    char name[] = "servocfg";
    char* argv[] = {name, nullptr};
    app::ServoApplication application(argc, argv);
    app::QtDialogs dialogs;
    application.set_error_dialogs(&dialogs);

    SimWindow rig({"--drop", "1"}, &dialogs);
    watchdog.also_kill(rig.sim().pid());
    ASSERT_TRUE(rig.ready());
    app::CloseOnSignal close_on_signal(rig.window());
    ASSERT_TRUE(rig.open_simulator_port());

    QString warning;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &rig.window(), [&warning] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !warning.isEmpty())
            return;
        warning = box->text();
        // The window is blocked by the box; the process id is the way to end it now.
        ::raise(SIGTERM);
    });
    poll.start();
    rig.click("Button7");  // the silent board lets it time out
    (void)app::ServoApplication::exec();

    EXPECT_EQ(warning.toStdString(), "通信超时！");
    EXPECT_FALSE(rig.window().isVisible());
    EXPECT_FALSE(rig.window().core().worker_running());
    EXPECT_TRUE(std::filesystem::exists(rig.window().core().settings_file()));
}
