#pragma once

#include <string>
#include <vector>

// The operations of the wire benchmark as the requests they put on the line, and the floor
// of each: the time its characters take on the line, plus the simulator's processing for
// each exchange, plus the 0.5 s write lock after a write or a download chunk, counted from
// its send, before the next request may leave.
namespace wire {

// The line: baud rate and framing.
struct Line {
    unsigned baud = 9600;
    char parity = 'N';  // 'N' or 'E'; one stop bit

    [[nodiscard]] unsigned bits() const { return parity == 'N' ? 10 : 11; }
    [[nodiscard]] double character_ms() const { return 1000.0 * bits() / baud; }
    // "9600 8N1"
    [[nodiscard]] std::string name() const;
    // The framing as servosim's --framing and as libmodbus's parity: "8N1", 'N'.
    [[nodiscard]] std::string framing() const { return std::string("8") + parity + "1"; }
    // servocfg-cli's --parity: "none", "even".
    [[nodiscard]] const char* cli_parity() const { return parity == 'N' ? "none" : "even"; }
};

// One request and its reply, in bytes; locked: a write that holds the link for 0.5 s.
struct Exchange {
    int request = 0;
    int reply = 0;
    bool locked = false;
};

enum class Op { ReadBlock, ReadAll, WriteBlock, BackupSave, BackupLoad, Download };

struct Operation {
    Op op;
    const char* name;
    std::vector<Exchange> exchanges;
};

// Read one block (motor), read all (the five blocks of "read all"), write one block (read,
// write, read back), backup save (four reads), backup load (four writes, four reads back),
// download (64 chunks of 32 words).
[[nodiscard]] const std::vector<Operation>& operations();

// The characters of one exchange on the line, in ms.
[[nodiscard]] double wire_ms(const Exchange& e, const Line& line);

// The floor of an operation: each exchange's characters and processing, and before the next
// request the rest of a write's lock; the operation ends with its last reply. A backup save
// also writes its file durably (temporary file, fsync, rename): file_ms.
[[nodiscard]] double floor_ms(const Operation& op, const Line& line, double processing_ms,
                              double file_ms);

}  // namespace wire
