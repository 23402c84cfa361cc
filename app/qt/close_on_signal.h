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

  private:
    std::array<int, 2> pipe_{-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace app
