#include "sim/sim_server.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "modbus/hex_text.h"

namespace sim {

SimServer::SimServer(int port_fd, BoardModel& model, FaultInjector& faults, unsigned baud,
                     unsigned bits, bool wire, bool verbose)
    : port_fd_(port_fd),
      boards_{&model},
      faults_(faults),
      framer_(RequestFramer::silence_for_baud(baud, bits)),
      verbose_(verbose) {
    if (wire) {
        wire_.emplace(baud, bits);
        // A character at 115200 baud lasts 87 µs: the default timer slack of 50 µs would
        // blur the bytes' departures.
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    }
}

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
        if (!arriving_.empty()) {
            consider(arriving_.front().first);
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
        take_arrived(Clock::now());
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
            const std::size_t got = static_cast<std::size_t>(n);
            if (wire_) {
                const auto at = wire_->arrivals(got, now);
                for (std::size_t i = 0; i < got; ++i) {
                    arriving_.emplace_back(at[i], buffer[i]);
                }
                continue;
            }
            for (const auto& frame : framer_.feed({buffer, got}, now)) {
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

void SimServer::take_arrived(Clock::time_point now) {
    while (!arriving_.empty() && arriving_.front().first <= now) {
        const auto [at, byte] = arriving_.front();
        arriving_.pop_front();
        for (const auto& frame : framer_.feed({&byte, 1}, at)) {
            serve(frame, now);
        }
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
        if (!wire_) {
            outgoing_.push_back({due, std::move(chunk.bytes)});
            continue;
        }
        // Logged once, not byte by byte as it leaves.
        log("->", chunk.bytes);
        for (std::uint8_t b : chunk.bytes) {
            due += wire_->character();
            outgoing_.push_back({due, {b}});
        }
    }
}

void SimServer::send_due(Clock::time_point now) {
    // Everything due goes out in one write: bytes that a late wake-up finds due together
    // would have left together anyway.
    modbus::Frame bytes;
    while (!outgoing_.empty() && outgoing_.front().due <= now) {
        const modbus::Frame& piece = outgoing_.front().bytes;
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        outgoing_.pop_front();
    }
    if (!bytes.empty()) {
        if (!wire_) {
            log("->", bytes);
        }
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
