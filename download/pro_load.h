#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

#include "device/program_image.h"
#include "link/communication.h"
#include "link/line_operation.h"
#include "ui/ui_sink.h"

// The program download pump. The worker calls pump() on every pass: it sends the next
// chunk of at most 8 records whenever the link is free, and the write lock that each chunk
// raises paces them at 0.5 s. The replies come back through the dispatcher.
//
// The download sends its own copy of the program and keeps the slave address, both taken when
// it starts: a program loaded or an address typed meanwhile changes only the next download,
// and every chunk and every read-back request goes to the same board. While it runs, the port
// list, baud rate, framing and address fields are disabled: in the window the download is the
// operation on the line (LineOperation), and no other starts until it ends. A chunk goes out only
// after the previous one was acknowledged, and an acknowledgement counts only for the chunk in
// flight: so success is reported only when every chunk was acknowledged.
//
// With the read-back on, the last acknowledgement does not end the download: the pump then
// reads the records back with 0x40, in chunks of the same size, and compares them word by
// word with the copy it sent. The first word that differs ends it.
//
// Locks: the pump's own mutex, then the transaction lock; none is held while a box is open.
class PRO_LOAD {
  public:
    static constexpr std::uint16_t kChunkRecords = 8;

    struct State {
        std::uint8_t active = 0;
        std::uint16_t next_record = 0;  // the first record of the next chunk
        std::uint8_t reading_back = 0;  // the chunks go out as 0x40 reads now
    };

    // How the last download ended.
    enum class Ended { Running, Downloaded, Verified, Differs, Stopped };
    // The first word of a read-back that is not what was sent.
    struct Difference {
        std::uint32_t address = 0;
        std::uint32_t expected = 0;
        std::uint32_t read = 0;
    };

    // The window's operation on the line, which the download begins and ends; without one
    // (the client, which runs one command at a time) nothing else is told.
    void set_line_operation(LineOperation* line) { line_ = line; }

    // Starts a download of the program in image, or restarts one at record 0, and opens the
    // progress window with the bar at 0. Active and the next record change together, so the
    // pump never sees one of them stale. With read_back, the records are read back and
    // compared once all were acknowledged; the bar then runs once more for the reads. Every
    // request goes to slave. When another operation runs on the line nothing changes and that
    // operation is returned.
    std::optional<LineOperation::Kind> start(const ProgramImage& image, ui::UiSink& ui,
                                             bool read_back = false, std::uint8_t slave = 1);

    // The operator stopped the download (its window's Escape): it ends before the next
    // request, once the chunk in flight, if any, was answered or timed out, saying what the
    // board holds. The worker's next pass ends it.
    void request_stop();

    // Sends the next chunk when a download runs, no acknowledgement is awaited and the link
    // is free. A download whose port was closed under it ends at once, even with a chunk in
    // flight, with "串口未打开！" and the word that the board holds a partial program.
    void pump(COMMUNICATION& link, ui::UiSink& ui, bool english);

    // The acknowledgement of the request that started at start_addr: moves the bar on, or
    // after the last chunk closes the window and shows "程序下载成功！". Anything that does
    // not answer the chunk in flight is not counted.
    void advance_download(std::uint32_t start_addr, ui::UiSink& ui, bool english);

    // The reply to a read-back request that started at start_addr: compares its words, moves
    // the bar on, and after the last chunk closes the window and shows the outcome. A
    // difference ends the read-back at once with a warning that names the first word that
    // differs. False when the reply does not answer the read-back chunk in flight.
    bool check_read_back(std::uint32_t start_addr, std::span<const std::uint8_t> reply,
                         ui::UiSink& ui, bool english);

    // Ends a running download and closes its window (a time-out, or a chunk the board did
    // not take). When a chunk had gone out, a warning then says that the board holds a
    // partial program. False when none was running.
    bool stop(ui::UiSink& ui, bool english = false);
    // The same for a reply to the request that started at start_addr: only the chunk in
    // flight ends the download.
    bool stop_for(std::uint32_t start_addr, ui::UiSink& ui, bool english = false);

    [[nodiscard]] State state() const;
    [[nodiscard]] Ended ended() const;
    // The first difference of the last read-back that found one.
    [[nodiscard]] Difference difference() const;
    // The records the running download sends (header included); 0 when none runs.
    [[nodiscard]] std::uint32_t records() const;
    // The chunks of the last download the board acknowledged, and the chunks it has in all
    // (the read-back not counted).
    [[nodiscard]] std::uint32_t chunks_acknowledged() const;
    [[nodiscard]] std::uint32_t chunks() const;

  private:
    // The number of records of the program copy: the header and its steps.
    [[nodiscard]] std::uint32_t total_records() const;
    [[nodiscard]] bool answers_chunk(std::uint32_t start_addr) const;
    void end_locked(ui::UiSink& ui, Ended how = Ended::Stopped);
    // Stopped with a chunk written, or one sent whose acknowledgement did not come.
    [[nodiscard]] bool partial_locked() const;

    mutable std::mutex mutex_;
    LineOperation* line_ = nullptr;
    State state_;
    bool stop_requested_ = false;
    bool awaiting_ = false;  // a chunk was sent and its acknowledgement not yet counted
    std::uint32_t chunk_address_ = 0;
    std::uint8_t slave_ = 1;
    std::uint32_t chunks_sent_ = 0;  // write chunks only
    std::uint32_t chunks_acknowledged_ = 0;
    bool read_back_ = false;
    Ended ended_ = Ended::Running;
    Difference difference_;
    ProgramImage program_{};
};
