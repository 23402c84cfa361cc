/*
 * Publishes a path under a chosen name as a symbolic link and takes that link away again.
 * publish() tries to create the link and, when the name is taken, looks at what holds it to decide
 * between refusing and replacing. Only a successful publish() records the link and its target,
 * which remove(), also run by the destructor, needs to recognise its own link.
 */
#include "sim/port_link.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "serial/virtual_ports.h"

namespace sim {

namespace {

namespace fs = std::filesystem;

std::string why(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

PortLink::~PortLink() {
    remove();
}

bool PortLink::publish(const fs::path& dir, const std::string& name, const std::string& target,
                       std::string& error) {
    if (!serial::make_private_dir(dir, error)) {
        return false;
    }
    const fs::path link = dir / name;
    // The second attempt is for a link that vanished or was found dangling and unlinked in the
    // first.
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
        // Unlike lstat() above, stat() follows the link, so success means the target still exists.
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
    // A link that now points elsewhere belongs to someone else and stays.
    if (fs::read_symlink(link_, ec) == fs::path(target_) && !ec) {
        ::unlink(link_.c_str());
    }
}

}  // namespace sim
