#pragma once

#include <string>
#include <string_view>

namespace ui {

// What the core may read of a form. Used on the UI thread only.
class FormView {
  public:
    virtual ~FormView() = default;
    [[nodiscard]] virtual std::string text(std::string_view control) const = 0;
    // Selected item of a combo box, radio group or page control; -1 = none.
    [[nodiscard]] virtual int selected_index(std::string_view control) const = 0;
    [[nodiscard]] virtual bool checked(std::string_view control) const = 0;
};

}  // namespace ui
