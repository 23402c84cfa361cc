#include "sim/port_link.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sim {

namespace {

namespace fs = std::filesystem;

std::string why(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Creates the missing folders of `dir` with mode 0700. The two folders that belong to us (the
// ports folder and its parent) must be real folders of our own: in /tmp anyone could have
// planted them.
bool make_private_dir(const fs::path& dir, std::string& error) {
    fs::path partial;
    for (const auto& part : dir) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            error = why("cannot create " + partial.string());
            return false;
        }
    }
    for (const fs::path& own : {dir.parent_path(), dir}) {
        struct stat st {};
        if (::lstat(own.c_str(), &st) != 0) {
            error = why("cannot inspect " + own.string());
            return false;
        }
        if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
            error = own.string() + " is not a folder of this user; refusing to publish there";
            return false;
        }
    }
    return true;
}

}  // namespace

PortLink::~PortLink() {
    remove();
}

bool PortLink::publish(const fs::path& dir, const std::string& name, const std::string& target,
                       std::string& error) {
    if (!make_private_dir(dir, error)) {
        return false;
    }
    const fs::path link = dir / name;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::symlink(target.c_str(), link.c_str()) == 0) {
            link_ = link;
            target_ = target;
            published_ = true;
            return true;
        }
        if (errno != EEXIST) {
            error = why("cannot create the link " + link.string());
            return false;
        }
        struct stat st {};
        if (::lstat(link.c_str(), &st) != 0) {
            continue;  // vanished in between: try again
        }
        if (!S_ISLNK(st.st_mode)) {
            error = link.string() + " exists and is not a link; choose another --name";
            return false;
        }
        if (::stat(link.c_str(), &st) == 0) {
            std::error_code ec;
            error = "port " + name + " is already published (" + link.string() + " -> " +
                    fs::read_symlink(link, ec).string() +
                    ") by a running simulator; choose another --name";
            return false;
        }
        ::unlink(link.c_str());  // dangling: its simulator is gone
    }
    error = "cannot publish " + link.string() + ": the name keeps changing hands";
    return false;
}

void PortLink::remove() {
    if (!published_) {
        return;
    }
    published_ = false;
    std::error_code ec;
    if (fs::read_symlink(link_, ec) == fs::path(target_) && !ec) {
        ::unlink(link_.c_str());
    }
}

}  // namespace sim
