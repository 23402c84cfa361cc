#include "ini/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "text/number_text.h"

namespace ini {
namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// "[name]" -> name; false for any other line.
bool section_name(std::string_view line, std::string_view& name) {
    const auto t = trim(line);
    if (t.empty() || t.front() != '[')
        return false;
    const auto close = t.find(']');
    if (close == std::string_view::npos)
        return false;
    name = trim(t.substr(1, close - 1));
    return true;
}

// "key=value" -> key; false for comments and lines without '='.
bool key_name(std::string_view line, std::string_view& key) {
    const auto t = trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '#')
        return false;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = trim(line.substr(0, eq));
    return !key.empty();
}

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

}  // namespace

bool parse_profile_integer(std::string_view text, int& value) {
    // The profile value is trimmed at both ends; the number itself follows the field rules.
    const auto number = text::parse_integer(trim(text));
    if (!number)
        return false;
    value = *number;
    return true;
}

IniFile IniFile::load(const std::string& path) {
    IniFile ini;
    ini.path_ = path;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status))
        return ini;
    std::ifstream in(path, std::ios::binary);
    if (!std::filesystem::is_regular_file(status) || !in) {
        ini.unreadable_ = true;
        return ini;
    }
    std::ostringstream content;
    content << in.rdbuf();
    ini.parse(content.str());
    return ini;
}

void IniFile::parse(std::string_view text) {
    lines_.clear();
    endings_.clear();
    crlf_ = false;
    bool first_ending = true;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            lines_.emplace_back(text.substr(start));
            endings_.emplace_back();
            break;
        }
        auto line = text.substr(start, nl - start);
        const bool cr = !line.empty() && line.back() == '\r';
        if (cr)
            line.remove_suffix(1);
        if (first_ending) {
            crlf_ = cr;
            first_ending = false;
        }
        lines_.emplace_back(line);
        endings_.emplace_back(cr ? "\r\n" : "\n");
        start = nl + 1;
    }
}

void IniFile::insert_line(std::size_t at, std::string line) {
    const char* eol = crlf_ ? "\r\n" : "\n";
    // A last line without an ending gets one before anything follows it.
    if (at > 0 && endings_[at - 1].empty())
        endings_[at - 1] = eol;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    endings_.insert(endings_.begin() + static_cast<std::ptrdiff_t>(at), eol);
}

IniFile::Position IniFile::find(std::string_view section, std::string_view key) const {
    Position pos;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string_view name;
        if (section_name(lines_[i], name)) {
            if (pos.header != npos)
                break;  // end of the first matching section
            if (same_name(name, section))
                pos.header = i;
            continue;
        }
        if (pos.header == npos || !key_name(lines_[i], name))
            continue;
        pos.last_key = i;
        if (pos.key == npos && same_name(name, key))
            pos.key = i;
    }
    return pos;
}

bool IniFile::has_section(std::string_view section) const {
    std::string_view name;
    for (const auto& line : lines_) {
        if (section_name(line, name) && same_name(name, section))
            return true;
    }
    return false;
}

bool IniFile::has_key(std::string_view section, std::string_view key) const {
    return find(section, key).key != npos;
}

std::string IniFile::read_string(std::string_view section, std::string_view key,
                                 const std::string& fallback) const {
    const auto pos = find(section, key);
    if (pos.key == npos)
        return fallback;
    const std::string_view line = lines_[pos.key];
    return std::string(trim(line.substr(line.find('=') + 1)));
}

int IniFile::read_integer(std::string_view section, std::string_view key, int fallback) const {
    const auto pos = find(section, key);
    if (pos.key == npos)
        return fallback;
    int value = 0;
    return parse_profile_integer(read_string(section, key, {}), value) ? value : fallback;
}

void IniFile::write_string(std::string_view section, std::string_view key, std::string_view value) {
    const auto pos = find(section, key);
    if (pos.key != npos) {
        // Keep the key's spelling and the spacing around '='; only the value changes.
        auto& line = lines_[pos.key];
        auto keep = line.find('=') + 1;
        while (keep < line.size() && (line[keep] == ' ' || line[keep] == '\t'))
            ++keep;
        line = line.substr(0, keep) + std::string(value);
        return;
    }
    std::string entry = std::string(key) + "=" + std::string(value);
    if (pos.header != npos) {
        const auto after = (pos.last_key != npos ? pos.last_key : pos.header) + 1;
        insert_line(after, std::move(entry));
        return;
    }
    insert_line(lines_.size(), "[" + std::string(section) + "]");
    insert_line(lines_.size(), std::move(entry));
}

void IniFile::write_integer(std::string_view section, std::string_view key, int value) {
    write_string(section, key, std::to_string(value));
}

std::string IniFile::text() const {
    // Every line keeps the ending it was read with, so saving an unchanged file changes
    // no byte, whatever mix of endings it has.
    std::string out;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        out += lines_[i];
        out += endings_[i];
    }
    return out;
}

void IniFile::save() const {
    if (path_.empty() || unreadable_ || !save_file(path_, text()))
        throw std::runtime_error("Unable to write to " + path_);
}

}  // namespace ini
