#include "sim/sim_server.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "modbus/hex_text.h"

namespace sim {

SimServer::SimServer(int port_fd, BoardModel& model, FaultInjector& faults, unsigned baud,
                     bool verbose)
    : port_fd_(port_fd),
      boards_{&model},
      faults_(faults),
      framer_(RequestFramer::silence_for_baud(baud)),
      verbose_(verbose) {}

void SimServer::log(const char* direction, const modbus::Frame& bytes) const {
    if (verbose_) {
        std::fprintf(stderr, "servosim: %s %s\n", direction, modbus::hex_text(bytes).c_str());
    }
}

int SimServer::run(int signal_fd) {
    last_step_ = Clock::now();
    for (;;) {
        const auto now = Clock::now();
        std::optional<Clock::time_point> wake;
        const auto consider = [&wake](Clock::time_point t) {
            if (!wake || t < *wake) {
                wake = t;
            }
        };
        if (std::any_of(boards_.begin(), boards_.end(), [](auto* b) { return !b->idle(); })) {
            consider(last_step_ + kTick);
        }
        if (const auto d = framer_.deadline()) {
            consider(*d);
        }
        if (!outgoing_.empty()) {
            consider(outgoing_.front().due);
        }
        timespec timeout{};
        if (wake) {
            const auto left = std::max(Clock::duration::zero(), *wake - now);
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        }
        pollfd fds[2] = {{port_fd_, POLLIN, 0}, {signal_fd, POLLIN, 0}};
        if (::ppoll(fds, 2, wake ? &timeout : nullptr, nullptr) < 0 && errno != EINTR) {
            std::fprintf(stderr, "servosim: poll failed: %s\n", std::strerror(errno));
            return 1;
        }
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info{};
            [[maybe_unused]] const ssize_t n = ::read(signal_fd, &info, sizeof info);
            return 0;
        }
        const auto t = Clock::now();
        // Requests see the board as it is now, however long the loop slept.
        for (BoardModel* board : boards_) {
            board->step(std::chrono::duration<double>(t - last_step_).count());
        }
        last_step_ = t;
        if (fds[0].revents & POLLIN) {
            if (!read_line(t)) {
                return 1;
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            std::fprintf(stderr, "servosim: the line hung up\n");
            return 1;
        }
        if (const auto frame = framer_.expire(t)) {
            serve(*frame, t);
        }
        send_due(Clock::now());
    }
}

bool SimServer::read_line(Clock::time_point now) {
    std::uint8_t buffer[512];
    for (;;) {
        const ssize_t n = ::read(port_fd_, buffer, sizeof buffer);
        if (n > 0) {
            for (const auto& frame : framer_.feed({buffer, static_cast<std::size_t>(n)}, now)) {
                serve(frame, now);
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        }
        std::fprintf(stderr, "servosim: reading the line failed: %s\n",
                     n == 0 ? "end of file" : std::strerror(errno));
        return false;
    }
}

void SimServer::serve(const modbus::Frame& request, Clock::time_point now) {
    log("<-", request);
    // Every board sees every request, as on a real bus; at most one of them answers it.
    std::optional<modbus::Frame> reply;
    for (BoardModel* board : boards_) {
        if (auto answer = board->handle(request); answer && !reply) {
            reply = std::move(answer);
        }
    }
    if (!reply) {
        if (verbose_) {
            std::fprintf(stderr, "servosim:    (no reply)\n");
        }
        return;
    }
    auto chunks = faults_.apply(std::move(*reply));
    if (chunks.empty() && verbose_) {
        std::fprintf(stderr, "servosim:    (reply dropped)\n");
    }
    Clock::time_point due = now;
    for (auto& chunk : chunks) {
        due += chunk.gap;
        // Never overtake bytes still waiting from an earlier, delayed reply.
        if (!outgoing_.empty()) {
            due = std::max(due, outgoing_.back().due);
        }
        outgoing_.push_back({due, std::move(chunk.bytes)});
    }
}

void SimServer::send_due(Clock::time_point now) {
    while (!outgoing_.empty() && outgoing_.front().due <= now) {
        const modbus::Frame bytes = std::move(outgoing_.front().bytes);
        outgoing_.pop_front();
        log("->", bytes);
        const ssize_t n = ::write(port_fd_, bytes.data(), bytes.size());
        if (n != static_cast<ssize_t>(bytes.size()) && verbose_) {
            // A reply is far smaller than the line's buffer: a full buffer means that nobody
            // reads the port, and a reply nobody reads may as well be lost.
            std::fprintf(stderr, "servosim:    (output not taken: %s)\n",
                         n < 0 ? std::strerror(errno) : "partial write");
        }
    }
}

}  // namespace sim
