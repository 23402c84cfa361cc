#include "bench/wire_floor.h"

#include <algorithm>

namespace wire {
namespace {

constexpr double kWriteLockMs = 500.0;

// A read of n registers: 8 bytes out, 5 + 2n back. A write of n registers: 9 + 2n out, 8 back.
Exchange read(int registers) {
    return {8, 5 + 2 * registers, false};
}
Exchange write(int registers) {
    return {9 + 2 * registers, 8, true};
}

// The four parameter blocks (motor, system, PID, advanced) and the general registers.
constexpr int kMotor = 19;
constexpr int kSystem = 18;
constexpr int kPid = 24;
constexpr int kAdvanced = 13;
constexpr int kGeneral = 8;

std::vector<Exchange> download() {
    // 512 records of 16 bytes in chunks of 8 records: 0x41 with 32 words is 11 + 128 bytes
    // out and 10 back.
    return std::vector<Exchange>(64, Exchange{11 + 128, 10, true});
}

}  // namespace

std::string Line::name() const {
    return std::to_string(baud) + " " + framing();
}

const std::vector<Operation>& operations() {
    static const std::vector<Operation> ops = {
        {Op::ReadBlock, "read one block", {read(kMotor)}},
        {Op::ReadAll,
         "read all blocks",
         {read(kMotor), read(kSystem), read(kPid), read(kAdvanced), read(kGeneral)}},
        {Op::WriteBlock, "write one block", {read(kMotor), write(kMotor), read(kMotor)}},
        {Op::BackupSave, "backup save", {read(kMotor), read(kSystem), read(kPid), read(kAdvanced)}},
        {Op::BackupLoad,
         "backup load",
         {write(kMotor), write(kSystem), write(kPid), write(kAdvanced), read(kMotor), read(kSystem),
          read(kPid), read(kAdvanced)}},
        {Op::Download, "download 512 records", download()},
    };
    return ops;
}

double wire_ms(const Exchange& e, const Line& line) {
    return (e.request + e.reply) * line.character_ms();
}

double floor_ms(const Operation& op, const Line& line, double processing_ms, double file_ms) {
    double total = op.op == Op::BackupSave ? file_ms : 0.0;
    for (std::size_t i = 0; i < op.exchanges.size(); ++i) {
        const Exchange& e = op.exchanges[i];
        const double exchange = wire_ms(e, line) + processing_ms;
        const bool last = i + 1 == op.exchanges.size();
        total += e.locked && !last ? std::max(exchange, kWriteLockMs) : exchange;
    }
    return total;
}

}  // namespace wire
