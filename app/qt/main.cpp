#include <memory>

#include "app/app_context.h"
#include "app/qt/close_on_signal.h"
#include "app/qt/main_window.h"
#include "app/qt/qt_dialogs.h"
#include "app/qt/servo_application.h"
#include "serial/window_serial.h"

int main(int argc, char** argv) {
    // The serial layer outlives the context: destroying USART closes the port through it.
    serial::WindowSerial serial;
    serial::WindowPortEnumerator ports;
    AppContext context(serial, ports);

    app::ServoApplication application(argc, argv);
    app::QtDialogs dialogs;
    application.set_error_dialogs(&dialogs);
    try {
        app::MainWindow window(context, dialogs,
                               app::ServoApplication::applicationDirPath().toStdString());
        app::CloseOnSignal close_on_signal(window);
        window.show();
        (void)app::ServoApplication::exec();
    } catch (...) {
        application.report_current_exception();
    }
    return 0;
}
