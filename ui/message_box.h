#pragma once

#include <initializer_list>
#include <string>

namespace ui {

enum class BoxKind {
    Warning,       // system-modal warning, OK only, titled "警告：" / "warning："
    Confirmation,  // titled "提示：" / "Tips："
    ErrorReport,   // the application's error report: error icon, application title, text + "."
    Plain,         // the plain message dialog: one OK button, application title
};

struct MessageBox {
    BoxKind kind = BoxKind::Warning;
    std::string title;  // empty for ErrorReport and Plain: the application's title is used
    std::string text;
    // Warnings and confirmations show their kind's icon unless a command's box has none.
    bool icon = true;

    bool operator==(const MessageBox&) const = default;
};

// The two languages of every text the operator sees.
struct Text {
    const char* zh;
    const char* en;
    [[nodiscard]] const char* pick(bool english) const { return english ? en : zh; }
};

// The pattern with each "%s" or "%d" replaced by the next argument, in order: the texts that
// carry a name or a number ("“%s”正在进行…", "寄存器 %d（%s）…").
[[nodiscard]] inline std::string fill(const char* pattern,
                                      std::initializer_list<std::string> args) {
    std::string out;
    auto arg = args.begin();
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'd') && arg != args.end()) {
            out += *arg++;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

inline constexpr Text kWarningTitle{"警告：", "warning："};
// Every command that finds the port closed says so in these words.
inline constexpr Text kPortNotOpen{"串口未打开！", "Serial port not open！"};
inline constexpr Text kTipsTitle{"提示：", "Tips："};

[[nodiscard]] inline MessageBox warning(const Text& text, bool english) {
    return {BoxKind::Warning, kWarningTitle.pick(english), text.pick(english)};
}
[[nodiscard]] inline MessageBox confirmation(const Text& text, bool english) {
    return {BoxKind::Confirmation, kTipsTitle.pick(english), text.pick(english)};
}
[[nodiscard]] inline MessageBox plain(const Text& text, bool english) {
    return {BoxKind::Plain, {}, text.pick(english)};
}
// The error report adds the full stop itself, like the platform's report of an exception.
[[nodiscard]] inline MessageBox error_report(std::string message) {
    return {BoxKind::ErrorReport, {}, std::move(message) + "."};
}

}  // namespace ui
