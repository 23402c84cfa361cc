#pragma once

#include <string>

namespace files {

// Replaces the file at path with content atomically: a temporary file in the same folder is
// written, flushed to the disk and renamed over path, so an interrupted save never leaves half
// a file. When the folder refuses that (no write permission on it, for one) but the file
// itself is writable, the file is rewritten in place instead (truncated, written, flushed):
// not atomic, but the content is kept. False when neither way works.
[[nodiscard]] bool save_file(const std::string& path, const std::string& content);

}  // namespace files
