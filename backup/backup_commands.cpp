/*
 * Carries out the load and save commands: each asks for a path, hands the file work to the
 * parameter backup functions and reports through the sink. A load passes through read_backup and
 * then load_values, and either may refuse. A save may first ask about mixed boards, then proposes
 * a name and calls save_backup.
 */
#include "backup/backup_commands.h"

#include <optional>
#include <variant>

#include "backup/backup_file_name.h"
#include "backup/parameter_backup.h"
#include "device/board_key.h"
#include "ui/message_box.h"

namespace backup {
namespace {

constexpr ui::Text kLoadDone{"参数加载成功！", "Parameters loaded successfully!"};
constexpr ui::Text kLoadFailed{"参数加载失败！", "Parameter loading failed!"};
constexpr ui::Text kSaveDone{"参数备份成功！", "Parameters backup successfully!"};
constexpr ui::Text kSaveFailed{"参数备份失败！", "Parameter backup failed!"};
constexpr ui::Text kMixed{"参数页面的数值读自不同的设备：%s。仍要把它们保存在一个备份文件里吗？",
                          "The parameter pages show values read from different boards: %s. "
                          "Save them in one backup file all the same?"};

// The backup's boxes carry no icon, unlike the other warnings and confirmations.
ui::MessageBox outcome(bool done, const ui::Text& done_text, const ui::Text& failed_text,
                       bool english) {
    auto box = done ? ui::confirmation(done_text, english) : ui::warning(failed_text, english);
    box.icon = false;
    return box;
}

}  // namespace

void BackupCommands::N4Click() {
    const auto path = dialogs_.open_file({}, kFilter);
    if (!path) {
        sink_.show(outcome(false, kLoadDone, kLoadFailed, english()), true);
        return;
    }
    auto read = read_backup(*path);
    // Holds the refusal of whichever step failed, so that one box at the end reports both cases;
    // empty means the load succeeded.
    std::optional<Refusal> refused;
    if (const auto* values = std::get_if<FileValues>(&read)) {
        auto loaded = load_values(*values, state_, sink_, english());
        if (auto* refusal = std::get_if<Refusal>(&loaded))
            refused = std::move(*refusal);
    } else {
        // read holds either FileValues or a Refusal, so this get cannot throw here.
        refused = std::get<Refusal>(std::move(read));
    }
    auto box = outcome(!refused, kLoadDone, kLoadFailed, english());
    if (refused)
        box.text += "\n" + refused->pick(english());
    sink_.show(std::move(box), true);
}

std::string BackupCommands::proposed_name() const {
    const auto identity = state_.identity();
    if (!identity)
        return {};
    // Device 12 at slave 3 gives a name that starts with "12_addr3_". Without a date source from
    // set_today, the computer's date is used.
    return backup_file_name(std::to_string(identity->device_id), identity->slave,
                            today_ ? today_() : local_today());
}

void BackupCommands::N5Click() {
    // One board or none needs no question. Declining returns without a box, unlike cancelling the
    // file dialog.
    if (const auto boards = state_.pages_boards(); boards.size() > 1) {
        std::string list;
        for (const BoardKey& board : boards)
            list += (list.empty() ? "" : (english() ? "; " : "；")) + board_text(board, english());
        const std::string text = ui::fill(kMixed.pick(english()), {list});
        // The text is already picked and filled for the current language, so the same string
        // serves as both versions.
        if (!dialogs_.ask(ui::warning({text.c_str(), text.c_str()}, english())))
            return;
    }
    const std::string proposed = proposed_name();
    const auto path = proposed.empty() ? dialogs_.save_file({}, kFilter)
                                       : dialogs_.save_file_as({}, kFilter, proposed);
    // Without a path, control falls through to the failure box. The success box is reached only
    // when save_backup returned nothing.
    if (path) {
        if (auto refused = save_backup(*path, form_, state_, english())) {
            sink_.show(std::move(*refused), true);
            return;
        }
    }
    sink_.show(outcome(path.has_value(), kSaveDone, kSaveFailed, english()), true);
}

}  // namespace backup
