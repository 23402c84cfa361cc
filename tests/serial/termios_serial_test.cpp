/*
 * Exercises a termios serial port against a pseudo-terminal: the test holds one end and plays the
 * device, and the object under test opens the other by path. Outgoing bytes are read back at the
 * far end; incoming ones are announced to a receive handler, which fetches them itself with
 * serial_input_count and serial_read. Handlers run on a reader thread, so what they share with the
 * test body is atomic or behind a mutex. A port has to be open before settings, transfers or
 * handler registration succeed.
 */
#include "serial/termios_serial.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/serial/pty_pair.h"

namespace {

using namespace std::chrono_literals;

// Tests the condition before the clock, so one that already holds succeeds under any limit; the
// condition may run many times. The loop yields but does not sleep, so it burns CPU itself and
// must stay outside a CPU measurement.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// The process clock adds up the CPU time of all threads, so the difference between two readings
// includes the reader thread. 1 s and 500000000 ns give 1.5.
double process_cpu_seconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// CPU time the whole process used during a fixed window of wall time. A reader thread that
// spins uses about as much CPU as the window lasts.
double cpu_seconds_during(std::chrono::milliseconds window) {
    const double before = process_cpu_seconds();
    std::this_thread::sleep_for(window);  // the measurement window itself, not a wait
    return process_cpu_seconds() - before;
}

std::vector<std::uint8_t> all_byte_values() {
    std::vector<std::uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    }
    return bytes;
}

// Collects what a draining receive handler saw: the port names it was called with and the
// bytes it read.
struct Received {
    std::mutex mutex;
    std::vector<std::string> names;
    std::vector<std::uint8_t> bytes;

    // Builds a handler that asks how much is waiting and then reads that much. The lambda points
    // back at this object, so the object must stay alive and in place while calls can arrive.
    serial::ReceiveHandler handler(serial::SerialApi& api) {
        return [this, &api](const std::string& port) {
            const int waiting = api.serial_input_count(port);
            // A count of zero or a negative error gives an empty chunk and no read, but the port
            // name is still recorded.
            std::vector<std::uint8_t> chunk(waiting > 0 ? static_cast<std::size_t>(waiting) : 0);
            const int got = waiting > 0 ? api.serial_read(port, chunk.data(), waiting) : 0;
            std::lock_guard lock(mutex);
            names.push_back(port);
            if (got > 0) {
                bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
            }
        };
    }
    // Locks because the test thread polls this while the reader thread may be appending. The mutex
    // is not recursive, so a caller must not hold it already.
    std::size_t size() {
        std::lock_guard lock(mutex);
        return bytes.size();
    }
};

class TermiosSerialTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        port = pty.slave_path();
    }

    PtyPair pty;
    serial::TermiosSerial serial;  // declared after pty: closes the port before the pty goes
    std::string port;
};

TEST_F(TermiosSerialTest, OpensByPathClosesIdempotentlyAndReopens) {
    ASSERT_EQ(serial.serial_open(port), 0);
    const auto bytes = all_byte_values();
    // Raw line: every byte value goes out unchanged (no newline or flow-control handling).
    EXPECT_EQ(serial.serial_write(port, bytes.data(), 256), 256);
    EXPECT_EQ(pty.read_bytes(256, 5s), bytes);

    EXPECT_EQ(serial.serial_close(port), 0);
    EXPECT_EQ(serial.serial_close(port), 0);
    EXPECT_LT(serial.serial_input_count(port), 0);
    EXPECT_LT(serial.serial_write(port, bytes.data(), 1), 0);

    ASSERT_EQ(serial.serial_open(port), 0);
    EXPECT_EQ(serial.serial_write(port, bytes.data(), 3), 3);
    EXPECT_EQ(pty.read_bytes(3, 5s), std::vector<std::uint8_t>({0, 1, 2}));
}

TEST_F(TermiosSerialTest, SecondOpenOfTheSamePortFails) {
    ASSERT_EQ(serial.serial_open(port), 0);
    // The same object refuses a second open, and so does a separate one below: the claim is on the
    // device, not just an entry in one object's table.
    EXPECT_EQ(serial.serial_open(port), EBUSY);
    {
        // Lives in its own block so that its destructor, too, has run before the holder is
        // checked.
        serial::TermiosSerial other;
        EXPECT_EQ(other.serial_open(port), EBUSY);
    }
    // The failed attempts must not have disturbed the holder.
    const std::uint8_t byte = 0x5A;
    EXPECT_EQ(serial.serial_write(port, &byte, 1), 1);
    EXPECT_EQ(pty.read_bytes(1, 5s), std::vector<std::uint8_t>({0x5A}));

    ASSERT_EQ(serial.serial_close(port), 0);
    serial::TermiosSerial other;
    EXPECT_EQ(other.serial_open(port), 0);
    EXPECT_EQ(other.serial_close(port), 0);
}

TEST_F(TermiosSerialTest, ADeviceTheUserMayNotOpenGivesPermissionDenied) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root opens any device";
    ASSERT_EQ(::chmod(port.c_str(), 0), 0);
    EXPECT_EQ(serial.serial_open(port), EACCES);
}

TEST_F(TermiosSerialTest, MissingDevicesAndUnopenedNamesFailCleanly) {
    char folder[] = "/tmp/servocfg_serial_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string plain_file = std::string(folder) + "/not_a_terminal";
    // The temporary stream dies at the end of the statement, which flushes and closes the file
    // before the port code opens it.
    std::ofstream(plain_file) << "x";

    // The errno of the failure tells the operator what to mend.
    const std::pair<std::string, int> failures[] = {{std::string(), ENOENT},
                                                    {"ttyNoSuchPort_servocfg", ENOENT},
                                                    {std::string(folder) + "/missing", ENOENT},
                                                    {plain_file, ENOTTY}};
    // serial_open returns the errno as a positive number, whereas serial_write returns it negated.
    for (const auto& [name, error] : failures) {
        SCOPED_TRACE(name);
        EXPECT_EQ(serial.serial_open(name), error);
    }
    std::filesystem::remove_all(folder);

    const std::string never = "ttyNeverOpened";
    std::uint8_t buffer[4] = {};
    EXPECT_NE(serial.serial_set_line(never, 12, 3), 0);
    EXPECT_NE(serial.serial_set_timeouts(never, 600, 600), 0);
    EXPECT_NE(serial.serial_on_receive(
                  never, [](const std::string&) {}, 1),
              0);
    EXPECT_LT(serial.serial_input_count(never), 0);
    EXPECT_LT(serial.serial_read(never, buffer, 4), 0);
    EXPECT_LT(serial.serial_write(never, buffer, 4), 0);
    EXPECT_EQ(serial.serial_close(never), 0);
}

TEST_F(TermiosSerialTest, BaudCodesAndModeWords) {
    ASSERT_EQ(serial.serial_open(port), 0);
    struct BaudCase {
        int code;
        bool accepted;
        speed_t speed;
    };
    // Codes 12 to 16 are accepted, and 11 and 17 probe the edges of that range. B0 in the refused
    // rows is a filler that is not compared.
    const BaudCase bauds[] = {{11, false, B0},    {12, true, B9600},  {13, true, B19200},
                              {14, true, B38400}, {15, true, B57600}, {16, true, B115200},
                              {17, false, B0},    {0, false, B0},     {-1, false, B0}};
    for (const auto& c : bauds) {
        SCOPED_TRACE(c.code);
        termios before{};
        // Line settings belong to the terminal and not to one descriptor, so the test's own slave
        // descriptor shows what the port set through its own.
        ASSERT_EQ(::tcgetattr(pty.slave_fd(), &before), 0);
        const int rc = serial.serial_set_line(port, c.code, 3);
        termios after{};
        ASSERT_EQ(::tcgetattr(pty.slave_fd(), &after), 0);
        if (c.accepted) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(::cfgetospeed(&after), c.speed);
            EXPECT_EQ(::cfgetispeed(&after), c.speed);
        } else {
            EXPECT_NE(rc, 0);
            // A refused code must leave the speed alone: 17 comes right after 16, so the line must
            // still be at 115200.
            EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
        }
    }

    // The framings the application offers; a pseudo-terminal keeps the stop bits but not the
    // parity, so only the stop bits are read back.
    struct ModeCase {
        int mode;
        bool two_stop_bits;
    };
    // The modes with two stop bits are those with bit 0x04 set: 7 is 3 + 4, and 31 is 27 + 4.
    for (const auto& c : {ModeCase{3, false}, ModeCase{27, false}, ModeCase{11, false},
                          ModeCase{7, true}, ModeCase{31, true}}) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(serial.serial_set_line(port, 16, c.mode), 0);
        termios now{};
        ASSERT_EQ(::tcgetattr(pty.slave_fd(), &now), 0);
        EXPECT_EQ((now.c_cflag & CSTOPB) != 0, c.two_stop_bits);
    }
    // Stick parity, break and divisor latch cannot be honoured.
    for (const int mode : {0x23, 0x43, 0x83, -1}) {
        SCOPED_TRACE(mode);
        EXPECT_NE(serial.serial_set_line(port, 12, mode), 0);
    }
    EXPECT_EQ(serial.serial_set_timeouts(port, 600, 600), 0);
    EXPECT_NE(serial.serial_set_timeouts(port, -1, 600), 0);
}

TEST_F(TermiosSerialTest, HandlerGetsThePortNameAndTheBytesTheOtherSideWrote) {
    ASSERT_EQ(serial.serial_open(port), 0);
    EXPECT_NE(serial.serial_on_receive(port, nullptr, 1), 0);
    EXPECT_NE(serial.serial_on_receive(
                  port, [](const std::string&) {}, 0),
              0);

    Received first;
    ASSERT_EQ(serial.serial_on_receive(port, first.handler(serial), 1), 0);
    EXPECT_TRUE(serial.reader_running(port));
    const auto bytes = all_byte_values();
    for (int round = 0; round < 4; ++round) {
        ASSERT_TRUE(pty.write_all(bytes));
    }
    ASSERT_TRUE(wait_until([&] { return first.size() >= 1024; }));
    {
        // The block releases the lock before first.size() is called again below, which would
        // otherwise deadlock on this mutex.
        std::lock_guard lock(first.mutex);
        ASSERT_EQ(first.bytes.size(), 1024u);
        for (std::size_t i = 0; i < first.bytes.size(); ++i) {
            ASSERT_EQ(first.bytes[i], bytes[i % 256]) << "at " << i;
        }
        for (const auto& name : first.names) {
            EXPECT_EQ(name, port);
        }
    }

    // Registering again replaces the handler; the reader stays one.
    Received second;
    ASSERT_EQ(serial.serial_on_receive(port, second.handler(serial), 1), 0);
    ASSERT_TRUE(pty.write_all({0xA5, 0x5A}));
    ASSERT_TRUE(wait_until([&] { return second.size() >= 2; }));
    EXPECT_EQ(first.size(), 1024u);
    std::lock_guard lock(second.mutex);
    EXPECT_EQ(second.bytes, std::vector<std::uint8_t>({0xA5, 0x5A}));
}

TEST_F(TermiosSerialTest, HandlerThatLeavesBytesDoesNotMakeTheReaderSpin) {
    ASSERT_EQ(serial.serial_open(port), 0);
    std::atomic<int> calls{0};
    ASSERT_EQ(serial.serial_on_receive(
                  port, [&](const std::string&) { ++calls; }, 1),
              0);
    ASSERT_TRUE(pty.write_all({0x42}));
    ASSERT_TRUE(wait_until([&] { return calls >= 1; }));

    const auto window = 300ms;
    // Allows half of the 0.3 s window, 0.15 s, where a spinning reader would use about 0.3 s. The
    // literal 0.3 has to follow any change to the window.
    EXPECT_LT(cpu_seconds_during(window), 0.5 * 0.3);
    // The byte still waits, so the handler is offered it again.
    EXPECT_TRUE(wait_until([&] { return calls >= 2; }));
    std::uint8_t byte = 0;
    EXPECT_EQ(serial.serial_read(port, &byte, 1), 1);
    EXPECT_EQ(byte, 0x42);
}

TEST_F(TermiosSerialTest, FramesFromTwoThreadsNeverInterleave) {
    ASSERT_EQ(serial.serial_open(port), 0);
    // Frames longer than the room a slow reader leaves, so writes come back partial and the
    // rest of a frame has to follow before the other thread's frame may start.
    constexpr int kFrames = 100;
    constexpr std::size_t kLength = 1000;
    // Every byte follows from the writer and sequence number, so the check can rebuild a frame
    // instead of storing what was sent. For writer 65, seq 2 and k = 10 the sum is 2015 + 14 + 10
    // = 2039, stored as 2039 - 7 * 256 = 247.
    const auto frame = [](std::uint8_t writer, int seq) {
        std::vector<std::uint8_t> bytes(kLength);
        bytes[0] = writer;
        bytes[1] = static_cast<std::uint8_t>(seq);
        for (std::size_t k = 2; k < kLength; ++k) {
            bytes[k] = static_cast<std::uint8_t>(writer * 31 + seq * 7 + static_cast<int>(k));
        }
        return bytes;
    };
    std::atomic<int> failures{0};
    const auto writer = [&](std::uint8_t id) {
        for (int seq = 0; seq < kFrames; ++seq) {
            const auto bytes = frame(id, seq);
            // One call must deliver the whole frame. A short count is a failure, because the other
            // thread could slip in before the caller sent the rest.
            if (serial.serial_write(port, bytes.data(), static_cast<int>(kLength)) !=
                static_cast<int>(kLength)) {
                ++failures;
            }
        }
    };
    std::thread a(writer, std::uint8_t{'A'});
    std::thread b(writer, std::uint8_t{'B'});
    // Reads all 200000 bytes while the writers run. Joining them first would leave them facing a
    // full buffer that nobody empties.
    const auto got = pty.read_bytes(2 * kFrames * kLength, 30s, 61);
    a.join();
    b.join();

    EXPECT_EQ(failures, 0);
    ASSERT_EQ(got.size(), 2 * kFrames * kLength);
    int next_a = 0;
    int next_b = 0;
    for (std::size_t at = 0; at < got.size(); at += kLength) {
        const std::vector<std::uint8_t> block(
            got.begin() + static_cast<std::ptrdiff_t>(at),
            got.begin() + static_cast<std::ptrdiff_t>(at + kLength));
        ASSERT_TRUE(block[0] == 'A' || block[0] == 'B') << "frame boundary lost at " << at;
        // The order between the two writers is free, but each writer's own frames must arrive in
        // sequence, hence one counter for each.
        int& next = block[0] == 'A' ? next_a : next_b;
        ASSERT_EQ(block, frame(block[0], next)) << "frame mixed at " << at;
        ++next;
    }
    EXPECT_EQ(next_a, kFrames);
    EXPECT_EQ(next_b, kFrames);
}

TEST_F(TermiosSerialTest, HangUpEndsTheReaderWithoutSpinningAndLaterCallsFail) {
    ASSERT_EQ(serial.serial_open(port), 0);
    Received received;
    ASSERT_EQ(serial.serial_on_receive(port, received.handler(serial), 1), 0);
    ASSERT_TRUE(pty.write_all({1, 2, 3}));
    ASSERT_TRUE(wait_until([&] { return received.size() >= 3; }));

    pty.close_master();
    // Measured straight after the hang-up, when a reader polling a dead line would spin, and
    // before wait_until adds its own CPU use.
    EXPECT_LT(cpu_seconds_during(300ms), 0.5 * 0.3);
    EXPECT_TRUE(wait_until([&] { return !serial.reader_running(port); }));

    std::uint8_t buffer[4] = {7, 7, 7, 7};
    EXPECT_LT(serial.serial_input_count(port), 0);
    EXPECT_LT(serial.serial_read(port, buffer, 4), 0);
    EXPECT_LT(serial.serial_write(port, buffer, 4), 0);
    EXPECT_NE(serial.serial_set_line(port, 12, 3), 0);
    EXPECT_NE(serial.serial_set_timeouts(port, 600, 600), 0);
    EXPECT_NE(serial.serial_on_receive(port, received.handler(serial), 1), 0);
    EXPECT_EQ(serial.serial_close(port), 0);
}

// A failed write says why, as minus an errno: the link shows the operator that cause.
TEST_F(TermiosSerialTest, AFailedWriteNamesItsCause) {
    std::vector<std::uint8_t> bytes(4096, 0x55);
    EXPECT_EQ(serial.serial_write(port, bytes.data(), 4), -EBADF) << "not open";
    ASSERT_EQ(serial.serial_open(port), 0);
    EXPECT_EQ(serial.serial_write(port, bytes.data(), -1), -EINVAL);
    EXPECT_EQ(serial.serial_write(port, nullptr, 4), -EINVAL);

    // Nobody reads the other end: once its buffer is full no room comes within the time-out.
    ASSERT_EQ(serial.serial_set_timeouts(port, 0, 50), 0);
    int result = 0;
    // Any result of zero or more lets the loop go on, so a partly accepted write does not end it.
    // The cap of 4096 rounds of 4096 bytes is 16 MiB.
    for (int round = 0; round < 4096 && result >= 0; ++round)
        result = serial.serial_write(port, bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(result, -ETIMEDOUT);

    pty.close_master();
    EXPECT_TRUE(wait_until([&] { return serial.serial_write(port, bytes.data(), 1) == -EIO; }))
        << "hung up";
}

TEST_F(TermiosSerialTest, CloseWaitsForARunningHandlerWithoutDeadlock) {
    ASSERT_EQ(serial.serial_open(port), 0);
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    std::atomic<int> count_inside{0};
    ASSERT_EQ(serial.serial_on_receive(
                  port,
                  [&](const std::string& name) {
                      std::unique_lock lock(mutex);
                      // The byte is never read, so the handler may be called for it again; such
                      // later calls leave at once and skip the hand-over.
                      if (entered) {
                          return;
                      }
                      entered = true;
                      changed.notify_all();
                      changed.wait_for(lock, 10s, [&] { return released; });
                      lock.unlock();
                      // Runs while the close is waiting for this handler. If the close held a lock
                      // that this call needs, neither could go on.
                      count_inside = serial.serial_input_count(name);
                  },
                  1),
              0);
    ASSERT_TRUE(pty.write_all({9}));
    {
        // The handler must be inside before the close starts, or the close might meet an idle
        // reader and prove nothing.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return entered; }));
    }
    std::atomic<int> close_result{-99};
    std::thread closer([&] { close_result = serial.serial_close(port); });
    // Once the port left the table the closer is joining the reader; let the handler go on.
    EXPECT_TRUE(wait_until([&] { return serial.serial_input_count(port) < 0; }));
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    closer.join();
    EXPECT_EQ(close_result, 0);
    // Although still running, the handler must already see the port as closed; the start value 0
    // would fail this check.
    EXPECT_LT(count_inside, 0);
    EXPECT_EQ(serial.serial_open(port), 0);
}

TEST_F(TermiosSerialTest, CloseFromInsideTheHandlerDoesNotHang) {
    ASSERT_EQ(serial.serial_open(port), 0);
    std::atomic<int> close_result{-99};
    // The handler runs on the reader thread, so this close cannot wait for that thread to end, as
    // a close from outside does.
    ASSERT_EQ(
        serial.serial_on_receive(
            port, [&](const std::string& name) { close_result = serial.serial_close(name); }, 1),
        0);
    ASSERT_TRUE(pty.write_all({1}));
    EXPECT_TRUE(wait_until([&] { return close_result == 0; }));
    EXPECT_EQ(serial.serial_open(port), 0);
}

}  // namespace
