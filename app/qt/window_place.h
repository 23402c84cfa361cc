#pragma once

#include <string>

class QWidget;

namespace app {

// Where a tool window stands, kept in the settings file under "[WINDOWS]": the stored place is
// applied the first time the window is shown, and written back when it closes and when the
// program ends with it open.
class WindowPlace {
  public:
    WindowPlace(std::string settings_file, std::string key)
        : settings_file_(std::move(settings_file)), key_(std::move(key)) {}

    // Applies the stored place, the first time only.
    void restore(QWidget& window);
    // Writes the window's place; nothing for a window never shown. A file that cannot be
    // written is logged, not shown: where a window stood is not worth a box.
    void keep(const QWidget& window) const;

  private:
    std::string settings_file_;
    std::string key_;
    bool restored_ = false;
};

}  // namespace app
