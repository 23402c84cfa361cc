#pragma once

#include <modbus.h>

#include <cstdint>
#include <string>
#include <vector>

// A libmodbus master on the simulator's pseudo-terminal, for as long as it lives: the
// independent peer that sets and reads the board while servocfg's port is closed.
class Master {
  public:
    explicit Master(const std::string& path, int slave = 1)
        : ctx_(modbus_new_rtu(path.c_str(), 9600, 'N', 8, 1)) {
        if (ctx_ == nullptr || modbus_set_slave(ctx_, slave) != 0 || modbus_connect(ctx_) != 0) {
            if (ctx_ != nullptr)
                modbus_free(ctx_);
            ctx_ = nullptr;
        }
    }
    ~Master() {
        if (ctx_ != nullptr) {
            modbus_close(ctx_);
            modbus_free(ctx_);
        }
    }
    Master(const Master&) = delete;
    Master& operator=(const Master&) = delete;

    [[nodiscard]] bool write(int start, const std::vector<std::uint16_t>& words) {
        return ctx_ != nullptr &&
               modbus_write_registers(ctx_, start, static_cast<int>(words.size()), words.data()) ==
                   static_cast<int>(words.size());
    }
    [[nodiscard]] std::vector<std::uint16_t> read(int start, int count) {
        std::vector<std::uint16_t> words(static_cast<std::size_t>(count));
        if (ctx_ == nullptr || modbus_read_registers(ctx_, start, count, words.data()) != count)
            return {};
        return words;
    }

  private:
    modbus_t* ctx_;
};
