#pragma once

#include <atomic>
#include <cstdint>

#include "app/sys_timer.h"
#include "device/program_image.h"
#include "device/reg_image.h"
#include "download/pro_load.h"
#include "link/communication.h"
#include "link/line_operation.h"
#include "serial/port_enumerator.h"
#include "serial/serial_api.h"
#include "serial/usart.h"

// The objects that live for the whole run. USART, SYS_TIMER, COMMUNICATION and PRO_LOAD are
// declared in their construction order, so destruction runs in reverse by itself and USART,
// the last of them, closes the port. The shared data come first: COMMUNICATION is built on
// them and they outlive every thread that may still touch them. The serial layer object is
// owned by the caller and must outlive the context. Tests build their own.
inline const serial::NoPorts kNoPorts{};

class AppContext {
  public:
    explicit AppContext(serial::SerialApi& serial_api,
                        const serial::PortEnumerator& port_list = kNoPorts)
        : ports(port_list), usart(serial_api), communication(usart, english_ui) {
        pro_load.set_line_operation(&line_operation);
    }
    // The port's reader calls COMMUNICATION, which is destroyed before USART closes the
    // port: stop the reader first. The close is idempotent, so USART's own close is harmless.
    ~AppContext() { (void)usart.api().serial_close(usart.port); }
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    // Where the port list comes from.
    const serial::PortEnumerator& ports;
    RegImage reg_image;
    ProgramImage program_image{};
    // 0 = Chinese, 1 = English. Written on the UI thread; read by every thread that words a
    // text.
    std::atomic<std::uint8_t> english_ui{0};

    USART usart;
    SYS_TIMER sys_timer;
    COMMUNICATION communication;
    // The operation on the line (download, write all, compare, find boards): one at a time.
    LineOperation line_operation;
    PRO_LOAD pro_load;

    [[nodiscard]] bool english() const { return english_ui.load() != 0; }
};
