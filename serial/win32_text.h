#pragma once

#include <string>
#include <string_view>

namespace serial {

// UTF-8 and the UTF-16 of the Win32 wide-character calls. Invalid sequences become U+FFFD.
[[nodiscard]] std::wstring wide_of(std::string_view utf8);
[[nodiscard]] std::string utf8_of(std::wstring_view wide);

}  // namespace serial
