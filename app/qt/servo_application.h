#pragma once

#include <QApplication>

namespace ui {
class Dialogs;
}

namespace app {

// The application object. An exception that escapes an event handler is shown with the
// error report and the event loop goes on; Qt itself must never see it.
class ServoApplication final : public QApplication {
    Q_OBJECT

  public:
    ServoApplication(int& argc, char** argv);

    // Where escaped exceptions are reported; none = only logged.
    void set_error_dialogs(ui::Dialogs* dialogs) { dialogs_ = dialogs; }
    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the error report for the exception being handled.
    void report_current_exception();

  private:
    ui::Dialogs* dialogs_ = nullptr;
};

}  // namespace app
