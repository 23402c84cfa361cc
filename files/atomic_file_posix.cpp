#include "files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

namespace files {
namespace {

// Unique among threads and processes sharing the folder; O_EXCL settles the rest.
std::string temp_name_for(const std::string& path, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    std::ostringstream name;
    name << path << ".tmp." << ::getpid() << '.' << counter.fetch_add(1) << '.' << attempt;
    return name.str();
}

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    [[nodiscard]] int get() const { return fd_; }
    // close() reports late write errors on some file systems, so its result counts.
    [[nodiscard]] bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

bool write_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const auto n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The folder will not take a new entry, though the file itself may still be writable: no
// write permission on the folder, a temporary name beyond the name limit, a sticky folder
// with a file of another owner, or a file mounted in place (as containers do with single
// files).
bool folder_refused(int error) {
    return error == EACCES || error == EPERM || error == ENAMETOOLONG || error == EBUSY;
}

enum class Replace { Done, FolderRefused, Failed };

// The file a path names: a symbolic link is followed (also one that points nowhere yet), so
// that a save replaces its target and the link stays a link.
std::filesystem::path link_target(const std::filesystem::path& path) {
    std::filesystem::path target = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(target, ec))
            break;
        const auto next = std::filesystem::read_symlink(target, ec);
        if (ec)
            break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
    auto folder = path.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// A temporary file in `folder`, opened for writing; -1 with errno when the folder refuses.
int open_temp(const std::filesystem::path& folder, const std::string& stem, std::string& temp) {
    for (unsigned attempt = 0; attempt < 8; ++attempt) {
        temp = temp_name_for((folder / stem).string(), attempt);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Folders where a temporary file may stand in when the target's own folder refuses one: on
// the target's file system only, so that the rename stays one atomic step.
std::vector<std::filesystem::path> other_folders(const std::filesystem::path& target) {
    struct stat own {};
    if (::stat(folder_of(target).c_str(), &own) != 0)
        return {};
    std::vector<std::filesystem::path> folders;
    for (const char* variable : {"TMPDIR", "XDG_RUNTIME_DIR", "HOME"}) {
        if (const char* value = std::getenv(variable); value != nullptr && *value != '\0')
            folders.emplace_back(value);
    }
    folders.emplace_back("/var/tmp");
    folders.emplace_back("/tmp");
    std::vector<std::filesystem::path> same;
    for (const auto& folder : folders) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == own.st_dev)
            same.push_back(folder);
    }
    return same;
}

// Writes content to a temporary file in `folder`, syncs it and renames it over target.
Replace replace_from(const std::filesystem::path& folder, const std::filesystem::path& target,
                     const std::string& content) {
    std::string temp;
    // A short stem: a name at the folder's limit leaves no room for the temporary suffix.
    const int raw = open_temp(folder, target.filename().string().substr(0, 64), temp);
    if (raw < 0)
        return folder_refused(errno) ? Replace::FolderRefused : Replace::Failed;
    Fd fd(raw);
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) {
        // A replaced file keeps its permissions; best effort, the content matters more.
        (void)::fchmod(fd.get(), existing.st_mode & 07777);
    }
    if (!write_all(fd.get(), content) || ::fsync(fd.get()) != 0 || !fd.close()) {
        ::unlink(temp.c_str());
        return Replace::Failed;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return folder_refused(error) ? Replace::FolderRefused : Replace::Failed;
    }
    // Make the rename itself durable; the new file is already complete either way.
    Fd dir(::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        (void)::fsync(dir.get());
    return Replace::Done;
}

}  // namespace

// The file is replaced whole or not at all: a temporary file beside the target, or where its
// folder refuses one, in another folder of the same file system; never a rewrite in place,
// which a crash or a full disk would leave half written.
bool save_file(const std::string& path, const std::string& content) {
    const auto target = link_target(path);
    switch (replace_from(folder_of(target), target, content)) {
        case Replace::Done:
            return true;
        case Replace::Failed:
            return false;
        case Replace::FolderRefused:
            break;
    }
    for (const auto& folder : other_folders(target)) {
        if (replace_from(folder, target, content) == Replace::Done)
            return true;
    }
    return false;
}

}  // namespace files
