#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "device/page_command.h"
#include "device/reply_dispatcher.h"
#include "device/write_all_plan.h"
#include "device/write_all_report.h"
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
// start_* run on the UI thread, everything else on the worker. Locks: the run's own mutex,
// then the link's; none is held while a box is open.
class BlockRun final : public BlockRunHooks {
  public:
    BlockRun(ui::UiSink& ui, const std::atomic<std::uint8_t>& english)
        : ui_(ui), english_(english) {}

    // False when a run is going.
    [[nodiscard]] bool start_compare();
    [[nodiscard]] bool start_write_all(WriteAllPlan plan);
    [[nodiscard]] bool active() const;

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

    bool start(Purpose purpose, std::vector<Step> steps, bool line_changes);
    [[nodiscard]] bool awaits(std::uint32_t start) const;
    void show_progress_locked();
    // Ends the run: a failure at the step in flight, or the end of the steps.
    void end(bool failed);
    [[nodiscard]] bool english() const { return english_.load() != 0; }

    ui::UiSink& ui_;
    const std::atomic<std::uint8_t>& english_;
    mutable std::mutex mutex_;
    bool active_ = false;
    Purpose purpose_ = Purpose::Compare;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    bool awaiting_ = false;
    bool line_changes_ = false;
    WriteAllOutcome outcome_;
};
