#include "files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <sstream>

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

// The folder will not take that entry, though the file itself may still be writable: no
// write permission on the folder, a temporary name beyond the name limit, a sticky folder
// with a file of another owner, or a file mounted in place (as containers do with single
// files). A full disk is not one of these: rewriting in place could lose the file there.
bool folder_refused(int error) {
    return error == EACCES || error == EPERM || error == ENAMETOOLONG || error == EBUSY;
}

enum class Replace { Done, FolderRefused, Failed };

// Temporary file in the same folder, synced, renamed over path.
Replace replace_atomically(const std::string& path, const std::string& content) {
    std::string temp;
    int raw = -1;
    for (unsigned attempt = 0; attempt < 8 && raw < 0; ++attempt) {
        temp = temp_name_for(path, attempt);
        raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (raw < 0 && errno != EEXIST)
            return folder_refused(errno) ? Replace::FolderRefused : Replace::Failed;
    }
    if (raw < 0)
        return Replace::Failed;

    Fd fd(raw);
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) {
        // A replaced file keeps its permissions; best effort, the content matters more.
        (void)::fchmod(fd.get(), existing.st_mode & 07777);
    }
    if (!write_all(fd.get(), content) || ::fsync(fd.get()) != 0 || !fd.close()) {
        ::unlink(temp.c_str());
        return Replace::Failed;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return folder_refused(error) ? Replace::FolderRefused : Replace::Failed;
    }
    // Make the rename itself durable; the new file is already complete either way.
    auto folder = std::filesystem::path(path).parent_path();
    if (folder.empty())
        folder = ".";
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        (void)::fsync(dir.get());
    return Replace::Done;
}

// Not atomic: a crash between the truncation and the sync can leave the file short. Only
// used when the folder refuses the atomic way, where the choice is this or no save.
bool rewrite_in_place(const std::string& path, const std::string& content) {
    // O_NONBLOCK: something other than a regular file put there since load() must not
    // hang the save (a FIFO without a reader); it is refused below.
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666));
    if (fd.get() < 0)
        return false;
    struct stat st {};
    return ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd.get(), 0) == 0 &&
           write_all(fd.get(), content) && ::fsync(fd.get()) == 0 && fd.close();
}

}  // namespace

bool save_file(const std::string& path, const std::string& content) {
    switch (replace_atomically(path, content)) {
        case Replace::Done:
            return true;
        case Replace::FolderRefused:
            return rewrite_in_place(path, content);
        case Replace::Failed:
            break;
    }
    return false;
}

}  // namespace files
