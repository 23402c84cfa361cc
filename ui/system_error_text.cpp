/*
 * Turns an errno value into a text for each language, with its own wording for a few file errors
 * and the C++ library's generic message for the others.
 */
#include "ui/system_error_text.h"

#include <cerrno>
#include <system_error>

namespace ui {

SystemErrorText system_error_text(int error) {
    switch (error) {
        case ENOENT:
            return {"文件或文件夹不存在", "no such file or folder"};
        case EACCES:
        case EPERM:
            return {"没有访问权限", "permission denied"};
        case EISDIR:
            return {"这是一个文件夹", "it is a folder"};
        case ENOSPC:
            return {"磁盘空间不足", "no space left on the disk"};
        case EROFS:
            return {"文件系统只读", "read-only file system"};
        default: {
            // Both languages get this same text, untranslated.
            const std::string text = std::generic_category().message(error);
            return {text, text};
        }
    }
}

}  // namespace ui
