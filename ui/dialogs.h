#pragma once

#include <optional>
#include <string>

#include "ui/message_box.h"

namespace ui {

// The one seam for message boxes and file dialogs, called on the UI thread.
// The window uses the Qt implementation; tests answer from a script.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    virtual void message(const MessageBox& box) = 0;
    // The box with a choice to go on (true) or to cancel. A seam that offers no choice shows
    // the box and goes on.
    [[nodiscard]] virtual bool ask(const MessageBox& box) {
        message(box);
        return true;
    }
    // filter is the form's filter text, "description|patterns" pairs such as
    // "ini files (*.ini)|*.ini"; its first pattern also gives the default extension that a
    // name typed without one receives. nullopt when the operator cancels.
    [[nodiscard]] virtual std::optional<std::string> open_file(const std::string& title,
                                                               const std::string& filter) = 0;
    [[nodiscard]] virtual std::optional<std::string> save_file(const std::string& title,
                                                               const std::string& filter) = 0;
    // The same with a file name proposed, in the folder the dialog opens in. A dialog that
    // cannot propose one asks as save_file does.
    [[nodiscard]] virtual std::optional<std::string> save_file_as(const std::string& title,
                                                                  const std::string& filter,
                                                                  const std::string& proposed) {
        (void)proposed;
        return save_file(title, filter);
    }
};

}  // namespace ui
