/*
 * Searches for boards by sending one register read per probe of a plan and judging what comes
 * back. start claims the line operation and then the link's hold; after that the worker's passes
 * settle the probe in flight and send the next one, so one probe at most is out at a time. The
 * mutex guards the scan's state, while news for the listener is gathered in a local Events and
 * told after the mutex is released. The end puts the port's line back and gives up both claims.
 */
#include "app/board_scan.h"

#include <cstdio>

#include "device/conversions.h"
#include "device/reg_image.h"
#include "device/register_map.h"
#include "modbus/frames.h"

namespace app {

BoardScan::BoardScan(COMMUNICATION& link, USART& usart, LineOperation& line,
                     std::function<void()> wake)
    : link_(link), usart_(usart), line_(line), wake_(std::move(wake)) {}

BoardScan::Start BoardScan::start(ScanPlan plan, ScanListener* listener, bool stop_at_first) {
    if (!link_.port_open())
        return Start::PortClosed;
    if (line_.begin(LineOperation::Kind::FindBoards))
        return Start::Busy;
    {
        std::lock_guard guard(mutex_);
        // The line operation is already claimed here, so a refusal must end it again or later
        // operations would find the line busy. plan_ is tested first, so no hold is taken while a
        // plan is still set.
        if (plan_ || !link_.hold()) {
            line_.end(LineOperation::Kind::FindBoards);
            return Start::Busy;
        }
        plan_ = std::move(plan);
        listener_ = listener;
        next_ = 0;
        in_flight_ = false;
        stop_requested_ = false;
        stop_at_first_ = stop_at_first;
        line_set_.reset();
        found_.clear();
    }
    // Called with the mutex released, since pump needs the same non-recursive mutex.
    if (wake_)
        wake_();
    return Start::Started;
}

void BoardScan::stop() {
    {
        std::lock_guard guard(mutex_);
        if (!plan_)
            return;
        // Only a request: pump acts on it once no probe is in flight.
        stop_requested_ = true;
    }
    if (wake_)
        wake_();
}

bool BoardScan::running() const {
    std::lock_guard guard(mutex_);
    return plan_.has_value();
}

std::vector<FoundBoard> BoardScan::found() const {
    std::lock_guard guard(mutex_);
    return found_;
}

bool BoardScan::take_timeout(const COMMUNICATION::Timeout& timeout) {
    Events events;
    {
        std::lock_guard guard(mutex_);
        // False leaves the time-out to the worker's other users of the link.
        if (!timeout.taken || !plan_ || !in_flight_)
            return false;
        probe_done(std::nullopt, events);
    }
    tell(events);
    return true;
}

bool BoardScan::take_reply() {
    Events events;
    {
        std::lock_guard guard(mutex_);
        if (!plan_ || !in_flight_)
            return false;
        auto reply = link_.take_reply();
        if (!reply)
            return false;
        // Read before probe_done, which moves next_ on to the following probe.
        const auto address = plan_->probe(next_).address;
        // A damaged or foreign reply gives no board and ends the probe just as a time-out does;
        // the probe is not repeated.
        probe_done(identity_of(reply->bytes, address), events);
    }
    tell(events);
    return true;
}

void BoardScan::pump() {
    Events events;
    {
        std::lock_guard guard(mutex_);
        if (!plan_ || in_flight_)
            return;
        // The order of these tests decides which end is reported: with stop_at_first, a board
        // found by the very last probe gives FirstFound, not Finished.
        if (stop_requested_) {
            end_locked(ScanEnd::Stopped, events);
        } else if (stop_at_first_ && !found_.empty()) {
            end_locked(ScanEnd::FirstFound, events);
        } else if (!link_.port_open()) {
            end_locked(ScanEnd::PortClosed, events);
        } else if (next_ >= plan_->size()) {
            end_locked(ScanEnd::Finished, events);
        } else {
            const auto probe = plan_->probe(next_);
            // The plan's first line counts as the one the port already runs at. With lines A and
            // B, probes on A set nothing, the first probe on B sets the port, and further probes
            // on B leave it alone.
            if (probe.line != line_set_.value_or(plan_->lines().front())) {
                // Only the port's line changes; the settings in force stay as they are.
                (void)usart_.api().serial_set_line(usart_.port, ScanPlan::baud_code(probe.line),
                                                   ScanPlan::mode_word(probe.line));
                line_set_ = probe.line;
            }
            // Without a command in_flight_ stays false and next_ stays put, so the next pump tries
            // the same probe again.
            auto command = link_.held_command();
            if (command) {
                command.to(probe.address);
                command.reply_timeout(ScanPlan::timeout(probe.line), ScanPlan::quiet(probe.line));
                command.read_registers(0, 5);
                in_flight_ = true;
            }
        }
    }
    tell(events);
}

// Runs under the mutex, with next_ still naming the probe that ended. After the first of 8 probes
// the progress is 1 of 8.
void BoardScan::probe_done(std::optional<FoundBoard> board, Events& events) {
    if (board) {
        board->line = plan_->probe(next_).line;
        found_.push_back(*board);
        events.found = std::move(board);
    }
    in_flight_ = false;
    ++next_;
    events.progress = std::pair{next_, plan_->size()};
    events.listener = listener_;
}

void BoardScan::end_locked(ScanEnd how, Events& events) {
    // Must come before plan_ is reset, as it needs the plan's first line. The values put back are
    // those in force in usart_.
    if (line_set_ && *line_set_ != plan_->lines().front()) {
        (void)usart_.api().serial_set_line(usart_.port, usart_.baud_code, usart_.mode_word());
    }
    plan_.reset();
    line_set_.reset();
    link_.release_hold();
    events.ended = how;
    events.listener = listener_;
    listener_ = nullptr;
}

void BoardScan::tell(const Events& events) {
    // Done even without a listener, and before scan_ended is told, so the scan's claim on the line
    // is already gone by then.
    if (events.ended)
        line_.end(LineOperation::Kind::FindBoards);
    if (events.listener == nullptr)
        return;
    if (events.found)
        events.listener->board_found(*events.found);
    if (events.progress)
        events.listener->scan_progress(events.progress->first, events.progress->second);
    if (events.ended)
        events.listener->scan_ended(*events.ended);
}

std::optional<FoundBoard> BoardScan::identity_of(const std::vector<std::uint8_t>& reply,
                                                 std::uint8_t address) {
    // The shortest reply accepted is an exception: address, function, code and two CRC bytes, 5 in
    // all.
    if (!modbus::reply_intact(reply) || reply.size() < 5 || reply[0] != address)
        return std::nullopt;
    FoundBoard board;
    board.address = address;
    if (reply[1] == (modbus::kReadHolding | 0x80))
        return board;
    // Five registers make 10 data bytes; with address, function, byte count and two CRC bytes that
    // is 15.
    if (reply[1] != modbus::kReadHolding || reply[2] != 10 || reply.size() != 15)
        return std::nullopt;
    RegImage image;
    // Registers come high byte first from byte 3 on: register 1 lies in bytes 5 and 6, so 0x01
    // 0x02 gives 0x0102.
    for (std::uint8_t r = 0; r < 5; ++r)
        image.set_word(r, static_cast<std::uint16_t>(reply[3 + 2 * r] << 8 | reply[4 + 2 * r]));
    board.identified = true;
    board.device_id = image.word(0);
    board.device_id_text = format_register(*find_register(0), image);
    char version[16];
    std::snprintf(version, sizeof version, "V%d.%d", image.high_byte(1), image.low_byte(1));
    board.firmware = version;
    board.rated_current = format_register(*find_register(2), image);
    return board;
}

}  // namespace app
