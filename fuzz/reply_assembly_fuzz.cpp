// Reply assembly under arbitrary bytes: requests of every kind go out (broadcast and the
// write lock included), byte chunks arrive, ticks pass, replies are dispatched. A reply is
// handed on only while a request is in flight, made of bytes that arrived after its send,
// with the request's address, function (or its exception form) and byte count; a dispatch
// changes the register image only in the requested registers and only for a CRC-valid 03.
// A valid reply behind noise that holds none of its headers is always taken.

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

// What was asked, kept to judge the reply by. data_bytes is the byte count a read reply must
// state; it stays 0 for writes.
struct Request {
    std::uint8_t address = 0;
    std::uint8_t function = 0;
    std::uint32_t start = 0;
    std::uint16_t count = 0;  // registers or words
    std::uint16_t data_bytes = 0;
};

// The full length of a reply, with address, function and the two CRC bytes. The exception form is
// tested first because it has the same length for each function.
std::size_t reply_length(const Request& r, std::uint8_t function) {
    if (function == (r.function | 0x80))
        return 5;
    switch (function) {
        case 0x03:
        case 0x40:
            // Address, function, byte count and CRC make the 5: three registers are 6 data bytes,
            // so 11 in all.
            return r.data_bytes + 5u;
        case 0x41:
            return 10;
        default:
            return 8;
    }
}

// Runs the link on a fake port and a clock of its own, beside a small model of what was sent and
// what arrived. Each public step reads its parameters from the input, drives the link and compares
// it with the model.
class Rig {
  public:
    Rig() {
        usart_.port = "ttyF";
        usart_.port_open = 1;
        // The callback only counts. A step learns that a reply was handed on by comparing the
        // count before and after it runs the receiver.
        comm_.attach(&form_, [this] { ++completions_; });
        // Time moves only when a step moves it, so the same input meets the same timeouts on each
        // run.
        comm_.set_clock([this] { return now_; });
    }

    void send(FuzzInput& in) {
        {
            auto lock = comm_.lock();
            comm_.address = in.byte() % 4 == 0 ? 0 : 1;
        }
        // Without a command nothing is sent, and the model keeps the earlier request, with the
        // address that one went to.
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
                // Braced values are evaluated left to right, so the start is read from the input
                // before the count. An input byte of 9 for the count asks for 10 registers, 20
                // data bytes; the largest count, 125, gives 250, which still fits the one-byte
                // count of the reply.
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
                // At most 8 registers, the size of the array the span is taken from.
                r = {r.address, 0x10, in.byte(), static_cast<std::uint16_t>(in.byte() % 8 + 1), 0};
                c.write_registers(static_cast<std::uint16_t>(r.start),
                                  std::span(words.data(), r.count));
                break;
            case 3:
                // Addresses step by whole words. The limit of 63 words gives 252 bytes; 64 would
                // give 256, too many for the one-byte count.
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
        // Sending uses the command up, so it must test false now. Only then does the model move on
        // to the new request.
        FUZZ_CHECK(!c);  // the request went out
        in_flight_ = r;
        // Bytes from before this send must not count towards its reply, even if they are still
        // waiting in the port.
        since_send_.clear();
    }

    // Up to 79 bytes arrive, after a pause of at most 25.5 ms, and the receiver runs at once.
    void arrive(FuzzInput& in) {
        const auto chunk = in.bytes(in.byte() % 80);
        now_ += std::chrono::microseconds(in.byte() * 100);
        // Taken before the receiver runs, because handing a reply on clears waiting.
        const bool was_waiting = comm_.waiting == 1;
        const int before = completions_;
        serial_.queue(chunk);
        comm_.receive_handler("ttyF");
        FUZZ_CHECK(serial_.queued() == 0);
        // The chunk must be recorded before check_reply runs, which looks for the reply among
        // these bytes.
        since_send_.insert(since_send_.end(), chunk.begin(), chunk.end());
        if (completions_ != before)
            check_reply(was_waiting);
    }

    // A reply was handed on: it answers the request in flight.
    void check_reply(bool was_waiting) {
        FUZZ_CHECK(was_waiting);
        const std::vector<std::uint8_t> reply(comm_.reply.begin(),
                                              comm_.reply.begin() + comm_.reply_len);
        // The shortest reply is an exception of 5 bytes; this also guards the indexing below.
        FUZZ_CHECK(reply.size() >= 5);
        FUZZ_CHECK(reply[0] == in_flight_.address);
        const std::uint8_t function = reply[1];
        FUZZ_CHECK(function == in_flight_.function || function == (in_flight_.function | 0x80));
        FUZZ_CHECK(reply.size() == reply_length(in_flight_, function));
        // An exception has its code in this place instead of a byte count, and its function byte,
        // 0x83 or 0xC0, does not match here.
        if (function == 0x03 || function == 0x40)
            FUZZ_CHECK(reply[2] == in_flight_.data_bytes);
        // Only bytes that arrived after the send, in the order they came.
        FUZZ_CHECK(std::search(since_send_.begin(), since_send_.end(), reply.begin(),
                               reply.end()) != since_send_.end());
        // Kept apart from in_flight_, since another send may replace that before this reply is
        // dispatched.
        answered_ = in_flight_;
        FUZZ_CHECK(comm_.waiting == 0);
    }

    // A valid reply to the request in flight behind noise, in chunks. When no header of the
    // reply (address, function or exception form, byte count of a read) starts anywhere in
    // what came before it, the reply is taken, exactly, when its last byte arrives.
    void noisy_reply(FuzzInput& in) {
        const auto noise = in.bytes(in.byte() % 40);
        const bool exception = in.byte() % 4 == 0;
        const std::uint8_t seed = in.byte();
        // Bytes left by queue_only may complete a reply themselves, and then no request is waiting
        // for the one built below.
        if (serial_.queued() > 0) {
            // What waits in the port comes first.
            const bool was_waiting = comm_.waiting == 1;
            const int at = completions_;
            comm_.receive_handler("ttyF");
            if (completions_ != at)
                check_reply(was_waiting);
        }
        if (comm_.waiting != 1)
            return;
        std::vector<std::uint8_t> reply{in_flight_.address, in_flight_.function};
        std::size_t body = 4;  // 06 and 16: address and value or count
        if (exception) {
            reply[1] |= 0x80;
            body = 1;
        } else if (in_flight_.function == 0x03 || in_flight_.function == 0x40) {
            reply.push_back(static_cast<std::uint8_t>(in_flight_.data_bytes));
            body = in_flight_.data_bytes;
        } else if (in_flight_.function == 0x41) {
            body = 6;
        }
        // The seed varies the body and each byte is cut to 8 bits: seed 10 gives 10, 47, 84.
        for (std::size_t i = 0; i < body; ++i)
            reply.push_back(static_cast<std::uint8_t>(seed + 37 * i));
        modbus::append_crc(reply);

        // The stream starts with what the receiver already holds, because a header may begin there
        // and run on into the noise.
        std::vector<std::uint8_t> stream(usart_.rx_buffer.begin(),
                                         usart_.rx_buffer.begin() + usart_.rx_count);
        stream.insert(stream.end(), noise.begin(), noise.end());
        const std::size_t prefix = stream.size();
        stream.insert(stream.end(), reply.begin(), reply.end());
        // Reads up to p + 2. That stays inside the stream, as p lies before the reply and the
        // reply has at least 5 bytes.
        const auto header_at = [&](std::size_t p) {
            const std::uint8_t f = stream[p + 1];
            if (stream[p] != in_flight_.address ||
                (f != in_flight_.function && f != (in_flight_.function | 0x80)))
                return false;
            return !(f == 0x03 || f == 0x40) || stream[p + 2] == in_flight_.data_bytes;
        };
        // A false header before the reply may make the receiver wait for bytes that belong to the
        // real one, so the strict checks below apply only without such a header.
        bool clean = true;
        for (std::size_t p = 0; p < prefix && clean; ++p)
            clean = !header_at(p);

        const int before = completions_;
        // Skips the bytes the receiver already holds: with 3 held, 10 of noise and 8 of reply,
        // feeding starts at 3 of 21.
        std::size_t fed = stream.size() - noise.size() - reply.size();
        while (fed < stream.size()) {
            // At least one byte a turn, also when the input is used up, so the loop ends.
            const std::size_t n = std::min<std::size_t>(in.byte() % 16 + 1, stream.size() - fed);
            const std::vector<std::uint8_t> chunk(stream.begin() + static_cast<long>(fed),
                                                  stream.begin() + static_cast<long>(fed + n));
            fed += n;
            const bool was_waiting = comm_.waiting == 1;
            const int at = completions_;
            serial_.queue(chunk);
            comm_.receive_handler("ttyF");
            since_send_.insert(since_send_.end(), chunk.begin(), chunk.end());
            if (completions_ != at)
                check_reply(was_waiting);
            // Nothing may be handed on early, and exactly one reply with the last byte. The clock
            // stands still in this loop.
            if (clean)
                FUZZ_CHECK(completions_ == before + (fed == stream.size() ? 1 : 0));
        }
        if (clean) {
            // The reply must come out without any of the noise in front of it.
            FUZZ_CHECK(comm_.reply_len == static_cast<std::int32_t>(reply.size()));
            FUZZ_CHECK(std::equal(reply.begin(), reply.end(), comm_.reply.begin()));
        }
    }

    // Bytes reach the port but the reader has not run yet: they came before any later send.
    void queue_only(FuzzInput& in) {
        const auto chunk = in.bytes(in.byte() % 80);
        serial_.queue(chunk);
        // With a request waiting, these bytes do follow its send and may be part of its reply.
        // Otherwise they are left out of the record.
        if (comm_.waiting == 1)
            since_send_.insert(since_send_.end(), chunk.begin(), chunk.end());
    }

    // Up to 119 ticks of 10 ms, 1.19 s in all. The timeout is taken and its result dropped.
    void age(FuzzInput& in) {
        const int ticks = in.byte() % 120;
        for (int i = 0; i < ticks; ++i) {
            now_ += std::chrono::milliseconds(10);
            comm_.on_tick(now_);
        }
        (void)comm_.take_timeout();
    }

    // Compares all 256 registers before and after a dispatch. It may run with no reply, or with
    // one dispatched before; the same rules hold then.
    void dispatch() {
        std::array<std::uint16_t, 256> before{};
        for (int a = 0; a < 256; ++a)
            before[a] = image_.word(static_cast<std::uint8_t>(a));
        std::vector<std::uint8_t> reply;
        {
            // Copied before the dispatch, so the checks judge the bytes the dispatcher was given.
            auto lock = comm_.lock();
            reply.assign(comm_.reply.begin(), comm_.reply.begin() + comm_.reply_len);
        }
        dispatcher_.dispatch_reply();
        for (int a = 0; a < 256; ++a) {
            if (image_.word(static_cast<std::uint8_t>(a)) == before[a])
                continue;
            FUZZ_CHECK(!reply.empty() && reply[1] == 0x03 && modbus::reply_intact(reply));
            // The range comes from the answered request, not the latest one: start 16 and count 10
            // allow registers 16 to 25.
            FUZZ_CHECK(a >= static_cast<int>(answered_.start) &&
                       a < static_cast<int>(answered_.start + answered_.count));
        }
    }

  private:
    // Members are built in this order and destroyed in reverse. Each object is declared after
    // those it is given, so the order must stay.
    FakeSerial serial_;
    USART usart_{serial_};
    std::atomic<std::uint8_t> english_{0};
    COMMUNICATION comm_{usart_, english_};
    ui::MemoryForm form_;
    RegImage image_;
    PageState state_;
    ReplyDispatcher dispatcher_{comm_, image_, form_, english_, state_};
    // The starting moment is arbitrary; only the steps added to it matter.
    Clock::time_point now_ = Clock::now();
    int completions_ = 0;
    Request in_flight_;
    Request answered_;
    std::vector<std::uint8_t> since_send_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    // A new rig for each input, so no state carries over and a failing input can be replayed
    // alone.
    Rig rig;
    while (!in.empty()) {
        // Each turn uses up at least this byte, so the loop ends with the input.
        switch (in.byte() % 6) {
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
            case 5:
                rig.noisy_reply(in);
                break;
            // Reached by 3, the one remainder without a case of its own.
            default:
                rig.dispatch();
                break;
        }
    }
    return 0;
}
