// Prints the holding registers 0-255 of the board at address 1 on a serial device, read with
// libmodbus (function 03, 64 at a time), one "address value" line each; a block the board
// refuses is one "first-last exception N" line. The independent reading of what a client
// left on the board.
//   board_registers DEVICE
#include <modbus.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: board_registers DEVICE\n");
        return 2;
    }
    modbus_t* ctx = modbus_new_rtu(argv[1], 9600, 'N', 8, 1);
    if (ctx == nullptr || modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "board_registers: cannot open %s\n", argv[1]);
        return 1;
    }
    int status = 0;
    constexpr int kBlock = 64;
    for (int first = 0; first < 256; first += kBlock) {
        std::uint16_t words[kBlock] = {};
        if (modbus_read_registers(ctx, first, kBlock, words) == kBlock) {
            for (int i = 0; i < kBlock; ++i)
                std::printf("%d %u\n", first + i, static_cast<unsigned>(words[i]));
        } else if (errno > MODBUS_ENOBASE && errno < MODBUS_ENOBASE + 0x20) {
            std::printf("%d-%d exception %d\n", first, first + kBlock - 1, errno - MODBUS_ENOBASE);
        } else {
            std::fprintf(stderr, "board_registers: %s\n", modbus_strerror(errno));
            status = 1;
            break;
        }
    }
    modbus_close(ctx);
    modbus_free(ctx);
    return status;
}
