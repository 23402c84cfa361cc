#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "device/page_command.h"
#include "device/reply_dispatcher.h"
#include "device/write_all_plan.h"
#include "device/write_all_report.h"
#include "link/line_operation.h"
#include "ui/ui_sink.h"

// A run of block requests that the worker sends one after the other through the pages' link,
// each when the link is free (a write's 0.5 s lock holds the next one back): the comparison
// with the board reads the four blocks; the write of every page writes the plan's blocks,
// each read back and compared word by word before the next. Its progress window ("Form3")
// shows the step under way. A request that ends in a time-out, a damaged reply or an
// exception, or a port closed under it, stops the run before the next block.
//
// The comparison's reads only tell the page state what the board holds: the fields keep the
// values the operator edited or loaded. When all four came, the comparison window
// ("FormCompare") opens. The writes' acknowledgements bring no "设置成功！" each; the run's
// closing box says how it ended.
//
// It is the operation on the line while it runs: every request goes to the slave address
// taken at its start, and its progress window closes only when the run ends. The operator's
// stop (the window's button or Escape) ends it before its next request, with a box that says
// what reached the board.
//
// start_* run on the UI thread, everything else on the worker. Locks: the run's own mutex,
// then the link's; none is held while a box is open.
class BlockRun final : public BlockRunHooks {
  public:
    BlockRun(ui::UiSink& ui, const std::atomic<std::uint8_t>& english, LineOperation& line)
        : ui_(ui), english_(english), line_(line) {}

    // Every request of the run goes to slave. When another operation runs on the line (or
    // there is nothing to do) nothing starts and that operation is returned.
    [[nodiscard]] std::optional<LineOperation::Kind> start_compare(std::uint8_t slave);
    [[nodiscard]] std::optional<LineOperation::Kind> start_write_all(WriteAllPlan plan,
                                                                     std::uint8_t slave);
    [[nodiscard]] bool active() const;
    // The operator stopped the run: it ends at the worker's next pass, once the request in
    // flight (if any) was answered or timed out.
    void stop();

    // Sends the next request when one is due and the link is free.
    void pump(PageLink& link);
    // The request in flight was not answered in time; its warning has been dismissed.
    void timed_out();

    [[nodiscard]] bool board_only(std::uint32_t start) const override;
    void answered(std::uint32_t start, std::uint8_t function,
                  std::span<const std::uint16_t> words) override;
    void refused(std::uint32_t start) override;

    // How the last write of every page ended.
    [[nodiscard]] WriteAllOutcome last_outcome() const;

  private:
    enum class Op : std::uint8_t { Read, Write, ReadBack };
    struct Step {
        Op op;
        const BlockDef* block;
        std::vector<std::uint16_t> words;  // a write's
    };
    enum class Purpose : std::uint8_t { Compare, WriteAll };

    std::optional<LineOperation::Kind> start(Purpose purpose, std::vector<Step> steps,
                                             bool line_changes, std::uint8_t slave);
    [[nodiscard]] bool awaits(std::uint32_t start) const;
    void show_progress_locked();
    enum class End : std::uint8_t { Done, Failed, Stopped };
    // Ends the run: a failure at the step in flight, the operator's stop before the next step,
    // or the end of the steps.
    void end(End how);
    [[nodiscard]] bool english() const { return english_.load() != 0; }

    ui::UiSink& ui_;
    const std::atomic<std::uint8_t>& english_;
    LineOperation& line_;
    mutable std::mutex mutex_;
    bool active_ = false;
    bool stop_requested_ = false;
    std::uint8_t slave_ = 1;
    Purpose purpose_ = Purpose::Compare;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    bool awaiting_ = false;
    bool line_changes_ = false;
    WriteAllOutcome outcome_;
};
