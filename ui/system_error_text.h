#pragma once

#include <string>

namespace ui {

// Why a system call failed, in plain words of both languages, from its errno: the common
// causes an operator can act on in words of their own, any other by the system's text.
struct SystemErrorText {
    std::string zh;
    std::string en;
    [[nodiscard]] const std::string& pick(bool english) const { return english ? en : zh; }
};

[[nodiscard]] SystemErrorText system_error_text(int error);

}  // namespace ui
