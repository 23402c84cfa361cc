/*
 * Gives tests three views of a board's program memory: read over the serial link, parsed from a
 * simulator's state text, and the write requests found in its stderr log. The first drives a real
 * link over a termios port, one request at a time, and sleeps on a condition variable until the
 * link's callback reports. The other two only parse text. Both memory views index words from
 * kProgramBase, so their results can be compared element by element.
 */
#include "tests/link/program_memory.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>

#include "device/program_image.h"
#include "link/communication.h"
#include "modbus/frames.h"
#include "serial/termios_serial.h"

// Returns nullopt if the port cannot be set up or any single read fails, never a partial image.
// Zero words with a working port gives an empty vector instead.
std::optional<std::vector<std::uint32_t>> read_program_memory(const std::string& device,
                                                              std::size_t words,
                                                              std::uint8_t slave) {
    constexpr std::size_t kPerRead = 32;
    serial::TermiosSerial serial;
    USART usart(serial);
    usart.port = device;
    std::atomic<std::uint8_t> english{0};
    COMMUNICATION link(usart, english);
    link.address = slave;
    std::mutex mutex;
    std::condition_variable replied;
    bool done = false;
    link.attach(nullptr, [&] {
        std::lock_guard lock(mutex);
        done = true;
        replied.notify_all();
    });
    if (serial.serial_open(device) != 0)
        return std::nullopt;
    std::optional<std::vector<std::uint32_t>> memory;
    if (serial.serial_set_line(device, usart.baud_code, usart.mode_word()) == 0 &&
        serial.serial_on_receive(
            device, [&link](const std::string& port) { link.receive_handler(port); }, 1) == 0) {
        link.set_port_open(true);
        memory.emplace();
        // The last read is shortened to fit: 70 words go out as reads of 32, 32 and 6.
        for (std::size_t first = 0; memory && first < words; first += kPerRead) {
            const auto count = static_cast<std::uint16_t>(std::min(kPerRead, words - first));
            {
                // Cleared before the request goes out. Clearing it afterwards could erase the wake
                // of a quick reply, and the wait would then run its full two seconds.
                std::lock_guard lock(mutex);
                done = false;
            }
            {
                auto command = link.command(false);
                if (!command) {
                    memory.reset();
                    break;
                }
                command.read_memory(static_cast<std::uint32_t>(kProgramBase + 4 * first), count);
            }
            std::unique_lock lock(mutex);
            const bool answered =
                replied.wait_for(lock, std::chrono::seconds(2), [&] { return done; });
            lock.unlock();
            const auto reply = link.take_reply();
            // A full reply has three bytes before the data and two after it, so 32 words make 5 +
            // 128 = 133 bytes.
            if (!answered || !reply || !modbus::reply_intact(reply->bytes) ||
                reply->bytes[1] != modbus::kReadMemory || reply->bytes.size() != 5u + 4 * count) {
                memory.reset();
                break;
            }
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t* b = reply->bytes.data() + 3 + 4 * i;
                // Words arrive high byte first: 12 34 56 78 becomes 0x12345678.
                memory->push_back(static_cast<std::uint32_t>(b[0]) << 24 |
                                  static_cast<std::uint32_t>(b[1]) << 16 |
                                  static_cast<std::uint32_t>(b[2]) << 8 | b[3]);
            }
        }
    }
    // The reader goes before the link it calls.
    (void)serial.serial_close(device);
    return memory;
}

// Words that no "mem" line mentions stay 0, and those past the requested size are dropped.
std::vector<std::uint32_t> state_program_memory(const std::string& state_text, std::size_t words) {
    std::vector<std::uint32_t> memory(words, 0);
    std::istringstream lines(state_text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string kind;
        std::string address;
        if (!(fields >> kind >> address) || kind != "mem")
            continue;
        // The address is hexadecimal and counts bytes: kProgramBase + 0x10 gives index 4, so the
        // line fills words 4 to 7.
        const std::size_t first = (std::stoul(address, nullptr, 16) - kProgramBase) / 4;
        for (std::size_t i = 0; i < 4; ++i) {
            std::string word;
            if (fields >> word && first + i < words)
                memory[first + i] = static_cast<std::uint32_t>(std::stoul(word, nullptr, 16));
        }
    }
    return memory;
}

std::vector<LoggedChunk> logged_chunks(const std::string& sim_stderr) {
    std::vector<LoggedChunk> chunks;
    std::istringstream lines(sim_stderr);
    const std::string request = "servosim: <- ";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(request, 0) != 0)
            continue;
        std::istringstream hex(line.substr(request.size()));
        std::vector<std::uint32_t> bytes;
        // Eight bytes hold all that is decoded below, so the rest of a long request is left
        // unparsed.
        for (std::string pair; hex >> pair && bytes.size() < 8;)
            bytes.push_back(static_cast<std::uint32_t>(std::stoul(pair, nullptr, 16)));
        if (bytes.size() == 8 && bytes[1] == modbus::kWriteMemory) {
            // Bytes 2 to 5 are the address and 6 to 7 the count, high byte first: 00 00 10 00 00
            // 20 gives 0x1000 and 32.
            chunks.push_back({bytes[2] << 24 | bytes[3] << 16 | bytes[4] << 8 | bytes[5],
                              static_cast<std::size_t>(bytes[6] << 8 | bytes[7])});
        }
    }
    return chunks;
}
