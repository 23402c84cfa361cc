#pragma once

#include <filesystem>
#include <string>

namespace sim {

// The pseudo-terminal published as a virtual port: a symbolic link named after the port in the
// virtual ports folder, pointing at the slave path. Removed again when this object ends.
class PortLink {
  public:
    PortLink() = default;
    PortLink(const PortLink&) = delete;
    PortLink& operator=(const PortLink&) = delete;
    ~PortLink();

    // Creates the folder (mode 0700) when missing. Refuses a name that a live link already
    // holds; a dangling link left by a simulator that died is replaced.
    [[nodiscard]] bool publish(const std::filesystem::path& dir, const std::string& name,
                               const std::string& target, std::string& error);
    // Removes the link if it is still ours.
    void remove();

    [[nodiscard]] const std::filesystem::path& link() const { return link_; }

  private:
    std::filesystem::path link_;
    std::string target_;
    bool published_ = false;
};

}  // namespace sim
