// Reply assembly under arbitrary bytes: requests of every kind go out (broadcast and the
// write lock included), byte chunks arrive, ticks pass, replies are dispatched. A reply is
// handed on only while a request is in flight, made of bytes that arrived after its send,
// with the request's address, function (or its exception form) and byte count; a dispatch
// changes the register image only in the requested registers and only for a CRC-valid 03.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "device/page_state.h"
#include "device/reg_image.h"
#include "device/reply_dispatcher.h"
#include "fuzz/fuzz_input.h"
#include "link/communication.h"
#include "modbus/frames.h"
#include "tests/support/fake_serial.h"
#include "ui/memory_form.h"

namespace {

using Clock = COMMUNICATION::Clock;

struct Request {
    std::uint8_t address = 0;
    std::uint8_t function = 0;
    std::uint32_t start = 0;
    std::uint16_t count = 0;  // registers or words
    std::uint16_t data_bytes = 0;
};

std::size_t reply_length(const Request& r, std::uint8_t function) {
    if (function == (r.function | 0x80))
        return 5;
    switch (function) {
        case 0x03:
        case 0x40:
            return r.data_bytes + 5u;
        case 0x41:
            return 10;
        default:
            return 8;
    }
}

class Rig {
  public:
    Rig() {
        usart_.port = "ttyF";
        usart_.port_open = 1;
        comm_.attach(&form_, [this] { ++completions_; });
        comm_.set_clock([this] { return now_; });
    }

    void send(FuzzInput& in) {
        {
            auto lock = comm_.lock();
            comm_.address = in.byte() % 4 == 0 ? 0 : 1;
        }
        auto c = comm_.command(false);
        if (!c)
            return;
        Request r;
        r.address = comm_.address;
        const std::uint8_t kind = in.byte() % 5;
        if (in.byte() % 2 == 0)
            c.raise_write_lock();
        std::array<std::uint16_t, 8> words{};
        std::array<std::uint32_t, 4> memory{};
        switch (kind) {
            case 0:
                r = {r.address, 0x03, static_cast<std::uint32_t>(in.byte()),
                     static_cast<std::uint16_t>(in.byte() % 125 + 1), 0};
                r.data_bytes = static_cast<std::uint16_t>(2 * r.count);
                c.read_registers(static_cast<std::uint16_t>(r.start), r.count);
                break;
            case 1:
                r = {r.address, 0x06, in.byte(), 1, 0};
                c.write_register(static_cast<std::uint16_t>(r.start), in.word());
                break;
            case 2:
                r = {r.address, 0x10, in.byte(), static_cast<std::uint16_t>(in.byte() % 8 + 1), 0};
                c.write_registers(static_cast<std::uint16_t>(r.start),
                                  std::span(words.data(), r.count));
                break;
            case 3:
                r = {r.address, 0x40, 0x0803C000u + 4u * in.byte(),
                     static_cast<std::uint16_t>(in.byte() % 63 + 1), 0};
                r.data_bytes = static_cast<std::uint16_t>(4 * r.count);
                c.read_memory(r.start, r.count);
                break;
            default:
                r = {r.address, 0x41, 0x0803C000u + 16u * in.byte(), 4, 0};
                c.write_memory(r.start, memory);
                break;
        }
        FUZZ_CHECK(!c);  // the request went out
        in_flight_ = r;
        since_send_.clear();
    }

    void arrive(FuzzInput& in) {
        const auto chunk = in.bytes(in.byte() % 80);
        now_ += std::chrono::microseconds(in.byte() * 100);
        const bool was_waiting = comm_.waiting == 1;
        const int before = completions_;
        serial_.queue(chunk);
        comm_.receive_handler("ttyF");
        FUZZ_CHECK(serial_.queued() == 0);
        since_send_.insert(since_send_.end(), chunk.begin(), chunk.end());
        if (completions_ == before)
            return;
        FUZZ_CHECK(was_waiting);
        const std::vector<std::uint8_t> reply(comm_.reply.begin(),
                                              comm_.reply.begin() + comm_.reply_len);
        FUZZ_CHECK(reply.size() >= 5);
        FUZZ_CHECK(reply[0] == in_flight_.address);
        const std::uint8_t function = reply[1];
        FUZZ_CHECK(function == in_flight_.function || function == (in_flight_.function | 0x80));
        FUZZ_CHECK(reply.size() == reply_length(in_flight_, function));
        if (function == 0x03 || function == 0x40)
            FUZZ_CHECK(reply[2] == in_flight_.data_bytes);
        // Only bytes that arrived after the send, in the order they came.
        FUZZ_CHECK(std::search(since_send_.begin(), since_send_.end(), reply.begin(),
                               reply.end()) != since_send_.end());
        answered_ = in_flight_;
        FUZZ_CHECK(comm_.waiting == 0);
    }

    // Bytes reach the port but the reader has not run yet: they came before any later send.
    void queue_only(FuzzInput& in) {
        const auto chunk = in.bytes(in.byte() % 80);
        serial_.queue(chunk);
        if (comm_.waiting == 1)
            since_send_.insert(since_send_.end(), chunk.begin(), chunk.end());
    }

    void age(FuzzInput& in) {
        const int ticks = in.byte() % 120;
        for (int i = 0; i < ticks; ++i) {
            now_ += std::chrono::milliseconds(10);
            comm_.on_tick(now_);
        }
        (void)comm_.take_timeout();
    }

    void dispatch() {
        std::array<std::uint16_t, 256> before{};
        for (int a = 0; a < 256; ++a)
            before[a] = image_.word(static_cast<std::uint8_t>(a));
        std::vector<std::uint8_t> reply;
        {
            auto lock = comm_.lock();
            reply.assign(comm_.reply.begin(), comm_.reply.begin() + comm_.reply_len);
        }
        dispatcher_.dispatch_reply();
        for (int a = 0; a < 256; ++a) {
            if (image_.word(static_cast<std::uint8_t>(a)) == before[a])
                continue;
            FUZZ_CHECK(!reply.empty() && reply[1] == 0x03 && modbus::reply_intact(reply));
            FUZZ_CHECK(a >= static_cast<int>(answered_.start) &&
                       a < static_cast<int>(answered_.start + answered_.count));
        }
    }

  private:
    FakeSerial serial_;
    USART usart_{serial_};
    std::atomic<std::uint8_t> english_{0};
    COMMUNICATION comm_{usart_, english_};
    ui::MemoryForm form_;
    RegImage image_;
    PageState state_;
    ReplyDispatcher dispatcher_{comm_, image_, form_, english_, state_};
    Clock::time_point now_ = Clock::now();
    int completions_ = 0;
    Request in_flight_;
    Request answered_;
    std::vector<std::uint8_t> since_send_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    Rig rig;
    while (!in.empty()) {
        switch (in.byte() % 5) {
            case 0:
                rig.send(in);
                break;
            case 1:
                rig.arrive(in);
                break;
            case 2:
                rig.age(in);
                break;
            case 4:
                rig.queue_only(in);
                break;
            default:
                rig.dispatch();
                break;
        }
    }
    return 0;
}
