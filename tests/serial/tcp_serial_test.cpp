// The serial layer of a line behind a serial device server (tcp:HOST:PORT), against a gateway
// the test plays on loopback: names, the bytes both ways, a refused and an unanswered
// connection, and a connection the gateway ends while a reply is on its way.
#include "serial/tcp_serial.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "link/gateway_open_failure.h"
#include "serial/system_serial.h"
#include "serial/tcp_port_name.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_gateway.h"
#include "tests/support/fake_serial.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

TEST(TcpPortName, TakesHostAndPortAndRefusesAnythingElse) {
    const struct {
        const char* name;
        const char* host;  // nullptr: refused
        std::uint16_t port;
    } cases[] = {
        {"tcp:127.0.0.1:5020", "127.0.0.1", 5020},
        {"tcp:gateway.local:4001", "gateway.local", 4001},
        {"tcp:[::1]:502", "::1", 502},
        {"tcp:h:65535", "h", 65535},
        {"tcp:127.0.0.1", nullptr, 0},
        {"tcp::5020", nullptr, 0},
        {"tcp:host:", nullptr, 0},
        {"tcp:host:0", nullptr, 0},
        {"tcp:host:65536", nullptr, 0},
        {"tcp:host:50x", nullptr, 0},
        {"tcp:::1:502", nullptr, 0},  // an IPv6 address needs its brackets
        {"tcp:[::1:502", nullptr, 0},
        {"ttyUSB0", nullptr, 0},
        {"TCP:host:1", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = serial::parse_tcp_port(c.name);
        ASSERT_EQ(parsed.has_value(), c.host != nullptr);
        if (parsed) {
            EXPECT_EQ(parsed->host, c.host);
            EXPECT_EQ(parsed->port, c.port);
        }
    }
}

TEST(SystemSerial, TcpNamesGoToTheGatewayLayerAndEveryOtherNameToTheDevices) {
    auto devices = std::make_unique<FakeSerial>();
    auto gateways = std::make_unique<FakeSerial>();
    FakeSerial& device_layer = *devices;
    FakeSerial& gateway_layer = *gateways;
    serial::SystemSerial routed(std::move(devices), std::move(gateways));

    EXPECT_EQ(routed.serial_open("tcp:127.0.0.1:5020"), 0);
    EXPECT_EQ(gateway_layer.opened_port, "tcp:127.0.0.1:5020");
    const std::uint8_t frame[] = {1, 3};
    EXPECT_EQ(routed.serial_write("tcp:127.0.0.1:5020", frame, 2), 2);
    EXPECT_EQ(gateway_layer.frames().size(), 1u);
    EXPECT_TRUE(device_layer.frames().empty());

    // A path that merely contains "tcp:" is a device.
    EXPECT_EQ(routed.serial_open("/dev/tcp:1"), 0);
    EXPECT_EQ(device_layer.opened_port, "/dev/tcp:1");
    EXPECT_EQ(routed.serial_set_line("/dev/tcp:1", 13, 3), 0);
    EXPECT_EQ(device_layer.last_baud, 13);
    EXPECT_EQ(gateway_layer.last_baud, 0);
    EXPECT_EQ(routed.serial_close("tcp:127.0.0.1:5020"), 0);
    EXPECT_EQ(gateway_layer.closes, 1);
    EXPECT_EQ(device_layer.closes, 0);
}

// An open port on a gateway the test plays; the handler collects what arrives.
class GatewayPort : public ::testing::Test {
  protected:
    void open() {
        ASSERT_EQ(serial.serial_open(gateway.name()), 0);
        ASSERT_TRUE(gateway.accept_client());
        ASSERT_EQ(serial.serial_on_receive(
                      gateway.name(),
                      [this](const std::string& port) {
                          std::uint8_t buffer[64];
                          const int n = serial.serial_read(port, buffer, sizeof buffer);
                          std::lock_guard lock(mutex);
                          if (n > 0)
                              received.insert(received.end(), buffer, buffer + n);
                          arrived.notify_all();
                      },
                      1),
                  0);
    }
    // Waits until `count` bytes have arrived; what arrived by then.
    Bytes await(std::size_t count) {
        std::unique_lock lock(mutex);
        arrived.wait_for(lock, 5s, [&] { return received.size() >= count; });
        return received;
    }

    FakeGateway gateway;
    serial::TcpSerial serial;
    std::mutex mutex;
    std::condition_variable arrived;
    Bytes received;
};

TEST_F(GatewayPort, FramesPassBothWaysAndLineSettingsAreTheGatewaysToHold) {
    open();
    // Every baud code and mode is taken, even those a serial line refuses: none applies.
    EXPECT_EQ(serial.serial_set_line(gateway.name(), 16, 0x1B), 0);
    EXPECT_EQ(serial.serial_set_line(gateway.name(), 11, 0xFF), 0);
    EXPECT_EQ(serial.serial_set_timeouts(gateway.name(), 600, 600), 0);

    const Bytes request{0x01, 0x03, 0x00, 0x00, 0x00, 0x05, 0x85, 0xC9};
    EXPECT_EQ(serial.serial_write(gateway.name(), request.data(), 8), 8);
    EXPECT_EQ(gateway.receive(8), request);

    Bytes every_value(256);
    for (int i = 0; i < 256; ++i)
        every_value[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(gateway.send(every_value));
    EXPECT_EQ(await(256), every_value);
    // A second open of the same name is refused while the first holds it.
    EXPECT_EQ(serial.serial_open(gateway.name()), EBUSY);
}

TEST_F(GatewayPort, AConnectionTheGatewayEndsMidReplyIsAClosedPortWithItsCause) {
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "closed in order");
        received.clear();
        open();
        // The first bytes of a reply, then the gateway drops the connection.
        ASSERT_TRUE(gateway.send({0x01, 0x03, 0x0A}));
        EXPECT_EQ(await(3), (Bytes{0x01, 0x03, 0x0A}));
        gateway.close_client(reset);
        EXPECT_TRUE(eventually([&] { return !serial.reader_running(gateway.name()); }));
        EXPECT_EQ(serial.lost_cause(gateway.name()), ECONNRESET);
        std::uint8_t byte = 0;
        EXPECT_LT(serial.serial_read(gateway.name(), &byte, 1), 0);
        EXPECT_LT(serial.serial_input_count(gateway.name()), 0);
        EXPECT_EQ(serial.serial_write(gateway.name(), &byte, 1), -ECONNRESET);
        EXPECT_NE(serial.serial_set_line(gateway.name(), 12, 3), 0);
        // Closing it ends it here too; it opens again on a new connection.
        EXPECT_EQ(serial.serial_close(gateway.name()), 0);
        EXPECT_EQ(serial.serial_close(gateway.name()), 0);
        EXPECT_EQ(serial.lost_cause(gateway.name()), 0);
    }
}

TEST(TcpSerialOpen, ARefusedConnectionNamesTheHostThePortAndTheCause) {
    std::uint16_t port = 0;
    {
        FakeGateway closed_again;  // a port that was free a moment ago
        port = closed_again.port();
    }
    const std::string name = "tcp:127.0.0.1:" + std::to_string(port);
    serial::TcpSerial serial;
    const int error = serial.serial_open(name);
    EXPECT_EQ(error, ECONNREFUSED);
    const auto text = gateway_open_failure(name, error);
    EXPECT_EQ(text.en, "cannot connect to 127.0.0.1 port " + std::to_string(port) +
                           ": connection refused (nothing listens on that port: is the gateway "
                           "on, and is it the port of its raw mode?)");
    EXPECT_EQ(text.zh.rfind("无法连接 127.0.0.1 端口 " + std::to_string(port) + "：连接被拒绝", 0),
              0u);
    // Nothing was left open.
    EXPECT_EQ(serial.serial_write(name, nullptr, 0), -EBADF);
}

TEST(TcpSerialOpen, NamesThatDoNotConnectFailWithTheirCause) {
    const struct {
        const char* name;
        int error;
        const char* text;
    } cases[] = {
        {"tcp:127.0.0.1", EINVAL,
         "'tcp:127.0.0.1' is not a gateway port: write it as tcp:HOST:PORT (for example "
         "tcp:192.168.1.20:4001)"},
        {"tcp:no-such-host.invalid:4001", ENXIO,
         "cannot connect to no-such-host.invalid port 4001: the host name does not resolve"},
    };
    serial::TcpSerial serial;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int error = serial.serial_open(c.name);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(gateway_open_failure(c.name, error).en, c.text);
    }
}

// A host that never answers the connection: the open gives up after its time-out. The
// listener's queue is full, so the system drops the connection request unanswered.
TEST(TcpSerialOpen, AConnectionNobodyAnswersEndsAfterTheTimeOut) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&address), size), 0);

    serial::TcpSerial serial(300ms);
    const std::string name = "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    EXPECT_EQ(serial.serial_open(name), ETIMEDOUT);
    EXPECT_EQ(gateway_open_failure(name, ETIMEDOUT).en,
              "cannot connect to 127.0.0.1 port " + std::to_string(ntohs(address.sin_port)) +
                  ": no answer in time (is the host on and reachable?)");
    ::close(filler);
    ::close(listener);
}

}  // namespace
