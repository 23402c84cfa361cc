// The reference client of wire_bench: the operations of servocfg-cli done with libmodbus,
// following the same rules (a write or a download chunk holds the link for 0.5 s from its
// send, one request at a time), as a program of its own so that both are timed from fork
// to exit.
//
// usage: wire_modbus_client PORT BAUD PARITY(N|E) OP [FILE]
//   OP: read-block, read-all, write-block, backup-save, backup-load FILE, download FILE
// Exit status 0 when every request was answered as expected.

#include <errno.h>
#include <modbus.h>

#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kWriteLock = std::chrono::milliseconds(500);

struct Block {
    int start;
    int count;
};
constexpr Block kMotor{64, 19};
constexpr Block kParameterBlocks[] = {{64, 19}, {96, 18}, {160, 24}, {128, 13}};
constexpr Block kAllBlocks[] = {{64, 19}, {96, 18}, {160, 24}, {128, 13}, {208, 8}};

class Client {
  public:
    explicit Client(modbus_t* ctx) : ctx_(ctx) {}

    bool read(const Block& b, std::uint16_t* words) {
        wait_for_lock();
        return modbus_read_registers(ctx_, b.start, b.count, words) == b.count;
    }
    bool write(const Block& b, const std::uint16_t* words) {
        wait_for_lock();
        locked_ = true;
        locked_from_ = Clock::now();
        return modbus_write_registers(ctx_, b.start, b.count, words) == b.count;
    }
    // Function 0x41: 32-bit words to memory from `address`.
    bool write_memory(std::uint32_t address, const std::uint32_t* words, int count) {
        std::vector<std::uint8_t> raw{1,
                                      0x41,
                                      static_cast<std::uint8_t>(address >> 24),
                                      static_cast<std::uint8_t>(address >> 16),
                                      static_cast<std::uint8_t>(address >> 8),
                                      static_cast<std::uint8_t>(address),
                                      0,
                                      static_cast<std::uint8_t>(count),
                                      static_cast<std::uint8_t>(4 * count)};
        for (int i = 0; i < count; ++i) {
            for (int shift = 24; shift >= 0; shift -= 8)
                raw.push_back(static_cast<std::uint8_t>(words[i] >> shift));
        }
        wait_for_lock();
        locked_ = true;
        locked_from_ = Clock::now();
        if (modbus_send_raw_request(ctx_, raw.data(), static_cast<int>(raw.size())) < 0)
            return false;
        std::array<std::uint8_t, MODBUS_RTU_MAX_ADU_LENGTH> reply{};
        // The acknowledgement of 0x41 is 10 bytes, which libmodbus cannot know for a function
        // of the board's own: read it as raw bytes.
        return receive(reply.data(), 10);
    }

  private:
    void wait_for_lock() {
        if (locked_)
            std::this_thread::sleep_until(locked_from_ + kWriteLock);
        locked_ = false;
    }
    bool receive(std::uint8_t* buffer, int length) {
        int got = 0;
        const int fd = modbus_get_socket(ctx_);
        while (got < length) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(fd, &set);
            timeval timeout{1, 0};
            if (select(fd + 1, &set, nullptr, nullptr, &timeout) <= 0)
                return false;
            const ssize_t n = ::read(fd, buffer + got, static_cast<std::size_t>(length - got));
            if (n <= 0)
                return false;
            got += static_cast<int>(n);
        }
        return buffer[1] == 0x41;
    }

    modbus_t* ctx_;
    bool locked_ = false;
    Clock::time_point locked_from_{};
};

bool read_blocks(Client& c, const Block* blocks, std::size_t n) {
    std::uint16_t words[32];
    for (std::size_t i = 0; i < n; ++i) {
        if (!c.read(blocks[i], words))
            return false;
    }
    return true;
}

// The backup file of this client: the four blocks' words, one line each, replaced durably
// as servocfg replaces its file (temporary file, fsync, rename).
bool save(Client& c, const std::string& path) {
    std::string text;
    for (const Block& b : kParameterBlocks) {
        std::uint16_t words[32];
        if (!c.read(b, words))
            return false;
        for (int i = 0; i < b.count; ++i)
            text += std::to_string(words[i]) + (i + 1 < b.count ? " " : "\n");
    }
    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return written && synced && ::rename(temporary.c_str(), path.c_str()) == 0;
}

bool load(Client& c, const std::string& path) {
    std::ifstream in(path);
    std::uint16_t sent[4][32];
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < kParameterBlocks[k].count; ++i) {
            if (!(in >> sent[k][i]))
                return false;
        }
    }
    for (int k = 0; k < 4; ++k) {
        if (!c.write(kParameterBlocks[k], sent[k]))
            return false;
    }
    for (int k = 0; k < 4; ++k) {
        std::uint16_t back[32];
        if (!c.read(kParameterBlocks[k], back) ||
            !std::equal(back, back + kParameterBlocks[k].count, sent[k]))
            return false;
    }
    return true;
}

bool write_block(Client& c) {
    std::uint16_t words[32];
    std::uint16_t back[32];
    if (!c.read(kMotor, words))
        return false;
    words[3] = static_cast<std::uint16_t>(words[3] == 1000 ? 1001 : 1000);  // default speed
    return c.write(kMotor, words) && c.read(kMotor, back) &&
           std::equal(back, back + kMotor.count, words);
}

// The program file: 4-byte words, least significant byte first, 512 records of 4 words.
bool download(Client& c, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    std::vector<std::uint32_t> words(2048, 0xFFFFFFFFu);
    for (std::size_t i = 0; i < words.size() && 4 * i + 3 < bytes.size(); ++i) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(&bytes[4 * i]);
        words[i] = static_cast<std::uint32_t>(b[0]) | b[1] << 8 | b[2] << 16 |
                   static_cast<std::uint32_t>(b[3]) << 24;
    }
    for (int chunk = 0; chunk < 64; ++chunk) {
        if (!c.write_memory(0x0803C000u + 128u * static_cast<std::uint32_t>(chunk),
                            &words[32 * static_cast<std::size_t>(chunk)], 32))
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: wire_modbus_client PORT BAUD PARITY OP [FILE]\n");
        return 2;
    }
    const std::string op = argv[4];
    const std::string file = argc > 5 ? argv[5] : "";
    modbus_t* ctx = modbus_new_rtu(argv[1], std::atoi(argv[2]), argv[3][0], 8, 1);
    if (ctx == nullptr || modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "wire_modbus_client: cannot open %s: %s\n", argv[1],
                     modbus_strerror(errno));
        return 1;
    }
    Client c(ctx);
    bool ok = false;
    if (op == "read-block")
        ok = read_blocks(c, &kMotor, 1);
    else if (op == "read-all")
        ok = read_blocks(c, kAllBlocks, std::size(kAllBlocks));
    else if (op == "write-block")
        ok = write_block(c);
    else if (op == "backup-save")
        ok = save(c, file);
    else if (op == "backup-load")
        ok = load(c, file);
    else if (op == "download")
        ok = download(c, file);
    modbus_close(ctx);
    modbus_free(ctx);
    if (!ok)
        std::fprintf(stderr, "wire_modbus_client: %s failed\n", op.c_str());
    return ok ? 0 : 1;
}
