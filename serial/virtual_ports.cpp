/*
 * Finds the per-user folder of virtual port links and turns port names into device paths.
 * make_private_dir prepares a folder for links, virtual_port_names lists the usable ones, and
 * resolve_port_path is the step a termios open goes through. Nothing is cached, so a link that
 * appears or vanishes counts from the next call.
 */
#include "serial/virtual_ports.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace serial {

namespace fs = std::filesystem;

fs::path virtual_ports_dir() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative value would depend on the working directory, so it is treated as unset.
    if (runtime != nullptr && runtime[0] == '/') {
        return fs::path(runtime) / "servocfg" / "ports";
    }
    return fs::path("/tmp") / ("servocfg-" + std::to_string(::getuid())) / "ports";
}

namespace {

std::string why(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

bool make_private_dir(const fs::path& dir, std::string& error) {
    fs::path partial;
    // For /tmp/a/b this tries /, /tmp, /tmp/a and /tmp/a/b in turn; those that exist give EEXIST
    // and are passed over.
    for (const auto& part : dir) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            error = why("cannot create " + partial.string());
            return false;
        }
    }
    // EEXIST also comes back for a file or a link. lstat does not follow links, so a link to a
    // folder fails S_ISDIR too.
    for (const fs::path& own : {dir.parent_path(), dir}) {
        struct stat st {};
        if (::lstat(own.c_str(), &st) != 0) {
            error = why("cannot inspect " + own.string());
            return false;
        }
        if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
            error = own.string() + " is not a folder of this user; refusing to use it";
            return false;
        }
    }
    return true;
}

std::vector<std::string> virtual_port_names() {
    std::vector<std::string> names;
    std::error_code ec;
    // A missing folder sets ec at once and gives an empty list.
    for (fs::directory_iterator it(virtual_ports_dir(), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code status_ec;
        if (it->is_symlink(status_ec) && fs::exists(it->path(), status_ec)) {
            names.push_back(it->path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string resolve_port_path(const std::string& name) {
    if (!name.empty() && name.front() == '/') {
        return name;
    }
    if (name.find('/') == std::string::npos && !name.empty()) {
        std::error_code ec;
        const fs::path link = virtual_ports_dir() / name;
        if (fs::is_symlink(link, ec)) {
            const fs::path target = fs::read_symlink(link, ec);
            if (!ec) {
                // A relative target counts from the folder that holds the link, not from the
                // working directory.
                return target.is_absolute() ? target.string()
                                            : (link.parent_path() / target).string();
            }
        }
    }
    return "/dev/" + name;
}

}  // namespace serial
