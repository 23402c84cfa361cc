// The dispatcher under arbitrary frames handed on as replies to a request of arbitrary range:
// nothing is read outside the frame (the address sanitizer watches), nothing is stored
// outside the request's range, and only a CRC-valid 03 reply stores anything.

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "device/page_state.h"
#include "device/reg_image.h"
#include "device/reply_dispatcher.h"
#include "fuzz/fuzz_input.h"
#include "link/communication.h"
#include "modbus/frames.h"
#include "tests/support/fake_serial.h"
#include "ui/memory_form.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    FakeSerial serial;
    USART usart{serial};
    std::atomic<std::uint8_t> english{0};
    COMMUNICATION comm{usart, english};
    ui::MemoryForm form;
    RegImage image;
    PageState state;
    ReplyDispatcher dispatcher{comm, image, form, english, state};

    while (!in.empty()) {
        const std::uint32_t start = in.byte() % 2 ? in.byte() : 0x0803C000u + in.byte();
        const std::uint16_t data_bytes = in.byte();
        auto frame = in.bytes(in.byte());
        if (in.byte() % 2 && frame.size() >= 2) {
            frame.resize(frame.size() - 2);
            modbus::append_crc(frame);  // most frames should pass the CRC check
        }
        std::array<std::uint16_t, 256> before{};
        for (int a = 0; a < 256; ++a)
            before[a] = image.word(static_cast<std::uint8_t>(a));
        // The dispatcher gets exactly the frame's bytes: the sanitizer sees any read past it.
        dispatcher.dispatch({frame, start, data_bytes});
        for (int a = 0; a < 256; ++a) {
            if (image.word(static_cast<std::uint8_t>(a)) == before[a])
                continue;
            FUZZ_CHECK(frame.size() >= 5 && frame[1] == 0x03 && modbus::reply_intact(frame));
            FUZZ_CHECK(static_cast<std::uint32_t>(a) >= start &&
                       static_cast<std::uint32_t>(a) < start + data_bytes / 2u);
            FUZZ_CHECK(static_cast<std::uint32_t>(a) < start + frame[2] / 2u);
        }
    }
    return 0;
}
