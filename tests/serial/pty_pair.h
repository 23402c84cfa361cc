#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// A pseudo-terminal for the serial layer to open by the slave's path; the test talks through
// the master. The slave descriptor from openpty stays open so the test can read the line
// settings the layer applied (it was opened before the layer claims the terminal).
class PtyPair {
  public:
    PtyPair() {
        char name[128] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) == 0) {
            slave_path_ = name;
            ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        }
    }
    ~PtyPair() {
        close_master();
        if (slave_ >= 0) {
            ::close(slave_);
        }
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    [[nodiscard]] bool ok() const { return master_ >= 0 && !slave_path_.empty(); }
    [[nodiscard]] const std::string& slave_path() const { return slave_path_; }
    [[nodiscard]] int slave_fd() const { return slave_; }
    [[nodiscard]] int master_fd() const { return master_; }

    void close_master() {
        if (master_ >= 0) {
            ::close(master_);
            master_ = -1;
        }
    }

    [[nodiscard]] bool write_all(const std::vector<std::uint8_t>& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else {
                pollfd p{master_, POLLOUT, 0};
                if (::poll(&p, 1, 2000) <= 0) {
                    return false;
                }
            }
        }
        return true;
    }

    // Reads from the master until count bytes came or the deadline passed; a small chunk
    // makes this side slower than a writer so the writer's buffer fills up.
    [[nodiscard]] std::vector<std::uint8_t> read_bytes(std::size_t count,
                                                       std::chrono::milliseconds limit,
                                                       std::size_t chunk_size = 4096) const {
        std::vector<std::uint8_t> got;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::uint8_t chunk[4096];
        while (got.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                break;
            }
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                continue;
            }
            const ssize_t n = ::read(master_, chunk, std::min(chunk_size, sizeof chunk));
            if (n > 0) {
                got.insert(got.end(), chunk, chunk + n);
            }
        }
        return got;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string slave_path_;
};
