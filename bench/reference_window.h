#pragma once

#include <QWidget>
#include <array>
#include <string>

class QLabel;
class QTimer;
typedef struct _modbus modbus_t;

// The job of servocfg's live status with automatic refresh, done the plain Qt way: a 1 s
// QTimer whose slot reads registers 16-37 with libmodbus, blocking, and puts the values into
// labels. It is the yardstick for servocfg's CPU, so it does nothing more than that.
class ReferenceWindow final : public QWidget {
  public:
    static constexpr int kValueLabels = 25;

    explicit ReferenceWindow(const std::string& device_path);
    ~ReferenceWindow() override;
    ReferenceWindow(const ReferenceWindow&) = delete;
    ReferenceWindow& operator=(const ReferenceWindow&) = delete;

    [[nodiscard]] bool connected() const { return connected_; }
    void start_refresh();
    void stop_refresh();
    [[nodiscard]] int reads() const { return reads_; }
    [[nodiscard]] int failures() const { return failures_; }

  private:
    void refresh();

    modbus_t* ctx_ = nullptr;
    bool connected_ = false;
    QTimer* timer_ = nullptr;
    std::array<QLabel*, kValueLabels> values_{};
    int reads_ = 0;
    int failures_ = 0;
};
