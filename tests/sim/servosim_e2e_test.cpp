// servosim as a program: a pseudo-terminal answered by independent masters (libmodbus, and raw
// frames written straight to the port), the published link, the state file, the options.
#include <fcntl.h>
#include <modbus.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "hex_frames.h"
#include "modbus/frames.h"
#include "modbus/hex_text.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using sim_test::hex;

// modbus_free does not close the connection, so the close has to come first or the port would stay
// open.
struct ModbusDeleter {
    void operator()(modbus_t* ctx) const {
        modbus_close(ctx);
        modbus_free(ctx);
    }
};
using Master = std::unique_ptr<modbus_t, ModbusDeleter>;

// Gives a connected master, or null when the context or the connection fails, so callers check it
// before use. The address is the one the requests go to and can be changed later with
// modbus_set_slave.
Master connect_master(const std::string& path, int slave,
                      std::chrono::milliseconds timeout = 1000ms) {
    Master m(modbus_new_rtu(path.c_str(), 9600, 'N', 8, 1));
    if (!m || modbus_connect(m.get()) != 0) {
        return nullptr;
    }
    modbus_set_slave(m.get(), slave);
    modbus_set_response_timeout(m.get(), 0, static_cast<uint32_t>(timeout.count() * 1000));
    return m;
}

// The port opened as the tool opens it: exclusive, and without touching the line settings, so
// the simulator's raw mode is what carries the bytes.
class RawPort {
  public:
    // Non-blocking, because receive() leaves the waiting to poll. O_NOCTTY keeps the port from
    // becoming the test's controlling terminal, and O_CLOEXEC keeps the descriptor out of
    // simulators started later.
    explicit RawPort(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
        if (fd_ >= 0) {
            // From here on, further opens of this terminal fail for ordinary users, so a test
            // closes its libmodbus master before it opens a RawPort and does not hold two at once.
            exclusive_ = ::ioctl(fd_, TIOCEXCL) == 0;
        }
    }
    // The destructor closes the descriptor; a copy would close it a second time.
    RawPort(const RawPort&) = delete;
    RawPort& operator=(const RawPort&) = delete;
    ~RawPort() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    [[nodiscard]] bool ok() const { return fd_ >= 0 && exclusive_; }

    // Sends a request and gathers `want` reply bytes, or what came before the deadline.
    modbus::Frame transact(const modbus::Frame& request, std::size_t want,
                           std::chrono::milliseconds deadline = 2000ms) {
        // The result of the write is not reported: a failed write shows up as a missing reply.
        [[maybe_unused]] const ssize_t n = ::write(fd_, request.data(), request.size());
        return receive(want, deadline);
    }
    // Returns fewer bytes than wanted, possibly none, when time runs out, so callers check the
    // size before they index. A test that expects silence asks for one byte with a short deadline
    // and wants an empty result.
    modbus::Frame receive(std::size_t want, std::chrono::milliseconds deadline) {
        modbus::Frame got;
        const auto end = Clock::now() + deadline;
        while (got.size() < want) {
            // Recomputed in each round, so the deadline covers the whole reply and does not start
            // again with each piece. Less than one millisecond left counts as expired.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            pollfd p{fd_, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
                break;
            }
            std::uint8_t buffer[512];
            // Reads no more than is still wanted; surplus bytes stay in the terminal for the next
            // call.
            const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, want - got.size()));
            if (n > 0) {
                got.insert(got.end(), buffer, buffer + n);
            }
        }
        return got;
    }

  private:
    int fd_ = -1;
    bool exclusive_ = false;
};

// Each test gets its own virtual ports folder and a port name nobody else uses.
class Servosim : public ::testing::Test {
  protected:
    // Starts a simulator under the test's port name. Tests that run one beside another, or need no
    // link, pass false. The port can be used once wait_ready() has returned its path.
    std::unique_ptr<SimProcess> start(std::vector<std::string> args, bool with_name = true) {
        if (with_name) {
            args.insert(args.end(), {"--name", name});
        }
        return std::make_unique<SimProcess>(args, environment());
    }
    [[nodiscard]] std::vector<std::string> environment() const {
        // Points the runtime folder at the test's own temporary one, so links do not land in the
        // user's real session.
        return {"XDG_RUNTIME_DIR=" + runtime.path().string()};
    }
    [[nodiscard]] fs::path link() const { return runtime.path() / "servocfg" / "ports" / name; }

    TempDir runtime;
    // The process id separates test programs running side by side, and the counter separates the
    // tests within one program.
    std::string name = "ttySIMtest" + std::to_string(::getpid()) + "_" + std::to_string(counter_++);

  private:
    static inline std::atomic<int> counter_{0};
};

TEST_F(Servosim, AnswersLibmodbusForReadsWritesAndExceptions) {
    auto sim = start({});
    const auto path = sim->wait_ready();
    ASSERT_TRUE(path) << sim->stderr_text();

    Master m = connect_master(*path, 1);
    ASSERT_TRUE(m) << modbus_strerror(errno);
    std::uint16_t regs[8] = {};
    ASSERT_EQ(modbus_read_registers(m.get(), 0, 3, regs), 3) << modbus_strerror(errno);
    EXPECT_EQ(regs[1], 0x0103);

    // 0x0D, 0x11 and 0x13 cross the line untranslated both ways.
    ASSERT_EQ(modbus_write_register(m.get(), 208, 0x110D), 1) << modbus_strerror(errno);
    // 0x11 and 0x13 are the flow control characters XON and XOFF, 0x0D and 0x0A carriage return
    // and line feed. A terminal not in raw mode could swallow or translate them, and the values
    // read back would differ.
    const std::uint16_t values[3] = {0x1313, 0x0A0D, 0xFFFF};
    ASSERT_EQ(modbus_write_registers(m.get(), 209, 3, values), 3) << modbus_strerror(errno);
    ASSERT_EQ(modbus_read_registers(m.get(), 208, 4, regs), 4) << modbus_strerror(errno);
    EXPECT_EQ(regs[0], 0x110D);
    EXPECT_EQ(regs[1], 0x1313);
    EXPECT_EQ(regs[2], 0x0A0D);
    EXPECT_EQ(regs[3], 0xFFFF);

    errno = 0;
    EXPECT_EQ(modbus_read_registers(m.get(), 250, 10, regs), -1);
    EXPECT_EQ(errno, EMBXILADD);
    // errno is cleared so that the value checked belongs to this call. EMBXILADD is how libmodbus
    // reports exception 02, illegal data address.
    errno = 0;
    EXPECT_EQ(modbus_write_register(m.get(), 300, 1), -1);
    EXPECT_EQ(errno, EMBXILADD);

    // Broadcast: executed, never answered (this libmodbus waits for a reply all the same).
    modbus_set_slave(m.get(), 0);
    // 0.3 s, to keep the wait for a reply that will not come short.
    modbus_set_response_timeout(m.get(), 0, 300000);
    errno = 0;
    EXPECT_EQ(modbus_write_register(m.get(), 215, 4242), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    modbus_set_slave(m.get(), 1);
    // Reading the value back through address 1 proves that the broadcast was carried out although
    // it was not answered.
    ASSERT_EQ(modbus_read_registers(m.get(), 215, 1, regs), 1) << modbus_strerror(errno);
    EXPECT_EQ(regs[0], 4242);
}

TEST_F(Servosim, AnotherSlaveAddressGetsNoReply) {
    auto sim = start({"--address", "9"});
    const auto path = sim->wait_ready();
    ASSERT_TRUE(path) << sim->stderr_text();
    std::uint16_t reg = 0;
    {
        // The inner scope closes this master before the next one opens the port, which is what
        // makes the second part a test of reopening.
        Master other = connect_master(*path, 1, 300ms);
        ASSERT_TRUE(other);
        errno = 0;
        EXPECT_EQ(modbus_read_registers(other.get(), 0, 1, &reg), -1);
        EXPECT_EQ(errno, ETIMEDOUT);
    }
    // Opened again by a new client, the port still serves.
    Master nine = connect_master(*path, 9);
    ASSERT_TRUE(nine);
    // Register 113 holds the board's own slave address.
    ASSERT_EQ(modbus_read_registers(nine.get(), 113, 1, &reg), 1) << modbus_strerror(errno);
    EXPECT_EQ(reg, 9);
}

TEST_F(Servosim, EachBoardAnswersWithItsOwnDeviceIdentifier) {
    // The first board takes its identifier from --id, the second from the part after the colon:
    // address 5, identifier 1002. Both appear in register 0.
    auto sim = start({"--address", "2", "--id", "4711", "--also-address", "5:1002"});
    const auto path = sim->wait_ready();
    ASSERT_TRUE(path) << sim->stderr_text();
    Master master = connect_master(*path, 2);
    ASSERT_TRUE(master);
    for (const auto& [slave, id] : {std::pair{2, 4711}, std::pair{5, 1002}}) {
        std::uint16_t regs[3] = {};
        modbus_set_slave(master.get(), slave);
        ASSERT_EQ(modbus_read_registers(master.get(), 0, 3, regs), 3) << modbus_strerror(errno);
        EXPECT_EQ(regs[0], id) << "slave " << slave;
        EXPECT_EQ(regs[1], 0x0103) << "slave " << slave;
    }
}

TEST_F(Servosim, ASecondBoardOnTheSameLineKeepsItsOwnRegisters) {
    auto sim = start({"--address", "2", "--also-address", "5"});
    const auto path = sim->wait_ready();
    ASSERT_TRUE(path) << sim->stderr_text();
    Master master = connect_master(*path, 2);
    ASSERT_TRUE(master);
    std::uint16_t reg = 0;
    for (const int slave : {2, 5}) {
        modbus_set_slave(master.get(), slave);
        ASSERT_EQ(modbus_read_registers(master.get(), 113, 1, &reg), 1) << modbus_strerror(errno);
        EXPECT_EQ(reg, slave);
    }
    modbus_set_slave(master.get(), 5);
    ASSERT_EQ(modbus_write_register(master.get(), 67, 1234), 1) << modbus_strerror(errno);
    ASSERT_EQ(modbus_read_registers(master.get(), 67, 1, &reg), 1);
    EXPECT_EQ(reg, 1234);
    modbus_set_slave(master.get(), 2);
    ASSERT_EQ(modbus_read_registers(master.get(), 67, 1, &reg), 1);
    // Board 2 still has its own value, whatever that is; 1234 would mean that both boards share
    // their registers.
    EXPECT_NE(reg, 1234) << "the write reached the other board";
    // A broadcast reaches both, and neither answers it (the master waits in vain).
    modbus_set_slave(master.get(), 0);
    modbus_set_response_timeout(master.get(), 0, 300'000);
    (void)modbus_write_register(master.get(), 209, 77);
    for (const int slave : {2, 5}) {
        modbus_set_slave(master.get(), slave);
        ASSERT_EQ(modbus_read_registers(master.get(), 209, 1, &reg), 1);
        EXPECT_EQ(reg, 77) << "slave " << slave;
    }
    // No board has address 7, so with two boards on the line a foreign address must still be met
    // with silence.
    modbus_set_slave(master.get(), 7);
    modbus_set_response_timeout(master.get(), 0, 300'000);
    errno = 0;
    EXPECT_EQ(modbus_read_registers(master.get(), 113, 1, &reg), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
}

TEST_F(Servosim, AWeakChunkIsAcknowledgedAndReadsBackDamaged) {
    auto sim = start({"--weak-chunk", "2"});
    const auto path = sim->wait_ready();
    ASSERT_TRUE(path) << sim->stderr_text();
    RawPort port(*path);
    ASSERT_TRUE(port.ok());
    // 32 words of 4 bytes fill one chunk of 128 bytes. Chunks count from 0 at 0x0803C000, so chunk
    // 1 starts at 0x0803C080 and the weak chunk 2 at 0x0803C100.
    const std::vector<std::uint32_t> words(32, 0xCAFE0000);
    for (std::uint32_t chunk : {1u, 2u}) {
        const auto ack =
            port.transact(*modbus::build_write_memory(1, 0x0803C000 + 128 * chunk, words), 10);
        // The acknowledgement is the same for both chunks; the damage shows when the memory is
        // read back.
        ASSERT_EQ(ack.size(), 10u);
        EXPECT_EQ(ack[1], 0x41);
    }
    // The two words straddle the border: the last of chunk 1 is whole, the first of chunk 2 comes
    // back as CAFE0001. In the text each byte takes three characters, so 9 skips the three header
    // bytes and 24 covers the eight data bytes.
    EXPECT_EQ(modbus::hex_text(port.transact(*modbus::build_read_memory(1, 0x0803C0FC, 2), 13))
                  .substr(9, 24),
              "CA FE 00 00 CA FE 00 01 ");
}

TEST_F(Servosim, FullProgramRoundTripWithRawFrames) {
    auto sim = start({});
    const auto path = sim->wait_ready();
    ASSERT_TRUE(path) << sim->stderr_text();
    RawPort port(*path);
    ASSERT_TRUE(port.ok());

    std::vector<std::uint32_t> program(2048);
    // A fixed seed gives the same program in each run, so a failure can be repeated.
    std::mt19937 rng(2024);
    for (auto& w : program) {
        w = rng();
    }
    program[0] = 0x0D11130D;  // bytes a cooked line would translate or swallow
    // 2048 words go out as 64 requests of 32, each sent after the previous one was acknowledged.
    // Addresses count bytes and the index counts words, hence the factor 4.
    for (std::size_t at = 0; at < program.size(); at += 32) {
        const auto request = modbus::build_write_memory(
            1, 0x0803C000 + 4 * static_cast<std::uint32_t>(at), {&program[at], 32});
        const auto reply = port.transact(*request, 10);
        ASSERT_EQ(reply.size(), 10u) << "chunk at word " << at;
        EXPECT_TRUE(modbus::reply_intact(reply));
        EXPECT_EQ(reply[1], 0x41);
    }
    std::vector<std::uint32_t> back;
    for (std::uint32_t at = 0; at < 2048; at += 32) {
        const auto reply =
            port.transact(*modbus::build_read_memory(1, 0x0803C000 + 4 * at, 32), 5 + 128);
        // Address, function and byte count, 128 data bytes and two CRC bytes make 133. The ASSERT
        // has to come before the loop, which reads up to byte 130.
        ASSERT_EQ(reply.size(), 133u) << "chunk at word " << at;
        ASSERT_TRUE(modbus::reply_intact(reply));
        for (std::size_t i = 0; i < 32; ++i) {
            const std::uint8_t* b = &reply[3 + 4 * i];
            // Words travel high byte first. The first byte is widened to unsigned before the shift
            // by 24, which could otherwise run into the sign bit of an int.
            back.push_back(static_cast<std::uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3]);
        }
    }
    EXPECT_EQ(back, program);
}

TEST_F(Servosim, DamagedRequestsAndUnknownFunctionsOnTheLine) {
    auto sim = start({});
    const auto path = sim->wait_ready();
    ASSERT_TRUE(path) << sim->stderr_text();
    RawPort port(*path);
    ASSERT_TRUE(port.ok());

    EXPECT_TRUE(port.transact(hex("01 03 00 00 00 05 85 C8"), 1, 300ms).empty()) << "bad CRC";
    // Unknown function: framed by the silence after it, answered with exception 01.
    EXPECT_EQ(modbus::hex_text(port.transact(hex("01 07 00 00 B0 19"), 5)), "01 87 01 82 30 ");
    // A pause inside a request, as when either side is scheduled late: still one request.
    EXPECT_TRUE(port.transact(hex("01 03 00 01"), 1, 80ms).empty());
    EXPECT_EQ(modbus::hex_text(port.transact(hex("00 01 D5 CA"), 7)), "01 03 02 01 03 F9 D5 ");
    // A request cut short, then the master's time-out: the next request is framed correctly.
    EXPECT_TRUE(port.transact(hex("01 03 00"), 1, 500ms).empty());
    EXPECT_EQ(modbus::hex_text(port.transact(hex("01 03 00 01 00 01 D5 CA"), 7)),
              "01 03 02 01 03 F9 D5 ");
}

// On a wire the reply cannot come before the request's and the reply's characters have
// crossed the line: 8 + 43 characters of 11 bits at 9600 baud for a 19-register read, in 8E1.
TEST_F(Servosim, AWireTakesTheLinesTime) {
    auto sim = start({"--wire", "--baud", "9600", "--framing", "8E1"});
    const auto path = sim->wait_ready();
    ASSERT_TRUE(path) << sim->stderr_text();
    RawPort port(*path);
    ASSERT_TRUE(port.ok());
    const auto sent = Clock::now();
    // A reply with 19 registers has 5 + 2 * 19 = 43 bytes.
    const auto reply = port.transact(modbus::build_read_registers(1, 64, 19), 43);
    const auto took = Clock::now() - sent;
    ASSERT_EQ(reply.size(), 43u);
    EXPECT_TRUE(modbus::reply_intact(reply));
    // 51 characters of 11 bits at 9600 baud take 58437 us. There is no upper limit, because the
    // scheduler may add any delay.
    EXPECT_GE(took, std::chrono::microseconds((8 + 43) * 11 * 1'000'000LL / 9600));
}

TEST_F(Servosim, StateSurvivesARestart) {
    // Declared outside the inner scope, so the folder outlives the first simulator and the second
    // finds the file in it.
    TempDir dir;
    const std::string state = (dir.path() / "board.state").string();
    {
        auto sim = start({"--state", state});
        const auto path = sim->wait_ready();
        ASSERT_TRUE(path) << sim->stderr_text();
        Master m = connect_master(*path, 1);
        ASSERT_TRUE(m);
        ASSERT_EQ(modbus_write_register(m.get(), 67, 777), 1);
        ASSERT_EQ(modbus_write_register(m.get(), 208, 5), 1);
        // Closes the libmodbus side, which also puts back the line settings it found, before the
        // raw port opens the terminal for itself.
        m.reset();
        RawPort port(*path);
        const std::uint32_t word = 0xCAFEF00D;
        ASSERT_EQ(port.transact(*modbus::build_write_memory(1, 0x0803C100, {&word, 1}), 10).size(),
                  10u);
        // The first simulator must have ended, with exit code 0, before the file is looked at and
        // handed to the second one.
        EXPECT_EQ(sim->stop(SIGTERM), 0) << sim->stderr_text();
    }
    ASSERT_TRUE(fs::exists(state));
    auto sim = start({"--state", state});
    const auto path = sim->wait_ready();
    ASSERT_TRUE(path) << sim->stderr_text();
    Master m = connect_master(*path, 1);
    ASSERT_TRUE(m);
    std::uint16_t reg = 0;
    ASSERT_EQ(modbus_read_registers(m.get(), 67, 1, &reg), 1);
    EXPECT_EQ(reg, 777);
    ASSERT_EQ(modbus_read_registers(m.get(), 208, 1, &reg), 1);
    EXPECT_EQ(reg, 0) << "general registers are not kept";
    m.reset();
    RawPort port(*path);
    // Nine bytes: three of header, the four of the stored word and two of CRC. The program memory
    // survives the restart as register 67 does.
    EXPECT_EQ(modbus::hex_text(port.transact(*modbus::build_read_memory(1, 0x0803C100, 1), 9)),
              "01 40 04 CA FE F0 0D 2F 2D ");
}

TEST_F(Servosim, LinkAppearsAndGoesAwayOnEitherSignal) {
    // Each round uses the same port name, so the second can start only if the first has removed
    // its link.
    for (const int signal_number : {SIGTERM, SIGINT}) {
        auto sim = start({});
        const auto path = sim->wait_ready();
        ASSERT_TRUE(path) << sim->stderr_text();
        ASSERT_TRUE(fs::is_symlink(link()));
        EXPECT_EQ(fs::read_symlink(link()).string(), *path);
        struct stat st {};
        ASSERT_EQ(::stat(link().parent_path().c_str(), &st), 0);
        // The mask strips the file type; 0700 leaves the folder to its owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0700u);

        // A second simulator does not take a live name.
        auto rival = start({});
        // The rival gets the same name from start(): it must not become ready, must exit with 1,
        // and must leave the link pointing at the first simulator's terminal.
        EXPECT_FALSE(rival->wait_ready());
        EXPECT_EQ(rival->wait_exit(), 1);
        EXPECT_NE(rival->stderr_text().find("already published"), std::string::npos)
            << rival->stderr_text();
        EXPECT_EQ(fs::read_symlink(link()).string(), *path);

        EXPECT_EQ(sim->stop(signal_number), 0) << sim->stderr_text();
        // symlink_status looks at the link itself. A plain exists() follows it, and would report a
        // leftover link as gone once the terminal behind it has vanished.
        EXPECT_FALSE(fs::exists(fs::symlink_status(link()))) << "signal " << signal_number;
    }
}

TEST_F(Servosim, DanglingLinkOfADeadSimulatorIsReplaced) {
    fs::create_directories(link().parent_path());
    // The target does not exist, which is the mark of a dead owner; a link to a live terminal is
    // refused, as the rival above shows.
    fs::create_symlink(runtime.path() / "gone", link());
    auto sim = start({});
    const auto path = sim->wait_ready();
    ASSERT_TRUE(path) << sim->stderr_text();
    EXPECT_EQ(fs::read_symlink(link()).string(), *path);
}

TEST_F(Servosim, OptionsHelpAndBadValues) {
    auto help = start({"--help"}, false);
    EXPECT_EQ(help->wait_exit(), 0);
    EXPECT_NE(help->stdout_text().find("--exception P"), std::string::npos);

    // Wrong options end with exit code 2 and a message that names the option, while failures on
    // starting, such as a name in use or a damaged state file, end with 1.
    const std::vector<std::vector<std::string>> bad = {
        {"--drop", "2"}, {"--address", "0"}, {"--baud", "1234"}, {"--nonsense"}};
    for (const auto& args : bad) {
        auto sim = start(args, false);
        EXPECT_EQ(sim->wait_exit(), 2) << args[0];
        EXPECT_NE(sim->stderr_text().find(args[0]), std::string::npos) << sim->stderr_text();
    }
    auto damaged_state = [&] {
        TempDir dir;
        const auto file = dir.path() / "s";
        // The stream is a temporary: it is closed at the end of this statement, so the text is in
        // the file before the simulator starts.
        std::ofstream(file) << "not a state file\n";
        auto sim = start({"--state", file.string()});
        EXPECT_EQ(sim->wait_exit(), 1);
        EXPECT_NE(sim->stderr_text().find("not a servosim state file"), std::string::npos);
    };
    damaged_state();
}

TEST_F(Servosim, ForcedFaultCodeAndInjectedException) {
    // With a rate of 1 each reply becomes exception 04, which libmodbus reports as EMBXSFAIL. The
    // forced code is therefore read from a second simulator without injected faults.
    auto sim = start({"--fault-code", "7", "--exception", "1", "--seed", "3"});
    const auto path = sim->wait_ready();
    ASSERT_TRUE(path) << sim->stderr_text();
    Master m = connect_master(*path, 1);
    ASSERT_TRUE(m);
    std::uint16_t reg = 0;
    errno = 0;
    EXPECT_EQ(modbus_read_registers(m.get(), 30, 1, &reg), -1);
    EXPECT_EQ(errno, EMBXSFAIL);
    EXPECT_NE(sim->stderr_text().find("seed 3"), std::string::npos);

    // The first simulator is still running and holds the name, so this one starts without it.
    auto plain = start({"--fault-code", "7"}, false);
    const auto plain_path = plain->wait_ready();
    ASSERT_TRUE(plain_path) << plain->stderr_text();
    Master p = connect_master(*plain_path, 1);
    ASSERT_TRUE(p);
    ASSERT_EQ(modbus_read_registers(p.get(), 30, 1, &reg), 1);
    EXPECT_EQ(reg, 7);
}

// The same seed replays the same faults, request for request.
TEST_F(Servosim, SameSeedSameFaults) {
    // Runs a new simulator and writes one character for each request: '-' for no reply, 'x' for a
    // damaged one, 'o' for an intact one. If it does not start, the pattern is empty and the size
    // check below fails.
    const auto outcomes = [&](const std::string& seed) {
        auto sim = start({"--seed", seed, "--drop", "0.3", "--corrupt", "0.3"}, false);
        std::string pattern;
        const auto path = sim->wait_ready();
        if (!path) {
            return pattern;
        }
        RawPort port(*path);
        for (int i = 0; i < 24; ++i) {
            // Each request waits for its reply or for 300 ms, so the order of requests, and with
            // it the order of faults, is fixed. With every reply lost, 24 requests would take 7.2
            // s.
            const auto reply = port.transact(hex("01 03 00 01 00 01 D5 CA"), 7, 300ms);
            pattern += reply.empty() ? '-' : modbus::reply_intact(reply) ? 'o' : 'x';
        }
        return pattern;
    };
    const std::string first = outcomes("11");
    EXPECT_EQ(first.size(), 24u);
    // Both kinds of fault must occur, or two equal patterns would prove little about the seed.
    EXPECT_NE(first.find('-'), std::string::npos) << first;
    EXPECT_NE(first.find('x'), std::string::npos) << first;
    EXPECT_EQ(outcomes("11"), first);
}

}  // namespace
