#pragma once

#include <string>
#include <string_view>

namespace rtu_demo {

// The application's error report: an error box titled with the application's title that shows
// the error's text followed by a full stop. The window goes on working after it.
class ErrorReport {
  public:
    virtual ~ErrorReport() = default;

    void report(std::string_view message) {
        std::string text(message);
        text += '.';
        show(text);
    }

  protected:
    // Shows the finished text (full stop included) and returns when the operator dismissed it.
    virtual void show(const std::string& text) = 0;
};

}  // namespace rtu_demo
