#include "sim/board_model.h"

#include <algorithm>
#include <iterator>

#include "modbus/crc16.h"

namespace sim {

namespace {

constexpr std::uint8_t kBroadcast = 0;
// The system parameter that holds the board's slave address, and the highest one a slave has.
constexpr std::size_t kAddressRegister = 113;
constexpr std::uint16_t kHighestSlave = 247;
constexpr std::size_t kMaxReadRegisters = 125;
constexpr std::size_t kMaxWriteRegisters = 123;
constexpr std::size_t kMaxMemoryWords = 63;

std::uint16_t get16(std::span<const std::uint8_t> f, std::size_t at) {
    return static_cast<std::uint16_t>(f[at] << 8 | f[at + 1]);
}

std::uint32_t get32(std::span<const std::uint8_t> f, std::size_t at) {
    return static_cast<std::uint32_t>(get16(f, at)) << 16 | get16(f, at + 2);
}

void put16(modbus::Frame& f, std::uint16_t v) {
    f.push_back(static_cast<std::uint8_t>(v >> 8));
    f.push_back(static_cast<std::uint8_t>(v));
}

bool crc_ok(std::span<const std::uint8_t> f) {
    const std::size_t n = f.size();
    return modbus::crc16(f.first(n - 2)) == (f[n - 2] | f[n - 1] << 8);
}

// Index of the first program word of a word-aligned range inside program memory.
std::optional<std::size_t> program_index(std::uint32_t address, std::size_t count) {
    if (address % 4 != 0 || address < kProgramBase) {
        return std::nullopt;
    }
    const std::size_t index = (address - kProgramBase) / 4;
    if (index + count > kProgramWords) {
        return std::nullopt;
    }
    return index;
}

std::size_t expected_length(std::uint8_t function, std::span<const std::uint8_t> f) {
    switch (function) {
        case modbus::kReadHolding:
        case modbus::kWriteSingle:
            return 8;
        case modbus::kWriteMultiple:
            return f.size() > 6 ? 9u + f[6] : 0;
        case modbus::kReadMemory:
            return 10;
        case modbus::kWriteMemory:
            return f.size() > 8 ? 11u + f[8] : 0;
        default:
            return f.size();
    }
}

}  // namespace

bool is_parameter_register(std::size_t a) {
    return (a >= 64 && a <= 82) || (a >= 96 && a <= 113) || (a >= 128 && a <= 140) ||
           (a >= 160 && a <= 183);
}

modbus::Frame exception_reply(std::uint8_t address, std::uint8_t function, Exception code) {
    modbus::Frame f{address, static_cast<std::uint8_t>(function | 0x80),
                    static_cast<std::uint8_t>(code)};
    modbus::append_crc(f);
    return f;
}

BoardModel::BoardModel(std::uint8_t address, std::uint32_t noise_seed)
    : address_(address), motor_(noise_seed) {
    load_defaults();
    motor_.step(0.0, MotorParams::from_registers(regs_));
    publish_status();
}

void BoardModel::load_defaults() {
    regs_[0] = 1001;    // device identifier
    regs_[1] = 0x0103;  // firmware V1.3
    regs_[2] = 500;     // rated current 5.00 A

    // Motor parameters 64-82.
    const std::uint16_t motor[] = {
        500,     // rated current 5.00 A
        800,     // maximum load current 8.00 A
        100,     // reduction ratio 10.0:1
        1000,    // default speed RPM
        3000,    // maximum speed RPM
        2000,    // default acceleration RPM/s
        10000,   // maximum acceleration
        2000,    // default deceleration
        10000,   // maximum deceleration
        10,      // allowed position error, pulses
        1,       // correct after overshoot
        4,       // pole pairs
        1,       // speed and current double loop
        0x0201,  // phase order 1,2
        0x0403,  // phase order 3,4
        0x0605,  // phase order 5,6
        0,       // not learned yet
        50,      // minimum speed RPM
        1000,    // over-current shut-down 10.00 A
    };
    std::copy(std::begin(motor), std::end(motor), regs_.begin() + 64);

    // System parameters 96-113.
    const std::uint16_t system[] = {
        0,     // limit polarity: low / closed
        0,     // digital polarity
        100,   // pulse multiplier 1.00
        0,     // analog range from 0 mV
        3300,  // to 3300 mV
        1500,  // logic threshold mV
        100,   // k = 1.00
        0,     // b = 0 mV
        20,    // dead band mV
        0,     // 9600 baud
        0,     // no parity, 1 stop bit
        3,     // brake 3 s after a communication loss
        500,   // stop 500 ms after a stall
        2,     // OUT1: position reached
        0,     // speed closed loop
        0,     // single potentiometer
        0,     // switch input
        address_,
    };
    std::copy(std::begin(system), std::end(system), regs_.begin() + 96);

    // Advanced parameters 128-140.
    const std::uint16_t advanced[] = {
        0,               // no homing
        0x0001, 0x86A0,  // total stroke 100000 pulses
        300,             // reset speed RPM
        500,             // reset torque mA
        10,              // input error range 1.0 %
        0,               // reset again after a limit
        1,               // remember the position at power loss
        1000,            // forward preset
        1000,            // reverse preset
        1,               // FOC drive
        1000,            // torque signal output mA
        800,             // phase lock current mA
    };
    std::copy(std::begin(advanced), std::end(advanced), regs_.begin() + 128);

    // PID gains 160-183, 32-bit fixed point with 15 fraction bits (32768 = 1.0).
    const std::uint32_t gains[] = {
        16384, 328,  0,     // speed: 0.5, 0.01, 0
        32768, 1638, 0,     // D axis: 1.0, 0.05, 0
        32768, 1638, 0,     // Q axis: 1.0, 0.05, 0
        65536, 0,    3277,  // position: 2.0, 0, 0.1
    };
    for (std::size_t i = 0; i < std::size(gains); ++i) {
        regs_[160 + 2 * i] = static_cast<std::uint16_t>(gains[i] >> 16);
        regs_[161 + 2 * i] = static_cast<std::uint16_t>(gains[i]);
    }

    // Erased flash, except for a small sample program: header (2 steps, version 1.00) and two
    // steps, so that reading the program information shows something real.
    program_.fill(0xFFFFFFFF);
    const std::uint32_t sample[] = {2, 100, 0, 0, 1, 200, 10000, 0, 2, 200, 0, 0};
    std::copy(std::begin(sample), std::end(sample), program_.begin());
}

void BoardModel::force_fault_code(std::optional<std::uint16_t> code) {
    forced_fault_ = code;
    publish_status();
}

void BoardModel::set_register(std::size_t address, std::uint16_t value) {
    if (address < kRegisterCount) {
        regs_[address] = value;
    }
}

void BoardModel::set_program_word(std::size_t index, std::uint32_t value) {
    if (index < kProgramWords) {
        program_[index] = value;
    }
}

void BoardModel::step(double seconds) {
    motor_.step(seconds, MotorParams::from_registers(regs_));
    if (const auto learned = motor_.take_learning_result()) {
        store_learning_result(*learned);
    }
    publish_status();
}

void BoardModel::store_learning_result(const LearningResult& learned) {
    if (learned.kind == LearningResult::Kind::phase_order) {
        const auto& d = learned.phase_order;
        for (std::size_t i = 0; i < 3; ++i) {
            regs_[77 + i] = static_cast<std::uint16_t>(d[2 * i] | d[2 * i + 1] << 8);
        }
        regs_[80] = 1;  // learned
        return;
    }
    const auto bits = static_cast<std::uint32_t>(learned.stroke);
    regs_[129] = static_cast<std::uint16_t>(bits >> 16);
    regs_[130] = static_cast<std::uint16_t>(bits);
}

void BoardModel::publish_status() {
    motor_.write_status(regs_);
    regs_[30] = forced_fault_.value_or(0);
}

std::optional<modbus::Frame> BoardModel::handle(std::span<const std::uint8_t> req) {
    if (req.size() < 4 || !crc_ok(req)) {
        return std::nullopt;
    }
    const std::uint8_t to = req[0];
    if (to != address_ && to != kBroadcast) {
        return std::nullopt;
    }
    const std::uint8_t function = req[1];
    if (req.size() != expected_length(function, req)) {
        return std::nullopt;  // the length rule and the byte count disagree: damaged
    }
    std::optional<Exception> error;
    modbus::Frame reply;
    switch (function) {
        case modbus::kReadHolding:
            reply = read_registers(req, error);
            break;
        case modbus::kWriteSingle:
            write_register(req, error);
            reply.assign(req.begin(), req.begin() + 6);
            break;
        case modbus::kWriteMultiple:
            write_registers(req, error);
            reply.assign(req.begin(), req.begin() + 6);
            break;
        case modbus::kReadMemory:
            reply = read_memory(req, error);
            break;
        case modbus::kWriteMemory:
            write_memory(req, error);
            reply.assign(req.begin(), req.begin() + 8);
            break;
        default:
            error = Exception::illegal_function;
            break;
    }
    if (to == kBroadcast) {
        return std::nullopt;
    }
    if (error) {
        return exception_reply(address_, function, *error);
    }
    modbus::append_crc(reply);
    return reply;
}

modbus::Frame BoardModel::read_registers(std::span<const std::uint8_t> req,
                                         std::optional<Exception>& error) const {
    const std::size_t start = get16(req, 2);
    const std::size_t count = get16(req, 4);
    if (count < 1 || count > kMaxReadRegisters) {
        error = Exception::illegal_value;
        return {};
    }
    if (start + count > kRegisterCount) {
        error = Exception::illegal_address;
        return {};
    }
    modbus::Frame reply{address_, modbus::kReadHolding, static_cast<std::uint8_t>(2 * count)};
    for (std::size_t i = 0; i < count; ++i) {
        put16(reply, regs_[start + i]);
    }
    return reply;
}

void BoardModel::write_register(std::span<const std::uint8_t> req,
                                std::optional<Exception>& error) {
    const std::size_t reg = get16(req, 2);
    if (reg >= kRegisterCount) {
        error = Exception::illegal_address;
        return;
    }
    regs_[reg] = get16(req, 4);
    after_write(reg, reg);
}

void BoardModel::write_registers(std::span<const std::uint8_t> req,
                                 std::optional<Exception>& error) {
    const std::size_t start = get16(req, 2);
    const std::size_t count = get16(req, 4);
    if (count < 1 || count > kMaxWriteRegisters || req[6] != 2 * count) {
        error = Exception::illegal_value;
        return;
    }
    if (start + count > kRegisterCount) {
        error = Exception::illegal_address;
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        regs_[start + i] = get16(req, 7 + 2 * i);
    }
    after_write(start, start + count - 1);
}

modbus::Frame BoardModel::read_memory(std::span<const std::uint8_t> req,
                                      std::optional<Exception>& error) const {
    const std::uint32_t address = get32(req, 2);
    const std::size_t count = get16(req, 6);
    if (count < 1 || count > kMaxMemoryWords) {
        error = Exception::illegal_value;
        return {};
    }
    const auto index = program_index(address, count);
    if (!index) {
        error = Exception::illegal_address;
        return {};
    }
    modbus::Frame reply{address_, modbus::kReadMemory, static_cast<std::uint8_t>(4 * count)};
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t w = program_[*index + i];
        put16(reply, static_cast<std::uint16_t>(w >> 16));
        put16(reply, static_cast<std::uint16_t>(w));
    }
    return reply;
}

void BoardModel::write_memory(std::span<const std::uint8_t> req, std::optional<Exception>& error) {
    const std::uint32_t address = get32(req, 2);
    const std::size_t count = get16(req, 6);
    if (count < 1 || count > kMaxMemoryWords || req[8] != 4 * count) {
        error = Exception::illegal_value;
        return;
    }
    const auto index = program_index(address, count);
    if (!index) {
        error = Exception::illegal_address;
        return;
    }
    const std::uint32_t flipped = weak_flash_ == address ? 1 : 0;
    for (std::size_t i = 0; i < count; ++i) {
        program_[*index + i] = get32(req, 9 + 4 * i) ^ flipped;
    }
}

void BoardModel::after_write(std::size_t first, std::size_t last) {
    const auto covers = [&](std::size_t a) { return first <= a && a <= last; };
    if (covers(19) || covers(20)) {
        motor_.set_position(
            static_cast<std::int32_t>(static_cast<std::uint32_t>(regs_[19]) << 16 | regs_[20]));
    }
    if (covers(48)) {
        motor_.stop(regs_[48]);
    }
    if (covers(49)) {
        motor_.start_speed(static_cast<std::int16_t>(regs_[49]));
    }
    if (covers(50) || covers(51) || covers(52) || covers(53)) {
        const auto target =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(regs_[52]) << 16 | regs_[53]);
        motor_.start_position(regs_[50], regs_[51] == 1, target);
    }
    if (covers(54)) {
        motor_.start_torque(static_cast<std::int16_t>(regs_[54]));
    }
    if (covers(55)) {
        motor_.test(regs_[55]);
    }
    // The acknowledgement of the write still comes from the old address (it repeats the
    // request). A value no slave can have (0, above 247) leaves the address where it is.
    if (follow_address_ && covers(kAddressRegister) && regs_[kAddressRegister] >= 1 &&
        regs_[kAddressRegister] <= kHighestSlave) {
        address_ = static_cast<std::uint8_t>(regs_[kAddressRegister]);
    }
    publish_status();
}

}  // namespace sim
