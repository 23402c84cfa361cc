// servocfg-cli through a serial device server: servosim serves its board over TCP as such a
// server passes a line on (RTU frames unchanged), and the client commissions it through
// tcp:127.0.0.1:N. libmodbus reads and sets the same board through its pseudo-terminal, a
// way in that does not go through our code.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/cli/cli_process.h"
#include "tests/link/modbus_master.h"
#include "tests/support/fake_gateway.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

constexpr int kRateCurrent = 64;  // motor block, 0.01 A a step

class CliThroughGateway : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim.ready()) << sim.stderr_text();
        ASSERT_TRUE(sim.tcp_port().starts_with("tcp:127.0.0.1:")) << sim.tcp_port();
    }
    // The client on the simulator's TCP side; the write lock notes in the test's own folder.
    CliRun cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"-p", sim.tcp_port()});
        return run_cli(args, {"XDG_RUNTIME_DIR=" + sim.runtime_dir()});
    }
    std::uint16_t board_word(int address) {
        Master master(sim.path());
        const auto words = master.read(address, 1);
        return words.empty() ? 0xFFFF : words[0];
    }

    SimProcess sim{{"--tcp", "127.0.0.1:0"}};
    TempDir dir;
};

TEST_F(CliThroughGateway, CommissionsTheBoard) {
    const auto info = cli({"info"});
    ASSERT_EQ(info.code, 0) << describe(info);
    EXPECT_NE(info.out.find("1001"), std::string::npos) << info.out;

    const auto write = cli({"write", "motor", "rate_current=2.5"});
    ASSERT_EQ(write.code, 0) << describe(write);
    EXPECT_EQ(board_word(kRateCurrent), 250);

    const auto read = cli({"read", "motor"});
    ASSERT_EQ(read.code, 0) << describe(read);
    EXPECT_NE(read.out.find("rate_current         2.50"), std::string::npos) << read.out;

    const std::string backup = dir.file("board.ini");
    const auto save = cli({"backup", "save", backup});
    ASSERT_EQ(save.code, 0) << describe(save);
    {
        Master master(sim.path());
        ASSERT_TRUE(master.write(kRateCurrent, {300}));
    }
    const auto load = cli({"backup", "load", backup});
    ASSERT_EQ(load.code, 0) << describe(load);
    EXPECT_EQ(board_word(kRateCurrent), 250);
}

TEST_F(CliThroughGateway, ASecondClientIsTurnedAwayUntilTheFirstHasGone) {
    const std::string port_text = sim.tcp_port().substr(sim.tcp_port().rfind(':') + 1);
    const int first = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(port_text)));
    ASSERT_EQ(::connect(first, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const auto refused = cli({"info"});
    EXPECT_EQ(refused.code, 2) << describe(refused);
    EXPECT_NE(sim.stderr_text().find("turned away a connection from 127.0.0.1:"), std::string::npos)
        << sim.stderr_text();

    ::close(first);
    // The simulator waits for the next client once the first has gone.
    const auto served = cli({"info"});
    EXPECT_EQ(served.code, 0) << describe(served) << sim.stderr_text();
    EXPECT_NE(sim.stderr_text().find("went away (end of file); waiting for the next"),
              std::string::npos);
}

TEST_F(CliThroughGateway, AGatewayGoneMidWatchIsReportedWithTheCause) {
    CliProcess watch({"-p", sim.tcp_port(), "status", "--watch", "--interval", "200ms"},
                     {"XDG_RUNTIME_DIR=" + sim.runtime_dir()});
    ASSERT_TRUE(watch.read_line(10s));
    ASSERT_TRUE(watch.read_line(10s));
    sim.kill_now();
    // The sample in flight may end in its time-out; the next cannot be sent, and says why.
    bool named = false;
    for (int i = 0; i < 4 && !named; ++i) {
        const auto line = watch.read_err_line(10s);
        ASSERT_TRUE(line) << watch.err();
        named = line->find("on port " + sim.tcp_port() + ": the other end closed the connection") !=
                std::string::npos;
    }
    EXPECT_TRUE(named) << watch.err();
    (void)watch.stop();
}

TEST(CliGateway, ARefusedConnectionNamesTheHostAndPort) {
    std::uint16_t port = 0;
    {
        FakeGateway closed_again;
        port = closed_again.port();
    }
    const std::string name = "tcp:127.0.0.1:" + std::to_string(port);
    const auto run = run_cli({"-p", name, "info"});
    EXPECT_EQ(run.code, 2) << describe(run);
    EXPECT_NE(run.err.find("cannot open port " + name + ": cannot connect to 127.0.0.1 port " +
                           std::to_string(port) + ": connection refused"),
              std::string::npos)
        << run.err;
}

}  // namespace
