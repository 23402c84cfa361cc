#pragma once

#include <QObject>
#include <array>

class QSocketNotifier;
class QWidget;

namespace app {

// Turns SIGINT and SIGTERM into a normal close of the window, so a program ended by its
// process id still saves its settings and exits with 0. One instance per process.
class CloseOnSignal final : public QObject {
    Q_OBJECT

  public:
    explicit CloseOnSignal(QWidget& window);
    ~CloseOnSignal() override;
    CloseOnSignal(const CloseOnSignal&) = delete;
    CloseOnSignal& operator=(const CloseOnSignal&) = delete;

    // A signal came, and the window was closed for it. One that comes while a start-up box
    // is on screen, before the application's event loop runs, ends that box's loop only:
    // main() must not start the application's loop then.
    [[nodiscard]] bool received() const { return received_; }

  private:
    std::array<int, 2> pipe_{-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    bool received_ = false;
};

}  // namespace app
