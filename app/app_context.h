#pragma once

#include <atomic>
#include <cstdint>

#include "app/sys_timer.h"
#include "device/reg_image.h"
#include "download/pro_load.h"
#include "download/program_image.h"
#include "modbus/communication.h"
#include "serial/serial_api.h"
#include "serial/usart.h"

// The objects that live for the whole run. The declaration order is the construction order
// USART, SYS_TIMER, COMMUNICATION, PRO_LOAD, so destruction runs in reverse by itself and
// USART, destroyed last, closes the port. The serial layer object is owned by the caller and
// must outlive the context. Tests build their own.
class AppContext {
  public:
    // COMMUNICATION only keeps references to the members declared after it; it does not use
    // them before they are constructed.
    explicit AppContext(serial::SerialApi& serial_api)
        : usart(serial_api), communication(usart, reg_image, program_image, english_ui) {}
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    USART usart;
    SYS_TIMER sys_timer;
    COMMUNICATION communication;
    PRO_LOAD pro_load;

    RegImage reg_image;
    ProgramImage program_image{};
    // 0 = Chinese, 1 = English. Written on the UI thread; read by every thread that words a
    // text.
    std::atomic<std::uint8_t> english_ui{0};

    [[nodiscard]] bool english() const { return english_ui.load() != 0; }
};
