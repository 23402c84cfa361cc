#include "serial/win32_serial.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/eventually.h"

// Two COM ports joined as a null modem: what one sends the other receives. scripts/windows.sh
// makes them under wine from a pair of pseudo-terminals that socat joins, and names them in
// SERVO_NULL_MODEM ("COM6 COM7"); on a Windows machine two ports joined by a cable will do.
namespace {

using namespace std::chrono_literals;

std::vector<std::uint8_t> all_byte_values() {
    std::vector<std::uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    return bytes;
}

double process_cpu_seconds() {
    FILETIME created{}, exited{}, kernel{}, user{};
    ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime) /
               1e7;
    };
    return seconds(kernel) + seconds(user);
}

// What a receive handler saw: the port names it was called with and the bytes it read. By
// default it drains; `take` decides per call whether it reads at all.
struct Received {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> names;
    std::vector<std::uint8_t> bytes;
    std::function<bool(int call)> take = [](int) { return true; };

    serial::ReceiveHandler handler(serial::SerialApi& api) {
        return [this, &api](const std::string& port) {
            int call = 0;
            {
                std::lock_guard lock(mutex);
                names.push_back(port);
                call = static_cast<int>(names.size());
            }
            std::vector<std::uint8_t> chunk;
            if (take(call)) {
                const int waiting = api.serial_input_count(port);
                chunk.resize(waiting > 0 ? static_cast<std::size_t>(waiting) : 0);
                const int got = waiting > 0 ? api.serial_read(port, chunk.data(), waiting) : 0;
                chunk.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
            }
            {
                std::lock_guard lock(mutex);
                bytes.insert(bytes.end(), chunk.begin(), chunk.end());
            }
            changed.notify_all();
        };
    }
    // Waits until `count` bytes came; false when they did not within the limit.
    bool wait_for(std::size_t count, std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return bytes.size() >= count; });
    }
    std::vector<std::uint8_t> all() {
        std::lock_guard lock(mutex);
        return bytes;
    }
    std::size_t calls() {
        std::lock_guard lock(mutex);
        return names.size();
    }
};

class Win32SerialTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* pair = std::getenv("SERVO_NULL_MODEM");
        if (pair == nullptr)
            GTEST_SKIP() << "SERVO_NULL_MODEM names no pair of joined ports";
        std::istringstream(pair) >> a >> b;
        ASSERT_FALSE(b.empty()) << "SERVO_NULL_MODEM is \"PORT PORT\"";
    }

    // Opens a port at 115200 8N1 with the collector's handler.
    void open_receiving(const std::string& port, Received& into) {
        ASSERT_EQ(serial.serial_open(port), 0) << port;
        ASSERT_EQ(serial.serial_set_line(port, 16, 3), 0);
        ASSERT_EQ(serial.serial_set_timeouts(port, 600, 600), 0);
        ASSERT_EQ(serial.serial_on_receive(port, into.handler(serial), 1), 0);
    }

    serial::Win32Serial serial;
    std::string a;
    std::string b;
};

TEST_F(Win32SerialTest, EveryByteValuePassesBothWaysUnchanged) {
    Received at_a, at_b;
    open_receiving(a, at_a);
    open_receiving(b, at_b);
    const auto bytes = all_byte_values();
    // Raw line: no byte is a line end, a flow-control character or an error marker.
    EXPECT_EQ(serial.serial_write(a, bytes.data(), 256), 256);
    EXPECT_EQ(serial.serial_write(b, bytes.data(), 256), 256);
    ASSERT_TRUE(at_b.wait_for(256));
    ASSERT_TRUE(at_a.wait_for(256));
    EXPECT_EQ(at_b.all(), bytes);
    EXPECT_EQ(at_a.all(), bytes);
}

TEST_F(Win32SerialTest, HandlerRunsForEachArrivalWithThePortName) {
    Received at_a;
    open_receiving(a, at_a);
    ASSERT_EQ(serial.serial_open(b), 0);
    const std::vector<std::uint8_t> frame{0x01, 0x03, 0x00, 0x10};
    for (std::size_t sent = 1; sent <= 3; ++sent) {
        ASSERT_EQ(serial.serial_write(b, frame.data(), 4), 4);
        ASSERT_TRUE(at_a.wait_for(4 * sent));
    }
    EXPECT_GE(at_a.calls(), 3u);
    std::lock_guard lock(at_a.mutex);
    for (const std::string& name : at_a.names)
        EXPECT_EQ(name, a);
}

TEST_F(Win32SerialTest, AHandlerThatTakesNothingIsOfferedTheBytesAgain) {
    Received at_a;
    at_a.take = [](int call) { return call > 3; };
    open_receiving(a, at_a);
    ASSERT_EQ(serial.serial_open(b), 0);
    const std::uint8_t bytes[] = {1, 2, 3, 4};
    ASSERT_EQ(serial.serial_write(b, bytes, 4), 4);
    // No byte comes after these four: only the reader's own offers reach the fourth call.
    ASSERT_TRUE(at_a.wait_for(4));
    EXPECT_GE(at_a.calls(), 4u);
    EXPECT_EQ(at_a.all(), std::vector<std::uint8_t>({1, 2, 3, 4}));
}

TEST_F(Win32SerialTest, BytesThatCameBeforeTheHandlerAreOfferedToIt) {
    ASSERT_EQ(serial.serial_open(a), 0);
    ASSERT_EQ(serial.serial_open(b), 0);
    const std::uint8_t bytes[] = {7, 8, 9};
    ASSERT_EQ(serial.serial_write(b, bytes, 3), 3);
    ASSERT_TRUE(eventually([&] { return serial.serial_input_count(a) == 3; }));
    Received at_a;
    ASSERT_EQ(serial.serial_on_receive(a, at_a.handler(serial), 1), 0);
    ASSERT_TRUE(at_a.wait_for(3));
    EXPECT_EQ(at_a.all(), std::vector<std::uint8_t>({7, 8, 9}));
}

TEST_F(Win32SerialTest, TwoWritersNeverInterleaveTheirFrames) {
    Received at_b;
    open_receiving(b, at_b);
    ASSERT_EQ(serial.serial_open(a), 0);
    constexpr std::size_t kFrame = 16;
    constexpr int kFrames = 50;
    const auto writer = [&](std::uint8_t fill) {
        const std::vector<std::uint8_t> frame(kFrame, fill);
        for (int i = 0; i < kFrames; ++i)
            EXPECT_EQ(serial.serial_write(a, frame.data(), kFrame), static_cast<int>(kFrame));
    };
    std::thread first(writer, 0xA1);
    std::thread second(writer, 0xB2);
    first.join();
    second.join();
    ASSERT_TRUE(at_b.wait_for(2 * kFrames * kFrame));
    const auto got = at_b.all();
    for (std::size_t at = 0; at < got.size(); at += kFrame) {
        for (std::size_t i = 1; i < kFrame; ++i)
            ASSERT_EQ(got[at + i], got[at]) << "frame at byte " << at;
    }
}

TEST_F(Win32SerialTest, APortOpensOnceHoweverItIsNamed) {
    ASSERT_EQ(serial.serial_open(a), 0);
    EXPECT_NE(serial.serial_open(a), 0);
    {
        serial::Win32Serial other;
        EXPECT_NE(other.serial_open(a), 0);
        std::string lower = a;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_NE(other.serial_open(lower), 0);
        EXPECT_NE(other.serial_open("\\\\.\\" + a), 0);
    }
    EXPECT_EQ(serial.serial_close(a), 0);
    serial::Win32Serial other;
    EXPECT_EQ(other.serial_open(a), 0);
    EXPECT_EQ(other.serial_close(a), 0);
}

TEST_F(Win32SerialTest, CloseIsIdempotentLaterCallsFailAndThePortOpensAgain) {
    ASSERT_EQ(serial.serial_open(a), 0);
    EXPECT_TRUE(serial.reader_running(a));
    EXPECT_EQ(serial.serial_close(a), 0);
    EXPECT_EQ(serial.serial_close(a), 0);
    EXPECT_FALSE(serial.reader_running(a));
    const std::uint8_t byte = 0x55;
    std::uint8_t into = 0;
    // A write says why it failed in the words of the Linux layer: the port is not open.
    EXPECT_EQ(serial.serial_write(a, &byte, 1), -EBADF);
    EXPECT_LT(serial.serial_input_count(a), 0);
    EXPECT_LT(serial.serial_read(a, &into, 1), 0);
    EXPECT_NE(serial.serial_set_line(a, 12, 3), 0);

    Received at_b;
    open_receiving(b, at_b);
    ASSERT_EQ(serial.serial_open(a), 0);
    EXPECT_EQ(serial.serial_write(a, &byte, 1), 1);
    ASSERT_TRUE(at_b.wait_for(1));
}

TEST_F(Win32SerialTest, ClosingFromInsideTheHandlerEndsThePort) {
    std::atomic<int> close_result{-1};
    ASSERT_EQ(serial.serial_open(a), 0);
    ASSERT_EQ(serial.serial_on_receive(
                  a, [&](const std::string& port) { close_result = serial.serial_close(port); }, 1),
              0);
    ASSERT_EQ(serial.serial_open(b), 0);
    const std::uint8_t byte = 0x42;
    ASSERT_EQ(serial.serial_write(b, &byte, 1), 1);
    ASSERT_TRUE(eventually([&] { return close_result == 0; }));
    EXPECT_LT(serial.serial_input_count(a), 0);
    // The detached reader lets go of the device: the port opens again.
    EXPECT_TRUE(eventually([&] {
        if (serial.serial_open(a) != 0)
            return false;
        return serial.serial_close(a) == 0;
    }));
}

TEST_F(Win32SerialTest, LineSettingsTakeTheBaudCodesAndFramingsOfTheLists) {
    ASSERT_EQ(serial.serial_open(a), 0);
    struct Case {
        int baud_code;
        int mode;
        bool applies;
    };
    const Case cases[] = {
        {12, 3, true},  {13, 27, true}, {14, 11, true},    {15, 7, true},   {16, 3, true},
        {11, 3, false}, {17, 3, false}, {12, 0x23, false}, {12, -1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(serial.serial_set_line(a, c.baud_code, c.mode) == 0, c.applies)
            << "baud code " << c.baud_code << ", mode " << c.mode;
    }
    EXPECT_NE(serial.serial_set_line(b, 12, 3), 0) << "a port that is not open";
}

TEST_F(Win32SerialTest, CallsOutsideTheContractFail) {
    EXPECT_NE(serial.serial_open(""), 0);
    EXPECT_NE(serial.serial_open("COM250"), 0);
    EXPECT_NE(serial.serial_open("\\\\.\\NUL"), 0) << "not a communications device";
    EXPECT_EQ(serial.serial_close("COM250"), 0);

    ASSERT_EQ(serial.serial_open(a), 0);
    std::uint8_t buffer[4] = {};
    EXPECT_NE(serial.serial_set_timeouts(a, -1, 600), 0);
    EXPECT_NE(serial.serial_set_timeouts(a, 600, -1), 0);
    EXPECT_NE(serial.serial_on_receive(a, nullptr, 1), 0);
    EXPECT_NE(serial.serial_on_receive(
                  a, [](const std::string&) {}, 0),
              0);
    EXPECT_LT(serial.serial_read(a, buffer, -1), 0);
    EXPECT_LT(serial.serial_read(a, nullptr, 1), 0);
    EXPECT_EQ(serial.serial_write(a, buffer, -1), -EINVAL);
    EXPECT_EQ(serial.serial_write(a, nullptr, 1), -EINVAL);
    EXPECT_EQ(serial.serial_read(a, buffer, 4), 0) << "nothing waits: no wait either";
    EXPECT_EQ(serial.serial_write(a, buffer, 0), 0);
}

TEST_F(Win32SerialTest, AnOpenPortAtRestUsesNoProcessorTime) {
    Received at_a;
    open_receiving(a, at_a);
    const double before = process_cpu_seconds();
    std::this_thread::sleep_for(500ms);  // the measurement window itself, not a wait
    // A reader that went round without waiting for bytes would use about the whole window.
    EXPECT_LT(process_cpu_seconds() - before, 0.1);
}

// A line that ends under an open port: an unplugged USB adapter on Windows, the null modem
// ended under wine. The device fails every call from then on. Run alone by the script, which
// ends the null modem when the case says it waits (SERVO_NULL_MODEM_ENDS=1).
TEST_F(Win32SerialTest, HangUpEndsTheReaderAndLaterCallsFail) {
    if (std::getenv("SERVO_NULL_MODEM_ENDS") == nullptr)
        GTEST_SKIP() << "nothing ends the null modem";
    Received at_a;
    open_receiving(a, at_a);
    std::cout << "waiting for the line to end" << std::endl;
    ASSERT_TRUE(eventually([&] { return !serial.reader_running(a); }, 30s));
    const std::uint8_t byte = 0x01;
    EXPECT_LT(serial.serial_input_count(a), 0);
    EXPECT_LT(serial.serial_write(a, &byte, 1), 0);
    EXPECT_NE(serial.serial_set_line(a, 12, 3), 0);
    EXPECT_EQ(serial.serial_close(a), 0);
}

}  // namespace
