#pragma once

#include <string>
#include <vector>

#include "rtu_demo/error_report.h"

namespace rtu_demo {

// Stands in for the error box in tests: keeps every text the operator would have seen.
class ScriptedErrorReport final : public ErrorReport {
  public:
    [[nodiscard]] const std::vector<std::string>& shown() const { return shown_; }
    void clear() { shown_.clear(); }

  protected:
    void show(const std::string& text) override { shown_.push_back(text); }

  private:
    std::vector<std::string> shown_;
};

}  // namespace rtu_demo
