#include <QStandardPaths>
#include <cstdio>
#include <memory>

#include "app/app_context.h"
#include "app/qt/close_on_signal.h"
#include "app/qt/command_line.h"
#include "app/qt/first_frame_report.h"
#include "app/qt/main_window.h"
#ifdef SERVOCFG_PLOT_LINKED_IN
#include "app/qt/plot_module.h"
#endif
#include "app/qt/qt_dialogs.h"
#include "app/qt/servo_application.h"
#include "app/settings_location.h"
#include "app/start_options.h"
#include "serial/window_serial.h"

int main(int argc, char** argv) {
    app::answer_help_or_version(argc, argv, QStringLiteral("servocfg"), &app::add_servocfg_options);

    // The serial layer outlives the context: destroying USART closes the port through it.
    serial::WindowSerial serial;
    serial::WindowPortEnumerator ports;
    AppContext context(serial, ports);

    app::ServoApplication application(argc, argv);
    const app::CommandLine command_line =
        app::read_command_line(app::ServoApplication::arguments());
    if (!command_line.error.isEmpty()) {
        std::fprintf(stderr, "servocfg: %s\nTry 'servocfg --help'.\n",
                     qPrintable(command_line.error));
        return app::kUsageError;
    }
    app::QtDialogs dialogs;
    application.set_error_dialogs(&dialogs);
    // An installed program keeps its settings in the user's configuration folder, a copied
    // one or the build tree beside itself.
    const std::string settings_folder = app::settings_folder({
        .program_folder = app::ServoApplication::applicationDirPath().toStdString(),
        .installed_folders = {"/usr/bin", SERVOCFG_INSTALLED_BINDIR},
        .user_folder =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() +
            "/servocfg",
    });
    try {
        app::MainWindow window(context, dialogs, settings_folder);
#ifdef SERVOCFG_PLOT_LINKED_IN
        window.set_live_plot_maker(&servocfg_make_live_plot);
#endif
        app::CloseOnSignal close_on_signal(window);
        app::FirstFrameReport first_frame(window);
        window.show();
        // Showing the window restored the settings: the command line's choices come after.
        app::apply_start_options(window.core(), window.bridge(), command_line.options);
        if (command_line.options.plot)
            window.open_plot();
        // A signal during a start-up box (a port that did not open) has closed the window.
        if (!close_on_signal.received())
            (void)app::ServoApplication::exec();
    } catch (...) {
        application.report_current_exception();
    }
    return 0;
}
