/*
 * Carries requests from a serial line, and from a TCP client when one is connected, to the
 * simulated boards and returns their replies at their due times. Bytes go through a Line's framer
 * into serve(), which queues the reply on that same Line, and send_due() writes it out. run()
 * sleeps until the nearest deadline, motor tick or readable descriptor, and steps the boards
 * before it serves anything. Both Lines share the boards and the fault injector, but each has its
 * own framer and queues.
 */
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

// Both framers are built from silence_, so it must stay declared before line_ and tcp_ in the
// class. wire_ is filled only when wire is set; the code that uses it checks Line::wire first, and
// that flag is false on every Line built for TCP.
SimServer::SimServer(int port_fd, BoardModel& model, FaultInjector& faults, unsigned baud,
                     unsigned bits, bool wire, bool verbose)
    : boards_{&model},
      faults_(faults),
      silence_(RequestFramer::silence_for_baud(baud, bits)),
      verbose_(verbose),
      line_{port_fd, RequestFramer(silence_), wire, {}, {}},
      tcp_{-1, RequestFramer(silence_), false, {}, {}} {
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

// Looking at the fronts is enough, because serve() keeps outgoing sorted by due time and arriving
// holds the bytes in the order they were read. An empty wake takes the first deadline found.
void SimServer::consider_deadlines(const Line& line, std::optional<Clock::time_point>& wake) const {
    const auto consider = [&wake](Clock::time_point t) {
        if (!wake || t < *wake) {
            wake = t;
        }
    };
    if (const auto d = line.framer.deadline()) {
        consider(*d);
    }
    if (!line.outgoing.empty()) {
        consider(line.outgoing.front().due);
    }
    if (!line.arriving.empty()) {
        consider(line.arriving.front().first);
    }
}

int SimServer::run(int signal_fd) {
    last_step_ = Clock::now();
    for (;;) {
        const auto now = Clock::now();
        std::optional<Clock::time_point> wake;
        if (std::any_of(boards_.begin(), boards_.end(), [](auto* b) { return !b->idle(); })) {
            wake = last_step_ + kTick;
        }
        consider_deadlines(line_, wake);
        consider_deadlines(tcp_, wake);
        timespec timeout{};
        if (wake) {
            // A deadline already past becomes a zero timeout, since ppoll refuses a negative one.
            // With 1.5 s left, ns is 1,500,000,000 and splits into 1 s and 500,000,000 ns.
            const auto left = std::max(Clock::duration::zero(), *wake - now);
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        }
        // A negative descriptor (no listener, no client) is left out by ppoll.
        pollfd fds[4] = {{line_.fd, POLLIN, 0},
                         {signal_fd, POLLIN, 0},
                         {listener_ != nullptr ? listener_->fd() : -1, POLLIN, 0},
                         {tcp_.fd, POLLIN, 0}};
        if (::ppoll(fds, 4, wake ? &timeout : nullptr, nullptr) < 0 && errno != EINTR) {
            std::fprintf(stderr, "servosim: poll failed: %s\n", std::strerror(errno));
            return 1;
        }
        // A signal wins over traffic from the same wake-up: the loop ends at once, and replies
        // still queued are not sent.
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
        std::string why;
        if (fds[0].revents & POLLIN) {
            if (!read_line(line_, t, why)) {
                std::fprintf(stderr, "servosim: reading the line failed: %s\n", why.c_str());
                return 1;
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            std::fprintf(stderr, "servosim: the line hung up\n");
            return 1;
        }
        // An error or hang-up without data also goes to read(), which yields the reason. This step
        // precedes take_client(), so a newcomer in the same pass finds the place of a departed
        // client free.
        if (fds[3].revents != 0 && !read_line(tcp_, t, why)) {
            drop_client(why);
        }
        if (fds[2].revents & POLLIN) {
            take_client();
        }
        for (Line* line : {&line_, &tcp_}) {
            take_arrived(*line, Clock::now());
            // Silence is measured up to t, the time also given to the bytes read in this pass, so
            // that time spent serving does not count as a pause on the line.
            if (const auto frame = line->framer.expire(t)) {
                serve(*line, *frame, t);
            }
            send_due(*line, Clock::now());
        }
    }
}

void SimServer::take_client() {
    std::string peer;
    // Even a connection that will be turned away has to be accepted: left waiting, it would keep
    // the listener readable and ppoll would return at once each time.
    UniqueFd knocked = listener_->accept(peer);
    if (!knocked.valid()) {
        return;  // gone again before it was taken
    }
    if (client_.valid()) {
        std::fprintf(stderr,
                     "servosim: turned away a connection from %s: serving %s, one client at a "
                     "time\n",
                     peer.c_str(), client_peer_.c_str());
        return;  // closed as it goes out of scope
    }
    client_ = std::move(knocked);
    client_peer_ = peer;
    // tcp_ borrows the descriptor, while client_ owns it. The new Line starts with a fresh framer
    // and empty queues, so nothing of the previous client's half-sent request remains.
    tcp_ = Line{client_.get(), RequestFramer(silence_), false, {}, {}};
    std::fprintf(stderr, "servosim: client %s connected\n", peer.c_str());
}

void SimServer::drop_client(const std::string& why) {
    std::fprintf(stderr, "servosim: client %s went away (%s); waiting for the next\n",
                 client_peer_.c_str(), why.c_str());
    client_.reset();
    client_peer_.clear();
    // The closed descriptor number must leave the poll set, as the system may give it to another
    // file. Replies queued for this client are discarded with the old Line.
    tcp_ = Line{-1, RequestFramer(silence_), false, {}, {}};
}

// Reads until nothing is left, so the descriptor must be non-blocking: EAGAIN is the one exit that
// returns true, and a blocking read would stall both Lines and the motors.
bool SimServer::read_line(Line& line, Clock::time_point now, std::string& why) {
    std::uint8_t buffer[512];
    for (;;) {
        const ssize_t n = ::read(line.fd, buffer, sizeof buffer);
        if (n > 0) {
            const std::size_t got = static_cast<std::size_t>(n);
            if (line.wire) {
                const auto at = wire_->arrivals(got, now);
                for (std::size_t i = 0; i < got; ++i) {
                    line.arriving.emplace_back(at[i], buffer[i]);
                }
                continue;
            }
            for (const auto& frame : line.framer.feed({buffer, got}, now)) {
                serve(line, frame, now);
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        }
        why = n == 0 ? "end of file" : std::strerror(errno);
        return false;
    }
}

void SimServer::take_arrived(Line& line, Clock::time_point now) {
    while (!line.arriving.empty() && line.arriving.front().first <= now) {
        const auto [at, byte] = line.arriving.front();
        line.arriving.pop_front();
        // Each byte is fed alone with its own arrival time, so the framer sees the gaps of the
        // simulated wire and not those between the loop's wake-ups.
        for (const auto& frame : line.framer.feed({&byte, 1}, at)) {
            serve(line, frame, now);
        }
    }
}

void SimServer::serve(Line& line, const modbus::Frame& request, Clock::time_point now) {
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
    // Gaps add up: with gaps of 0 and 50 ms the second chunk is due 50 ms after the first. If the
    // last queued piece is due at 100 ms and this chunk at 30 ms, it moves to 100 ms, which keeps
    // the queue sorted.
    for (auto& chunk : chunks) {
        due += chunk.gap;
        // Never overtake bytes still waiting from an earlier, delayed reply.
        if (!line.outgoing.empty()) {
            due = std::max(due, line.outgoing.back().due);
        }
        if (!line.wire) {
            line.outgoing.push_back({due, std::move(chunk.bytes)});
            continue;
        }
        // Logged once, not byte by byte as it leaves.
        log("->", chunk.bytes);
        for (std::uint8_t b : chunk.bytes) {
            // The time is added before queueing, so a byte is due when its character ends. At 9600
            // baud and 10 bits a character lasts about 1.04 ms, and the eighth byte is due about
            // 8.3 ms after the start.
            due += wire_->character();
            line.outgoing.push_back({due, {b}});
        }
    }
}

void SimServer::send_due(Line& line, Clock::time_point now) {
    // Everything due goes out in one write: bytes that a late wake-up finds due together
    // would have left together anyway.
    modbus::Frame bytes;
    while (!line.outgoing.empty() && line.outgoing.front().due <= now) {
        const modbus::Frame& piece = line.outgoing.front().bytes;
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        line.outgoing.pop_front();
    }
    if (!bytes.empty() && line.fd >= 0) {
        if (!line.wire) {
            log("->", bytes);
        }
        const ssize_t n = ::write(line.fd, bytes.data(), bytes.size());
        if (n != static_cast<ssize_t>(bytes.size()) && verbose_) {
            // A reply is far smaller than the line's buffer: a full buffer means that nobody
            // reads the port, and a reply nobody reads may as well be lost.
            std::fprintf(stderr, "servosim:    (output not taken: %s)\n",
                         n < 0 ? std::strerror(errno) : "partial write");
        }
    }
}

}  // namespace sim
