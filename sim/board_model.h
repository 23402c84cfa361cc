#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "modbus/frames.h"
#include "sim/motor_dynamics.h"

namespace sim {

inline constexpr std::size_t kRegisterCount = 256;
inline constexpr std::uint32_t kProgramBase = 0x0803C000;
inline constexpr std::size_t kProgramWords = 2048;  // 0x0803C000 to 0x0803DFFF

using Registers = std::array<std::uint16_t, kRegisterCount>;
using ProgramMemory = std::array<std::uint32_t, kProgramWords>;

// Registers kept in the board's flash: the motor, system, advanced and PID parameter blocks.
[[nodiscard]] bool is_parameter_register(std::size_t address);

// Exception codes a slave answers with.
enum class Exception : std::uint8_t {
    illegal_function = 0x01,
    illegal_address = 0x02,
    illegal_value = 0x03,
    device_failure = 0x04,
};

// An exception reply: address, function + 0x80, code, CRC.
[[nodiscard]] modbus::Frame exception_reply(std::uint8_t address, std::uint8_t function,
                                            Exception code);

// The servo board as a Modbus RTU slave: registers, program memory and motor, frames in and
// frames out. It does no I/O and has no clock; the program advances it with step().
class BoardModel {
  public:
    explicit BoardModel(std::uint8_t address = 1, std::uint32_t noise_seed = 1);

    // The reply to one framed request, or nothing where a real slave stays silent: a damaged
    // request, another slave's request, a broadcast, a frame too short to be a request.
    [[nodiscard]] std::optional<modbus::Frame> handle(std::span<const std::uint8_t> request);

    void step(double seconds);
    [[nodiscard]] bool idle() const { return motor_.idle(); }

    // Register 30 shows this code instead of 0 while set.
    void force_fault_code(std::optional<std::uint16_t> code);
    // A worn flash page: a 0x41 write that starts at this memory address is acknowledged as
    // usual, but every word lands with its lowest bit inverted. Nothing while unset.
    void weaken_flash_at(std::optional<std::uint32_t> address) { weak_flash_ = address; }

    // With `on`, a write over the line that puts 1..247 into register 113 moves the board to
    // that slave address, as a real board moves: its acknowledgement still comes from the old
    // address, every later reply from the new one. Off (the default), the address stays.
    void follow_address_writes(bool on) { follow_address_ = on; }
    // The slave address it answers to.
    [[nodiscard]] std::uint8_t address() const { return address_; }
    [[nodiscard]] const Registers& registers() const { return regs_; }
    [[nodiscard]] const ProgramMemory& program() const { return program_; }
    // Direct access for the state file and tests; the motor sees the new values at the next step.
    void set_register(std::size_t address, std::uint16_t value);
    void set_program_word(std::size_t index, std::uint32_t value);

  private:
    [[nodiscard]] modbus::Frame read_registers(std::span<const std::uint8_t> req,
                                               std::optional<Exception>& error) const;
    void write_register(std::span<const std::uint8_t> req, std::optional<Exception>& error);
    void write_registers(std::span<const std::uint8_t> req, std::optional<Exception>& error);
    [[nodiscard]] modbus::Frame read_memory(std::span<const std::uint8_t> req,
                                            std::optional<Exception>& error) const;
    void write_memory(std::span<const std::uint8_t> req, std::optional<Exception>& error);
    // The board acts on what was written to the command registers and the position.
    void after_write(std::size_t first, std::size_t last);
    void publish_status();
    // Phase order: first digit of each pair in the low byte. Stroke: high word first.
    void store_learning_result(const LearningResult& learned);
    void load_defaults();

    std::uint8_t address_ = 1;
    Registers regs_{};
    ProgramMemory program_{};
    MotorDynamics motor_;
    std::optional<std::uint16_t> forced_fault_;
    std::optional<std::uint32_t> weak_flash_;
    bool follow_address_ = false;
};

}  // namespace sim
