#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/scan_plan.h"
#include "link/communication.h"
#include "link/line_operation.h"
#include "serial/usart.h"

namespace app {

// A board that answered a probe.
struct FoundBoard {
    std::uint8_t address = 0;
    LineChoice line;
    // False when it answered with an exception: something is there, but it did not say who.
    bool identified = false;
    std::uint16_t device_id = 0;
    // As the device information group shows them.
    std::string device_id_text;
    std::string firmware;
    std::string rated_current;

    bool operator==(const FoundBoard&) const = default;
};

// FirstFound: the operator asked to stop at the first board found, and one answered.
enum class ScanEnd { Finished, Stopped, PortClosed, FirstFound };

// Told from the worker thread, in order: progress after every probe, each board found, and
// the end once. It must not call back into the scan from inside.
class ScanListener {
  public:
    virtual ~ScanListener() = default;
    virtual void scan_progress(std::size_t done, std::size_t total) = 0;
    virtual void board_found(const FoundBoard& board) = 0;
    virtual void scan_ended(ScanEnd how) = 0;
};

// A search of the line for boards, run by the worker through the window's own link. While it
// runs it holds the link, so nothing else is sent; each probe is one identity read with the
// plan's short time-out. The sweep over the other line settings changes the port's line, not
// the settings in force, and puts the line back when the scan ends. It is the operation on the
// line while it runs (the line fields are disabled meanwhile).
//
// Locks: the scan's mutex, then the transaction lock. The listener is told outside both.
class BoardScan {
  public:
    // wake: the worker has something to do (a start, a stop).
    BoardScan(COMMUNICATION& link, USART& usart, LineOperation& line, std::function<void()> wake);

    enum class Start { Started, PortClosed, Busy };
    // UI thread. The port must be open, no other operation may run on the line (Busy) and the
    // link must be free of any other holder. With stop_at_first the scan ends once a board
    // has answered (ScanEnd::FirstFound), even with an exception.
    [[nodiscard]] Start start(ScanPlan plan, ScanListener* listener, bool stop_at_first = false);
    // Any thread: the scan ends once the probe in flight, if any, has been answered or timed
    // out. Nothing when none runs.
    void stop();
    [[nodiscard]] bool running() const;
    // The boards of the last scan, in the order found.
    [[nodiscard]] std::vector<FoundBoard> found() const;

    // The worker's pass, in this order. take_timeout: the time-out the worker took was the
    // probe's (true): no board there. take_reply: a reply waits for the probe in flight and
    // was taken (true). pump: sends the next probe when the link is free, or ends the scan.
    [[nodiscard]] bool take_timeout(const COMMUNICATION::Timeout& timeout);
    [[nodiscard]] bool take_reply();
    void pump();

    // The identity of a read of registers 0..4 (an intact reply, its CRC included); nullopt
    // for a reply that is damaged or answers something else.
    [[nodiscard]] static std::optional<FoundBoard> identity_of(
        const std::vector<std::uint8_t>& reply, std::uint8_t address);

  private:
    struct Events {
        std::optional<std::pair<std::size_t, std::size_t>> progress;
        std::optional<FoundBoard> found;
        std::optional<ScanEnd> ended;
        ScanListener* listener = nullptr;
    };
    // A probe ended; with its board when one answered.
    void probe_done(std::optional<FoundBoard> board, Events& events);
    void end_locked(ScanEnd how, Events& events);
    void tell(const Events& events);

    COMMUNICATION& link_;
    USART& usart_;
    LineOperation& line_;
    std::function<void()> wake_;

    mutable std::mutex mutex_;
    std::optional<ScanPlan> plan_;
    ScanListener* listener_ = nullptr;
    std::size_t next_ = 0;
    bool in_flight_ = false;
    bool stop_requested_ = false;
    bool stop_at_first_ = false;
    std::optional<LineChoice> line_set_;  // the line the port runs at, when the scan changed it
    std::vector<FoundBoard> found_;
};

}  // namespace app
