#pragma once

#include <QPointer>
#include <QWidget>

#include "rtu_demo/error_report.h"

namespace rtu_demo {

inline constexpr char kApplicationTitle[] = "rtu_demo";

// The error report as the operator sees it: a modal critical message box over the window.
class QtErrorReport final : public ErrorReport {
  public:
    explicit QtErrorReport(QWidget* parent) : parent_(parent) {}

  protected:
    void show(const std::string& text) override;

  private:
    QPointer<QWidget> parent_;
};

}  // namespace rtu_demo
