#pragma once

#include <string>

namespace files {

// Replaces the file at path with content atomically: a temporary file in the same folder is
// written, flushed to the disk and renamed over path, so an interrupted save never leaves half
// a file. A path that is a symbolic link replaces the link's target, and the link stays. When
// the folder refuses a temporary file (no write permission on it, for one), a folder of the
// same file system elsewhere takes it, if the rename from there is let through; the file is
// never rewritten in place. False when no way works.
[[nodiscard]] bool save_file(const std::string& path, const std::string& content);

}  // namespace files
