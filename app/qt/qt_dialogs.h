#pragma once

#include <memory>

#include "ui/dialogs.h"

#include <QMessageBox>

namespace app {

// Message boxes and file dialogs with Qt, UI thread only. Boxes have no owner window and
// are application modal; warnings and confirmations, which the board's system-modal boxes
// are, also stay on top, the nearest to system modal Qt has.
class QtDialogs final : public ui::Dialogs {
  public:
    void message(const ui::MessageBox& box) override;
    // OK and Cancel; Cancel is the default, so a hasty Enter changes nothing.
    [[nodiscard]] bool ask(const ui::MessageBox& box) override;
    [[nodiscard]] std::optional<std::string> open_file(const std::string& title,
                                                       const std::string& filter) override;
    [[nodiscard]] std::optional<std::string> save_file(const std::string& title,
                                                       const std::string& filter) override;
    [[nodiscard]] std::optional<std::string> save_file_as(const std::string& title,
                                                          const std::string& filter,
                                                          const std::string& proposed) override;
};

// The box message() shows, not yet shown.
[[nodiscard]] std::unique_ptr<QMessageBox> make_message_box(const ui::MessageBox& box);

// The file dialogs' Qt name filters for a form filter text: "ini files (*.ini)|*.ini" gives
// "ini files (*.ini)"; several pairs are joined with ";;".
[[nodiscard]] QString qt_name_filters(const std::string& filter);
// The extension of the filter's first pattern ("ini" for "*.ini"), empty for a wildcard.
[[nodiscard]] QString default_suffix(const std::string& filter);

}  // namespace app
