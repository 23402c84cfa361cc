#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "cli/platform.h"
#include "serial/system_serial.h"
#include "serial/win32_port_enumerator.h"

namespace cli {
namespace {

// The console calls its control handler without a context: the one stop request of the
// process is reached through here.
std::atomic<StopRequest*> console_stop{nullptr};

BOOL WINAPI on_console_control(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    StopRequest* stop = console_stop.load();
    if (stop == nullptr)
        return FALSE;
    if (stop->requested()) {
        // The second Ctrl-C ends the program at once.
        static const char kNow[] = "servocfg-cli: stopped at once\n";
        (void)std::fwrite(kNow, 1, sizeof kNow - 1, stderr);
        std::fflush(stderr);
        ::ExitProcess(kExitInterrupted);
    }
    stop->request();
    return TRUE;
}

}  // namespace

struct Platform::State {
    serial::SystemSerial serial;
    serial::Win32PortEnumerator ports;
    UINT output_code_page = 0;
    bool handling_control = false;
};

Platform::Platform() : state_(std::make_unique<State>()) {
    // The program writes UTF-8 (the board's Chinese texts among it); a console shows it as
    // such only in that code page. Redirected output is bytes either way.
    state_->output_code_page = ::GetConsoleOutputCP();
    if (state_->output_code_page != 0)
        (void)::SetConsoleOutputCP(CP_UTF8);
}

Platform::~Platform() {
    if (state_->handling_control) {
        (void)::SetConsoleCtrlHandler(on_console_control, FALSE);
        console_stop = nullptr;
    }
    if (state_->output_code_page != 0)
        (void)::SetConsoleOutputCP(state_->output_code_page);
}

serial::SerialApi& Platform::serial() {
    return state_->serial;
}

const serial::PortEnumerator& Platform::ports() const {
    return state_->ports;
}

bool Platform::out_is_terminal() const {
    return ::_isatty(::_fileno(stdout)) != 0;
}

bool Platform::err_is_terminal() const {
    return ::_isatty(::_fileno(stderr)) != 0;
}

WriteLockNotes Platform::write_lock_notes() const {
    // The user's own temporary folder.
    std::error_code ec;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path(ec) / "servocfg" / "write-locks";
    if (ec)
        return {};
    std::filesystem::create_directories(folder, ec);
    return ec ? WriteLockNotes() : WriteLockNotes(folder);
}

void Platform::stop_on_signals(StopRequest& stop) {
    console_stop = &stop;
    state_->handling_control = ::SetConsoleCtrlHandler(on_console_control, TRUE) != FALSE;
}

}  // namespace cli
