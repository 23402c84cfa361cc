#include "serial/win32_port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "serial/win32_line.h"
#include "serial/win32_text.h"

namespace serial {

using win32_detail::is_gone;
using win32_detail::kDefaultWriteTimeoutMs;
using win32_detail::new_event;
using win32_detail::UniqueHandle;

namespace {

// How long the reader waits before offering the same bytes again to a handler that took none.
constexpr DWORD kUndrainedBackoffMs = 10;
// Bytes the input queue holds before the reader stops taking more from the device, whose own
// buffer then fills; the link drains every call, so this is only reached without a handler.
constexpr std::size_t kQueueLimit = 64 * 1024;
constexpr DWORD kReadChunk = 4096;

// A named object per device path: only one holder at a time, in every process of the
// session. Windows' own serial driver refuses a second open by itself; wine's does not.
std::wstring lock_name(const std::wstring& path) {
    std::wstring name = L"Local\\servocfg-serial-";
    for (wchar_t c : path)
        name += c == L'\\' ? L'/' : (c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c);
    return name;
}

}  // namespace

std::shared_ptr<Win32Serial::Port> Win32Serial::Port::open(const std::string& name) {
    if (name.empty())
        return nullptr;
    const std::wstring path = wide_of(win32_device_path(name));
    UniqueHandle lock(::CreateMutexW(nullptr, FALSE, lock_name(path).c_str()));
    if (!lock.valid() || ::GetLastError() == ERROR_ALREADY_EXISTS)
        return nullptr;
    UniqueHandle device(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
    if (!device.valid())
        return nullptr;
    // Raw line, no flow control; the speed and framing stay until serial_set_line. A file
    // that is not a communications device fails here.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (::GetCommState(device.get(), &dcb) == FALSE)
        return nullptr;
    dcb.fBinary = TRUE;
    // Parity is not checked on input: a damaged byte reaches the frame unchanged and the CRC
    // rejects the reply, instead of a replaced byte or an aborted read.
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    if (::SetCommState(device.get(), &dcb) == FALSE)
        return nullptr;
    auto port = std::make_shared<Port>(name, std::move(device), std::move(lock));
    if (!port->stop_.valid() || !port->nudge_.valid() || !port->read_done_.valid() ||
        !port->write_done_.valid() || !port->apply_timeouts(kDefaultWriteTimeoutMs)) {
        return nullptr;
    }
    // Bytes that arrived before the open belong to nobody's request.
    (void)::PurgeComm(port->device_.get(),
                      PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
    if (!port->start(port))
        return nullptr;
    return port;
}

bool Win32Serial::Port::apply_timeouts(DWORD write_ms) {
    // No read time-outs: a read asks for one byte when none waits and returns with it, or for
    // the bytes that wait and returns at once. A write gives up after write_ms.
    COMMTIMEOUTS timeouts{};
    timeouts.WriteTotalTimeoutConstant = write_ms;
    return ::SetCommTimeouts(device_.get(), &timeouts) != FALSE;
}

bool Win32Serial::Port::start(const std::shared_ptr<Port>& self) {
    std::lock_guard lock(reader_mutex_);
    reader_active_ = true;
    try {
        // The thread owns a reference so that a close from inside the handler, which cannot
        // join, does not destroy the port under the running reader.
        reader_ = std::thread([self] { self->reader_loop(); });
    } catch (const std::system_error&) {
        reader_active_ = false;
        return false;
    }
    return true;
}

int Win32Serial::Port::set_line(int baud_code, int mode) {
    DCB wanted{};
    if (!set_framing(wanted, baud_code, mode))
        return -1;
    std::shared_lock io(io_mutex_);
    if (!usable())
        return -1;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (::GetCommState(device_.get(), &dcb) == FALSE) {
        mark_if_gone(::GetLastError());
        return -1;
    }
    (void)set_framing(dcb, baud_code, mode);
    if (::SetCommState(device_.get(), &dcb) == FALSE) {
        mark_if_gone(::GetLastError());
        return -1;
    }
    return 0;
}

int Win32Serial::Port::set_timeouts(int read_ms, int write_ms) {
    if (read_ms < 0 || write_ms < 0)
        return -1;
    std::shared_lock io(io_mutex_);
    if (!usable())
        return -1;
    const int write_limit = write_ms > 0 ? write_ms : kDefaultWriteTimeoutMs;
    if (!apply_timeouts(static_cast<DWORD>(write_limit))) {
        mark_if_gone(::GetLastError());
        return -1;
    }
    write_timeout_ms_ = write_limit;
    return 0;
}

int Win32Serial::Port::set_handler(ReceiveHandler handler) {
    {
        std::lock_guard lock(reader_mutex_);
        if (stopping_ || !usable() || !reader_active_)
            return -1;
        handler_ = std::make_shared<const ReceiveHandler>(std::move(handler));
    }
    // Bytes may already wait: the reader offers them now rather than with the next byte.
    (void)::SetEvent(nudge_.get());
    return 0;
}

void Win32Serial::Port::reader_loop() {
    std::vector<std::uint8_t> chunk(kReadChunk);
    OVERLAPPED read{};
    bool pending = false;
    DWORD backoff = INFINITE;
    while (!closing_) {
        if (!pending && queued() < kQueueLimit) {
            DWORD errors = 0;
            COMSTAT status{};
            if (::ClearCommError(device_.get(), &errors, &status) == FALSE) {
                dead_ = true;
                break;
            }
            const std::size_t room = kQueueLimit - queued();
            const auto asked = static_cast<DWORD>(std::clamp<std::size_t>(
                status.cbInQue, 1, std::min<std::size_t>(room, chunk.size())));
            read = OVERLAPPED{};
            read.hEvent = read_done_.get();
            if (::ReadFile(device_.get(), chunk.data(), asked, nullptr, &read) != FALSE ||
                ::GetLastError() == ERROR_IO_PENDING) {
                pending = true;
            } else {
                dead_ = true;
                break;
            }
        }
        HANDLE events[3] = {stop_.get(), nudge_.get(), read_done_.get()};
        const DWORD woke = ::WaitForMultipleObjects(pending ? 3 : 2, events, FALSE, backoff);
        if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED)
            break;
        if (woke == WAIT_OBJECT_0 + 2) {
            pending = false;
            DWORD got = 0;
            // Without read time-outs a read ends only with bytes; one that ends empty or
            // fails means the device went away.
            if (::GetOverlappedResult(device_.get(), &read, &got, FALSE) == FALSE || got == 0) {
                dead_ = true;
                break;
            }
            queue_bytes(chunk.data(), got);
        }
        switch (offer()) {
            case Offer::TookNone:
                backoff = kUndrainedBackoffMs;
                break;
            case Offer::TookSome:
                backoff = 0;  // offer the rest at once, as new bytes would be
                break;
            case Offer::Nothing:
            case Offer::Drained:
                backoff = INFINITE;
                break;
        }
    }
    if (pending) {
        DWORD got = 0;
        (void)::CancelIoEx(device_.get(), &read);
        (void)::GetOverlappedResult(device_.get(), &read, &got, TRUE);
    }
    reader_active_ = false;
}

void Win32Serial::Port::queue_bytes(const std::uint8_t* bytes, DWORD got) {
    std::lock_guard lock(queue_mutex_);
    queue_.insert(queue_.end(), bytes, bytes + got);
}

Win32Serial::Port::Offer Win32Serial::Port::offer() {
    if (queued() == 0)
        return Offer::Nothing;
    std::shared_ptr<const ReceiveHandler> handler;
    {
        std::lock_guard lock(reader_mutex_);
        handler = handler_;
    }
    if (!handler || !*handler)
        return Offer::Nothing;  // the bytes wait; the next byte or a new handler offers again
    const std::uint64_t consumed_before = consumed_;
    (*handler)(name_);
    if (queued() == 0)
        return Offer::Drained;
    return consumed_ == consumed_before ? Offer::TookNone : Offer::TookSome;
}

int Win32Serial::Port::input_count() {
    std::shared_lock io(io_mutex_);
    if (!usable())
        return -1;
    const std::size_t waiting = queued();
    return static_cast<int>(std::min<std::size_t>(waiting, INT32_MAX));
}

int Win32Serial::Port::read(std::uint8_t* buffer, int count) {
    if (count < 0 || (buffer == nullptr && count > 0))
        return -1;
    std::shared_lock io(io_mutex_);
    if (!usable())
        return -1;
    std::size_t moved = 0;
    bool was_full = false;
    {
        std::lock_guard lock(queue_mutex_);
        was_full = queue_.size() >= kQueueLimit;
        moved = std::min(queue_.size(), static_cast<std::size_t>(count));
        std::copy_n(queue_.begin(), moved, buffer);
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(moved));
    }
    consumed_ += moved;
    if (was_full && moved > 0)
        (void)::SetEvent(nudge_.get());
    return static_cast<int>(moved);
}

int Win32Serial::Port::write(const std::uint8_t* buffer, int count) {
    // Failures return minus an errno of the same meaning as on Linux, so that both clients
    // name the cause in the same words.
    if (count < 0 || (buffer == nullptr && count > 0))
        return -EINVAL;
    std::shared_lock io(io_mutex_);
    std::lock_guard frame(write_mutex_);
    if (!usable())
        return dead_ ? -EIO : -ECANCELED;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(write_timeout_ms_.load());
    int sent = 0;
    while (sent < count) {
        OVERLAPPED request{};
        request.hEvent = write_done_.get();
        if (::WriteFile(device_.get(), buffer + sent, static_cast<DWORD>(count - sent), nullptr,
                        &request) == FALSE &&
            ::GetLastError() != ERROR_IO_PENDING) {
            return write_failure(::GetLastError());
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        HANDLE events[2] = {stop_.get(), write_done_.get()};
        // The driver's own write time-out ends the request first; this bound is for one
        // that does not keep it.
        const DWORD woke = ::WaitForMultipleObjects(
            2, events, FALSE, static_cast<DWORD>(std::max<std::int64_t>(left.count(), 0)) + 100);
        DWORD put = 0;
        if (woke != WAIT_OBJECT_0 + 1) {
            (void)::CancelIoEx(device_.get(), &request);
            (void)::GetOverlappedResult(device_.get(), &request, &put, TRUE);
            // Being closed, or timed out: a frame sent in part is not sent.
            return woke == WAIT_OBJECT_0 ? -ECANCELED : -ETIMEDOUT;
        }
        if (::GetOverlappedResult(device_.get(), &request, &put, FALSE) == FALSE)
            return write_failure(::GetLastError());
        sent += static_cast<int>(put);
        if (sent < count && Clock::now() >= deadline)
            return -ETIMEDOUT;
    }
    return sent;
}

int Win32Serial::Port::write_failure(DWORD error) {
    mark_if_gone(error);
    switch (error) {
        case ERROR_TIMEOUT:
        case ERROR_SEM_TIMEOUT:
            return -ETIMEDOUT;
        case ERROR_OPERATION_ABORTED:
            return dead_ ? -EIO : -ECANCELED;
        default:
            // A device gone, or a failure the driver does not name: the port cannot send.
            return -EIO;
    }
}

void Win32Serial::Port::shut_down() {
    closing_ = true;
    std::thread reader;
    {
        std::lock_guard lock(reader_mutex_);
        stopping_ = true;
        reader = std::move(reader_);
        handler_.reset();
    }
    // Wakes the reader and any writer waiting for its frame to go out.
    (void)::SetEvent(stop_.get());
    if (reader.joinable()) {
        if (reader.get_id() == std::this_thread::get_id())
            reader.detach();  // closed from inside the handler; the loop ends on return
        else
            reader.join();
    }
    std::unique_lock io(io_mutex_);
    closed_ = true;
    if (!reader_active_)
        device_.reset();
    // else: a detached reader still waits for its cancelled read; the handle goes with the
    // last reference, which that thread holds.
    lock_.reset();
}

}  // namespace serial
