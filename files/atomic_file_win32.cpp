#include "files/atomic_file.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <utility>

namespace files {
namespace {

class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (valid())
            ::CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    [[nodiscard]] HANDLE get() const { return handle_; }
    [[nodiscard]] bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    // Closing reports late write errors on some file systems, so its result counts.
    [[nodiscard]] bool close() {
        return ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != FALSE;
    }

  private:
    HANDLE handle_;
};

// The path as the file system calls take it; the same conversion as the streams that read it.
std::wstring wide_path(const std::string& path) {
    return std::filesystem::path(path).wstring();
}

bool write_all(HANDLE file, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
        DWORD put = 0;
        if (::WriteFile(file, data.data() + done, chunk, &put, nullptr) == FALSE || put == 0)
            return false;
        done += put;
    }
    return true;
}

// The folder will not take a new entry, though the file itself may still be writable.
bool folder_refused(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_FILENAME_EXCED_RANGE;
}

enum class Replace { Done, FolderRefused, Failed };

// Temporary file in the same folder, flushed, moved over path.
Replace replace_atomically(const std::wstring& path, const std::string& content) {
    static std::atomic<unsigned> counter{0};
    std::wstring temp;
    HANDLE raw = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 8 && raw == INVALID_HANDLE_VALUE; ++attempt) {
        temp = path + L".tmp." + std::to_wstring(::GetCurrentProcessId()) + L'.' +
               std::to_wstring(counter.fetch_add(1)) + L'.' + std::to_wstring(attempt);
        raw = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = ::GetLastError();
        if (raw == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS)
            return folder_refused(error) ? Replace::FolderRefused : Replace::Failed;
    }
    if (raw == INVALID_HANDLE_VALUE)
        return Replace::Failed;
    Handle file(raw);
    if (!write_all(file.get(), content) || ::FlushFileBuffers(file.get()) == FALSE ||
        !file.close()) {
        ::DeleteFileW(temp.c_str());
        return Replace::Failed;
    }
    if (::MoveFileExW(temp.c_str(), path.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == FALSE) {
        const DWORD error = ::GetLastError();
        ::DeleteFileW(temp.c_str());
        return folder_refused(error) ? Replace::FolderRefused : Replace::Failed;
    }
    return Replace::Done;
}

}  // namespace

bool save_file(const std::string& path, const std::string& content) {
    const std::wstring wide = wide_path(path);
    // Never rewritten in place, which a crash or a full disk would leave half written.
    return replace_atomically(wide, content) == Replace::Done;
}

}  // namespace files
